// Drives the board's web page in headless Chromium for browser tests. A test (or a person)
// opens a page URL, types into the terminal and reads its screen from xterm.js's own buffer,
// never from pixels. Any console error, page error, failed request or Content-Security-Policy
// violation counts as a failure of the page.
//
//   node tests/web/browser/harness.js URL [SCREENSHOT.png]
// opens URL, waits for the call to connect and the screen to fill, prints the screen, saves a
// screenshot if asked, and exits 1 when the page had any failure.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');

// puppeteer-core comes from the page's own npm install (web/package-lock.json).
const webRequire = createRequire(path.join(__dirname, '..', '..', '..', 'web', 'package.json'));
const puppeteer = webRequire('puppeteer-core');

const BOUND_MS = 10000;

/// The sample board's menu prompt, as the terminal shows it.
const MENU_PROMPT = 'Bulletin number, New, Download, Redraw, Quit:';

/// Polls test() (which may be async) every intervalMs until it gives something truthy, and
/// gives that; throws Error(describe()) once timeout has passed.
async function pollUntil(test, describe, timeout = BOUND_MS, intervalMs = 50) {
  const until = Date.now() + timeout;
  for (;;) {
    const result = await test();
    if (result) return result;
    if (Date.now() > until) throw new Error(describe());
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

/// Debian's chromium as found on PATH; puppeteer-core never fetches a browser of its own.
function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', 'command -v "$1"', 'sh', name], { encoding: 'utf8' }).trim();
    } catch (error) {
      // try the next name
    }
  }
  throw new Error('chromium is not on PATH (Debian: apt-get install chromium)');
}

/// A headless Chromium with extraArgs (e.g. '--ignore-certificate-errors' behind a test proxy);
/// as root it cannot use its sandbox.
async function launch(extraArgs = []) {
  const args = ['--window-size=1000,700', ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromiumPath(), headless: true, args });
}

/// Opens url in a fresh page that records every failure; downloads go to downloadDir if given.
async function openPage(browser, url, { downloadDir } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  const failures = [];
  page.on('console', (message) => {
    if (message.type() === 'error') failures.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => failures.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => {
    // A download's blob navigation is no failure of the page.
    if (!request.url().startsWith('blob:')) {
      failures.push(`request failed: ${request.url()} ${request.failure()?.errorText}`);
    }
  });
  page.on('response', (response) => {
    if (response.status() >= 400) failures.push(`HTTP ${response.status()} for ${response.url()}`);
  });
  // A violation is reported to the page's own listener before anything else runs.
  await page.evaluateOnNewDocument(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      console.error(`CSP violation: ${event.violatedDirective} blocked ${event.blockedURI}`);
    });
  });
  if (downloadDir) {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', {
      behavior: 'allow',
      downloadPath: path.resolve(downloadDir),
      eventsEnabled: true,
    });
  }
  await page.goto(url, { waitUntil: 'load', timeout: BOUND_MS });
  await waitForTerminal(page);
  return { page, failures };
}

/// Waits (up to 10 s) until the page has made its terminal.
async function waitForTerminal(page) {
  await page.waitForFunction(() => window.term !== undefined, { timeout: BOUND_MS });
}

/// Whether the terminal has the keyboard.
async function hasKeyboard(page) {
  return page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea'));
}

/// The terminal's visible rows as text, trailing blanks trimmed.
async function screenLines(page) {
  return page.evaluate(() => {
    const buffer = window.term.buffer.active;
    const lines = [];
    for (let row = 0; row < window.term.rows; row++) {
      const line = buffer.getLine(buffer.viewportY + row);
      lines.push(line ? line.translateToString(true) : '');
    }
    return lines;
  });
}

/// Waits (up to 10 s) until the screen holds text; gives the screen's lines.
async function waitForScreen(page, text, timeout = BOUND_MS) {
  let lines = [];
  return pollUntil(
    async () => {
      lines = await screenLines(page);
      return lines.join('\n').includes(text) && lines;
    },
    () => `screen never showed ${JSON.stringify(text)}:\n${lines.join('\n')}`,
    timeout,
  );
}

/// The page's connection state line and whether "Call again" is shown.
async function callState(page) {
  return page.evaluate(() => ({
    state: document.getElementById('state').textContent,
    callAgain: !document.getElementById('call-again').hidden,
  }));
}

/// Waits (up to 10 s) for the board to hang up: the page then says so and offers Call again.
async function waitForHangup(page) {
  await page.waitForFunction(() => !document.getElementById('call-again').hidden, { timeout: BOUND_MS });
  assert.deepEqual(await callState(page), { state: 'Disconnected', callAgain: true });
}

/// Types keys as a caller would, without clicking into the terminal first; "\r" is Enter.
async function typeKeys(page, keys) {
  for (const key of keys) {
    if (key === '\r') await page.keyboard.press('Enter');
    else if (key === '\b') await page.keyboard.press('Backspace');
    else await page.keyboard.type(key);
  }
}

/// Waits (up to 10 s) for a finished download named name in dir; gives its bytes.
async function waitForDownload(dir, name, timeout = BOUND_MS) {
  const file = path.join(dir, name);
  await pollUntil(() => fs.existsSync(file) && !fs.existsSync(`${file}.crdownload`),
    () => `no download ${name} in ${dir}`, timeout);
  return fs.readFileSync(file);
}

/// Waits (up to timeout) until a file named name exists.
async function waitForFile(name, timeout = BOUND_MS) {
  await pollUntil(() => fs.existsSync(name), () => `${name} never came`, timeout);
}

/// A check script's whole run: opens url in a fresh headless Chromium (launched with
/// browserArgs, downloads to downloadDir), runs check(page), and fails when the check throws
/// or the page had any failure; then exits 1 with the error.
function runCheck(url, check, { browserArgs = [], downloadDir } = {}) {
  (async () => {
    const browser = await launch(browserArgs);
    try {
      const { page, failures } = await openPage(browser, url, { downloadDir });
      await check(page);
      assert.deepEqual(failures, [], 'the page had no console error, failed request or policy violation');
    } finally {
      await browser.close();
    }
  })().catch((error) => {
    console.error(error.stack || String(error));
    process.exit(1);
  });
}

module.exports = {
  MENU_PROMPT, launch, openPage, waitForTerminal, hasKeyboard, screenLines, waitForScreen,
  callState, waitForHangup, typeKeys, waitForDownload, waitForFile, runCheck,
};

async function main() {
  const [url, screenshot] = process.argv.slice(2);
  if (!url) {
    console.error('usage: node harness.js URL [SCREENSHOT.png]');
    process.exit(2);
  }
  const browser = await launch();
  let failed = true;
  try {
    const { page, failures } = await openPage(browser, url);
    await page.waitForFunction(() => document.getElementById('state').textContent !== 'Connecting…', {
      timeout: BOUND_MS,
    });
    const until = Date.now() + BOUND_MS;
    let lines = await screenLines(page);
    while (lines.every((line) => line === '') && Date.now() < until) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      lines = await screenLines(page);
    }
    console.log(lines.join('\n'));
    console.log(JSON.stringify(await callState(page)));
    if (screenshot) await page.screenshot({ path: screenshot });
    for (const failure of failures) console.error(failure);
    failed = failures.length > 0;
  } finally {
    await browser.close();
  }
  process.exit(failed ? 1 : 0);
}

if (require.main === module) {
  main().catch((error) => {
    console.error(error.stack || String(error));
    process.exit(1);
  });
}
