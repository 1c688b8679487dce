// A caller in headless Chromium stays connected while the board reads its certificate again:
// at the menu it writes READY_FILE, waits for RELOADED_FILE, then reads a bulletin and quits.
//
//   node reload_check.js URL READY_FILE RELOADED_FILE
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');

const MENU_PROMPT = 'Bulletin number, New, Download, Redraw, Quit:';

async function waitForFile(name) {
  const until = Date.now() + 30000;
  while (!fs.existsSync(name)) {
    assert.ok(Date.now() < until, `${name} never came`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function main() {
  const [url, readyFile, reloadedFile] = process.argv.slice(2);
  // The test's certificate is its own: the browser is told not to check it.
  const browser = await h.launch(['--ignore-certificate-errors']);
  try {
    const { page, failures } = await h.openPage(browser, url);
    await h.waitForScreen(page, MENU_PROMPT);
    fs.writeFileSync(readyFile, 'at the menu\n');
    await waitForFile(reloadedFile);
    assert.deepEqual(await h.callState(page), { state: 'Connected', callAgain: false });
    await h.typeKeys(page, '1\r');
    await h.waitForScreen(page, 'Press [Enter] to continue...');
    await h.typeKeys(page, '\r');
    await h.waitForScreen(page, MENU_PROMPT);
    await h.typeKeys(page, 'q\r');
    await h.waitForScreen(page, 'Quorvex v.1.16');
    assert.deepEqual(failures, [], 'the page had no console error, failed request or policy violation');
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
