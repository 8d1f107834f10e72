#!/usr/bin/env bash
# Drives both master panels of the real program as a user would, on a virtual screen of the given
# size with openbox and a JACK dummy server of their own, and leaves screenshots of the master
# column: every built-in layout with both sections open, then closed one after the other and open
# again; a column too short for its content scrolled to its end; and the mixer's panel collapsed
# before going back to the arrangement, where the stereo width is pressed where its slider was.
#
#   tools/master-panel-check.sh BUILD_DIR OUT_DIR [WIDTHxHEIGHT] [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, xwininfo, ImageMagick's
# import and python3. Takes about two minutes; not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
screen="${3:-1600x900}"
number="${4:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

app=0
shot() { sleep 0.5; import -window root "$out/$1.png"; }
click_at() { xdotool mousemove --sync "$1" "$2"; sleep 0.2; xdotool click 1; sleep 0.6; }

# Screen points of the master panel shown in a layout, from the same arithmetic the program uses:
# the window's content laid out at its size divided by the scale, the bottom area from the ratio.
# master_point RATIO MIXER WHAT prints "x y" for WHAT = mastering, loudness, slider or box.
master_point() {
    window_geometry "$window"
    python3 - "$wx" "$wy" "$ww" "$wh" "$1" "$2" "$3" <<'PY'
import sys
wx, wy, ww, wh = (int(v) for v in sys.argv[1:5])
ratio, mixer, what = float(sys.argv[5]), sys.argv[6] == "1", sys.argv[7]
s = max(0.5, min(1.0, wh / 860, ww / 1600))
lw, lh = round(ww / s), round(wh / s)
if mixer:
    x, y, h = lw - 202, 128, lh - 64 - 76
    w = 190
else:
    H = lh - 16
    rest = H - 56
    free = rest - 8
    r = free * ratio
    main = 150 if r < 150 else min(free - 220, r)
    x, y, w, h = lw - 8 - 232, 64 + main + 8, 232, rest - main - 8
points = {"mastering": (x + 60, y + 52), "loudness": None, "slider": (x + 30, y + 16 + 26 + 20 + 52 + 10),
          "box": (x, y, w, h)}
if what == "box":
    print(" ".join(str(round(v * s)) for v in (wx / s + x, wy / s + y, w, h)))
else:
    px, py = points[what]
    print(round(wx + px * s), round(wy + py * s))
PY
}

ratios=(0.49 0.49 0.42 0.8 0.49)
mixers=(0 1 0 0 0)
names=(nahravani mixovani midi strih vychozi)

start_brenvo ""
# The layout menu by keyboard: F10 is not bound, so the menu title is clicked where it is drawn.
layout() {
    local title_x title_y i
    title_x="$(sx 631)" title_y="$(sy 32)"
    click_at "$title_x" "$title_y"
    if [ "$1" -lt 4 ]; then
        for i in $(seq $(("$1" + 1))); do xdotool key Down; sleep 0.12; done
    else
        xdotool key Up; sleep 0.12
    fi
    xdotool key Return; sleep 0.8
}
crop() { # crops the last shot to the master panel
    read -r bx by bw bh <<<"$(master_point "$2" "$3" box)"
    convert "$out/$1.png" -crop "${bw}x${bh}+${bx}+${by}" +repage "$out/$1-master.png" 2>/dev/null || true
}

for n in 0 1 2 3 4; do
    layout $n
    tag="$screen-${names[$n]}"
    shot "$tag-1-open"; crop "$tag-1-open" "${ratios[$n]}" "${mixers[$n]}"
    read -r mx my <<<"$(master_point "${ratios[$n]}" "${mixers[$n]}" mastering)"
    click_at "$mx" "$my"
    shot "$tag-2-mastering-closed"; crop "$tag-2-mastering-closed" "${ratios[$n]}" "${mixers[$n]}"
    click_at "$mx" "$my"
    # Scrolled down as far as it goes.
    xdotool mousemove --sync "$mx" $((my + 40)); for i in 1 2 3 4 5 6; do xdotool click 5; sleep 0.05; done; sleep 0.3
    shot "$tag-3-scrolled"; crop "$tag-3-scrolled" "${ratios[$n]}" "${mixers[$n]}"
    for i in 1 2 3 4 5 6; do xdotool click 4; sleep 0.05; done; sleep 0.3
done

# The mixer's panel collapsed, back to the arrangement: a press where the width slider was.
layout 1
read -r mx my <<<"$(master_point 0.49 1 mastering)"
click_at "$mx" "$my"
layout 0
shot "$screen-4-arrangement-after-mixer-collapse"; crop "$screen-4-arrangement-after-mixer-collapse" 0.49 0
read -r wx2 wy2 <<<"$(master_point 0.49 0 slider)"
click_at "$wx2" "$wy2"
read -r mx my <<<"$(master_point 0.49 0 mastering)"
click_at "$mx" "$my"
shot "$screen-5-opened-again"; crop "$screen-5-opened-again" 0.49 0
echo "screenshots in $out"
