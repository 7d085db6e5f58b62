// lti.mjs: a learner opens a graded page from a course of the tests' platform in Chromium. The
// platform shows the tool in an iframe of its course page, as real platforms do, on another
// site than the tool's (localhost against 127.0.0.1); the login, the launch, the answers and the
// hand-in all happen inside the iframe, without a cookie.
//   node lti.mjs COURSE_URL PLATFORM ARTIFACTS
// COURSE_URL: the platform's course page; PLATFORM: the platform's own address, whose /scores
// tells the scores it received; ARTIFACTS: the directory for the screenshot.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { check, finish, launch } from './browser.mjs';

const [course, platform, artifacts] = process.argv.slice(2);
mkdirSync(artifacts, { recursive: true });
const { context, page } = await launch({ viewport: { width: 1280, height: 900 } });
await page.goto(course);
const tool = page.frameLocator('iframe[name=tool]');
await tool.locator('h1', { hasText: 'A graded page' }).waitFor();
check(page.url() === course, 'the course page stays in the window while the tool opens in its iframe');

// The first question rightly (its first choice), the second wrongly (its first choice too), the
// third rightly (a typed answer).
await tool.locator('input[type=radio][name=q0]').first().check();
await tool.locator('input[type=submit][value^="Send Answer"]').click();
await tool.locator('input[type=radio][name=q1]').first().waitFor();
await tool.locator('input[type=radio][name=q1]').first().check();
await tool.locator('input[type=submit][value^="Send Answer"]').click();
await tool.locator('input[name=q2p0]').waitFor();
await tool.locator('input[name=q2p0]').fill('Paris');
await tool.locator('input[type=submit][value^="Send Answer"]').click();
await tool.locator('#score').waitFor();
check((await tool.locator('#score').textContent()) === '2 of 3', 'the page scores 2 of 3');
check((await tool.locator('input[name=learner]').inputValue()) === 'Ada <Lovelace>',
  "the receipt's name box holds the platform's name for the learner");

await tool.locator('input[type=submit][value="Hand in"]').click();
await tool.locator('strong', { hasText: 'Handed in.' }).waitFor();
const scores = await (await page.request.get(`${platform}/scores`)).json();
check(scores.length === 1 && scores[0].scoreGiven === 2 && scores[0].scoreMaximum === 3 &&
  scores[0].userId === 'learner-7', `the platform received the score: ${JSON.stringify(scores)}`);
const cookies = await context.cookies();
check(cookies.length === 0, `no cookie was needed: ${JSON.stringify(cookies)}`);
await page.screenshot({ path: join(artifacts, 'course.png'), fullPage: true });
await context.close();
finish();
