#!/usr/bin/env python3
"""Writes the sample board in samples/: profile, menu screen and bulletins; and in
samples/new-board/ the board `quorvex --new-board` writes (built into the program).

Everything is drawn here as Unicode and stored the way a DOS board keeps it: code page 437
with CR LF line ends. The files are committed; run this only to change them.
"""
import os
import re
import sys

# Glyphs of the control range that are safe in a display file (0x07, 0x0D, 0x1A, 0x1B are
# not: they keep their control meaning or end the file).
CONTROL_GLYPHS = {'☺': 0x01, '☻': 0x02, '♥': 0x03, '♦': 0x04, '♣': 0x05, '♠': 0x06,
                  '►': 0x10, '◄': 0x11, '↕': 0x12, '▲': 0x1E, '▼': 0x1F, '⌂': 0x7F}

ESC = '\x1b'
WIDTH = 78  # inside of the frames; the whole line is 80 columns

# PC colours as SGR sequences.
RESET = ESC + '[0m'
def sgr(*codes):
    return ESC + '[' + ';'.join(str(c) for c in codes) + 'm'
FRAME = sgr(0, 1, 34)        # bright blue
TITLE = sgr(0, 1, 33)        # yellow
TEXT = sgr(0, 37)            # light grey
BRIGHT = sgr(0, 1, 37)       # white
NUMBER = sgr(0, 1, 36)       # bright cyan
DIM = sgr(0, 1, 30)          # dark grey
GREEN = sgr(0, 1, 32)
RED = sgr(0, 1, 31)


def cp437(text):
    out = bytearray()
    for ch in text:
        if ch in CONTROL_GLYPHS:
            out.append(CONTROL_GLYPHS[ch])
        else:
            out += ch.encode('cp437')
    return bytes(out)


def dos_lines(lines):
    return ''.join(line + '\r\n' for line in lines)


class Screen:
    """One display file drawn once, written as .ANS (with colour) and .ASC (without)."""

    def __init__(self):
        self.rows = []  # each a list of (colour, text)

    def row(self, *segments):
        self.rows.append(list(segments))

    def ansi(self):
        lines = [''.join(colour + text for colour, text in row) + RESET for row in self.rows]
        return dos_lines(lines)

    def plain(self):
        lines = [''.join(text for _, text in row).rstrip() for row in self.rows]
        return dos_lines([re.sub(ESC + r'\[[0-9;]*m', '', line) for line in lines])


def centre(text, width=WIDTH):
    left = (width - len(text)) // 2
    return ' ' * left + text + ' ' * (width - len(text) - left)


def framed_title(screen, title, subtitle):
    screen.row((FRAME, '╔' + '═' * WIDTH + '╗'))
    screen.row((FRAME, '║'), (TITLE, centre(title)), (FRAME, '║'))
    if subtitle:
        screen.row((FRAME, '║'), (DIM, centre(subtitle)), (FRAME, '║'))
    screen.row((FRAME, '╚' + '═' * WIDTH + '╝'))


def bulletin(title, subtitle, body):
    """A bulletin: framed title, then body rows; a body row is text or (colour, text)."""
    screen = Screen()
    framed_title(screen, title, subtitle)
    screen.row((TEXT, ''))
    for line in body:
        colour, text = (TEXT, line) if isinstance(line, str) else line
        screen.row((colour, ' ' + text))
    screen.row((TEXT, ''))
    screen.row((FRAME, ' ' + '─' * WIDTH))
    return screen


def framed_row(screen, cells):
    """A row inside a frame, cells then blanks to the frame's right side."""
    used = sum(len(text) for _, text in cells)
    screen.row((FRAME, '║'), *cells, (TEXT, ' ' * (WIDTH - used)), (FRAME, '║'))


MENU_KEYS = [(TEXT, '  Type a '), (NUMBER, 'number'), (TEXT, ' to read it   '),
             (NUMBER, 'N'), (TEXT, ' new ones   '), (NUMBER, 'D'), (TEXT, ' download   '),
             (NUMBER, 'R'), (TEXT, ' redraw   '), (NUMBER, 'Q'), (TEXT, ' quit')]


def menu(heading, rows, name_width=0):
    """A menu screen in a frame: the heading's rows (each a full row of cells), the rows of
    entries (each a list of (number, name), a name padded to name_width) and the keys."""
    screen = Screen()
    screen.row((FRAME, '╔' + '═' * WIDTH + '╗'))
    for cells in heading:
        screen.row((FRAME, '║'), *cells, (FRAME, '║'))
    screen.row((FRAME, '╠' + '═' * WIDTH + '╣'))
    screen.row((FRAME, '║' + ' ' * WIDTH + '║'))
    for row in rows:
        cells = []
        for number, name in row:
            cells += [(NUMBER, '   ' + number), (DIM, ' ► '), (BRIGHT, name.ljust(name_width))]
        framed_row(screen, cells)
    screen.row((FRAME, '║' + ' ' * WIDTH + '║'))
    screen.row((FRAME, '╟' + '─' * WIDTH + '╢'))
    framed_row(screen, MENU_KEYS)
    screen.row((FRAME, '╚' + '═' * WIDTH + '╝'))
    return screen


def menu_screen():
    entries = [
        ('1', 'Welcome and house rules'), ('5', 'Winter meet-up at the pier'),
        ('2', 'New in the files area'), ('6', 'A guide to the message areas'),
        ('3', 'Harbour Lights (ANSI art)'), ('7', 'Top uploaders of the month'),
        ('4', 'A short history of the board'), ('8', 'Notes from the sysop'),
    ]
    heading = [
        [(DIM, ' ░▒▓'), (TITLE, centre('T H E   L A N T E R N   B B S', WIDTH - 8)),
         (DIM, '▓▒░ ')],
        [(TEXT, centre('Bulletins of the harbour board  ·  est. 1991'))],
    ]
    return menu(heading, [entries[i:i + 2] for i in range(0, len(entries), 2)], 32)


def welcome():
    return bulletin('Welcome aboard', 'bulletin 1  ·  read this first', [
        'The Lantern has kept its light on since 1991. Be kind, be curious, and',
        'leave the harbour tidier than you found it.',
        '',
        (BRIGHT, 'House rules'),
        '  ► One account per caller; real names are welcome but not required.',
        '  ► No flooding the message areas; one thread per topic, please.',
        '  ► Uploads must be your own or freely shareable. Say where they came from.',
        '  ► The sysop reads everything twice and deletes rarely.',
        '',
        'Time limit: 60 minutes a day. Ratio: none. Coffee: always.',
        '',
        (GREEN, '  ☺  Have a good call!'),
    ])


def files_area():
    return bulletin('New in the files area', 'bulletin 2  ·  this month', [
        'Fresh on the shelves of the files area this month:',
        '',
        (BRIGHT, '  TIDECALC.ZIP   tide tables for the whole coast, with a printer driver'),
        (BRIGHT, '  KNOTS12.ZIP    forty knots, drawn step by step in text mode'),
        (BRIGHT, '  CHARTVW.ZIP    a chart viewer for CGA, EGA and VGA'),
        (BRIGHT, '  LANTERN.ZIP    our own door game: keep the light burning till dawn'),
        '',
        'Every file was scanned on arrival. Please leave a line in the files',
        'message area when something does not unpack.',
    ])


def harbour_lights():
    """The ANSI-only bulletin: a lighthouse in block characters, with a SAUCE record."""
    sky, sea, sand, tower, lamp = sgr(0, 34), sgr(0, 1, 34), sgr(0, 33), sgr(0, 1, 37), sgr(0, 1, 33)
    red = sgr(0, 31)
    art = [
        (sky, '                 ·            ░                     ·                  ·'),
        (sky, '      ·                     ' + lamp + '\\  │  /' + sky + '              ·'),
        (sky, '                           ' + lamp + '── ▄█▄ ──' + sky + '                       ·'),
        (sky, '   ·                        ' + lamp + '/ ███ \\' + sky + '      ·'),
        (sky, '                             ' + tower + '▐███▌'),
        (sky, '            ·                ' + red + '▐▓▓▓▌' + sky + '                    ·'),
        (sky, '                             ' + tower + '▐███▌'),
        (sky, '     ·                       ' + red + '▐▓▓▓▌' + sky + '          ·'),
        (sky, '                            ' + tower + '▐█████▌'),
        (sky, '                            ' + red + '▐▓▓▓▓▓▌' + sky + '                 ·'),
        (sand, '                      ▄▄▄▄▄▄' + tower + '▐█████▌' + sand + '▄▄▄▄▄▄'),
        (sea, '   ░░▒▒▓▓██▓▓▒▒░░  ▄▄████████████████████▄▄  ░░▒▒▓▓██▓▓▒▒░░▒▒▓▓'),
        (sea, ' ▒▒▓▓████▓▓▒▒░░▒▒▓▓██▓▓▒▒░░▒▒▓▓████▓▓▒▒░░▒▒▓▓██▓▓▒▒░░▒▒▓▓████▓▓▒▒░░'),
        (sea, ' ░░▒▒▓▓██▓▓▒▒░░▒▒▓▓████▓▓▒▒░░▒▒▓▓██▓▓▒▒░░▒▒▓▓████▓▓▒▒░░▒▒▓▓██▓▓▒▒░░▒▒'),
        (TEXT, ''),
        (TITLE, '                         H A R B O U R   L I G H T S'),
        (DIM, '                      drawn for the Lantern by its sysop'),
    ]
    body = dos_lines([colour + text + RESET for colour, text in art])
    sauce = bytearray(b'SAUCE00')
    sauce += b'Harbour Lights'.ljust(35)
    sauce += b'The Lantern sysop'.ljust(20)
    sauce += b'The Lantern BBS'.ljust(20)
    sauce += b'19941107'
    size = len(cp437(body))
    sauce += size.to_bytes(4, 'little')
    sauce += bytes([1, 1])                      # character data, ANSI
    sauce += (80).to_bytes(2, 'little') + (len(art)).to_bytes(2, 'little')
    sauce += bytes(4)                           # tinfo3, tinfo4
    sauce += bytes([0, 0])                      # no comments, no flags
    sauce += b'IBM VGA'.ljust(22, b'\0')
    assert len(sauce) == 128
    return cp437(body) + b'\x1a' + bytes(sauce)


def history():
    """The long plain bulletin: more than two screens of text."""
    years = [
        ('1991', 'The first caller logs on at 2400 baud from the fish market office.'),
        ('1991', 'One node, one modem, forty megabytes of disk and a very loud fan.'),
        ('1992', 'The message areas open: Harbour Talk, Boats for Sale, Weather.'),
        ('1992', 'A second phone line is paid for by a bake sale at the yacht club.'),
        ('1993', 'The files area passes a thousand files; the sysop buys a tape drive.'),
        ('1993', 'First echo mail with the boards up and down the coast.'),
        ('1994', 'Harbour Lights is drawn, still the best ANSI the board has.'),
        ('1994', 'The storm of November takes the power for three days.'),
        ('1995', 'A 14400 modem arrives. Callers say the menus now "just appear".'),
        ('1995', 'The Lantern door game is written over one long winter.'),
        ('1996', 'Node three comes up. The fan is replaced by a quieter one.'),
        ('1997', 'The tide tables become the most downloaded file, and stay so.'),
        ('1998', 'A caller from across the sea signs the guest book in four languages.'),
        ('1999', 'Everyone worries about the year 2000. The board does not.'),
        ('2000', 'Nothing happens at midnight, except a party in Harbour Talk.'),
        ('2002', 'Fewer callers, better conversations.'),
        ('2005', 'The board moves to a small box under the sysop\'s desk.'),
        ('2010', 'Telnet callers outnumber modem callers for the first time.'),
        ('2016', 'The twenty-fifth birthday: a cake shaped like a lighthouse.'),
        ('2020', 'A quiet year on the quay, a busy year on the board.'),
        ('2026', 'Still here. The light is still on.'),
    ]
    lines = []
    lines.append('╔' + '═' * WIDTH + '╗')
    lines.append('║' + centre('A short history of the Lantern') + '║')
    lines.append('║' + centre('bulletin 4  ·  plain text, long: it pauses at each screenful') + '║')
    lines.append('╚' + '═' * WIDTH + '╝')
    lines.append('')
    for year, text in years:
        lines.append(' ' + year + ' │ ' + text)
        lines.append('      │')
    lines.append('')
    lines.append(' The board began as a way to post the tide tables and the weather for the')
    lines.append(' boats going out before dawn. It became a place where the harbour talks to')
    lines.append(' itself in the evenings: about nets and engines, about children and')
    lines.append(' weddings, about the price of diesel and the colour of the sky.')
    lines.append('')
    lines.append(' If you have a story from the early years, leave it in Harbour Talk.')
    lines.append(' The sysop collects them for the next edition of this bulletin.')
    lines.append('')
    lines.append(' ' + '─' * WIDTH)
    lines.append(' End of bulletin 4.')
    return dos_lines(lines)


def meet_up():
    return bulletin('Winter meet-up at the pier', 'bulletin 5  ·  announcement', [
        (BRIGHT, '  When   the first Saturday of January, from four in the afternoon'),
        (BRIGHT, '  Where  the old net loft at the end of the pier'),
        (BRIGHT, '  Bring  something warm to drink and a story to tell'),
        '',
        'There will be soup, a small swap table for old hardware, and a modem',
        'museum on the long table by the window. The sysop brings the first',
        'machine the board ever ran on: it still boots.',
        '',
        'Say in Harbour Talk that you are coming, so we know how much soup to make.',
        '',
        (GREEN, '  ♥  See you there.'),
    ])


def message_guide():
    return bulletin('A guide to the message areas', 'bulletin 6', [
        '  ► Harbour Talk     anything that concerns the harbour and its people',
        '  ► Boats for Sale   one post per boat; mark it SOLD when it is gone',
        '  ► Weather          forecasts, reports from the water, warnings first',
        '  ► Files            questions about uploads, downloads and unpacking',
        '  ► Sysop            ask for anything; the answer may take a day',
        '',
        'Quote only what you answer. Sign with your name or your boat\'s.',
    ])


def uploaders():
    table = [
        ('1', 'Mara Quill', '41', '12 804'),
        ('2', 'Tobin Reeve', '33', '9 377'),
        ('3', 'Old Harl', '27', '6 150'),
        ('4', 'Ines Marrow', '19', '4 092'),
        ('5', 'Pell of Node 3', '12', '2 488'),
    ]
    body = [
        'The five callers who filled the files area this month:',
        '',
        (FRAME, '  ┌─────┬──────────────────────┬─────────┬────────────┐'),
        (FRAME, '  │ ' + BRIGHT + 'No. ' + FRAME + '│ ' + BRIGHT + 'Caller'.ljust(21) + FRAME +
         '│ ' + BRIGHT + 'Files'.rjust(7) + FRAME + ' │ ' + BRIGHT + 'Kilobytes'.rjust(10) + FRAME + ' │'),
        (FRAME, '  ├─────┼──────────────────────┼─────────┼────────────┤'),
    ]
    for number, name, files, size in table:
        body.append((FRAME, '  │ ' + NUMBER + number.rjust(3) + FRAME + ' │ ' + TEXT + name.ljust(21) +
                     FRAME + '│ ' + TEXT + files.rjust(7) + FRAME + ' │ ' + TEXT + size.rjust(10) +
                     FRAME + ' │'))
    body.append((FRAME, '  └─────┴──────────────────────┴─────────┴────────────┘'))
    body += ['', 'Thank you all. The tide tables are still number one of all time.']
    return bulletin('Top uploaders of the month', 'bulletin 7  ·  the files area', body)


def sysop_notes():
    return bulletin('Notes from the sysop', 'bulletin 8', [
        'The backup tape was changed on Sunday; the old one goes to the archive.',
        'Node two drops a call now and then: a new modem is on its way.',
        '',
        'If the board is down, it is either the storm or the cat. Both pass.',
        '',
        (DIM, '  ⌂  the sysop, from the room above the chandlery'),
    ])


def profile():
    colour_menu = ('\x07' + '» Bulletin number, ' + '\x03' + 'N' + '\x07' + 'ew, ' + '\x03' + 'D' +
                   '\x07' + 'ownload, ' + '\x03' + 'R' + '\x07' + 'edraw, ' + '\x03' + 'Q' + '\x07' +
                   'uit: ' + '\x03')
    colour_menu_nx = ('\x07' + '» Bulletin number, ' + '\x03' + 'N' + '\x07' + 'ew, ' + '\x03' +
                      'R' + '\x07' + 'edraw, ' + '\x03' + 'Q' + '\x07' + 'uit: ' + '\x03')
    colour_auto = ('\x07' + '» [' + '\x03' + 'Enter' + '\x07' + '] next, ' + '\x03' + 'R' + '\x07' +
                   'epeat, ' + '\x03' + 'D' + '\x07' + 'ownload, ' + '\x03' + 'Q' + '\x07' +
                   'uit: ' + '\x03')
    colour_auto_nx = ('\x07' + '» [' + '\x03' + 'Enter' + '\x07' + '] next, ' + '\x03' + 'R' +
                      '\x07' + 'epeat, ' + '\x03' + 'Q' + '\x07' + 'uit: ' + '\x03')
    lines = [
        '[General]',
        'NewOnly=False',
        'ListNew=True',
        'NoXfer=False',
        'RootName=BLT-',
        'ShowFile=BLTMENU',
        'AutoRead=False',
        '',
        '[ListColor]',
        'Text=' + sgr(0, 36),
        'Numbers=' + sgr(1, 37),
        '',
        '[PromptColor]',
        'Menu=' + colour_menu,
        'MenuNX=' + colour_menu_nx,
        'Auto=' + colour_auto,
        'AutoNX=' + colour_auto_nx,
        '',
        '[PromptMono]',
        'Menu=» Bulletin number, N)ew, D)ownload, R)edraw, Q)uit: ' + '\x07',
        'MenuNX=» Bulletin number, N)ew, R)edraw, Q)uit: ' + '\x07',
        'Auto=» [Enter] next, R)epeat, D)ownload, Q)uit: ' + '\x07',
        'AutoNX=» [Enter] next, R)epeat, Q)uit: ' + '\x07',
    ]
    return cp437(dos_lines(lines))


def new_board_menu():
    """The starting menu screen of a board made by --new-board: one bulletin, room for more."""
    heading = [
        [(TITLE, centre('B U L L E T I N S'))],
        [(DIM, centre('edit display/BLTMENU.ANS and .ASC to make this screen yours'))],
    ]
    return menu(heading, [[('1', 'Welcome to the board')]])


def new_board_welcome():
    return bulletin('Welcome to the board', 'bulletin 1', [
        'This is the first bulletin of a new board. The sysop replaces it with',
        'the board\'s own news, rules and art.',
        '',
        (BRIGHT, 'For the sysop'),
        '  ► A bulletin is display/BLT-<number>.ANS (colour) and/or .ASC (plain).',
        '  ► Callers see a bulletin as new when its file changed after their last call.',
        '  ► Run quorvex --check --board <this folder> after every change.',
        '',
        (GREEN, '  ☺  Have a good call!'),
    ])


NEW_BOARD_README = [
    'A Quorvex board, written by `quorvex --new-board`.',
    '',
    'board.conf           the board\'s settings: ports, name, limits, log, TLS, SSH',
    '                     (each key a long option of quorvex --help, without dashes)',
    'QUORVEX.INI          the profile: prompts, colours, the menu screen\'s name and the',
    '                     bulletins\' file names (code page 437 text, CR LF line ends)',
    'display/             the display files callers see',
    'display/BLTMENU.ANS  the menu screen for colour callers (ANSI, code page 437)',
    'display/BLTMENU.ASC  the menu screen for monochrome callers (plain text)',
    'display/BLT-1.ANS    bulletin 1 for colour callers; .ASC for monochrome ones.',
    '                     Add BLT-2.ANS, BLT-3.ASC and so on (numbers 1 to 998).',
    'users.db             the callers\' accounts, made on the first call (keep it: it',
    '                     remembers who called when; back it up with sqlite3 .backup)',
    '',
    'Check the board after every change, then serve it:',
    '',
    '  quorvex --check --board BOARD',
    '  quorvex --board BOARD',
    '',
    'BOARD is this folder. The README of Quorvex tells the rest.',
]


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'samples')
    display = os.path.join(root, 'display')
    os.makedirs(display, exist_ok=True)

    def put(name, data):
        with open(os.path.join(root, name), 'wb') as out:
            out.write(data if isinstance(data, bytes) else cp437(data))

    put('QUORVEX.INI', profile())
    menu = menu_screen()
    put('display/BLTMENU.ANS', menu.ansi())
    put('display/BLTMENU.ASC', menu.plain())
    both = {1: welcome(), 2: files_area(), 5: meet_up(), 6: message_guide(), 7: uploaders(),
            8: sysop_notes()}
    for number, screen in both.items():
        put('display/BLT-%d.ANS' % number, screen.ansi())
        put('display/BLT-%d.ASC' % number, screen.plain())
    put('display/BLT-3.ANS', harbour_lights())
    put('display/BLT-4.ASC', history())

    os.makedirs(os.path.join(root, 'new-board', 'display'), exist_ok=True)
    put('new-board/QUORVEX.INI', profile())
    menu = new_board_menu()
    put('new-board/display/BLTMENU.ANS', menu.ansi())
    put('new-board/display/BLTMENU.ASC', menu.plain())
    welcome_screen = new_board_welcome()
    put('new-board/display/BLT-1.ANS', welcome_screen.ansi())
    put('new-board/display/BLT-1.ASC', welcome_screen.plain())
    put('new-board/README.txt', '\n'.join(NEW_BOARD_README) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
