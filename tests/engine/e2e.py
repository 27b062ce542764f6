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
sys.path.insert(0, os.path.join(ROOT, "engine"))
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
    """An Xvfb server on a display number of its own.

    The number is drawn at random from a wide range rather than taken as the
    lowest free one: a server that is still shutting down keeps its socket
    for a moment, and a new server given its number would have clients reach
    the old one. A number in use makes Xvfb exit, and another is tried."""

    def __enter__(self):
        for _ in range(20):
            number = random.randrange(1000, 30000)
            read_end, write_end = os.pipe()
            self.process = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0", "640x480x24",
                 "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as reader:
                ready = reader.readline().strip()
            if ready:
                self.display = ":" + ready
                return self
            self.process.wait()
        raise Failure("Xvfb did not start")

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()


class Engine:
    """One run of `engine SCRIPT` on a display, its output kept in files."""

    def __init__(self, engine, workdir, script, display=None, env=None, cwd=None):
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
        self.args = [engine] + ([script] if script else [])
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

    def wait_for_pixels(self, condition, what):
        def look():
            image = self.shot()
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


def write(workdir, name, text):
    path = os.path.join(workdir, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def case_usage(engine, workdir):
    run = Engine(engine, workdir, None)
    status = run.process.wait(TIMEOUT)
    check(status == 0, "exit status %d" % status)
    expected = ("Vorla Game Engine 01.01.00\nPass script file to parse.\n\nExample:\n\nengine file.vrl\n\n")
    check(run.stdout() == expected, "unexpected output:\n" + run.stdout())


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
    check("creating texture map of 5x3" in run.stdout(), "no texture message:\n" + run.stdout())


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
    script = write(workdir, "broken.vrl", "function init( {\n")
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        run.wait_for_output("broken.vrl", "stderr")
        error = run.stderr()
        run.frames(0.5)
        check(run.shot().is_black(), "a script with a syntax error drew something")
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
    """F5 reads the imported files again: a change to one shows after the reload."""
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
        run = Engine(engine, workdir, script, x.display)
        run.find_window()
        run.wait_for_pixels(lambda i: i.pixel(60, 100) == WHITE, "the square where the imported file puts it")

        write(workdir, "parts/place.vrl", "function squareX() { return 200; }\n")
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
                     {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": audio})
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
    """Whether a PNG written by screenshot.write_png has a pixel that is not black."""
    with open(path, "rb") as f:
        data = f.read()
    pixels, position = b"", 8
    while position < len(data):
        length = int.from_bytes(data[position:position + 4], "big")
        if data[position + 4:position + 8] == b"IDAT":
            pixels += data[position + 8:position + 8 + length]
        position += 12 + length
    # Every row starts with filter type 0, so any non-zero byte is a colour.
    return any(zlib.decompress(pixels))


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
}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        sys.exit("usage: e2e.py ENGINE CASE\ncases: " + " ".join(CASES))
    engine, name = os.path.abspath(sys.argv[1]), sys.argv[2]
    workdir = tempfile.mkdtemp(prefix="engine_e2e_%s_" % name)
    try:
        CASES[name](engine, workdir)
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
    main()
