// The page on its own in headless Chromium, against a test server whose visit answers keys
// simply (see web_page_test.cpp): the board's name, colour detection through the terminal's
// cursor-position answer, box art drawn from the buffer, keys without a click, Enter and
// Backspace, a download byte for byte, the hangup and Call again.
//
//   node page_check.js URL BOARD_NAME EXPECTED_DOWNLOAD DOWNLOAD_DIR
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

async function check(page, boardName, expectedFile, downloadDir) {
  assert.equal(await page.$eval('#board-name', (e) => e.textContent), boardName);
  assert.equal(await page.title(), boardName);

  const first = await h.waitForScreen(page, '> ');
  assert.deepEqual(first.slice(0, 4), ['╔═══╗', '║░▒▓║', '╚═══╝', 'Colour: yes']);
  assert.deepEqual(await h.callState(page), { state: 'Connected', callAgain: false });
  assert.ok(await h.hasKeyboard(page), 'the terminal has the keyboard without a click');

  await h.typeKeys(page, 'abx\b\r');
  // Backspace rubbed the x out with a blank, and Enter gave a fresh prompt.
  const typed = await h.waitForScreen(page, '> ab \n> ');
  assert.equal(typed[4], '> ab ');

  await h.typeKeys(page, 'D');
  const saved = await h.waitForDownload(downloadDir, path.basename(expectedFile));
  assert.ok(saved.equals(fs.readFileSync(expectedFile)), 'the download has the file\'s exact bytes');
  await h.waitForScreen(page, 'Sent');

  await h.typeKeys(page, 'Q');
  await h.waitForScreen(page, 'Goodbye');
  await h.waitForHangup(page);

  await page.click('#call-again');
  const again = await h.waitForScreen(page, 'Colour: yes');
  assert.ok(!again.join('\n').includes('Goodbye'), 'a new call starts on a clean screen');
  assert.deepEqual(await h.callState(page), { state: 'Connected', callAgain: false });
  await h.typeKeys(page, 'z');
  await h.waitForScreen(page, '> z');
}

const [url, boardName, expectedFile, downloadDir] = process.argv.slice(2);
h.runCheck(url, (page) => check(page, boardName, expectedFile, downloadDir), { downloadDir });
