// browser.mjs: what the browser tests share: their check and its tally, and a headless Chromium
// in a profile of its own (CHROMIUM, or the one on PATH).
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

let failures = 0;

export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

// Prints the tally and ends the test: status 1 when any check failed.
export function finish() {
  console.log(failures === 0 ? 'all passed' : `${failures} failures`);
  process.exit(failures === 0 ? 0 : 1);
}

function findchromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch { /* not this one */ }
  }
  throw new Error('no chromium on PATH; set CHROMIUM');
}

// Shared memory in /tmp, not /dev/shm, which a container keeps small: full-page screenshots
// need more than its usual 64 MB, and Chromium ends when it runs out.
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-dev-shm-usage'];
// Chromium's sandbox refuses to run as root.
if (process.getuid?.() === 0) args.push('--no-sandbox');

// A browser context with OPTIONS (viewport, isMobile, ...) and its first page.
export async function launch(options) {
  const profile = mkdtempSync(join(tmpdir(), 'nivaro-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findchromium(), headless: true, args, ...options,
  });
  const page = context.pages()[0] ?? await context.newPage();
  page.on('crash', () => console.log('the page crashed (its renderer ended)'));
  // A bound for a browser that hangs, not a measure of speed: on a loaded machine a full-page
  // screenshot or a page of the sanitizer build takes long.
  page.setDefaultTimeout(120000);
  page.setDefaultNavigationTimeout(120000);
  return { context, page, profile };
}

// A question script in either form (<TAG> or |TAG|): for each question its rows in the order of
// the program's row numbers. A row is opened by ROW, and by every MATCH after a row's first one
// (an extra pattern row); each row keeps its style letters and its first pattern list.
export function readscript(file) {
  const text = readFileSync(file, 'latin1');
  const tag = text.startsWith('|') ? /\|([A-Z/]+)\|/g : /<([A-Z/]+)>/g;
  const parts = [];
  let m, last = null;
  while ((m = tag.exec(text)) !== null) {
    if (last) last.text = text.slice(last.end, m.index);
    last = { name: m[1], end: tag.lastIndex, text: '' };
    parts.push(last);
  }
  if (last) last.text = text.slice(last.end);
  const questions = [];
  let q = null, row = null;
  for (const { name, text: t } of parts) {
    const value = t.trim().replace(/&#124;/g, '|');
    if (name === 'QUESTION') { q = { id: value, rows: [] }; questions.push(q); row = null; }
    if (!q) continue;
    if (name === 'ROW') { row = { style: '', match: null }; q.rows.push(row); }
    if (name === 'ENDROW' || name === '/ROW') row = null;
    if (name === 'STYLE' && row) row.style = value;
    if (name === 'MATCH' || name === 'NUMBER') {
      if (!row) { row = { style: '', match: null }; q.rows.push(row); }
      if (row.match !== null) { row = { style: '+', match: null }; q.rows.push(row); }
      row.match = value;
      row.number = name === 'NUMBER';
    }
  }
  return questions;
}

// A text that a row's pattern list accepts: its first alternative that is plain text. For a
// NUMBER row, its value (V of V:T, L of L..H).
export function rightanswer(row) {
  if (row.number) return row.match.split(/:|\.\./)[0].trim();
  const plain = (row.match ?? '').split('|').find((a) => a !== '' && !/[\\^$.*+?()[\]{}]/.test(a));
  if (plain === undefined) throw new Error(`no plain answer among the patterns ${row.match}`);
  return plain;
}
