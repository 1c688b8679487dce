// The browser form of the board: one xterm.js terminal on one WebSocket to a node.
//
// Messages from the board are binary. Their first byte says what follows:
//   0  terminal output, UTF-8 bytes
//   1  a download: one byte name length, the name (UTF-8), then the file's bytes
// Keys go to the board as binary messages of the bytes the terminal produced.
'use strict';

const TERMINAL_DATA = 0;
const FILE_DATA = 1;

// The sixteen colours of a VGA text screen, which ANSI art is drawn for.
const VGA_THEME = {
  background: '#000000',
  foreground: '#aaaaaa',
  cursor: '#aaaaaa',
  black: '#000000',
  red: '#aa0000',
  green: '#00aa00',
  yellow: '#aa5500',
  blue: '#0000aa',
  magenta: '#aa00aa',
  cyan: '#00aaaa',
  white: '#aaaaaa',
  brightBlack: '#555555',
  brightRed: '#ff5555',
  brightGreen: '#55ff55',
  brightYellow: '#ffff55',
  brightBlue: '#5555ff',
  brightMagenta: '#ff55ff',
  brightCyan: '#55ffff',
  brightWhite: '#ffffff',
};

// The screen is never drawn smaller than this, whatever the window (320 px wide still fits).
const SMALLEST_FONT = 4;
const FONT_STEP = 0.25;

const stateLine = document.getElementById('state');
const callAgain = document.getElementById('call-again');
const readerSwitch = document.getElementById('screen-reader');
const room = document.getElementById('room');
const box = document.getElementById('terminal');
const encoder = new TextEncoder();
const decoder = new TextDecoder();

const term = new Terminal({
  cols: 80,
  rows: 25,
  // Box-drawing and block characters are drawn by the renderer itself, so frames join.
  customGlyphs: true,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace',
  fontSize: 16,
  cursorBlink: true,
  scrollback: 0,
  theme: VGA_THEME,
});
window.term = term;
term.open(box);
// The canvas renderer draws customGlyphs; the default DOM renderer would take them from the font.
term.loadAddon(new CanvasAddon.CanvasAddon());

/// The room the screen may take: the main area inside its padding and the terminal's own.
function roomForScreen() {
  const padding = (element, a, b) => {
    const style = getComputedStyle(element);
    return parseFloat(style[a]) + parseFloat(style[b]);
  };
  return {
    width: room.clientWidth - padding(room, 'paddingLeft', 'paddingRight') -
      padding(box, 'paddingLeft', 'paddingRight'),
    height: room.clientHeight - padding(room, 'paddingTop', 'paddingBottom') -
      padding(box, 'paddingTop', 'paddingBottom'),
  };
}

/// The drawn screen's size in CSS pixels at the current font size.
function screenSize() {
  const screen = term.element.querySelector('.xterm-screen');
  return { width: screen.offsetWidth, height: screen.offsetHeight };
}

/// Picks the font size at which 80x25 fills the largest area the window holds: scaled once
/// from what is drawn now, then stepped down while cell rounding makes it overflow.
function fitToWindow() {
  const space = roomForScreen();
  if (space.width <= 0 || space.height <= 0) return;
  let size = term.options.fontSize;
  for (let round = 0; round < 3; round++) {
    const drawn = screenSize();
    if (drawn.width === 0 || drawn.height === 0) return;
    const scale = Math.min(space.width / drawn.width, space.height / drawn.height);
    const next = Math.max(SMALLEST_FONT, Math.floor((size * scale) / FONT_STEP) * FONT_STEP);
    if (next === size) break;
    size = next;
    term.options.fontSize = size;
  }
  for (;;) {
    const drawn = screenSize();
    if (size <= SMALLEST_FONT || (drawn.width <= space.width && drawn.height <= space.height)) break;
    size -= FONT_STEP;
    term.options.fontSize = size;
  }
}

let fitPending = false;
/// Fits once the window has settled for this frame.
function fitSoon() {
  if (fitPending) return;
  fitPending = true;
  requestAnimationFrame(() => {
    fitPending = false;
    fitToWindow();
  });
}

fitToWindow();
window.addEventListener('resize', fitSoon);
new ResizeObserver(fitSoon).observe(room);
// The cell size is measured in the page's font, which may arrive after the first fit.
if (document.fonts) document.fonts.ready.then(fitSoon);

/// Screen-reader mode: xterm.js keeps the rows as text a screen reader can read out.
function setScreenReader(on) {
  term.options.screenReaderMode = on;
  readerSwitch.setAttribute('aria-pressed', on ? 'true' : 'false');
  try {
    localStorage.setItem('quorvex-screen-reader', on ? 'on' : 'off');
  } catch (error) {
    // no storage (a private window): the switch still works for this visit
  }
}

let readerWanted = false;
try {
  readerWanted = localStorage.getItem('quorvex-screen-reader') === 'on';
} catch (error) {
  // as above
}
setScreenReader(readerWanted);
readerSwitch.addEventListener('click', () => setScreenReader(!term.options.screenReaderMode));

let socket = null;

/// Shows where the call stands; `kind` picks the colour.
function showState(text, kind) {
  stateLine.textContent = text;
  stateLine.className = kind || '';
}

/// Hands a file from the board to the browser as a download under its own name.
function saveDownload(bytes) {
  if (bytes.length < 2) return;
  const nameLength = bytes[1];
  if (bytes.length < 2 + nameLength) return;
  const name = decoder.decode(bytes.subarray(2, 2 + nameLength));
  const blob = new Blob([bytes.subarray(2 + nameLength)], { type: 'application/octet-stream' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

/// Sends the caller's keys, if the call is still up.
function sendKeys(bytes) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(bytes);
}

/// Calls the board: a fresh WebSocket to this page's own host.
function call() {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(scheme + '//' + location.host + '/ws');
  socket.binaryType = 'arraybuffer';
  showState('Connecting…');
  callAgain.hidden = true;

  socket.addEventListener('open', () => showState('Connected', 'connected'));
  socket.addEventListener('message', (event) => {
    if (!(event.data instanceof ArrayBuffer)) return;
    const bytes = new Uint8Array(event.data);
    if (bytes.length === 0) return;
    if (bytes[0] === TERMINAL_DATA) term.write(bytes.subarray(1));
    else if (bytes[0] === FILE_DATA) saveDownload(bytes);
  });
  socket.addEventListener('close', () => {
    socket = null;
    showState('Disconnected', 'gone');
    callAgain.hidden = false;
  });
}

term.onData((data) => sendKeys(encoder.encode(data)));
term.onBinary((data) => sendKeys(Uint8Array.from(data, (c) => c.charCodeAt(0) & 0xff)));

callAgain.addEventListener('click', () => {
  term.reset();
  call();
  term.focus();
});

// Typing works at once: the terminal keeps the focus, a click on a switch included.
document.addEventListener('click', (event) => {
  if (event.target !== callAgain) term.focus();
});
// On a phone a tap on the screen must focus it within the tap itself, or no on-screen
// keyboard comes up.
box.addEventListener('touchend', () => term.focus(), { passive: true });
term.focus();
call();
