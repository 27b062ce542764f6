#!/usr/bin/env python3
"""End-to-end tests of the game host: each case runs the real `engine` on a
small script in a virtual X server (Xvfb), presses keys with xdotool and
checks the window's pixels, the program's output and its exit status.

    e2e.py ENGINE CASE       run one case (see CASES at the end)
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.dont_write_bytecode = True  # keep the source tree clean
import screenshot  # noqa: E402

EXAMPLES = os.path.join(ROOT, "examples")
ASSETS = os.path.join(EXAMPLES, "assets")
TIMEOUT = 20.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(condition, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


class VirtualDisplay:
    """An Xvfb server on a display number of its own, with a window manager
    when asked (full screen and closing a window are the window manager's
    work; without one the engine's window keeps its place and size).

    The number is drawn at random from a wide range rather than taken as the
    lowest free one: a server that is still shutting down keeps its socket
    for a moment, and a new server given its number would have clients reach
    the old one. A number in use makes Xvfb exit, and another is tried."""

    WIDTH, HEIGHT = 640, 480

    def __init__(self, window_manager=False):
        self.window_manager = window_manager
        self.manager = None

    def __enter__(self):
        self.start_server()
        try:
            if self.window_manager:
                self.start_window_manager()
        except BaseException:
            # Nothing may outlive the case: a server left running keeps the
            # test's output open, and the test runner waits for it.
            self.__exit__()
            raise
        return self

    def start_window_manager(self):
        """evilwm: small, and it does full screen and the close request as
        the desktop's window managers do. "fixed" is the server's built-in
        font, so no font package is needed. A manager that has not taken
        the screen in time is started once more."""
        env = dict(os.environ, DISPLAY=self.display)

        def running():
            return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, text=True).stdout

        for attempt in range(2):
            self.manager = subprocess.Popen(["evilwm", "-fn", "fixed"], env=env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            try:
                wait_for(running, "the window manager", TIMEOUT / 2 if attempt == 0 else TIMEOUT)
                return
            except Failure:
                self.manager.terminate()
                self.manager.wait()
                self.manager = None
        raise Failure("the window manager did not start")

    def start_server(self):
        for _ in range(20):
            number = random.randrange(1000, 30000)
            read_end, write_end = os.pipe()
            self.process = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0",
                 "%dx%dx24" % (self.WIDTH, self.HEIGHT),
                 "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as reader:
                ready = reader.readline().strip()
            if ready:
                self.display = ":" + ready
                return
            self.process.wait()
        raise Failure("Xvfb did not start")

    def __exit__(self, *exc):
        if self.manager:
            self.manager.terminate()
            self.manager.wait()
        self.process.terminate()
        self.process.wait()


class Engine:
    """One run of `engine [OPTIONS] SCRIPT` on a display, its output kept in files."""

    def __init__(self, engine, workdir, script, display=None, env=None, cwd=None, options=()):
        self.workdir = workdir
        self.environment = dict(os.environ)
        self.environment.pop("DISPLAY", None)
        self.environment["SDL_AUDIODRIVER"] = "dummy"
        # No silent fallback to a driver without a window.
        self.environment["SDL_VIDEODRIVER"] = "x11"
        # In the sanitizer build: SDL unloads the X11 and GL libraries it loaded
        # when it quits, and the leak checker then reports their allocations
        # without names. Memory errors are still caught here; our own leaks
        # are checked by the unit tests, which run without those libraries.
        asan = self.environment.get("ASAN_OPTIONS", "")
        self.environment["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        if display:
            self.environment["DISPLAY"] = display
        self.environment.update(env or {})
        self.out_path = os.path.join(workdir, "stdout.txt")
        self.err_path = os.path.join(workdir, "stderr.txt")
        self.args = [engine] + list(options) + ([script] if script else [])
        self.cwd = cwd or workdir
        self.start()
        self.window = None

    def start(self):
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(self.args, cwd=self.cwd, stdout=out, stderr=err, env=self.environment)

    def stdout(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def find_window(self):
        def search():
            # A window found can be gone before it is focused (the video
            # layer may replace the first window it makes); the search then
            # goes on until one takes the focus.
            check(self.process.poll() is None, "engine ended early:\n" + self.stdout() + self.stderr())
            found = subprocess.run(["xdotool", "search", "--name", "^Engine$"], env=self.environment,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
            if not found:
                return None
            try:
                focused = subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], env=self.environment,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
            except subprocess.TimeoutExpired:
                return None
            return found[0] if focused.returncode == 0 else None
        try:
            self.window = wait_for(search, "the window")
        except Failure:
            # A virtual X server that has just reported itself ready can still
            # refuse the first client on a loaded machine; the engine, which
            # has done nothing else yet, gets one more start.
            if self.process.poll() is None or "x11 not available" not in self.stderr():
                raise
            time.sleep(0.5)
            self.start()
            self.window = wait_for(search, "the window")
        return self.window

    def key(self, name, action="key"):
        subprocess.run(["xdotool", action, name], env=self.environment, check=True)

    def shot(self):
        return screenshot.capture(self.window, self.environment)

    def canvas(self, scale=1, left=0, top=0):
        """The 320 by 200 canvas out of a screenshot of the window, where it
        shows `scale` times as large from (left, top): the centre pixel of
        each block."""
        return scaled_down(self.shot(), scale, left, top)

    def close(self):
        """Closes the window as its title bar's close button would: the
        window manager (evilwm: Ctrl+Alt+Escape) asks the program to close it."""
        self.key("ctrl+alt+Escape")

    def wait_for_pixels(self, condition, what, capture=None):
        """The first screenshot (or `capture()`) for which `condition` holds."""
        def look():
            image = (capture or self.shot)()
            return image if condition(image) else None
        try:
            return wait_for(look, what)
        except Failure:
            screenshot.write_png(os.path.join(self.workdir, "failed.png"), self.shot())
            raise Failure("%s (screenshot: %s)" % (what, os.path.join(self.workdir, "failed.png")))

    def wait_for_output(self, text, stream="stdout"):
        read = self.stdout if stream == "stdout" else self.stderr
        wait_for(lambda: text in read(), '"%s" on %s' % (text, stream))

    def frames(self, seconds):
        """Lets the program run a number of frames."""
        time.sleep(seconds)
        check(self.process.poll() is None, "engine ended early:\n" + self.stdout() + self.stderr())

    def quit(self):
        self.key("Escape")
        try:
            return self.process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("engine did not end after Escape")


WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)
CANVAS_WIDTH, CANVAS_HEIGHT = 320, 200


def scaled_down(image, scale, left=0, top=0):
    rows = [[image.pixel(left + x * scale + scale // 2, top + y * scale + scale // 2) for x in range(CANVAS_WIDTH)]
            for y in range(CANVAS_HEIGHT)]
    return screenshot.Image(CANVAS_WIDTH, CANVAS_HEIGHT, rows)


def read_png(path):
    """The pixels of an 8-bit RGB or RGBA PNG (alpha dropped), as written by
    SDL_image, with each row's filter undone."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", path + " is not a PNG file")
    position, packed = 8, b""
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        kind, payload = data[position + 4:position + 8], data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(payload[0:4], "big"), int.from_bytes(payload[4:8], "big")
            depth, colour = payload[8], payload[9]
            check(depth == 8 and colour in (2, 6) and payload[12] == 0, "unexpected PNG format in " + path)
        elif kind == b"IDAT":
            packed += payload
        position += 12 + length
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw, rows, previous = zlib.decompress(packed), [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return screenshot.Image(width, height, rows)

LIFECYCLE = """
var g_updates = 0;
function init() { print("init ran"); }
function update() {
    g_updates = g_updates + 1;
    if (g_updates == 1) { print("update ran"); }
}
"""

UNLOAD = """
function unload() { print("unload ran"); }
"""

# A known picture: a dot in two corners, a white diagonal, a red bar. A
# script adds statements to update with PATTERN % {"update": ...}.
PATTERN = """var g_render;
var g_dot;
var g_diagonal;
var g_bar;
var g_frames = 0;
function init() {
    g_render = getRender();
    g_dot = new CImage([1]);
    g_diagonal = new CImage([1, 2, 4]);
    g_bar = new CImage([31, 31, 31]);
}
function update() {
    g_frames = g_frames + 1;
    g_render.drawImage(0, 0, g_dot);
    g_render.drawImage(319, 199, g_dot);
    g_render.drawImage(50, 50, g_diagonal);
    g_render.drawImage(40, 100, g_bar, 255);
    %(update)s
}
function unload() { print("unload ran"); }
"""
PATTERN_PIXELS = {(0, 0): WHITE, (1, 0): BLACK, (319, 199): WHITE, (318, 199): BLACK, (49, 49): WHITE,
                  (50, 50): WHITE, (51, 51): WHITE, (50, 49): BLACK, (49, 50): BLACK, (38, 99): RED,
                  (42, 101): RED, (43, 100): BLACK, (160, 150): BLACK}


def has_pattern(canvas):
    return all(canvas.pixel(x, y) == colour for (x, y), colour in PATTERN_PIXELS.items())


def pattern_script(workdir, name, update=""):
    return write(workdir, name, PATTERN % {"update": update})


def line_of(text, part):
    return next(number for number, line in enumerate(text.splitlines(), 1) if part in line)


# The error screen: a band across the top, the hint in it, then each error's
# place in yellow and its message in white, in the host's built-in font.
ERROR_BAND = (160, 0, 0)
YELLOW = (255, 255, 0)
ERROR_PLACE_Y = 15
ERROR_MESSAGE_Y = 24


def shows_error(canvas):
    return canvas.pixel(0, 0) == ERROR_BAND and canvas.pixel(319, 10) == ERROR_BAND and canvas.pixel(0, 11) != ERROR_BAND


def builtin_glyphs():
    """The glyph rows of engine/BuiltinFont.cpp, one line per character from ' '."""
    with open(os.path.join(ROOT, "engine", "BuiltinFont.cpp")) as f:
        rows = [[int(v, 16) for v in line.split("{")[1].split("}")[0].split(",")]
                for line in f if line.strip().startswith("{0x")]
    return {chr(32 + index): glyph for index, glyph in enumerate(rows)}


def text_at(canvas, x, y, text, colour):
    """Whether `text` is drawn in the built-in font from (x, y) in `colour`:
    exactly the glyphs' pixels, 6 pixels from one character to the next."""
    glyphs = builtin_glyphs()
    for index, char in enumerate(text):
        for gy, row in enumerate(glyphs[char]):
            for gx in range(5):
                lit = canvas.pixel(x + index * 6 + gx, y + gy) == colour
                if lit != bool(row >> (4 - gx) & 1):
                    return False
    return True


def is_dimmed(pixel, colour):
    """A pixel of `colour` seen through the error screen's shade."""
    return all((0 < p < c // 2) if c else p == 0 for p, c in zip(pixel, colour))


def write(workdir, name, text):
    path = os.path.join(workdir, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def case_usage(engine, workdir):
    """Without arguments and with --help: the banner and the usage, status 0.
    A wrong command line: one line on standard error and status 1, before
    any window opens (without a display, opening one would fail with
    "Unable to ...")."""
    script = write(workdir, "game.vrl", LIFECYCLE + UNLOAD)
    for options in ([], ["--help"], ["--scale", "2", "--help", script]):
        run = Engine(engine, workdir, None, options=options)
        status = run.process.wait(TIMEOUT)
        check(status == 0, "exit status %d for %s" % (status, options))
        out = run.stdout()
        check(out.startswith("Vorla Game Engine 01.01.00\nUsage: engine [OPTIONS] SCRIPT\n"),
              "no usage for %s:\n%s" % (options, out))
        check(all(option in out for option in ("--scale N", "--no-watch", "--budget MS", "--verbose", "--help")),
              "the usage does not list every option:\n" + out)
    refused = [
        (["--frobnicate", script], 'engine: unknown option "--frobnicate" (engine --help lists the options)'),
        (["--scale", "0", script], 'engine: --scale takes a whole factor from 1 to 16, not "0"'),
        (["--scale=2x", script], 'engine: --scale takes a whole factor from 1 to 16, not "2x"'),
        (["--budget", "soon", script], 'engine: --budget takes milliseconds from 0 to 86400000, not "soon"'),
        ([script, "--scale"], "engine: --scale needs a value (a whole factor)"),
        (["--no-watch"], "engine: no script given (engine --help shows how to start one)"),
        ([script, script], 'engine: one script at a time ("%s" is one too many)' % script),
        (["missing.vrl"], 'engine: cannot open "missing.vrl": no such file'),
        ([workdir], 'engine: cannot open "%s": is a directory' % workdir),
    ]
    for options, message in refused:
        run = Engine(engine, workdir, None, options=options)
        status = run.process.wait(TIMEOUT)
        check(status == 1, "exit status %d for %s" % (status, options))
        check(run.stderr() == message + "\n", "for %s, expected %r on stderr:\n%s" % (options, message, run.stderr()))


def case_images(engine, workdir):
    script = write(workdir, "images.vrl", """
var g_render;
var g_bar;
var g_diagonal;
var g_never;
function init() {
    g_render = getRender();
    g_bar = new CImage([31, 31, 31]);
    g_diagonal = new CImage([1, 2, 4]);
    g_never = new CImage();
}
function update() {
    g_render.drawImage(10, 10, g_bar);
    g_render.drawImage(40, 10, g_bar, 255);
    g_render.drawImage(50, 50, g_diagonal);
    g_render.drawImage(100, 100, g_never);
}
function unload() { }
""")
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        image = run.wait_for_pixels(lambda i: i.pixel(10, 10) == WHITE, "the bar at (10, 10)")
        for px in range(4, 17):
            expected = WHITE if 8 <= px <= 12 else BLACK
            check(image.pixel(px, 10) == expected, "bar pixel (%d, 10) is %s" % (px, image.pixel(px, 10)))
        for py in range(7, 14):
            expected = WHITE if 9 <= py <= 11 else BLACK
            check(image.pixel(10, py) == expected, "bar pixel (10, %d) is %s" % (py, image.pixel(10, py)))
        check(image.pixel(38, 10) == RED and image.pixel(42, 10) == RED and image.pixel(43, 10) == BLACK,
              "the bar drawn with colour 0x0000FF is not red from x 38 to 42")
        for dy in range(3):
            for dx in range(3):
                expected = WHITE if dx == dy else BLACK
                pixel = image.pixel(49 + dx, 49 + dy)
                check(pixel == expected, "diagonal pixel (%d, %d) is %s" % (49 + dx, 49 + dy, pixel))
        check(all(image.pixel(100 + dx, 100 + dy) == BLACK for dx in range(-3, 4) for dy in range(-3, 4)),
              "an image never loaded drew something")
        check(run.quit() == 0, "exit status after Escape")
    # Normal operation is quiet without --verbose.
    check(run.stdout() == "Vorla Game Engine 01.01.00\n", "more than the banner on stdout:\n" + run.stdout())


def case_fullscreen_twice(engine, workdir):
    """F9 twice: full screen and back to the window, whose picture is as before."""
    script = write(workdir, "fullscreen.vrl", """
var g_render;
var g_bar;
function init() { g_render = getRender(); g_bar = new CImage([31, 31, 31]); }
function update() { g_render.drawImage(10, 10, g_bar); }
function unload() { }
""")
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        run.wait_for_pixels(lambda i: i.pixel(10, 10) == WHITE, "the bar before F9")
        run.key("F9")
        run.frames(0.5)
        run.key("F9")
        image = run.wait_for_pixels(lambda i: i.pixel(10, 10) == WHITE, "the bar after F9 twice")
        check((image.width, image.height) == (320, 200), "window size %dx%d" % (image.width, image.height))
        check(run.quit() == 0, "exit status after Escape")


def case_script_interface(engine, workdir):
    """The host's functions, sprite members and drawing calls as a script meets them."""
    script = write(workdir, "interface.vrl", """var g_render;
var g_box;
var g_a;
var g_b;
function init() {
    g_render = getRender();
    print("size " + g_render.getWidth() + "x" + g_render.getHeight());
    g_box = new CImage([1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023]);
    g_a = new CSprite();
    g_b = new CSprite();
    print("empty " + g_a.width + " " + g_a.height);
    g_a.addFrame(g_box, 255);
    g_b.addFrame(g_box, -1);
    g_b.x = 9;
    print("overlap " + checkCollision(g_a, g_b));
    g_b.x = 10;
    print("touch " + checkCollision(g_a, g_b));
    print("moved " + checkCollision(1, 0, g_a, g_b));
    g_a.x = 40;
    g_a.y = 30;
    g_a.dx = 2;
    g_a.setTimeFrame(100);
    g_a.update();
    print("sprite " + g_a.x + " " + g_a.y + " " + g_a.width + "x" + g_a.height);
    print("clock " + (currentTime() > 0) + " " + (rand() >= 0) + " " + blink_500ms());
}
function update() {
    g_render.drawSprite(g_a);
    g_render.drawSprite(100, 50, g_b);
}
function unload() { }
""")
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        run.wait_for_output("clock ")
        expected = ["size 320x200", "empty 0 0", "overlap true", "touch false", "moved true", "sprite 42 30 10x10",
                    "clock true true true"]
        lines = [line for line in run.stdout().splitlines() if line.split(" ")[0] in
                 ("size", "empty", "overlap", "touch", "moved", "sprite", "clock")]
        check(lines == expected, "unexpected script output:\n" + run.stdout())
        # The red sprite at its own position (42, 30), the white one moved by (100, 50).
        image = run.wait_for_pixels(lambda i: i.pixel(42, 30) == RED, "the red sprite at (42, 30)")
        check(image.pixel(37, 25) == RED and image.pixel(46, 34) == RED and image.pixel(47, 30) == BLACK,
              "the red sprite does not cover x 37 to 46")
        check(image.pixel(110, 50) == WHITE and image.pixel(10, 0) == BLACK, "drawSprite(x, y, sprite) misplaced")
        check(run.quit() == 0, "exit status after Escape")


def case_frames_outlive_variables(engine, workdir):
    """A sprite's frames share their images: an image held only by a local of
    init still draws after init returns, and one the script deletes draws
    nothing; neither may crash the host, before or after a reload."""
    script = write(workdir, "frames.vrl", """
var g_render;
var g_kept;
var g_deleted;
function init() {
    g_render = getRender();
    var local = new CImage([7, 7, 7]);
    g_kept = new CSprite();
    g_kept.addFrame(local, -1);
    g_kept.x = 100;
    g_kept.y = 100;
    var gone = new CImage([7, 7, 7]);
    g_deleted = new CSprite();
    g_deleted.addFrame(gone, -1);
    g_deleted.x = 200;
    g_deleted.y = 100;
    delete gone;
    print("init done");
}
function update() {
    g_kept.update();
    g_deleted.update();
    g_render.drawSprite(g_kept);
    g_render.drawSprite(g_deleted);
    checkCollision(g_kept, g_deleted);
}
function unload() { }
""")
    def kept_only(image):
        return image.pixel(100, 100) == WHITE and image.pixel(200, 100) == BLACK

    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        run.wait_for_pixels(kept_only, "the frame of the local image alone")
        run.key("F5")
        run.wait_for_output("State restored")
        wait_for(lambda: run.stdout().count("init done") == 2, "init after the reload")
        run.wait_for_pixels(kept_only, "the frame of the local image alone after the reload")
        check(run.quit() == 0, "exit status after Escape")
    check(run.stderr() == "", "the script failed:\n" + run.stderr())


def glyph_cell(font, code):
    column, row = code % 16, code // 16
    return [[font.pixel(column * 8 + x, row * 8 + y) for x in range(8)] for y in range(8)]


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little")
    height = int.from_bytes(data[22:26], "little")
    row_bytes = (width * 3 + 3) & ~3
    rows = []
    for y in range(height):
        start = offset + (height - 1 - y) * row_bytes
        rows.append([(data[start + 3 * x + 2], data[start + 3 * x + 1], data[start + 3 * x]) for x in range(width)])
    return screenshot.Image(width, height, rows)


def case_text(engine, workdir):
    font_path = os.path.join(ASSETS, "font.bmp")
    script = write(workdir, "text.vrl", """
var g_render;
var g_font;
function init() {
    g_render = getRender();
    g_font = new CFont();
    g_font.load("%s", 8, 8);
}
function update() {
    g_render.drawText(160, 100, g_font, "Hi!");
    g_render.drawText(160, 150, g_font, "");
}
function unload() { }
""" % font_path)
    font = read_bmp(font_path)
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        # "Hi!" is 24 pixels wide, centred on x 160: it starts at x 148, top at y 100.
        image = run.wait_for_pixels(lambda i: not i.is_black(), "the text")
        for index, char in enumerate("Hi!"):
            expected = glyph_cell(font, ord(char))
            drawn = [[image.pixel(148 + index * 8 + gx, 100 + gy) for gx in range(8)] for gy in range(8)]
            check(drawn == expected, "glyph %r differs from the font bitmap" % char)
        check(all(image.pixel(px, py) == BLACK for px in range(140, 181) for py in range(140, 160)),
              "the empty text drew something")
        check(run.quit() == 0, "exit status after Escape")


def case_syntax_error_then_reload(engine, workdir):
    """F5 alone (--no-watch): each failing reload prints its error once, the
    fixed script runs after the next F5."""
    script = write(workdir, "broken.vrl", "function init( {\n")
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display, options=["--no-watch"])
        run.find_window()
        run.wait_for_output("broken.vrl", "stderr")
        error = run.stderr()
        run.wait_for_pixels(shows_error, "the error screen")
        run.frames(0.5)
        check(run.stderr() == error, "the error was printed more than once:\n" + run.stderr())

        run.key("F5")
        run.wait_for_output("State restored")
        run.frames(0.2)
        check(run.stderr() == error + error, "a failing reload did not print its error once:\n" + run.stderr())

        write(workdir, "broken.vrl", """
var g_render;
var g_square;
function init() { g_render = getRender(); g_square = new CImage([7, 7, 7]); }
function update() { g_render.drawImage(160, 100, g_square); }
function unload() { print("unload ran"); }
""")
        run.key("F5")
        wait_for(lambda: run.stdout().count("State restored") == 2, "the second \"State restored\"")
        run.wait_for_pixels(lambda i: i.pixel(160, 100) == WHITE, "the fixed script's drawing")
        check(run.quit() == 0, "exit status after Escape")
    check(run.stdout().count("unload ran") == 1, "unload did not run once")


def case_import_reload(engine, workdir):
    """F5 reads the imported files again: a change to one shows after the
    reload. With --no-watch, saving alone changes nothing."""
    os.mkdir(os.path.join(workdir, "parts"))
    write(workdir, "parts/place.vrl", "function squareX() { return 60; }\n")
    script = write(workdir, "game.vrl", """
import "parts/place.vrl";
var g_render;
var g_square;
function init() { g_render = getRender(); g_square = new CImage([7, 7, 7]); }
function update() { g_render.drawImage(squareX(), 100, g_square); }
function unload() { }
""")
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display, options=["--no-watch"])
        run.find_window()
        run.wait_for_pixels(lambda i: i.pixel(60, 100) == WHITE, "the square where the imported file puts it")

        write(workdir, "parts/place.vrl", "function squareX() { return 200; }\n")
        run.frames(1.5)
        check("State restored" not in run.stdout() and run.shot().pixel(60, 100) == WHITE,
              "a save reloaded the script under --no-watch")
        run.key("F5")
        run.wait_for_output("State restored")
        run.wait_for_pixels(lambda i: i.pixel(200, 100) == WHITE and i.pixel(60, 100) == BLACK,
                            "the square where the changed imported file puts it")
        check(run.stderr() == "", "the reload reported errors:\n" + run.stderr())
        check(run.quit() == 0, "exit status after Escape")


def case_update_fails(engine, workdir):
    script = write(workdir, "failing.vrl", """
function init() { print("init ran"); }
function update() { print("update ran"); error("update failed"); }
""" + UNLOAD)
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        run.wait_for_output("update failed", "stderr")
        error = run.stderr()
        run.frames(0.5)
        check(run.stdout().count("update ran") == 1, "update was called again after failing:\n" + run.stdout())
        check(run.stderr() == error and error.count("update failed") == 1,
              "the error was not printed once:\n" + run.stderr())
        check(run.quit() == 0, "exit status after Escape")
    check(run.stdout().count("unload ran") == 1, "unload did not run once at the end")


def case_no_unload(engine, workdir):
    script = write(workdir, "no_unload.vrl", LIFECYCLE)
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        run.frames(0.5)
        check("init ran" not in run.stdout(), "init ran without unload")
        check("update ran" not in run.stdout(), "update ran without unload")
        check(run.quit() == 0, "exit status after Escape")


def case_escape_unloads(engine, workdir):
    script = write(workdir, "lifecycle.vrl", LIFECYCLE + UNLOAD)
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        run.wait_for_output("update ran")
        check("unload ran" not in run.stdout(), "unload ran before Escape")
        status = run.quit()
    check(status == 0, "exit status %d after Escape" % status)
    out = run.stdout()
    check(out.count("init ran") == 1 and out.count("unload ran") == 1, "init or unload not once:\n" + out)


def write_wav(path, frames, value):
    data = value.to_bytes(2, "little", signed=True) * (frames * 2)
    header = (b"RIFF" + (36 + len(data)).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little")
              + (1).to_bytes(2, "little") + (2).to_bytes(2, "little") + (22050).to_bytes(4, "little")
              + (22050 * 4).to_bytes(4, "little") + (4).to_bytes(2, "little") + (16).to_bytes(2, "little")
              + b"data" + len(data).to_bytes(4, "little"))
    with open(path, "wb") as f:
        f.write(header + data)


def case_sound(engine, workdir):
    # A two-second tone of constant samples 0x1234; the disk driver writes the mix to a file.
    write_wav(os.path.join(workdir, "tone.wav"), 44100, 0x1234)
    audio = os.path.join(workdir, "audio.raw")
    script = write(workdir, "sound.vrl", """
var g_tone;
var g_file = "tone.wav";
function init() {
    var player = getSoundPlayer();
    g_tone = new CSound();
    if (g_tone.load(g_file)) {
        print("voice " + player.play(g_tone));
    }
}
function update() { }
function unload() { }
""")
    pattern = bytes.fromhex("3412") * 64

    def recorded():
        return os.path.exists(audio) and pattern in open(audio, "rb").read()

    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display,
                     {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": audio}, options=["--verbose"])
        run.find_window()
        run.wait_for_output("voice 0")
        wait_for(recorded, "the tone in the audio output")
        # Reloading destroys the sound while it plays; the new run starts it again.
        run.key("F5")
        run.wait_for_output("State restored")
        wait_for(lambda: run.stdout().count("voice 0") == 2, "the tone restarted after the reload")
        check(run.quit() == 0, "exit status after Escape")
    check("SoundPlayer initialized!" in run.stdout(), "no audio device message")


def case_docs_example(engine, workdir):
    """The example of docs/engine.md: a yellow ball that the arrow keys move."""
    yellow = (255, 255, 0)
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, "hello_engine.vrl", x.display, cwd=EXAMPLES)
        run.find_window()
        run.wait_for_pixels(lambda i: i.pixel(160, 100) == yellow, "the ball at (160, 100)")
        run.key("Right", "keydown")
        run.wait_for_pixels(lambda i: i.pixel(160, 100) == BLACK and yellow in i.rows[100][163:],
                            "the ball moved right")
        run.key("Right", "keyup")
        check(run.quit() == 0, "exit status after Escape")
    check(run.stdout().count("bye") == 1, "unload did not print once")


def case_demo(engine, workdir):
    """The README's demo command without a display: runs the game under Xvfb with keys and saves a shot."""
    shot = os.path.join(workdir, "demo.png")
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env["ENGINE"] = engine
    env["DEMO_SCREENSHOT"] = shot
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"  # as in Engine above
    result = subprocess.run([os.path.join(ROOT, "engine", "run-demo.sh")], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, timeout=120)
    check(result.returncode == 0, "run-demo.sh failed:\n" + result.stdout)
    check(shot in result.stdout, "run-demo.sh did not say where the screenshot is:\n" + result.stdout)
    check("game.vrl:" not in result.stdout and "Final score" in result.stdout,
          "the game reported an error or did not unload:\n" + result.stdout)
    check(png_has_colour(shot), "the screenshot is all black")


def png_has_colour(path):
    """Whether a PNG written by SDL_image has a pixel that is not black."""
    return not read_png(path).is_black()


def sharp(image, scale):
    """Whether every canvas pixel shows as a uniform scale by scale block."""
    return all(image.rows[y][x] == image.rows[y - y % scale][x - x % scale]
               for y in range(image.height) for x in range(image.width))


def case_scaling(engine, workdir):
    """The canvas scaled by a whole factor with sharp pixels: by default the
    largest that fits two thirds of the 640 by 480 screen (1), or --scale."""
    script = pattern_script(workdir, "pattern.vrl")
    with VirtualDisplay() as x:
        for options, scale in (([], 1), (["--scale", "1"], 1), (["--scale", "2"], 2)):
            run = Engine(engine, workdir, script, x.display, options=options)
            run.find_window()
            image = run.wait_for_pixels(
                lambda i: (i.width, i.height) == (320 * scale, 200 * scale) and has_pattern(scaled_down(i, scale)),
                "the pattern at scale %d with %s" % (scale, options))
            check(sharp(image, scale), "blurred pixels at scale %d" % scale)
            check(run.quit() == 0, "exit status after Escape")


def case_fullscreen_letterbox(engine, workdir):
    """F9 on a desktop with a window manager: the window fills the 640 by 480
    screen, the canvas at the largest whole scale (2) centred between black
    bars; F9 again gives the window back."""
    script = pattern_script(workdir, "pattern.vrl")
    with VirtualDisplay(window_manager=True) as x:
        run = Engine(engine, workdir, script, x.display, options=["--scale", "1"])
        run.find_window()
        run.wait_for_pixels(has_pattern, "the pattern in the window")
        run.key("F9")
        bars = 40

        def letterboxed(image):
            return ((image.width, image.height) == (640, 480) and has_pattern(scaled_down(image, 2, 0, bars))
                    and all(p == BLACK for row in image.rows[:bars] + image.rows[-bars:] for p in row))
        run.wait_for_pixels(letterboxed, "the canvas at scale 2 between bars")
        run.key("F9")
        run.wait_for_pixels(lambda i: (i.width, i.height) == (320, 200) and has_pattern(i), "the window again")
        check(run.quit() == 0, "exit status after Escape")


def case_window_close(engine, workdir):
    """Closing the window through the window manager quits as Escape does."""
    script = write(workdir, "lifecycle.vrl", LIFECYCLE + UNLOAD)
    with VirtualDisplay(window_manager=True) as x:
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        run.wait_for_output("update ran")
        run.close()
        try:
            status = run.process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            run.process.kill()
            raise Failure("engine did not end when its window was closed")
    check(status == 0, "exit status %d after closing the window" % status)
    check(run.stdout().count("unload ran") == 1, "unload did not run once:\n" + run.stdout())


def case_error_overlay(engine, workdir):
    """A run-time error, then a syntax error after F5: each drawn over the
    last frame with its place and message and printed once; the game pauses
    until a reload succeeds."""
    failing = PATTERN % {"update": 'if (g_frames == 5) { error("boom"); }'}
    write(workdir, "overlay.vrl", failing)
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, "overlay.vrl", x.display, options=["--no-watch"])
        run.find_window()
        canvas = run.wait_for_pixels(shows_error, "the error screen")
        place = "overlay.vrl:%d" % line_of(failing, "boom")
        check(text_at(canvas, 4, ERROR_PLACE_Y, place, YELLOW), "the place %s is not drawn in yellow" % place)
        check(text_at(canvas, 4, ERROR_MESSAGE_Y, "boom", WHITE), "the message is not drawn")
        check(is_dimmed(canvas.pixel(50, 50), WHITE) and is_dimmed(canvas.pixel(40, 100), RED),
              "the last frame does not show under the error: %s %s" % (canvas.pixel(50, 50), canvas.pixel(40, 100)))
        run.frames(0.5)
        check(run.stderr() == "[%s] boom\n" % place, "the error was not printed once:\n" + run.stderr())

        write(workdir, "overlay.vrl", "function init( {\n")
        run.key("F5")
        run.wait_for_output("[overlay.vrl:1]", "stderr")
        canvas = run.wait_for_pixels(lambda i: shows_error(i) and text_at(i, 4, ERROR_PLACE_Y, "overlay.vrl:1", YELLOW),
                                     "the syntax error's place")
        check(is_dimmed(canvas.pixel(50, 50), WHITE), "the last frame is gone under the syntax error")

        pattern_script(workdir, "overlay.vrl")
        run.key("F5")
        run.wait_for_pixels(lambda i: has_pattern(i) and not shows_error(i), "the game again after the reload")
        check(run.quit() == 0, "exit status after Escape")
    check(run.stdout().count("unload ran") == 2, "unload did not run on the first reload and at the end")


def case_endless_loop(engine, workdir):
    """A script that never returns is interrupted after the budget (1 s by
    default) and shows as an error at the loop's line; the host stays alive."""
    loops = [
        ([], "function init() {\n    while (true) { }\n}\nfunction update() { }\n" + UNLOAD),
        (["--budget", "200"], "var n = 0;\nfunction init() { }\nfunction update() {\n    while (true) { n = n + 1; }\n}\n"
         + UNLOAD),
        (["--budget", "200"], "function init() { }\nfunction update() { print(\"update ran\"); }\n"
         "function unload() {\n    while (true) { }\n}\n"),
    ]
    with VirtualDisplay() as x:
        for options, text in loops:
            write(workdir, "loop.vrl", text)
            message = "[loop.vrl:%d] Execution interrupted\n" % line_of(text, "while")
            run = Engine(engine, workdir, "loop.vrl", x.display, options=options)
            run.find_window()
            if "function unload() {\n" in text:
                run.wait_for_output("update ran")
            else:
                run.wait_for_output(message, "stderr")
                run.wait_for_pixels(lambda i: shows_error(i) and text_at(i, 4, ERROR_MESSAGE_Y, "Execution interrupted",
                                                                         WHITE), "the interruption on screen")
            check(run.quit() == 0, "exit status after Escape")
            check(run.stderr() == message, "expected %r once on stderr:\n%s" % (message, run.stderr()))


def case_live_reload(engine, workdir):
    """Saving the script or a file it imports reloads it without a key: a
    changed import, a syntax error in the script, a new import that fails,
    that import fixed."""
    os.mkdir(os.path.join(workdir, "parts"))
    write(workdir, "parts/place.vrl", "function squareX() { return 60; }\n")
    game = """import "parts/place.vrl";%s
var g_render;
var g_square;
function init() { g_render = getRender(); g_square = new CImage([7, 7, 7]); }
function update() { g_render.drawImage(squareX(), 100, g_square); }
function unload() { }
"""
    write(workdir, "game.vrl", game % "")

    def square_at(x_square):
        return lambda i: i.pixel(x_square, 100) == WHITE and not shows_error(i)

    with VirtualDisplay() as x:
        run = Engine(engine, workdir, "game.vrl", x.display)
        run.find_window()
        run.wait_for_pixels(square_at(60), "the square where the imported file puts it")

        write(workdir, "parts/place.vrl", "function squareX() { return 200; }\n")
        run.wait_for_pixels(square_at(200), "the square moved after saving the imported file")

        write(workdir, "game.vrl", "function init( {\n")
        run.wait_for_output("[game.vrl:1]", "stderr")
        run.wait_for_pixels(shows_error, "the syntax error on screen")

        write(workdir, "game.vrl", game % '\nimport "parts/extra.vrl";')
        write(workdir, "parts/extra.vrl", "function extra( {\n")
        run.wait_for_output("[parts/extra.vrl:1]", "stderr")
        run.wait_for_pixels(lambda i: shows_error(i) and text_at(i, 4, ERROR_PLACE_Y, "parts/extra.vrl:1", YELLOW),
                            "the error in the new import on screen")

        write(workdir, "parts/extra.vrl", "function extra() { return 0; }\n")
        run.wait_for_pixels(square_at(200), "the game again after fixing the new import")
        check(run.quit() == 0, "exit status after Escape")
    check(run.stderr().count("\n") == 2, "each error not printed once:\n" + run.stderr())


def case_screenshot(engine, workdir):
    """F12 writes the canvas at its own size, whatever the window's scale, as
    the first screenshot-NNN.png not in the working folder yet."""
    script = pattern_script(workdir, "pattern.vrl")
    taken = write(workdir, "screenshot-001.png", "someone else's")
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display, options=["--scale", "2"])
        run.find_window()
        run.wait_for_pixels(has_pattern, "the pattern", lambda: run.canvas(2))
        for name in ("screenshot-002.png", "screenshot-003.png"):
            run.key("F12")
            run.wait_for_output("Screenshot saved: %s\n" % name)
            image = read_png(os.path.join(workdir, name))
            check((image.width, image.height) == (320, 200), "%s is %dx%d" % (name, image.width, image.height))
            check(has_pattern(image), name + " does not show the pattern")
        check(run.quit() == 0, "exit status after Escape")
    check(open(taken).read() == "someone else's", "an earlier screenshot was overwritten")


CASES = {
    "usage": case_usage,
    "images": case_images,
    "text": case_text,
    "fullscreen_twice": case_fullscreen_twice,
    "script_interface": case_script_interface,
    "frames_outlive_variables": case_frames_outlive_variables,
    "syntax_error_then_reload": case_syntax_error_then_reload,
    "import_reload": case_import_reload,
    "update_fails": case_update_fails,
    "no_unload": case_no_unload,
    "escape_unloads": case_escape_unloads,
    "sound": case_sound,
    "docs_example": case_docs_example,
    "demo": case_demo,
    "scaling": case_scaling,
    "fullscreen_letterbox": case_fullscreen_letterbox,
    "window_close": case_window_close,
    "error_overlay": case_error_overlay,
    "endless_loop": case_endless_loop,
    "live_reload": case_live_reload,
    "screenshot": case_screenshot,
}


def run_case(cases, program, argv):
    """Runs the case argv[2] of `cases` on the engine argv[1]; the work
    folder is kept, and the engine's output shown, when the case fails."""
    if len(argv) != 3 or argv[2] not in cases:
        sys.exit("usage: %s ENGINE CASE\ncases: %s" % (program, " ".join(cases)))
    engine, name = os.path.abspath(argv[1]), argv[2]
    workdir = tempfile.mkdtemp(prefix="%s_%s_" % (os.path.splitext(program)[0], name))
    try:
        cases[name](engine, workdir)
    except Failure as failure:
        print("FAILED %s: %s" % (name, failure))
        for stream in ("stdout.txt", "stderr.txt"):
            path = os.path.join(workdir, stream)
            if os.path.exists(path):
                print("--- engine %s ---\n%s" % (stream, open(path, errors="replace").read()[-4000:]))
        print("(work files kept in %s)" % workdir)
        sys.exit(1)
    shutil.rmtree(workdir)
    print("passed %s" % name)


if __name__ == "__main__":
    run_case(CASES, "e2e.py", sys.argv)
