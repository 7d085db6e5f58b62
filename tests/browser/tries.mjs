// tries.mjs: a learner tries a question of three tries in Chromium: a miss shows the hint and
// keeps the answer in its box, a right second try earns the mark less the penalty, three misses
// close the question with the expected answer.
//   node tries.mjs URL ARTIFACTS
// URL: the address of the page tries (tests/browser/tries/tries.htm, whose question takes three
// tries, loses 1 of its 2 marks for each miss and has two hints); ARTIFACTS: the directory for
// the screenshots.
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { check, finish, launch } from './browser.mjs';

const [url, artifacts] = process.argv.slice(2);
mkdirSync(artifacts, { recursive: true });
const hints = ['It lies on the Seine.', 'It has an iron tower.'];

const { context, page, profile } = await launch({ viewport: { width: 1280, height: 900 } });
try {
  const box = () => page.locator('input[name=q0p0][type=text]');
  const text = () => page.locator('body').innerText();
  // Types the answer into the box and sends it with the page's button.
  async function answer(typed) {
    await box().fill(typed);
    await Promise.all([page.waitForNavigation(), page.locator('input[type=submit][value="Send Answer"]').click()]);
  }
  // The icons of the page that the browser loaded, by file name.
  async function icons() {
    return page.evaluate(() => Array.from(document.images)
      .filter((i) => i.complete && i.naturalWidth > 0).map((i) => i.src.replace(/.*\//, '')));
  }

  // Each walk: the answers typed, then what the page must show after each.
  const walks = [
    { name: 'right-second', answers: ['Lyon', 'Paris'], score: 'Score 1 of 2', right: true },
    { name: 'three-misses', answers: ['Lyon', 'Nice', 'Rome'], score: 'Score 0 of 2', right: false },
  ];
  for (const walk of walks) {
    await page.goto(url);
    check(await box().count() === 1, `${walk.name}: the question asks with one text box`);
    for (let k = 0; k < walk.answers.length; k++) {
      await answer(walk.answers[k]);
      await page.screenshot({ path: join(artifacts, `${walk.name}-${k + 1}.png`), fullPage: true });
      const shown = await text();
      const last = k === walk.answers.length - 1;
      if (!last) {
        const left = walk.answers.length === 3 ? 2 - k : 2;
        check(shown.includes(hints[k]), `${walk.name}: after miss ${k + 1} the hint "${hints[k]}" is shown`);
        check(k === 0 || !shown.includes(hints[0]), `${walk.name}: after miss ${k + 1} only its own hint is shown`);
        check(shown.includes(`Try again (${left} ${left === 1 ? 'try' : 'tries'} left)`), `${walk.name}: after miss ${k + 1}: Try again (${left} left)`);
        check(await box().count() === 1 && await box().inputValue() === walk.answers[k], `${walk.name}: the box keeps "${walk.answers[k]}"`);
        check((await icons()).includes('cross.gif'), `${walk.name}: the cross beside the box loads`);
        check(!(await icons()).includes('arrow.gif') && !shown.includes('[Paris]'), `${walk.name}: no expected answer while tries are left`);
        check(!shown.includes('Score'), `${walk.name}: no score while the question is open`);
      } else {
        check(shown.includes(walk.score), `${walk.name}: closed with "${walk.score}"`);
        check(await box().count() === 0, `${walk.name}: the box is gone once the question is closed`);
        check(!hints.some((h) => shown.includes(h)), `${walk.name}: no hint once the question is closed`);
        check(!shown.includes('Try again'), `${walk.name}: no Try again once the question is closed`);
        if (walk.right) {
          check((await icons()).includes('tick.gif') && shown.includes('The seat of government.'), `${walk.name}: a tick and the explanation`);
        } else {
          check((await icons()).includes('arrow.gif') && shown.includes('[Paris]'), `${walk.name}: the expected answer [Paris] is shown`);
        }
      }
    }
    // The Complete Tutorial view shows the same final mark.
    await Promise.all([page.waitForNavigation(), page.locator('input[type=submit][value="Complete Tutorial"]').click()]);
    check((await text()).includes(walk.score), `${walk.name}: the Complete Tutorial view shows "${walk.score}"`);
  }
} catch (e) {
  check(false, `the walk failed: ${e.message}`);
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
finish();
