// phone.mjs: a learner on a phone goes through every state of a page with a quiz, a hand-in
// receipt, a note box, a mail link and a link back, in each language, in Chromium.
//   node phone.mjs PROGRAMURL ARTIFACTS
// PROGRAMURL: the program's address (.../cgi-bin/nivaro), which serves phone-en, phone-de,
// phone-fr and phone-es (written by phone.sh with the authors' guide's style sheet); ARTIFACTS:
// the directory for the screenshots. Chromium is CHROMIUM or the one on PATH.
//
// The states: the first view (a section and its button), the quiz, the answers marked, the
// receipt made, the Complete Tutorial view, and the page opened from its link back. On each, in
// a phone's window of 375 by 667: nothing is wider than the window (the page does not scroll
// sideways, so the phone does not zoom out); every control a finger taps (buttons of both
// kinds, text boxes, radio buttons, check boxes, note box, links) is at least 24 by 24 pixels and
// every button at least 44 high; no word in a table cell is broken in the middle. The receipt
// line wraps, and selecting it gives the line whole; the mail link after it hands in, its text
// and the mail's subject in the page's language.
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { check, finish, launch } from './browser.mjs';

const [programurl, artifacts] = process.argv.slice(2);
mkdirSync(artifacts, { recursive: true });

const languages = {
  en: { help: 'Send e-mail for help', handin: 'Hand in by e-mail', subject: 'NIVARO receipt' },
  de: { help: 'Per E-Mail um Hilfe bitten', handin: 'Per E-Mail abgeben', subject: 'NIVARO-Abgabebestätigung' },
  fr: { help: 'Demander de l’aide par courriel', handin: 'Remettre par courriel', subject: 'Attestation de remise NIVARO' },
  es: { help: 'Enviar un correo para pedir ayuda', handin: 'Entregar por correo electrónico', subject: 'Comprobante de entrega NIVARO' },
};
const phone = { viewport: { width: 375, height: 667 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const WIDTH = phone.viewport.width;

// What the state of the page shows that a phone must hold.
async function measure(page) {
  return page.evaluate(() => {
    const shown = (e) => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
    const describe = (e) => `<${e.tagName.toLowerCase()}${e.type ? ` type=${e.type}` : ''}${e.name ? ` name=${e.name}` : ''}>${e.tagName === 'A' || e.tagName === 'BUTTON' ? e.textContent.slice(0, 30) : ''}`;
    const size = (e) => { const r = e.getBoundingClientRect(); return `${Math.round(r.width)}x${Math.round(r.height)}`; };
    const controls = Array.from(document.querySelectorAll('input:not([type=hidden]), button, textarea, select, a[href]')).filter(shown);
    const buttons = controls.filter((e) => e.tagName === 'BUTTON' || e.type === 'submit');
    const wide = Array.from(document.body.querySelectorAll('*'))
      .filter((e) => e.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5)
      .slice(0, 3).map((e) => `${describe(e)} to ${Math.round(e.getBoundingClientRect().right)}`);
    // Words of letters in table cells that a line break cuts in two.
    const broken = [];
    let words = 0;
    for (const td of document.querySelectorAll('td')) {
      const walker = document.createTreeWalker(td, NodeFilter.SHOW_TEXT);
      while (walker.nextNode()) {
        const node = walker.currentNode;
        for (const m of node.textContent.matchAll(/\p{L}{4,}/gu)) {
          const range = document.createRange();
          range.setStart(node, m.index);
          range.setEnd(node, m.index + m[0].length);
          const lines = new Set(Array.from(range.getClientRects()).map((r) => Math.round(r.top)));
          words++;
          if (lines.size > 1) broken.push(m[0]);
        }
      }
    }
    return {
      scroll: Math.max(document.documentElement.scrollWidth, document.body.scrollWidth),
      layout: document.documentElement.clientWidth,
      wide,
      small: controls.filter((e) => { const r = e.getBoundingClientRect(); return r.width < 24 || r.height < 24; })
        .map((e) => `${describe(e)} ${size(e)}`),
      low: buttons.filter((e) => e.getBoundingClientRect().height < 44).map((e) => `${describe(e)} ${size(e)}`),
      buttons: buttons.map((e) => e.tagName.toLowerCase()),
      controls: controls.length,
      broken,
      words,
    };
  });
}

const states = new Set();

// Checks the page as it stands: STATE names it.
async function fits(page, lang, state) {
  const label = `${lang}: ${state}`;
  states.add(state);
  await page.screenshot({ path: join(artifacts, `${lang}-${state.replace(/[^A-Za-z0-9]+/g, '-')}.png`), fullPage: true });
  const m = await measure(page);
  check(m.layout === WIDTH && m.scroll <= WIDTH,
    `${label}: the page is ${m.scroll} pixels wide, laid out ${m.layout} wide, in a window of ${WIDTH}${m.wide.length ? `: ${m.wide.join(', ')}` : ''}`);
  check(m.small.length === 0, `${label}: every one of ${m.controls} controls is at least 24 by 24 pixels${m.small.length ? `: not ${m.small.slice(0, 4).join(', ')}` : ''}`);
  check(m.low.length === 0, `${label}: every one of ${m.buttons.length} buttons is at least 44 pixels high${m.low.length ? `: not ${m.low.slice(0, 4).join(', ')}` : ''}`);
  check(m.broken.length === 0, `${label}: no word of ${m.words} in a table cell is broken${m.broken.length ? `: ${m.broken.slice(0, 4).join(', ')}` : ''}`);
  return m;
}

// Presses the submit button whose value (what the form sends) is VALUE.
async function press(page, value) {
  const button = page.locator(`input[type=submit][value="${value}"], button[value="${value}"]`);
  check(await button.count() === 1, `the page has one button that sends "${value}"`);
  await Promise.all([page.waitForNavigation(), button.first().click()]);
}

// The receipt line as the page shows it, and what selecting it all gives (what a copy takes).
async function receipt(page) {
  return page.evaluate(() => {
    const code = Array.from(document.querySelectorAll('code')).find((c) => c.textContent.startsWith('NIVARO1.'));
    if (!code) return null;
    const range = document.createRange();
    range.selectNodeContents(code);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    const copied = selection.toString();
    selection.removeAllRanges();
    const lines = new Set(Array.from(code.getClientRects()).map((r) => Math.round(r.top))).size;
    return { text: code.textContent, copied, lines };
  });
}

// The mail link of the page: its text and the fields of its address.
async function mail(page) {
  return page.evaluate(() => {
    const a = document.querySelector('a[href^="mailto:"]');
    if (!a) return null;
    const url = new URL(a.href);
    const fields = Object.fromEntries(url.search.slice(1).split('&').filter(Boolean).map((f) => {
      const [k, v = ''] = f.split('=');
      return [k, decodeURIComponent(v)];
    }));
    return { text: a.textContent, to: url.pathname, fields };
  });
}

async function walk(lang) {
  const want = languages[lang];
  const { context, page, profile } = await launch(phone);
  try {
    await page.goto(`${programurl}?tutorial=phone-${lang}`);
    let m = await fits(page, lang, 'first view');
    check(m.buttons.length === 1 && m.buttons[0] === (lang === 'en' ? 'input' : 'button'),
      `${lang}: the first view has the section's button, ${lang === 'en' ? 'an input' : 'a <button>'}: ${m.buttons.join(', ')}`);
    await press(page, 'OK');

    // The quiz: the number without its unit, the right choice, the right boxes.
    await page.locator('input[name^=q][type=text]').fill('9.81');
    await page.locator('input[type=radio]').first().check();
    const boxes = page.locator('input[type=checkbox]');
    await boxes.nth(0).check();
    await boxes.nth(2).check();
    m = await fits(page, lang, 'quiz');
    check(m.words > 0, `${lang}: the quiz has words in table cells to measure (${m.words})`);
    await press(page, 'Send Answers');

    m = await fits(page, lang, 'answered');
    const help = await mail(page);
    check(help !== null && help.text === want.help && !('subject' in help.fields),
      `${lang}: before a receipt the mail link asks for help: ${JSON.stringify(help)}`);
    check(await page.locator('img[src$="cross.gif"]').count() === 1, `${lang}: the number without its unit gets a cross`);

    await page.locator('input[name=learner]').fill('Ann Müller-Lüdenscheidt');
    await press(page, 'Make receipt');
    m = await fits(page, lang, 'receipt made');
    const line = await receipt(page);
    check(line !== null && /^NIVARO1\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+$/.test(line.text),
      `${lang}: the receipt line is shown: ${line?.text.slice(0, 40)}`);
    if (line) {
      check(line.copied === line.text, `${lang}: selecting the receipt line gives it whole, ${line.copied.length} characters`);
      check(line.lines > 1, `${lang}: the receipt line of ${line.text.length} characters wraps, on ${line.lines} lines`);
    }
    const handin = await mail(page);
    check(handin !== null && handin.text === want.handin, `${lang}: the mail link hands in: "${handin?.text}"`);
    check(handin !== null && handin.fields.subject === want.subject, `${lang}: the mail's subject is "${handin?.fields.subject}"`);
    check(handin !== null && line !== null && handin.fields.body === line.text, `${lang}: the mail's body is the receipt line`);
    const back = await page.locator('a[href*="tutorial=phone"]').first().getAttribute('href');

    await press(page, 'Complete Tutorial');
    m = await fits(page, lang, 'Complete');
    check(m.buttons.length === 1, `${lang}: the Complete view has one button, the receipt's`);
    // The note box was left as it was: its default text is no note, in every language.
    check(await page.locator('table pre').count() === 0, `${lang}: the untouched note box shows no note in the Complete view`);
    check((await receipt(page)) !== null, `${lang}: the Complete view shows the receipt line`);

    check(back !== null, `${lang}: the page has a link back`);
    if (back) {
      await page.goto(new URL(back, programurl).href);
      m = await fits(page, lang, 'opened from the link');
      const again = await receipt(page);
      check(again !== null && again.lines > 1, `${lang}: the page opened from its link shows the receipt line, wrapped`);
    }
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

for (const lang of Object.keys(languages)) await walk(lang);
check(states.size === 6, `every state was reached: ${[...states].join(', ')}`);
finish();
