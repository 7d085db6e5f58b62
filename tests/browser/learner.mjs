// learner.mjs: a learner goes through the example tutorial in Chromium, on a desktop window
// and on a phone.
//   node learner.mjs URL PAGE SCRIPT ARTIFACTS
// URL: the tutorial's address (.../cgi-bin/nivaro?tutorial=example); PAGE and SCRIPT: the
// tutorial page and its question script, from which the learner takes what to expect and the
// answers; ARTIFACTS: the directory for the screenshots. Chromium is CHROMIUM or the one on PATH.
//
// The walk is made twice: in a window 1280 pixels wide, and as a phone 375 pixels wide (a
// mobile browser, which lays out a page without a viewport declaration 980 pixels wide). The
// learner reads each section and presses its button, answers the first question wrongly and
// every other one rightly, types a note of a few hundred words, checks that the feedback icons
// load, that the note travels on with the next page, and at the end presses Complete Tutorial
// and checks that every section and the note are shown, read-only. On every page of the walk
// the document must be no wider than the window: nothing scrolls sideways.
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { check, finish, launch } from './browser.mjs';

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

// The question script, angle form: for each question its rows, their style letters, the prompt
// and the answer patterns. Question n of the script is q<n> in the form, row r is q<n>p<r>.
function readscript(file) {
  const text = readFileSync(file, 'latin1');
  const questions = [];
  for (const part of text.split('<QUESTION>').slice(1)) {
    const id = part.split('\n')[0].trim();
    const rows = part.split('<ROW>').slice(1).map((row) => ({
      style: (row.match(/<STYLE>([^\n<]*)/) ?? ['', ''])[1].trim(),
      prompt: (row.match(/<PROMPT>([^\n<]*)/) ?? ['', ''])[1].trim(),
      matches: [...row.matchAll(/<MATCH>([^\n]*)/g)].map((m) => m[1]),
    }));
    questions.push({ id, rows });
  }
  return questions;
}

// A text that a row's first pattern accepts: its first alternative that is plain text.
function typedanswer(row) {
  const alternatives = (row.matches[0] ?? '').split('|');
  const plain = alternatives.find((a) => a !== '' && !/[\\^$.*+?()[\]{}]/.test(a));
  if (plain === undefined) throw new Error(`no plain answer among the patterns ${row.matches[0]}`);
  return plain;
}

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
check(questions.length > 0 && headings.length > 0, `${questions.length} questions and ${headings.length} sections in the example`);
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
  let fits = true;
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
      let wrongnow = false;
      for (const qn of asked) {
        const q = questions[qn];
        const wrong = answered === 0;
        if (wrong) wrongnow = true;
        answered++;
        for (const input of names.filter((n) => n.name === `q${qn}` || n.name.startsWith(`q${qn}p`))) {
          const row = q.rows[Number(input.type === 'radio' ? input.value : input.name.split('p')[1])];
          const correct = row.style.includes('C');
          const el = page.locator(`input[name="${input.name}"]${input.type === 'radio' ? `[value="${input.value}"]` : ''}`);
          if (input.type === 'radio') {
            if (correct !== wrong) await el.check();
          } else if (input.type === 'checkbox') {
            if (correct !== wrong) await el.check();
          } else {
            await el.fill(wrong ? 'not the answer' : typedanswer(row));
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
        const imgs = await imagesloaded();
        const cross = imgs.some((i) => /cross\.gif$/.test(i.src) && i.width > 0);
        const tick = imgs.some((i) => /tick\.gif$/.test(i.src) && i.width > 0);
        if (wrongnow) check(cross, `${name}: the wrong answer is marked with a cross that loads`);
        else check(tick && !cross, `${name}: the right answers of step ${step} are marked with ticks that load, and no cross`);
      }
    }

    check(answered >= 2, `${name}: ${answered} questions answered, one wrongly and the others rightly`);
    check(sawcross, `${name}: a cross icon was shown and loaded`);
    check(sawtick, `${name}: a tick icon was shown and loaded`);
    check(notetyped && noteback === true, `${name}: the note was typed and carried on`);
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
    check(frames.some(sameNote), `${name}: the complete view shows the note in its frame`);
    check(await page.locator('textarea').count() === 0, `${name}: the complete view has no note box to edit`);
    check(await page.locator('input[type=radio], input[type=checkbox], input[type=text]').count() === 0,
      `${name}: the complete view has no answer to edit`);
    await checkfits('the complete view');
    check(fits, `${name}: no page of the walk is wider than the window of ${width} pixels`);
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
