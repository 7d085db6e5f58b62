// accessible.mjs: the pages of the accessible build, checked with axe-core in Chromium.
//   node accessible.mjs PROGRAMURL TUTORIALDIR ARTIFACTS
// PROGRAMURL: the program's address (.../cgi-bin/nivaro); TUTORIALDIR: the example's pages and
// question scripts, from which the learner takes the answers; ARTIFACTS: the directory for the
// screenshots of the pages with violations. Chromium is CHROMIUM or the one on PATH.
//
// Pages checked: the help page, two error pages, and each page of the example tutorial
// (example and example2) as a learner meets them twice: once answering every question wrongly,
// once rightly, typing a note, to the Complete Tutorial view, in a window 1000 pixels wide; then
// once more on a phone 375 pixels wide, answering wrongly, where the example's style sheet lays
// the page out for a small screen. Every kind of question is thus seen unanswered, answered
// wrongly and answered rightly. axe-core runs the rules of WCAG 2.0
// and 2.1, levels A and AA, on every page; the test fails on any violation, and also when the
// walk did not reach every state it is meant to check. With NIVARO_LANGUAGE (de) the pages are
// the example's in that language: the program's buttons must be <button>s labelled in it.
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

import { check, finish, launch, readscript, rightanswer } from './browser.mjs';

const [programurl, tutorialdir, artifacts] = process.argv.slice(2);
const require = createRequire(import.meta.url);
const axesource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
const note = 'Frame a page with {START} and {END} <both>.';
// The language of the pages' program texts (NIVARO_LANGUAGE, e.g. de), empty for English.
const language = process.env.NIVARO_LANGUAGE || '';
const programbuttons = new Set(['OK', 'Send Answer', 'Send Answers', 'Complete Tutorial', 'Make receipt']);

const scripts = {
  example: readscript(join(tutorialdir, 'example.qsc')),
  example2: readscript(join(tutorialdir, 'example2.qsc')),
};
mkdirSync(artifacts, { recursive: true });

const desktop = { viewport: { width: 1000, height: 800 } };
const phone = { viewport: { width: 375, height: 667 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
let { context, page, profile } = await launch(desktop);
let where = '';

// What the walk saw, to check that it reached every state.
const seen = new Set();
let pages = 0;

// Runs axe-core on the page as it stands and reports its violations.
async function audit(label) {
  pages++;
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) await page.evaluate(axesource);
  const result = await page.evaluate((tags) => window.axe.run(document, {
    runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'],
  }), TAGS);
  const violations = result.violations;
  check(violations.length === 0, `${label}: ${violations.length} violations`);
  for (const v of violations) {
    console.log(`     ${v.id} (${v.impact}): ${v.help}`);
    for (const n of v.nodes.slice(0, 5)) console.log(`       ${n.target.join(' ')}: ${n.html.slice(0, 160)}`);
  }
  if (violations.length > 0) {
    await page.screenshot({ path: join(artifacts, `${label.replace(/[^A-Za-z0-9]+/g, '-')}.png`), fullPage: true });
  }
}

// The states of the page that the walk must reach, recorded from the markup.
async function record() {
  const kinds = await page.evaluate(() => ({
    radio: document.querySelectorAll('input[type=radio]').length,
    checkbox: document.querySelectorAll('input[type=checkbox]').length,
    text: document.querySelectorAll('input[type=text]').length,
    beside: document.querySelectorAll('td + td > input[type=text]').length,
    tick: document.querySelectorAll('img[src$="tick.gif"]').length,
    cross: document.querySelectorAll('img[src$="cross.gif"]').length,
    arrow: document.querySelectorAll('img[src$="arrow.gif"]').length,
    notes: document.querySelectorAll('textarea').length,
    frame: document.querySelectorAll('table pre').length,
  }));
  for (const [k, n] of Object.entries(kinds)) if (n > 0) seen.add(k);
}

// Goes through one page of the tutorial from its first request to the Complete Tutorial view,
// answering every question rightly or wrongly.
async function walk(tutorial, right) {
  const questions = scripts[tutorial];
  const how = `${right ? 'right' : 'wrong'}${where}`;
  await page.goto(`${programurl}?tutorial=${tutorial}`);
  for (let step = 0; step < 30; step++) {
    await record();
    await audit(`${tutorial}, answers ${how}, step ${step}`);
    // A translated page's buttons are <button> elements; their value is the English one.
    const buttons = page.locator('input[type=submit], button[type=submit]');
    if (await buttons.count() === 0) return;
    const label = await buttons.first().getAttribute('value');
    // The program's own buttons (an author's Prompt is the author's text, printed as written).
    if (language && programbuttons.has(label)) {
      const tag = await buttons.first().evaluate((e) => e.tagName);
      check(tag === 'BUTTON', `${tutorial} step ${step}: the ${label} button is a <button>`);
      const shown = (await buttons.first().textContent()).trim();
      check(shown !== '' && (shown !== label || label === 'OK'),
        `${tutorial} step ${step}: the ${label} button is labelled in the page's language (${shown})`);
      seen.add('translated button');
    }

    const inputs = await page.locator('input[name^=q]:not([type=hidden])').evaluateAll(
      (els) => els.map((e) => ({ name: e.name, type: e.type, value: e.value })));
    const chosen = new Set();
    for (const input of inputs) {
      const qn = Number(input.name.match(/^q(\d+)/)[1]);
      const rows = questions[qn].rows;
      const rowno = Number(input.type === 'radio' ? input.value : input.name.split('p')[1]);
      const row = rows[rowno];
      const correct = row.style.includes('C');
      const el = page.locator(`input[name="${input.name}"]${input.type === 'radio' ? `[value="${input.value}"]` : ''}`);
      if (input.type === 'radio') {
        // Wrongly: the first row that is not correct; rightly: the correct one.
        if (right ? correct : !correct && !chosen.has(qn)) { await el.check(); chosen.add(qn); }
      } else if (input.type === 'checkbox') {
        if (correct === right) await el.check();
      } else if (row.style.includes('S')) {
        // The text box beside a radio button counts only when its row is chosen.
        if (right && correct) await el.fill(rightanswer(row));
      } else {
        await el.fill(right ? rightanswer(row) : 'not the answer');
      }
    }
    const boxes = page.locator('textarea');
    for (let i = 0; i < await boxes.count(); i++) await boxes.nth(i).fill(note);
    console.log(`     ${tutorial} step ${step}: ${inputs.length} inputs, pressing "${label}"`);
    await Promise.all([page.waitForNavigation(), buttons.first().click()]);
    if (label === 'Complete Tutorial') {
      seen.add(`complete-${tutorial}${where}`);
      await record();
      await audit(`${tutorial}, answers ${how}, Complete Tutorial view`);
      return;
    }
  }
  check(false, `${tutorial}: the walk did not reach the Complete Tutorial view`);
}

try {
  await page.goto(programurl);
  await audit('help page');
  check(await page.title() !== '', 'the help page has a title');
  await page.goto(`${programurl}?tutorial=no-such-page`);
  await audit('error page of a missing tutorial');
  check(await page.title() !== '', 'the error page has a title');
  await page.goto(`${programurl}?unknown=field`);
  await audit('error page of an unknown field');

  for (const tutorial of ['example', 'example2']) {
    for (const right of [false, true]) await walk(tutorial, right);
  }
  await context.close();
  rmSync(profile, { recursive: true, force: true });
  ({ context, page, profile } = await launch(phone));
  where = ', on a phone';
  for (const tutorial of ['example', 'example2']) await walk(tutorial, false);
  for (const state of ['radio', 'checkbox', 'text', 'beside', 'tick', 'cross', 'arrow', 'notes', 'frame',
    'complete-example', 'complete-example2', 'complete-example, on a phone', 'complete-example2, on a phone',
    ...(language ? ['translated button'] : [])]) {
    check(seen.has(state), `the walk met ${state}`);
  }
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(`${pages} pages checked`);
finish();
