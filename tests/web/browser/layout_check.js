// The page's layout in headless Chromium at three window widths, on a visit to the real
// listener's sample board: the whole 80x25 terminal visible without a scrollbar,
// centred, as large as the window lets it be, refitted when the window changes; a tap
// focuses it (the on-screen keyboard on a phone) and typed digits, Backspace and Enter reach
// the board; screen-reader mode can be switched on and holds the screen's text.
//
//   node layout_check.js URL SCREENSHOT_PREFIX
// saves SCREENSHOT_PREFIX-480.png, -1280.png and -1920.png.
'use strict';

const assert = require('node:assert/strict');
const h = require('./harness.js');

const WINDOWS = [
  { width: 480, height: 800 },
  { width: 1280, height: 800 },
  { width: 1920, height: 1080 },
];
const { MENU_PROMPT } = h;
const SMALLEST = { width: 320, height: 560 };

/// A window of that size with a touch screen. Touch is never switched off again: Chromium
/// reloads the page when it changes.
async function resize(page, window) {
  await page.setViewport({ width: window.width, height: window.height, hasTouch: true });
}

/// Where the screen, its room and the page stand, in CSS pixels.
async function layout(page) {
  return page.evaluate(() => {
    const rect = (element) => {
      const r = element.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const root = document.documentElement;
    const padding = (element) => {
      const style = getComputedStyle(element);
      return {
        across: parseFloat(style.paddingLeft) + parseFloat(style.paddingRight),
        down: parseFloat(style.paddingTop) + parseFloat(style.paddingBottom),
      };
    };
    const room = padding(document.getElementById('room'));
    const box = padding(document.getElementById('terminal'));
    return {
      padding: { across: room.across + box.across, down: room.down + box.down },
      screen: rect(document.querySelector('#terminal .xterm-screen')),
      room: rect(document.getElementById('room')),
      viewport: { width: root.clientWidth, height: root.clientHeight },
      scroll: { width: root.scrollWidth, height: root.scrollHeight },
      size: { cols: window.term.cols, rows: window.term.rows },
    };
  });
}

/// Waits (up to 10 s) until the screen has been refitted to the window.
async function settled(page) {
  let last = null;
  for (const until = Date.now() + 10000; Date.now() < until; ) {
    const now = await layout(page);
    if (last && JSON.stringify(now) === JSON.stringify(last)) return now;
    last = now;
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  return last;
}

function checkFits(where, seen) {
  const { screen, room, viewport, scroll } = seen;
  assert.deepEqual(seen.size, { cols: 80, rows: 25 }, `${where}: the terminal is 80x25`);
  assert.ok(scroll.width <= viewport.width && scroll.height <= viewport.height,
    `${where}: no scrollbar: ${JSON.stringify(seen)}`);
  assert.ok(screen.left >= 0 && screen.top >= 0 && screen.right <= viewport.width &&
    screen.bottom <= viewport.height, `${where}: the whole screen is visible: ${JSON.stringify(seen)}`);
  const leftGap = screen.left - room.left;
  const rightGap = room.right - screen.right;
  const topGap = screen.top - room.top;
  const bottomGap = room.bottom - screen.bottom;
  // The room's padding and the terminal's border differ by a few pixels at most.
  assert.ok(Math.abs(leftGap - rightGap) <= 3, `${where}: centred across: ${JSON.stringify(seen)}`);
  assert.ok(Math.abs(topGap - bottomGap) <= 12, `${where}: centred down: ${JSON.stringify(seen)}`);
  // As large as fits: cells are whole pixels, so in one direction there is no room left
  // for a cell one pixel larger.
  const spareAcross = (room.right - room.left - seen.padding.across - (screen.right - screen.left)) / 80;
  const spareDown = (room.bottom - room.top - seen.padding.down - (screen.bottom - screen.top)) / 25;
  assert.ok(Math.min(spareAcross, spareDown) < 1.5,
    `${where}: the screen fills the room (${spareAcross.toFixed(2)} px a cell spare across, ` +
    `${spareDown.toFixed(2)} down): ${JSON.stringify(seen)}`);
}

async function check(page, prefix) {
  await resize(page, WINDOWS[0]);
  await h.waitForTerminal(page);
  await h.waitForScreen(page, MENU_PROMPT);
  for (const window of WINDOWS) {
    const where = `${window.width} px`;
    await resize(page, window);
    checkFits(where, await settled(page));
    await page.screenshot({ path: `${prefix}-${window.width}.png` });
  }
  await resize(page, SMALLEST);
  checkFits(`${SMALLEST.width} px`, await settled(page));

  // A tap on the screen gives it the keyboard; what the phone's keyboard types gets through.
  await page.evaluate(() => document.activeElement.blur());
  assert.ok(!(await h.hasKeyboard(page)), 'blurred first');
  await page.tap('#terminal');
  assert.ok(await h.hasKeyboard(page), 'a tap focuses the terminal');
  await h.typeKeys(page, '9\b2\r');
  await h.waitForScreen(page, 'TIDECALC.ZIP');

  // Screen-reader mode: off at first, on with the switch, the rows then readable as text.
  await resize(page, WINDOWS[1]);
  assert.equal(await page.$eval('#screen-reader', (e) => e.getAttribute('aria-pressed')), 'false');
  assert.equal(await page.evaluate(() => window.term.options.screenReaderMode), false);
  await page.click('#screen-reader');
  assert.equal(await page.evaluate(() => window.term.options.screenReaderMode), true);
  assert.equal(await page.$eval('#screen-reader', (e) => e.getAttribute('aria-pressed')), 'true');
  await page.waitForFunction(() => {
    const tree = document.querySelector('.xterm-accessibility-tree');
    return tree && tree.textContent.includes('TIDECALC.ZIP');
  }, { timeout: 10000 }).catch(async (error) => {
    const tree = await page.evaluate(() => {
      const found = document.querySelector('.xterm-accessibility-tree');
      return found ? found.textContent : `none: ${document.querySelector('#terminal').innerHTML.slice(0, 400)}`;
    });
    const lines = await h.screenLines(page);
    throw new Error(`the screen reader's rows lack the bulletin: ${tree}\nscreen:\n${lines.join('\n')}\n${error.message}`);
  });
  assert.ok(await h.hasKeyboard(page), 'the keys still go to the board');
  // Kept for the next visit.
  await page.reload({ waitUntil: 'load' });
  await h.waitForTerminal(page);
  assert.equal(await page.evaluate(() => window.term.options.screenReaderMode), true);
}

const [url, prefix] = process.argv.slice(2);
h.runCheck(url, (page) => check(page, prefix));
