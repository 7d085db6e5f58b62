// results.mjs: the teacher's results page in Chromium: refused without the password (the
// browser gets 401 and no table), and with it the class: a row per hand-in, each cell's answer
// beside its score, and a bar per question drawn in SVG, which the browser lays out.
//   node results.mjs URL USER PASSWORD
import { check, finish, launch } from './browser.mjs';

const [url, user, password] = process.argv.slice(2);

{
  // Chromium gives up on a page that asks for a password it was not given.
  const { context, page } = await launch({});
  let error = '';
  const response = await page.goto(url).catch((e) => { error = e.message; return null; });
  check(response === null && error.includes('ERR_INVALID_AUTH_CREDENTIALS'),
    `without the password the browser is refused (${response ? response.status() : error.split('\n')[0]})`);
  check(await page.locator('table').count() === 0, 'without the password no table is shown');
  const direct = await context.request.get(url);
  check(direct.status() === 401, `without the password the server answers ${direct.status()}`);
  await context.close();
}
{
  const { context, page } = await launch({ httpCredentials: { username: user, password } });
  const response = await page.goto(url);
  check(response.status() === 200, `with the password the page answers ${response.status()}`);
  const names = await page.locator('table tr td:first-child').allTextContents();
  check(names.includes('Ann'), `the table names the learners (${names.length} rows)`);
  const cell = page.locator('td[title="Milan"]').first();
  check(await cell.count() === 1 && (await cell.textContent()).includes('Milan'),
    'a cell shows the answer as typed beside its score');
  const bars = page.locator('svg rect.bar');
  check(await bars.count() === 2, `one bar per question (${await bars.count()})`);
  const full = await bars.nth(0).boundingBox();
  const none = await bars.nth(1).boundingBox();
  check(full && full.width > 250, `a question every learner got right has a full bar (${full?.width})`);
  check(!none || none.width === 0, 'a question nobody got right has none');
  check(await page.locator('a', { hasText: 'CSV' }).count() === 1, 'the page links to the CSV');
  await context.close();
}
finish();
