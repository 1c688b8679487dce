// A whole visit to the real listener's page in headless Chromium: the menu with its box art
// read from the terminal's buffer, a bulletin, N, a download byte for byte, Q and the
// closing title, and Call again once the board hangs up.
//
//   node board_check.js URL EXPECTED_DOWNLOAD DOWNLOAD_DIR MENU_SCREENSHOT.png [CHROMIUM_ARGS...]
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

const MENU_TITLE = 'T H E   L A N T E R N   B B S';
const { MENU_PROMPT } = h;

async function visit(page, expectedFile, downloadDir, screenshot) {
  // The colour question is answered by the terminal itself; the menu is drawn in colour.
  const menu = await h.waitForScreen(page, MENU_PROMPT);
  const text = menu.join('\n');
  for (const drawing of ['╔══════', '╗', '░▒▓', '▓▒░', '╠═══', '╚═══', MENU_TITLE]) {
    assert.ok(text.includes(drawing), `the menu lacks ${drawing}:\n${text}`);
  }
  assert.equal(menu.find((line) => line.includes('╔')).length, 80, 'the frame spans the terminal');
  assert.deepEqual(await h.callState(page), { state: 'Connected', callAgain: false });
  // The board's name, the call's state and the terminal; not the empty page around them.
  const box = await page.evaluate(() => {
    const r = document.getElementById('terminal').getBoundingClientRect();
    return { width: Math.ceil(r.right + 16), height: Math.ceil(r.bottom + 16) };
  });
  await page.screenshot({ path: screenshot, clip: { x: 0, y: 0, ...box } });

  await h.typeKeys(page, '2\r');
  await h.waitForScreen(page, 'New in the files area');
  await h.waitForScreen(page, 'TIDECALC.ZIP');
  await h.waitForScreen(page, 'Press [Enter] to continue...');
  await h.typeKeys(page, '\r');
  await h.waitForScreen(page, MENU_TITLE);

  // Every web caller counts as never called: N starts at bulletin 1.
  await h.typeKeys(page, 'n\r');
  await h.waitForScreen(page, 'Welcome aboard');
  await h.waitForScreen(page, 'next, Repeat, Download, Quit:');
  await h.typeKeys(page, 'q\r');
  await h.waitForScreen(page, MENU_TITLE);

  await h.typeKeys(page, 'd\r');
  await h.waitForScreen(page, 'Enter number of bulletin to download:');
  await h.typeKeys(page, '7\r');
  await h.waitForScreen(page, 'Download which one?');
  await h.typeKeys(page, 'a');
  const saved = await h.waitForDownload(downloadDir, path.basename(expectedFile));
  assert.ok(saved.equals(fs.readFileSync(expectedFile)), "the download has the file's exact bytes");
  await h.waitForScreen(page, 'Sent BLT-7.ANS');
  await h.typeKeys(page, '\r');
  await h.waitForScreen(page, MENU_PROMPT);

  await h.typeKeys(page, 'q\r');
  await h.waitForScreen(page, 'Quorvex v.1.16');
  await h.waitForHangup(page);
}

const [url, expectedFile, downloadDir, screenshot, ...browserArgs] = process.argv.slice(2);
h.runCheck(url, (page) => visit(page, expectedFile, downloadDir, screenshot), { browserArgs, downloadDir });
