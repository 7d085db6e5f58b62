// learner.mjs: a learner goes through a page of the example tutorial in Chromium, on a desktop
// window and on a phone.
//   node learner.mjs URL PAGE SCRIPT ARTIFACTS
// URL: the tutorial's address (.../cgi-bin/nivaro?tutorial=example); PAGE and SCRIPT: the
// tutorial page and its question script (either form), from which the learner takes what to
// expect and the answers; ARTIFACTS: the directory for the screenshots. Chromium is CHROMIUM or
// the one on PATH.
//
// The walk is made twice: in a window 1280 pixels wide, and as a phone 375 pixels wide (a
// mobile browser, which lays out a page without a viewport declaration 980 pixels wide). The
// learner reads each section and presses its button, answers the first question wrongly and
// every other one rightly, types a note of a few hundred words into the page's note boxes (when
// it has any), checks that the feedback icons load, that the note travels on with the next page,
// and at the end presses Complete Tutorial and checks that every section and the note are shown,
// read-only. On every page of the walk the document must be no wider than the window: nothing
// scrolls sideways. On the phone every text is at least 12 pixels high, every button, radio
// button, check box, text box and note box offers a target of at least 24 by 24 pixels, and the
// boxes a learner types into are written at 16 pixels at least (a phone zooms into a smaller one).
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { check, finish, launch, readscript, rightanswer } from './browser.mjs';

const [url, pagefile, scriptfile, artifacts] = process.argv.slice(2);
// A note of a few hundred words in three paragraphs, with what a form must carry unchanged.
const sentences = [
  'Frame: {START} & {END} <both> "quoted".',
  'Every page of a tutorial opens its form with START just inside the body and closes it with END at the bottom, and the sections between them are shown one at a time, each closed by its own button.',
  'A section that asks questions needs no button of its own, because the answer moves the learner on; the text before the questions is hidden once they are answered, so help texts must stand on their own.',
  'The question script beside the page holds the answer key, and the web server must never hand it out: only the icons are static files, everything else goes through the program.',
  'Patterns match the whole answer, with capitals, and every bar splits the list, even inside parentheses; the first alternative is what a learner who missed sees as the expected answer.',
];
const paragraph = (n) => Array.from({ length: n }, (_, i) => sentences[i % sentences.length]).join(' ');
const note = `${paragraph(7)}\n\n${paragraph(6)}\n\nSee https://nivaro.org/guide/sections/buttons-and-questions/what-the-form-carries-from-request-to-request for more.`;
// A browser sends a note's line breaks as CR LF; they come back as such.
const sameNote = (text) => text.replace(/\r\n/g, '\n').trim() === note;

// The headings of the page's sections, from the page source, in page order.
function sectionheadings(file) {
  const text = readFileSync(file, 'latin1');
  return text.split('{SECTION}').slice(1).map((s) => {
    const h = s.match(/<h2>([\s\S]*?)<\/h2>/);
    return h ? h[1].replace(/<[^>]*>/g, '').replace(/&[a-z#0-9]+;/g, '.').trim() : null;
  });
}

const questions = readscript(scriptfile);
const headings = sectionheadings(pagefile);
const hasnotes = readFileSync(pagefile, 'latin1').includes('{NOTES}');
check(questions.length > 0 && headings.length > 0, `${questions.length} questions and ${headings.length} sections in ${pagefile}`);
mkdirSync(artifacts, { recursive: true });


// The width of the document against the window's: on a phone the page must not scroll sideways.
async function widths(page) {
  return page.evaluate(() => ({
    document: Math.max(document.documentElement.scrollWidth, document.body.scrollWidth),
    layout: document.documentElement.clientWidth,
    wide: Array.from(document.body.querySelectorAll('*'))
      .filter((e) => e.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5)
      .slice(0, 3).map((e) => `<${e.tagName.toLowerCase()}${e.className ? ` class=${e.className}` : ''}> to ${Math.round(e.getBoundingClientRect().right)}`),
  }));
}

// What a finger and an eye meet on a phone: the inputs smaller than a target of 24 by 24 pixels,
// the boxes typed into at less than 16 pixels, and the smallest text that is shown.
async function phonesizes(page) {
  return page.evaluate(() => {
    const shown = (e) => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
    const describe = (e) => `<${e.tagName.toLowerCase()}${e.type ? ` type=${e.type}` : ''}${e.name ? ` name=${e.name}` : ''}>`;
    const inputs = Array.from(document.querySelectorAll('input:not([type=hidden]), textarea')).filter(shown);
    const small = inputs.filter((e) => { const r = e.getBoundingClientRect(); return r.width < 24 || r.height < 24; })
      .map((e) => { const r = e.getBoundingClientRect(); return `${describe(e)} ${Math.round(r.width)}x${Math.round(r.height)}`; });
    const typedsmall = inputs.filter((e) => (e.type === 'text' || e.tagName === 'TEXTAREA') && parseFloat(getComputedStyle(e).fontSize) < 16)
      .map((e) => `${describe(e)} at ${getComputedStyle(e).fontSize}`);
    let smallest = Infinity, where = '';
    const texts = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    while (texts.nextNode()) {
      const node = texts.currentNode;
      if (node.textContent.trim() === '' || !shown(node.parentElement)) continue;
      const size = parseFloat(getComputedStyle(node.parentElement).fontSize);
      if (size < smallest) { smallest = size; where = node.textContent.trim().slice(0, 40); }
    }
    return { small, typedsmall, smallest, where };
  });
}

// One walk through the tutorial in a browser of its own. NAME prefixes what it checks and its
// screenshots; WINDOW holds the options of the browser context (viewport, isMobile, ...).
async function walk(name, window) {
  const width = window.viewport.width;
  const { context, page, profile } = await launch(window);

  // Every image of the page has loaded and has a size.
  async function imagesloaded() {
    return page.evaluate(async () => {
      const imgs = Array.from(document.images);
      await Promise.all(imgs.map((i) => (i.complete ? null : new Promise((r) => { i.onload = i.onerror = r; }))));
      return imgs.map((i) => ({ src: i.getAttribute('src'), width: i.naturalWidth, shown: i.getBoundingClientRect().width }));
    });
  }
  // Nothing of the page reaches beyond the window.
  let fits = true, sized = true;
  async function checksizes(what) {
    if (!window.isMobile) return;
    const s = await phonesizes(page);
    if (s.small.length > 0) check(sized = false, `${name}: ${what}: targets smaller than 24 by 24 pixels: ${s.small.slice(0, 4).join(', ')}`);
    if (s.typedsmall.length > 0) check(sized = false, `${name}: ${what}: typed at less than 16 pixels: ${s.typedsmall.slice(0, 4).join(', ')}`);
    if (s.smallest < 12) check(sized = false, `${name}: ${what}: text ${s.smallest} pixels high: "${s.where}"`);
  }
  async function checkfits(what) {
    const w = await widths(page);
    if (w.layout !== width || w.document > width) {
      fits = false;
      check(false, `${name}: ${what}: the page is laid out ${w.layout} pixels wide and is ${w.document} wide, in a window of ${width}: ${w.wide.join(', ')}`);
    }
  }

  let answered = 0;
  let sawcross = false, sawtick = false, notetyped = false, noteback = null;
  let complete = false;
  try {
    await page.goto(url);
    for (let step = 0; step < 30; step++) {
      const images = await imagesloaded();
      for (const img of images) {
        if (img.width === 0) check(false, `${name}: step ${step}: image ${img.src} did not load`);
        else if (img.shown < img.width) check(false, `${name}: step ${step}: image ${img.src} is shown ${img.shown} pixels wide, not ${img.width}`);
        if (/cross\.gif$/.test(img.src)) sawcross = true;
        if (/tick\.gif$/.test(img.src)) sawtick = true;
      }
      if (notetyped && noteback === null) {
        // The note travels on in a hidden field of the next page, form-encoded.
        const carried = await page.locator('input[type=hidden][name^=notes]').evaluateAll(
          (els) => els.map((e) => e.value));
        noteback = carried.some((v) => sameNote(decodeURIComponent(v.replace(/^~/, '').replace(/\+/g, ' '))));
        check(noteback, `${name}: the typed note comes back with the next page`);
      }
      await checkfits(`step ${step}`);
      await checksizes(`step ${step}`);
      // A section number that the page shows is one of its sections.
      for (const m of (await page.locator('body').innerText()).matchAll(/\bSection (\d+)\b/g)) {
        if (Number(m[1]) > headings.length) check(false, `${name}: step ${step} shows "${m[0]}" on a page of ${headings.length} sections`);
      }
      await page.screenshot({ path: join(artifacts, `${name}-step-${String(step).padStart(2, '0')}.png`), fullPage: true });

      const buttons = page.locator('input[type=submit]');
      if (await buttons.count() === 0) break;
      const label = await buttons.first().getAttribute('value');

      // Answer the questions the page asks.
      const names = await page.locator('input[name^=q]:not([type=hidden])').evaluateAll(
        (els) => els.map((e) => ({ name: e.name, type: e.type, value: e.value })));
      const asked = [...new Set(names.map((n) => Number(n.name.match(/^q(\d+)/)[1])))];
      const wrongs = new Set();
      for (const qn of asked) {
        const q = questions[qn];
        const wrong = answered === 0;
        if (wrong) wrongs.add(qn);
        answered++;
        for (const input of names.filter((n) => n.name === `q${qn}` || n.name.startsWith(`q${qn}p`))) {
          const row = q.rows[Number(input.type === 'radio' ? input.value : input.name.split('p')[1])];
          const correct = row.style.includes('C');
          const el = page.locator(`input[name="${input.name}"]${input.type === 'radio' ? `[value="${input.value}"]` : ''}`);
          if (input.type === 'radio') {
            if (correct !== wrong) await el.check();
          } else if (input.type === 'checkbox') {
            if (correct !== wrong) await el.check();
          } else if (row.style.includes('S')) {
            // The text box beside a radio button counts only when its row is chosen.
            if (correct && !wrong) await el.fill(rightanswer(row));
          } else {
            await el.fill(wrong ? 'not the answer' : rightanswer(row));
          }
        }
        console.log(`     ${name}: question ${q.id}: answered ${wrong ? 'wrongly' : 'rightly'}`);
      }
      // Write the note into every note box; the box holding it must still fit the window.
      const boxes = page.locator('textarea');
      for (let i = 0; i < await boxes.count(); i++) {
        await boxes.nth(i).fill(note);
        notetyped = true;
      }
      if (await boxes.count() > 0) await checkfits(`step ${step}, the note typed`);
      if (label === 'Complete Tutorial') complete = true;
      console.log(`     ${name}: step ${step}: pressing "${label}"`);
      await Promise.all([page.waitForNavigation(), buttons.first().click()]);

      if (asked.length > 0) {
        // Each answered question's feedback panel, the table after its hidden answer fields:
        // a cross for the wrong answer, ticks and no cross for the right ones.
        await imagesloaded();
        const panels = await page.evaluate(() => {
          const marks = {};
          for (const c of document.querySelectorAll('center')) {
            const qs = new Set();
            for (let e = c.previousElementSibling; e && e.matches('input[type=hidden]'); e = e.previousElementSibling) {
              const m = e.name.match(/^q(\d+)/);
              if (m) qs.add(Number(m[1]));
            }
            const icons = Array.from(c.querySelectorAll('img')).filter((i) => i.naturalWidth > 0).map((i) => i.getAttribute('src'));
            for (const q of qs) marks[q] = icons;
          }
          return marks;
        });
        for (const qn of asked) {
          const icons = panels[qn] ?? [];
          const cross = icons.some((src) => /cross\.gif$/.test(src));
          const tick = icons.some((src) => /tick\.gif$/.test(src));
          if (wrongs.has(qn)) check(cross, `${name}: the wrong answer to ${questions[qn].id} is marked with a cross that loads`);
          else check(tick && !cross, `${name}: the right answer to ${questions[qn].id} is marked with ticks that load, and no cross`);
        }
      }
    }

    check(answered >= 2, `${name}: ${answered} questions answered, one wrongly and the others rightly`);
    check(sawcross, `${name}: a cross icon was shown and loaded`);
    check(sawtick, `${name}: a tick icon was shown and loaded`);
    if (hasnotes) check(notetyped && noteback === true, `${name}: the note was typed and carried on`);
    else check(!notetyped, `${name}: a page without {NOTES} shows no note box`);
    check(complete, `${name}: Complete Tutorial was pressed`);

    // The complete view: every section, the note in its read-only frame, no input left.
    const body = await page.locator('body').innerText();
    const flat = body.replace(/\s+/g, ' ');
    for (const h of headings) {
      if (h === null) continue;
      const re = new RegExp(h.split('.').map((p) => p.replace(/[\\^$*+?()[\]{}|]/g, '\\$&')).join('.').replace(/\s+/g, '\\s+'));
      check(re.test(flat), `${name}: the complete view shows the section "${h}"`);
    }
    const frames = await page.locator('table pre').allInnerTexts();
    if (hasnotes) check(frames.some(sameNote), `${name}: the complete view shows the note in its frame`);
    check(await page.locator('textarea').count() === 0, `${name}: the complete view has no note box to edit`);
    check(await page.locator('input[type=radio], input[type=checkbox], input[type=text]').count() === 0,
      `${name}: the complete view has no answer to edit`);
    await checkfits('the complete view');
    await checksizes('the complete view');
    check(fits, `${name}: no page of the walk is wider than the window of ${width} pixels`);
    if (window.isMobile) check(sized, `${name}: on every page of the walk the text is readable and the inputs are large enough to tap`);
    await page.screenshot({ path: join(artifacts, `${name}-complete.png`), fullPage: true });
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

await walk('desktop', { viewport: { width: 1280, height: 800 } });
await walk('phone', {
  viewport: { width: 375, height: 667 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
});
finish();
