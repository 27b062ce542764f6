#!/usr/bin/env python3
"""End-to-end tests of the game host's media: drawing calls, images with
alpha, named keys, the mouse, sound formats and bad assets, each run through
the real `engine` in a virtual X server with real key and mouse events
(the harness of e2e.py).

    e2e_media.py ENGINE CASE       run one case (see CASES at the end)
"""
import os
import shutil
import struct
import subprocess
import sys
import zlib

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e import (ASSETS, BLACK, EXAMPLES, RED, ROOT, WHITE, Engine, Failure, VirtualDisplay,  # noqa: E402
                 check, glyph_cell, read_bmp, run_case, wait_for, write)

CANVAS = (320, 200)
GREEN = (0, 255, 0)
BLUE = (0, 0, 255)
YELLOW = (255, 255, 0)
FONT = os.path.join(ASSETS, "font.bmp")


class Canvas:
    """A window screenshot read in canvas pixels, whatever the window's scale
    and letterbox: the canvas is the largest whole multiple of 320 by 200
    that fits, centred."""

    def __init__(self, image):
        self.image = image
        self.scale = max(1, min(image.width // CANVAS[0], image.height // CANVAS[1]))
        self.left = (image.width - CANVAS[0] * self.scale) // 2
        self.top = (image.height - CANVAS[1] * self.scale) // 2

    def pixel(self, x, y):
        return self.image.pixel(self.left + x * self.scale + self.scale // 2,
                                self.top + y * self.scale + self.scale // 2)


def canvas_of(run):
    return Canvas(run.shot())


def wait_for_canvas(run, condition, what):
    return Canvas(run.wait_for_pixels(lambda image: condition(Canvas(image)), what))


def write_png(path, rows):
    """An 8-bit RGBA PNG of rows of (r, g, b, a) tuples."""
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
                + chunk(b"IEND", b""))


def write_wav(path, rate, channels, sample_format, samples):
    """A WAV file: sample_format is "u8", "s16" or "f32"; samples are per channel and frame, interleaved."""
    code, width, pack = {"u8": (1, 1, "B"), "s16": (1, 2, "h"), "f32": (3, 4, "f")}[sample_format]
    data = struct.pack("<%d%s" % (len(samples), pack), *samples)
    fmt = struct.pack("<HHIIHH", code, channels, rate, rate * channels * width, channels * width, width * 8)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE"
                + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def run_script(engine, x, workdir, name, text, env=None, cwd=None):
    script = write(workdir, name, text)
    run = Engine(engine, workdir, script, x.display, env=env, cwd=cwd)
    run.find_window()
    return run


def finish(run):
    check(run.quit() == 0, "exit status after Escape")


# ---------------------------------------------------------------- drawing

FRAME = """
var g_render;
var g_font;
%s
function init() {
    g_render = getRender();
    g_font = new CFont();
    g_font.load("%s", 8, 8);
    %s
}
function update() {
    %s
}
function unload() { }
"""

# Each script draws one known pattern: (name, globals, init, update, [(x, y, colour)]).
DRAWINGS = [
    ("clear", "", "", "g_render.clear(16711680);",
     [(0, 0, BLUE), (319, 199, BLUE), (160, 100, BLUE)]),
    ("fillRect", "", "", "g_render.fillRect(10, 20, 30, 5, 255); g_render.fillRect(100, 100, 0, 9, -1);",
     [(10, 20, RED), (39, 24, RED), (9, 20, BLACK), (40, 20, BLACK), (10, 19, BLACK), (10, 25, BLACK),
      (100, 100, BLACK)]),
    ("drawRect", "", "", "g_render.drawRect(50, 50, 10, 6, 65280);",
     [(50, 50, GREEN), (59, 50, GREEN), (50, 55, GREEN), (59, 55, GREEN), (55, 50, GREEN), (55, 52, BLACK),
      (60, 50, BLACK), (50, 56, BLACK)]),
    # The rectangle reaching far past the window still shows its edges inside.
    ("drawRect far", "", "", "g_render.drawRect(-2000000000, 30, 2000000100, 2000000000, -1);",
     [(99, 30, WHITE), (99, 100, WHITE), (50, 30, WHITE), (50, 31, BLACK), (100, 30, BLACK)]),
    ("drawLine", "", "",
     "g_render.drawLine(0, 100, 319, 100, -1); g_render.drawLine(200, 0, 210, 10, 255);"
     " g_render.drawLine(-1000000000, 150, 1000000000, 150, 65280);",
     [(0, 100, WHITE), (319, 100, WHITE), (200, 0, RED), (205, 5, RED), (210, 10, RED), (211, 11, BLACK),
      (205, 6, BLACK), (0, 150, GREEN), (319, 150, GREEN), (5, 101, BLACK)]),
]


def case_drawing(engine, workdir):
    """Each drawing call on its own canvas: the pixels it must touch and those it must leave."""
    with VirtualDisplay() as x:
        for name, globals_, init, update, samples in DRAWINGS:
            run = run_script(engine, x, workdir, "draw.vrl", FRAME % (globals_, FONT, init, update))

            def drawn(canvas):
                return all(canvas.pixel(px, py) == colour for px, py, colour in samples)
            try:
                wait_for_canvas(run, drawn, "the %s pattern" % name)
            except Failure:
                canvas = canvas_of(run)
                wrong = [(px, py, canvas.pixel(px, py), colour) for px, py, colour in samples
                         if canvas.pixel(px, py) != colour]
                raise Failure("%s: pixels (x, y, drawn, expected) %s\n%s" % (name, wrong, run.stderr()))
            finish(run)
            check(run.stderr() == "", "%s: errors:\n%s" % (name, run.stderr()))


def case_text_values(engine, workdir):
    """drawText shows any value as `"" + value` writes it, tinted by its colour;
    a failing toString() is the script's error at the call."""
    with VirtualDisplay() as x:
        run = run_script(engine, x, workdir, "text.vrl", FRAME % ("""
class Score { function toString() { return "S" + 7; } };
class Broken { function toString() { error("no text"); } };
var g_score = new Score();
var g_failed = false;
""", FONT, "", """
    g_render.drawText(160, 20, g_font, 42, 65535);
    g_render.drawText(160, 40, g_font, g_score);
    g_render.drawText(160, 60, g_font, 2.5, 16711680);
    if (g_failed == false) {
        try { g_render.drawText(160, 80, g_font, new Broken()); } catch (e) { print("caught " + e.message); }
        g_failed = true;
    }
"""))
        run.wait_for_output("caught")
        font = read_bmp(FONT)

        def text_at(canvas, text, top, tint):
            left = 160 - 4 * len(text)
            for index, char in enumerate(text):
                cell = glyph_cell(font, ord(char))
                for gy in range(8):
                    for gx in range(8):
                        expected = tuple(c * t // 255 for c, t in zip(cell[gy][gx], tint))
                        if canvas.pixel(left + index * 8 + gx, top + gy) != expected:
                            return False
            return True

        wait_for_canvas(run, lambda c: text_at(c, "42", 20, YELLOW) and text_at(c, "S7", 40, WHITE)
                        and text_at(c, "2.500000", 60, BLUE), "42 in yellow, S7 in white and 2.500000 in blue")
        check("caught no text" in run.stdout(), "the failing toString() was not the call's error:\n" + run.stdout())
        finish(run)


def case_png_alpha(engine, workdir):
    """A PNG's alpha blends over what is drawn below it; a part of it (a
    sprite sheet frame) draws only that part."""
    opaque, clear_, half = (255, 0, 0, 255), (0, 255, 0, 0), (255, 255, 255, 128)
    write_png(os.path.join(workdir, "sheet.png"), [[opaque, opaque, clear_, clear_, half, half]] * 4)
    with VirtualDisplay() as x:
        run = run_script(engine, x, workdir, "alpha.vrl", FRAME % ("var g_sheet; var g_part;", FONT, """
    g_sheet = new CImage();
    print("loaded " + g_sheet.load("sheet.png"));
    g_part = new CImage(g_sheet, 4, 0, 2, 4);
    var sprite = new CSprite();
    sprite.addFrame(g_part, -1);
    print("part " + sprite.width + "x" + sprite.height);
""", """
    g_render.clear(16711680);
    g_render.drawImage(103, 102, g_sheet);
    g_render.drawImage(201, 102, g_part);
"""))
        run.wait_for_output("part ")
        check("loaded true" in run.stdout() and "part 2x4" in run.stdout(), "unexpected output:\n" + run.stdout())

        def blended(pixel):
            return abs(pixel[0] - 128) <= 2 and abs(pixel[1] - 128) <= 2 and pixel[2] >= 253

        # The sheet covers x 100 to 105: opaque red, then clear (blue shows), then half white.
        canvas = wait_for_canvas(run, lambda c: c.pixel(100, 100) == RED, "the sheet's opaque part")
        check(canvas.pixel(101, 103) == RED and canvas.pixel(102, 101) == BLUE and canvas.pixel(103, 103) == BLUE,
              "the transparent columns are not the background")
        check(blended(canvas.pixel(104, 100)) and blended(canvas.pixel(105, 103)),
              "the half-transparent columns are %s" % (canvas.pixel(104, 100),))
        check(blended(canvas.pixel(200, 100)) and blended(canvas.pixel(201, 103)) and canvas.pixel(199, 100) == BLUE
              and canvas.pixel(202, 100) == BLUE, "the part is not the sheet's two right columns")
        finish(run)
    check(run.stderr() == "", "errors:\n" + run.stderr())


# ---------------------------------------------------------------- input

KEYS = [("a", "a"), ("z", "z"), ("0", "0"), ("7", "7"), ("left", "Left"), ("right", "Right"), ("up", "Up"),
        ("down", "Down"), ("space", "space"), ("enter", "Return"), ("shift", "Shift_L"), ("shift", "Shift_R"),
        ("ctrl", "Control_L"), ("alt", "Alt_L"), ("tab", "Tab"), ("backspace", "BackSpace")]

KEY_SCRIPT = """
var NAMES = [%s];
var g_frame = 0;
function init() {
    try { keyDown("spcae"); } catch (e) { print("error " + e.message); }
}
function update() {
    g_frame++;
    for (var i = 0; i < NAMES.size(); i++) {
        if (keyPressed(NAMES[i])) { print("pressed " + NAMES[i] + " in frame " + g_frame); }
    }
    if (keyDown("b")) { print("held b in frame " + g_frame); }
    if (T_SPACE) { print("T_SPACE in frame " + g_frame); }
    if (g_frame == 3) { print("deltaTime " + typeOf(deltaTime()) + " " + (deltaTime() > 0.0)); }
}
function unload() { }
"""


def case_keys(engine, workdir):
    """Each key name goes down with its real key press, and only in the
    frame it was pressed; a held key reads as held until it is released;
    an unknown name is an error naming it. deltaTime() is the frame's
    length in seconds."""
    names = sorted(set(name for name, _ in KEYS))
    with VirtualDisplay() as x:
        run = run_script(engine, x, workdir, "keys.vrl", KEY_SCRIPT % ", ".join('"%s"' % n for n in names))
        run.wait_for_output("deltaTime ")
        check('error Unknown key "spcae"' in run.stdout(), "no error naming the unknown key:\n" + run.stdout())
        check("deltaTime float true" in run.stdout(), "deltaTime() is no positive float:\n" + run.stdout())
        for name, key in KEYS:
            before = run.stdout().count("pressed %s " % name)
            run.key(key)
            wait_for(lambda: run.stdout().count("pressed %s " % name) == before + 1, "%s pressed by %s" % (name, key))
        lines = [line for line in run.stdout().splitlines() if line.startswith("pressed ")]
        check(all(line.split()[1] in names for line in lines) and len(lines) == len(KEYS),
              "keys pressed that were not pressed:\n" + "\n".join(lines))
        # space and backspace still fire the old flag.
        check(run.stdout().count("T_SPACE") == 2, "T_SPACE did not fire for space and backspace:\n" + run.stdout())

        run.key("b", "keydown")
        wait_for(lambda: run.stdout().count("held b") >= 3, "b held over frames")
        run.key("b", "keyup")
        run.frames(0.3)
        held = run.stdout().count("held b")
        run.frames(0.3)
        check(run.stdout().count("held b") == held, "b still held after its release")
        finish(run)
    check(run.stderr() == "", "errors:\n" + run.stderr())


def window_geometry(run):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", run.window], env=run.environment,
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


def mouse_to_canvas(run, cx, cy):
    """Moves the pointer onto canvas pixel (cx, cy), whatever the window's scale."""
    width, height = window_geometry(run)
    scale = max(1, min(width // CANVAS[0], height // CANVAS[1]))
    left, top = (width - CANVAS[0] * scale) // 2, (height - CANVAS[1] * scale) // 2
    subprocess.run(["xdotool", "mousemove", "--window", run.window, str(left + cx * scale + scale // 2),
                    str(top + cy * scale + scale // 2)], env=run.environment, check=True)


MOUSE_SCRIPT = FRAME % ("", FONT, """
    try { mouseDown(4); } catch (e) { print("error " + e.message); }
""", """
    g_render.fillRect(mouseX() - 1, mouseY() - 1, 3, 3, -1);
    for (var b = 1; b <= 3; b++) {
        if (mousePressed(b)) { print("pressed " + b + " at " + mouseX() + " " + mouseY()); }
    }
    if (mouseDown(3)) { print("held 3"); }
""")


def click(run, button):
    subprocess.run(["xdotool", "click", str(button)], env=run.environment, check=True)


def point_at(run, cx, cy):
    """Puts the pointer on canvas pixel (cx, cy) and waits for the script's
    square there. The move is made again while waiting: a window manager
    may still be placing the window when the first one is made."""
    def square_there(canvas):
        if canvas.pixel(cx, cy) == WHITE and canvas.pixel(cx + 2, cy) != WHITE:
            return True
        mouse_to_canvas(run, cx, cy)
        return False
    wait_for_canvas(run, square_there, "the square under the pointer at (%d, %d)" % (cx, cy))


def case_mouse(engine, workdir):
    """mouseX/mouseY follow the pointer in canvas pixels, in a window at
    scale 1 and 2 and in full screen; a click reads as pressed in one frame
    and down while held; buttons past 3 are errors."""
    with VirtualDisplay() as x:
        run = run_script(engine, x, workdir, "mouse.vrl", MOUSE_SCRIPT)
        run.wait_for_output("error ")
        check("error Unknown mouse button 4 (buttons: 1 to 3)" in run.stdout(), "no button error:\n" + run.stdout())
        point_at(run, 100, 50)
        canvas = canvas_of(run)
        check(canvas.pixel(99, 49) == WHITE and canvas.pixel(101, 51) == WHITE and canvas.pixel(102, 50) == BLACK,
              "the square under the pointer is not 3 by 3")
        click(run, 1)
        run.wait_for_output("pressed 1 at 100 50")
        point_at(run, 250, 180)
        subprocess.run(["xdotool", "mousedown", "3"], env=run.environment, check=True)
        wait_for(lambda: run.stdout().count("held 3") >= 3, "button 3 held over frames")
        subprocess.run(["xdotool", "mouseup", "3"], env=run.environment, check=True)
        check(run.stdout().count("pressed 3 at 250 180") == 1, "button 3 not pressed once:\n" + run.stdout())
        check(run.stdout().count("pressed 1 ") == 1 and "pressed 2" not in run.stdout(),
              "presses that were not made:\n" + run.stdout())
        finish(run)

    # Full screen needs a window manager.
    with VirtualDisplay(window_manager=True) as x:
        run = Engine(engine, workdir, os.path.join(workdir, "mouse.vrl"), x.display, options=["--scale", "2"])
        run.find_window()
        check(window_geometry(run) == (640, 400), "the window at scale 2 is %dx%d" % window_geometry(run))
        point_at(run, 31, 17)
        click(run, 1)
        run.wait_for_output("pressed 1 at 31 17")
        # Full screen on the 640 by 480 screen: scale 2 with bars above and below.
        run.key("F9")
        wait_for(lambda: window_geometry(run) == (640, 480), "the full screen window")
        point_at(run, 300, 190)
        click(run, 2)
        run.wait_for_output("pressed 2 at 300 190")
        finish(run)


# ---------------------------------------------------------------- sound

SOUND_SCRIPT = """
var g_sound;
function init() {
    g_sound = new CSound();
    if (g_sound.load("%s")) { print("voice " + getSoundPlayer().play(g_sound%s)); }
}
function update() { }
function unload() { }
"""


def frames_of(path, count, level, tolerance):
    """Whether a recording of signed 16-bit stereo holds `count` frames in a
    row with both samples within `tolerance` of `level`."""
    if not os.path.exists(path):
        return False
    with open(path, "rb") as f:
        data = f.read()
    samples = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])
    run = 0
    for i in range(0, len(samples) - 1, 2):
        run = run + 1 if abs(samples[i] - level) <= tolerance and abs(samples[i + 1] - level) <= tolerance else 0
        if run >= count:
            return True
    return False


# (file, writer arguments, volume argument, the level the device must play)
WAVS = [
    ("u8_mono_11025.wav", (11025, 1, "u8", [192] * 11025), "", 16384),
    ("s16_stereo_44100.wav", (44100, 2, "s16", [0x1234] * 88200), "", 0x1234),
    ("f32_stereo_22050.wav", (22050, 2, "f32", [0.25] * 44100), "", 8192),
    ("s16_mono_48000_half.wav", (48000, 1, "s16", [12000] * 48000), ", 0.5", 6000),
]


def case_sound_formats(engine, workdir):
    """WAVs of other rates, widths and channel counts play at their level on
    the 16-bit stereo 22050 Hz device (converted, not played as stored), at
    the volume asked for; the demo's Ogg Vorbis music loads and plays."""
    with VirtualDisplay() as x:
        for name, wav, volume, level in WAVS:
            write_wav(os.path.join(workdir, name), *wav)
            audio = os.path.join(workdir, name + ".raw")
            run = run_script(engine, x, workdir, "sound.vrl", SOUND_SCRIPT % (name, volume),
                             env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": audio})
            run.wait_for_output("voice 0")
            # SDL's resampler leaves a ripple of a few parts in a thousand on a constant signal.
            wait_for(lambda: frames_of(audio, 2000, level, level // 100),
                     "%s at level %d in the audio output" % (name, level))
            finish(run)
        audio = os.path.join(workdir, "music.raw")
        run = run_script(engine, x, workdir, "sound.vrl", SOUND_SCRIPT % (os.path.join(ASSETS, "music.ogg"), ""),
                         env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": audio})
        run.wait_for_output("voice 0")

        def loud():
            # The recording grows while it is read: take its size from the bytes read.
            if not os.path.exists(audio):
                return False
            with open(audio, "rb") as f:
                data = f.read()
            return any(abs(s) > 1000 for s in struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2]))
        wait_for(loud, "the music in the audio output")
        finish(run)


# ---------------------------------------------------------------- assets

def bad_assets(workdir):
    """(file, loader class) pairs of assets that must not load."""
    png = os.path.join(workdir, "good.png")
    write_png(png, [[(255, 0, 0, 255)] * 16] * 16)
    good_png = open(png, "rb").read()
    good_bmp = open(os.path.join(ASSETS, "player.bmp"), "rb").read()
    good_wav = open(os.path.join(ASSETS, "shoot.wav"), "rb").read()
    good_ogg = open(os.path.join(ASSETS, "music.ogg"), "rb").read()
    damaged = lambda data: data[:len(data) // 2] + bytes(b ^ 0x5A for b in data[len(data) // 2:])  # noqa: E731
    files = {
        "truncated.png": good_png[:len(good_png) // 2], "damaged.png": damaged(good_png),
        "truncated.bmp": good_bmp[:len(good_bmp) // 2], "damaged.bmp": b"BM" + bytes(range(256)) * 2,
        "truncated.wav": good_wav[:len(good_wav) // 2], "damaged.wav": good_wav[:12] + b"\xff" * 64,
        "truncated.ogg": good_ogg[:len(good_ogg) // 2], "damaged.ogg": damaged(good_ogg),
        "empty.png": b"", "text.wav": b"hello, world\n",
    }
    for name, data in files.items():
        with open(os.path.join(workdir, name), "wb") as f:
            f.write(data)
    os.mkdir(os.path.join(workdir, "folder.png"))
    cases = [(name, "CSound" if name.endswith((".wav", ".ogg")) else "CImage") for name in files]
    return cases + [("folder.png", "CImage"), ("missing.bmp", "CImage"), ("missing.ogg", "CSound"),
                    ("missing_font.bmp", "CFont")]


def case_bad_assets(engine, workdir):
    """A missing, truncated or damaged image, font or sound makes load return
    false with one message naming the file; the game runs on."""
    cases = bad_assets(workdir)
    loads = "\n".join('    print("%s " + (new %s()).load("%s"%s));'
                      % (name, kind, name, ", 8, 8" if kind == "CFont" else "") for name, kind in cases)
    with VirtualDisplay() as x:
        run = run_script(engine, x, workdir, "assets.vrl", FRAME % ("", FONT, loads + '\n    print("all tried");',
                                                                    "g_render.fillRect(0, 0, 4, 4, -1);"))
        run.wait_for_output("all tried")
        wait_for_canvas(run, lambda c: c.pixel(1, 1) == WHITE, "frames after the failed loads")
        finish(run)
    for name, _ in cases:
        check("%s false" % name in run.stdout(), "%s did not fail to load:\n%s" % (name, run.stdout()))
    # libpng writes its own line before SDL_image's error.
    messages = [line for line in run.stderr().splitlines() if not line.startswith("libpng error: ")]
    for name, _ in cases:
        mine = [line for line in messages if line.startswith('Cannot load "%s": ' % name)]
        check(len(mine) == 1, "not one message for %s:\n%s" % (name, run.stderr()))
    check(len(messages) == len(cases), "other messages:\n" + run.stderr())
    check('Cannot load "missing.bmp": no such file' in messages, "the missing file's message:\n" + run.stderr())


def case_asset_paths(engine, workdir):
    """A relative asset path is looked up in the working folder first, then
    in the script's folder, so a game runs from any folder."""
    game = os.path.join(workdir, "game")
    os.mkdir(game)
    write_png(os.path.join(workdir, "which.png"), [[(255, 0, 0, 255)] * 4] * 4)
    write_png(os.path.join(game, "which.png"), [[(0, 255, 0, 255)] * 4] * 4)
    write_png(os.path.join(game, "only.png"), [[(0, 0, 255, 255)] * 4] * 4)
    write(game, "main.vrl", FRAME % ("var g_which; var g_only;", "font.bmp", """
    g_which = new CImage(); g_which.load("which.png");
    g_only = new CImage(); g_only.load("only.png");
""", 'g_render.drawImage(50, 50, g_which); g_render.drawImage(80, 50, g_only);'
                          ' g_render.drawText(160, 100, g_font, "A");'))
    shutil.copy(FONT, os.path.join(game, "font.bmp"))
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, "game/main.vrl", x.display, cwd=workdir)
        run.find_window()
        wait_for_canvas(run, lambda c: c.pixel(50, 50) == RED and c.pixel(80, 50) == BLUE
                        and not all(c.pixel(156 + i, 103) == BLACK for i in range(8)),
                        "the working folder's red image, the script folder's blue one and the font")
        finish(run)
    check(run.stderr() == "", "errors:\n" + run.stderr())


def docs_block(heading):
    """The first code block after a heading of docs/engine.md."""
    with open(os.path.join(ROOT, "docs", "engine.md")) as f:
        text = f.read()
    after = text[text.index("\n## " + heading + "\n"):]
    start = after.index("```\n") + 4
    return after[start:after.index("```\n", start)]


def case_docs_paint(engine, workdir):
    """The mouse example of docs/engine.md is examples/paint.vrl; run from
    another folder, clicks drop squares of the colour the keys choose."""
    path = os.path.join(EXAMPLES, "paint.vrl")
    with open(path) as f:
        lines = f.read().splitlines(True)
    code = "".join(lines[next(i for i, line in enumerate(lines) if not line.startswith("//")):])
    check(code == docs_block("An example with the mouse, shapes and sound"),
          "examples/paint.vrl differs from its text in docs/engine.md")
    background = (0x20, 0x20, 0x20)
    with VirtualDisplay() as x:
        run = Engine(engine, workdir, path, x.display, cwd=workdir)
        run.find_window()
        wait_for_canvas(run, lambda c: c.pixel(50, 150) == background, "the grey canvas")
        mouse_to_canvas(run, 100, 50)
        subprocess.run(["xdotool", "click", "1"], env=run.environment, check=True)
        wait_for_canvas(run, lambda c: c.pixel(100, 50) == RED and c.pixel(96, 54) == RED, "a red square at (100, 50)")
        run.key("2")
        mouse_to_canvas(run, 200, 120)
        subprocess.run(["xdotool", "click", "1"], env=run.environment, check=True)
        canvas = wait_for_canvas(run, lambda c: c.pixel(200, 120) == GREEN, "a green square at (200, 120)")
        check(canvas.pixel(100, 50) == RED and canvas.pixel(194, 120) == GREEN and canvas.pixel(195, 120) == background,
              "the squares or the green pointer frame are misdrawn")
        run.key("c")
        wait_for_canvas(run, lambda c: c.pixel(100, 50) == background and c.pixel(200, 120) == background,
                        "the canvas cleared")
        finish(run)
    check(run.stderr() == "", "errors:\n" + run.stderr())


CASES = {
    "drawing": case_drawing,
    "text_values": case_text_values,
    "png_alpha": case_png_alpha,
    "keys": case_keys,
    "mouse": case_mouse,
    "sound_formats": case_sound_formats,
    "bad_assets": case_bad_assets,
    "asset_paths": case_asset_paths,
    "docs_paint": case_docs_paint,
}


if __name__ == "__main__":
    run_case(CASES, "e2e_media.py", sys.argv)
