#!/usr/bin/env bash
# Runs the demo game examples/game.vrl.
#
#   engine/run-demo.sh [BUILD_DIR]      (default BUILD_DIR: build/release)
#
# With a display it opens the game window. Without one (no DISPLAY, as on a
# server or in CI) it plays the game for a few seconds in a virtual X server
# (Xvfb) with scripted key presses and mouse moves, saves a screenshot of the
# canvas (the host's F12) and prints its path. ENGINE overrides the
# program, DEMO_SCREENSHOT the screenshot's path (the README's picture is
# DEMO_SCREENSHOT=docs/screenshot.png ./run.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
[[ -d $build ]] && build=$(cd "$build" && pwd)
engine=${ENGINE:-$build/engine/engine}
if [[ ! -x $engine ]]; then
    echo "run-demo.sh: $engine not found; build the project first" >&2
    exit 1
fi
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
# Both taken from the caller's folder, before the game's own.
shot=${DEMO_SCREENSHOT:-$build/demo.png}
if [[ -z ${DISPLAY:-} ]]; then
    mkdir -p "$(dirname "$shot")"
    shot=$(cd "$(dirname "$shot")" && pwd)/$(basename "$shot")
fi
cd "$root/examples"

if [[ -n ${DISPLAY:-} ]]; then
    exec "$engine" game.vrl
fi

log=$(mktemp)
display_file=$(mktemp)
xvfb_pid=
engine_pid=
cleanup() {
    [[ -n $engine_pid ]] && kill "$engine_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -f "$log" "$display_file"
}
trap cleanup EXIT

# A display number drawn from a wide range, not the lowest free one: a server
# that is still shutting down keeps its socket for a moment, and clients of a
# new server on its number would reach the old one. Xvfb exits when the
# number is in use; another is tried.
for _ in $(seq 20); do
    : >"$display_file"
    Xvfb ":$((RANDOM % 29000 + 1000))" -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s $display_file ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -s $display_file ]] && break
    xvfb_pid=
done
if [[ ! -s $display_file ]]; then
    echo "run-demo.sh: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=:$(head -n1 "$display_file")
echo "No display: playing the demo for a few seconds on virtual display $DISPLAY"

SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} SDL_VIDEODRIVER=x11 "$engine" game.vrl >"$log" 2>&1 &
engine_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --name '^Engine$' 2>/dev/null | head -n1 || true)
    [[ -n $window ]] && break
    kill -0 "$engine_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ -z $window ]]; then
    echo "run-demo.sh: the game window did not open" >&2
    cat "$log" >&2
    exit 1
fi
xdotool windowfocus --sync "$window"

hold() { # key seconds
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}
sleep 0.5
xdotool key space            # leave the title screen
sleep 2                      # the aliens fly in
for direction in Left Right; do
    for _ in 1 2 3; do
        xdotool key space
        hold "$direction" 0.25
    done
done
# The mouse steers while its left button is held; each click shoots.
for _ in 1 2; do
    for x in 40 110 180 250 290 220 150 80; do
        xdotool mousemove --window "$window" "$x" 170 mousedown 1
        sleep 0.2
        xdotool mouseup 1
    done
done
xdotool key z
sleep 0.15
# F12 writes screenshot-NNN.png into the game's folder, this one.
xdotool key F12
saved=
for _ in $(seq 100); do
    saved=$(sed -n 's/^Screenshot saved: //p' "$log" | head -n1)
    [[ -n $saved ]] && break
    sleep 0.1
done
if [[ -z $saved ]]; then
    echo "run-demo.sh: F12 saved no screenshot" >&2
    cat "$log" >&2
    exit 1
fi
mv "$saved" "$shot"
xdotool key Escape
status=0
wait "$engine_pid" || status=$?
engine_pid=
cat "$log"
echo "Screenshot saved: $shot"
exit "$status"
