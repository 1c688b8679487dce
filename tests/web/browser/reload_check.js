// A caller in headless Chromium stays connected while the board reads its certificate again:
// at the menu it writes READY_FILE, waits for RELOADED_FILE, then reads a bulletin and quits.
//
//   node reload_check.js URL READY_FILE RELOADED_FILE
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const h = require('./harness.js');

async function check(page, readyFile, reloadedFile) {
  await h.waitForScreen(page, h.MENU_PROMPT);
  fs.writeFileSync(readyFile, 'at the menu\n');
  await h.waitForFile(reloadedFile, 30000);
  assert.deepEqual(await h.callState(page), { state: 'Connected', callAgain: false });
  await h.typeKeys(page, '1\r');
  await h.waitForScreen(page, 'Press [Enter] to continue...');
  await h.typeKeys(page, '\r');
  await h.waitForScreen(page, h.MENU_PROMPT);
  await h.typeKeys(page, 'q\r');
  await h.waitForScreen(page, 'Quorvex v.1.16');
}

const [url, readyFile, reloadedFile] = process.argv.slice(2);
// The test's certificate is its own: the browser is told not to check it.
h.runCheck(url, (page) => check(page, readyFile, reloadedFile),
  { browserArgs: ['--ignore-certificate-errors'] });
