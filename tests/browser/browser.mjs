// browser.mjs: what the browser tests share: their check and its tally, and a headless Chromium
// in a profile of its own (CHROMIUM, or the one on PATH).
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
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

const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
// Chromium's sandbox refuses to run as root.
if (process.getuid?.() === 0) args.push('--no-sandbox');

// A browser context with OPTIONS (viewport, isMobile, ...) and its first page.
export async function launch(options) {
  const profile = mkdtempSync(join(tmpdir(), 'nivaro-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findchromium(), headless: true, args, ...options,
  });
  const page = context.pages()[0] ?? await context.newPage();
  page.setDefaultTimeout(30000);
  return { context, page, profile };
}
