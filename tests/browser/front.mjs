// front.mjs: an author works with the demo's front page in Chromium: every page of the folder is
// a link that opens it, a clean folder shows no findings, a mistake written into a page shows on
// the next load of the front page with a link to that page, a mistake in a question script
// shows with a link to the page that uses it, and each is gone once mended.
//   node front.mjs BASE FOLDER ARTIFACTS
// BASE: the demo's address (http://127.0.0.1:PORT); FOLDER: the tutorial folder it serves, a
// copy of the example, which the test edits; ARTIFACTS: the directory for the screenshots.
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { check, finish, launch } from './browser.mjs';

const [base, folder, artifacts] = process.argv.slice(2);
mkdirSync(artifacts, { recursive: true });
// The program's address in the demo, whatever this build's is.
const cgi = '/cgi-bin/nivaro';

// The front page as the author sees it: its page links, its summary and its findings.
async function front(page, shot) {
  const response = await page.goto(`${base}/`);
  await page.screenshot({ path: join(artifacts, `${shot}.png`), fullPage: true });
  return page.evaluate(() => ({
    links: Array.from(document.querySelectorAll('#pages a'))
      .map((a) => ({ text: a.textContent, href: a.getAttribute('href') })),
    summary: document.querySelector('#summary')?.textContent ?? null,
    findings: Array.from(document.querySelectorAll('section.file li')).map((li) => ({
      severity: li.className,
      text: li.textContent,
      where: li.querySelector('a.where')?.textContent ?? li.querySelector('.where')?.textContent,
      href: li.querySelector('a.where')?.getAttribute('href') ?? null,
      usedby: Array.from(li.closest('section').querySelectorAll('p.note a'))
        .map((a) => a.getAttribute('href')),
    })),
  })).then((seen) => ({ ...seen, status: response.status() }));
}

const pages = readdirSync(folder).filter((f) => f.endsWith('.htm')).sort();
check(pages.length >= 2, `the folder holds ${pages.length} pages`);
const address = (file) => `${cgi}?tutorial=${encodeURIComponent(file.replace(/\.htm$/, '')).replace(/%2F/g, '/')}`;

const { context, page } = await launch({ viewport: { width: 1280, height: 900 } });
try {
  // 1. The clean folder: every page a link, nothing found.
  let seen = await front(page, 'clean');
  check(seen.status === 200, `the front page answers (${seen.status})`);
  check(JSON.stringify(seen.links) === JSON.stringify(pages.map((f) => ({ text: f, href: address(f) }))),
    `every page of the folder is a link to it: ${JSON.stringify(seen.links)}`);
  check(/^No findings/.test(seen.summary ?? '') && seen.findings.length === 0,
    `the clean folder shows no findings: ${seen.summary}, ${seen.findings.length} findings`);

  // Each link opens its page through the program.
  for (const file of pages) {
    await page.goto(`${base}/`);
    await Promise.all([page.waitForURL((u) => u.pathname === cgi), page.click(`#pages a:text-is("${file}")`)]);
    const opened = await page.evaluate(() => ({ forms: document.forms.length, title: document.title }));
    const title = readFileSync(join(folder, file), 'latin1').match(/<title>([^<]*)<\/title>/)?.[1];
    check(opened.forms === 1 && opened.title === title, `the link to ${file} opens it: ${opened.title}`);
  }

  // 2. A misspelt directive written into the first page shows on the next load, linked to it.
  const target = pages[0];
  const original = readFileSync(join(folder, target), 'latin1');
  const lines = original.split('\n');
  const at = lines.findIndex((l) => l.includes('{START}'));
  check(at >= 0, `${target} has a {START} line`);
  const mistaken = [...lines.slice(0, at + 1), '<p>{SECTON}</p>', ...lines.slice(at + 1)].join('\n');
  writeFileSync(join(folder, target), mistaken, 'latin1');
  seen = await front(page, 'mistake');
  const where = `${target}:${at + 2}:4`;
  const mistake = seen.findings.find((f) => f.text.includes("'{SECTON' is not a directive"));
  check(mistake !== undefined, `the misspelt directive shows on the next load: ${JSON.stringify(seen.findings)}`);
  check(mistake?.severity === 'error' && mistake?.where === where && mistake?.href === address(target),
    `the finding is an error at ${where}, linked to its page: ${JSON.stringify(mistake)}`);
  check(mistake?.text.includes('hint: did you mean {SECTION}?'), 'the finding carries its hint');
  check(/^1 error and 0 warnings/.test(seen.summary ?? ''), `the summary counts it: ${seen.summary}`);
  if (mistake) {
    await Promise.all([page.waitForURL((u) => u.pathname === cgi),
      page.click(`section.file a.where:text-is("${where}")`)]);
    const text = await page.evaluate(() => document.body.textContent);
    check(text.includes('{SECTON}'), 'the finding\'s link opens the page, which shows the misspelt directive as text');
  }

  // Mended: gone at the next load.
  writeFileSync(join(folder, target), original, 'latin1');
  seen = await front(page, 'mended');
  check(/^No findings/.test(seen.summary ?? '') && seen.findings.length === 0,
    `the mended page shows no findings: ${seen.summary}, ${JSON.stringify(seen.findings)}`);

  // 3. A question in the page's script without a correct row: shown under the script, with a
  // link to the page whose QUIZ names it.
  const quiz = original.match(/\{QUIZ Quiz=([^}\s,]+)\}/)?.[1];
  check(quiz !== undefined, `${target} names its script`);
  const script = join(folder, `${quiz}.qsc`);
  const key = readFileSync(script, 'latin1');
  const angle = !key.trimStart().startsWith('|');
  const broken = angle ? '<QUESTION>broken\n<ROW><STYLE>S\n<ENDROW>\n<ENDQUESTION>\n'
    : '|QUESTION|broken\n|ROW||STYLE|S\n|ENDROW|\n|ENDQUESTION|\n';
  writeFileSync(script, key + (key.endsWith('\n') ? '' : '\n') + broken, 'latin1');
  seen = await front(page, 'script');
  const fault = seen.findings.find((f) => f.where?.startsWith(`${quiz}.qsc:`));
  check(fault !== undefined && fault.severity === 'error' && fault.href === null,
    `the script's finding shows under the script: ${JSON.stringify(seen.findings)}`);
  check(fault?.usedby.includes(address(target)), `and links to the page that uses it: ${JSON.stringify(fault?.usedby)}`);
  writeFileSync(script, key, 'latin1');
  seen = await front(page, 'script-mended');
  check(seen.findings.length === 0, `the mended script shows no findings: ${JSON.stringify(seen.findings)}`);
} finally {
  await context.close();
}
finish();
