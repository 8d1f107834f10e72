#!/usr/bin/env bash
# Drives both master panels of the real program as a user would, on a virtual screen of the given
# size with openbox and a JACK dummy server of their own. In every built-in layout it closes each
# section of the master column and opens it again, and presses where the closed section's controls
# were drawn: the panel must look the same afterwards (no control where nothing is drawn). It
# scrolls the column to its end, and closes a section in the mixer's panel before going back to
# the arrangement, whose panel must follow at once. Prints "ok"/"FAIL" lines and leaves
# screenshots, whole and cropped to the master panel.
#
#   tools/master-panel-check.sh BUILD_DIR OUT_DIR [WIDTHxHEIGHT] [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, xwininfo, ImageMagick's
# import, convert and compare, and python3. Takes about three minutes; not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
screen="${3:-1600x900}"
number="${4:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"

click_at() { xdotool mousemove --sync "$1" "$2"; sleep 0.2; xdotool click 1; sleep 0.6; }

# Screen points of the master panel in a layout, from the arithmetic the program uses (the window's
# content laid out at its size divided by the scale, the bottom area from the layout's ratio, the
# column of MasterLayout.cpp unscrolled). master_point RATIO MIXER MASTERING LOUDNESS WHAT prints
# "x y" for WHAT = mastering (its header), loudness (its header), button (the mastering presets),
# reference, slider (the stereo width), rows (the loudness readings), neutral (a spot outside the
# panel), centre, or "x y w h" for box. MASTERING and LOUDNESS are the sections' states, 1 open.
# The loudness points are those of the column scrolled to its end, the others of its top.
master_point() {
    window_geometry "$window"
    python3 - "$wx" "$wy" "$ww" "$wh" "$@" <<'PY'
import sys
wx, wy, ww, wh = (int(v) for v in sys.argv[1:5])
ratio, mixer, mastering, loudness, what = float(sys.argv[5]), sys.argv[6] == "1", sys.argv[7] == "1", sys.argv[8] == "1", sys.argv[9]
s = max(0.5, min(1.0, wh / 860, ww / 1600))
lw, lh = round(ww / s), round(wh / s)
if mixer:
    x, y, w, h, mode = lw - 202, 64 + 64, 190, lh - 64 - 76, 0
else:
    H = lh - 16
    rest = H - 48 - 8
    free = rest - 8
    r = free * ratio
    main = max(0, min(rest, 150 if r < 150 else min(free - 220, r)))
    below = rest - main
    gap = max(0, min(below, 8))
    x, y, w, h, mode = lw - 8 - 232, 64 + main + gap, 232, below - gap, 1
m = 16
iw = w - 2 * m
top = m + 26 + 20 + (24 + 2 + 24 + 2 + 20 + 2 if mastering else 0) + 8
block = (104 if loudness else 40) + (34 if mode == 1 else 0)
content = max(h, top + 64 + 8 + block + m)
lt = content - m - (34 if mode == 1 else 0) - (104 if loudness else 40)
end = content - h  # the loudness block is pressed with the column scrolled to its end
points = {"mastering": (m + 60, m + 36), "loudness": (m + 60, lt + 10 - end), "button": (m + iw / 2, m + 46 + 12),
          "reference": (m + 40, m + 46 + 26 + 12), "slider": (m + iw * 0.3, m + 46 + 52 + 10),
          "rows": (m + iw / 2, lt + 24 + 30 - end), "neutral": (-60, -40), "centre": (w / 2, h / 2)}
if what == "box":
    print(round(wx + x * s), round(wy + y * s), round(w * s), round(h * s))
else:
    px, py = points[what]
    print(round(wx + (x + px) * s), round(wy + (y + py) * s))
PY
}

# The window's "Rozložení" menu: the layout's item by keyboard.
layout() {
    click_at "$menu_x" "$menu_y"
    # Three items stand between the fourth layout and "Obnovit výchozí rozložení".
    for _ in $(seq $(("$1" < 4 ? "$1" + 1 : 7))); do xdotool key Down; sleep 0.12; done
    xdotool key Return; sleep 0.8
}
# Cropped screenshot of the master panel: panel_shot NAME RATIO MIXER MASTERING LOUDNESS.
panel_shot() {
    local bx by bw bh nx ny
    read -r nx ny <<<"$(master_point "$2" "$3" "$4" "$5" neutral)"
    xdotool mousemove --sync "$nx" "$ny"; sleep 0.4
    import -window root "$out/$1.png"
    read -r bx by bw bh <<<"$(master_point "$2" "$3" "$4" "$5" box)"
    convert "$out/$1.png" -crop "${bw}x${bh}+${bx}+${by}" +repage "$out/$1-master.png"
}
# The same panel: a few pixels may differ where partial repaints blend edges differently.
same_panel() {
    local differing
    differing="$(compare -fuzz 3% -metric AE "$out/$1-master.png" "$out/$2-master.png" null: 2>&1 || true)"
    awk -v n="$differing" 'BEGIN { exit !(n + 0 <= 20 && n != "") }'
}
differs() { ! same_panel "$@"; }
# press_empty NAME RATIO MIXER MASTERING LOUDNESS SPOT...: presses each spot (named as for
# master_point, of the sections' other state) and checks that the panel looks as it did.
press_empty() {
    local name="$1" ratio="$2" mixer="$3" ms="$4" ls="$5" spot px py
    shift 5
    # Presses go to the open column's places, at the column's top or end as the first spot says.
    scroll_to "$ratio" "$mixer" "$ms" "$ls" "$(where "$1")"
    panel_shot "$name-before" "$ratio" "$mixer" "$ms" "$ls"
    for spot in "$@"; do
        read -r px py <<<"$(master_point "$ratio" "$mixer" 1 1 "$spot")"
        click_at "$px" "$py"
        xdotool key Escape; sleep 0.3 # a menu opened by a ghost control goes, the panel stays
    done
    panel_shot "$name-after" "$ratio" "$mixer" "$ms" "$ls"
    check "$name: presses where nothing is drawn change nothing" same_panel "$name-before" "$name-after"
}
# scroll_to RATIO MIXER MASTERING LOUDNESS top|end: the wheel over the column, as far as it goes.
scroll_to() {
    local px py button=4
    [ "$5" = end ] && button=5
    read -r px py <<<"$(master_point "$1" "$2" "$3" "$4" centre)"
    xdotool mousemove --sync "$px" "$py"; for _ in $(seq 20); do xdotool click "$button"; sleep 0.03; done; sleep 0.3
}
where() { case "$1" in loudness | rows) echo end ;; *) echo top ;; esac; }
toggle() { # toggle RATIO MIXER MASTERING LOUDNESS SECTION: presses a section's header
    local px py
    scroll_to "$1" "$2" "$3" "$4" "$(where "$5")"
    read -r px py <<<"$(master_point "$1" "$2" "$3" "$4" "$5")"
    click_at "$px" "$py"
}

ratios=(0.49 0.49 0.42 0.8 0.49)
mixers=(0 1 0 0 0)
names=(nahravani mixovani midi strih vychozi)

start_brenvo ""
# "Rozložení" in the menu bar, as drawn: the sixth title, at x 506 of the window's content.
window_geometry "$window"
s="$(awk -v w="$ww" -v h="$wh" 'BEGIN { s = h / 860; if (w / 1600 < s) s = w / 1600; if (s > 1) s = 1; if (s < 0.5) s = 0.5; print s }')"
menu_x="$(awk -v o="$wx" -v s="$s" 'BEGIN { printf "%d", o + 506 * s }')"
menu_y="$(awk -v o="$wy" -v s="$s" 'BEGIN { printf "%d", o + 31 * s }')"

for n in 0 1 2 3 4; do
    layout $n
    r="${ratios[$n]}" mx="${mixers[$n]}" tag="$screen-${names[$n]}"
    panel_shot "$tag-1-open" "$r" "$mx" 1 1
    toggle "$r" "$mx" 1 1 mastering
    panel_shot "$tag-2-mastering-closed" "$r" "$mx" 0 1
    check "$tag: the mastering section closes" differs "$tag-1-open" "$tag-2-mastering-closed"
    press_empty "$tag-3-ghost-mastering" "$r" "$mx" 0 1 button reference slider
    toggle "$r" "$mx" 0 1 mastering
    toggle "$r" "$mx" 1 1 loudness
    panel_shot "$tag-4-loudness-closed" "$r" "$mx" 1 0
    toggle "$r" "$mx" 1 0 loudness
    scroll_to "$r" "$mx" 1 1 top
    panel_shot "$tag-5-open-again" "$r" "$mx" 1 1
    check "$tag: open again as it was" same_panel "$tag-1-open" "$tag-5-open-again"
    scroll_to "$r" "$mx" 1 1 end
    panel_shot "$tag-6-scrolled" "$r" "$mx" 1 1
    scroll_to "$r" "$mx" 1 1 top
done

# The mixer's panel closes its mastering section; the arrangement's panel follows at once, and a
# press where its width slider was changes nothing. Then the same the other way round.
layout 1
toggle 0.49 1 1 1 mastering
layout 0
panel_shot "$screen-7-arrangement-after-mixer-collapse" 0.49 0 0 1
check "$screen: the arrangement's panel follows the mixer's" same_panel "$screen-7-arrangement-after-mixer-collapse" "$screen-nahravani-2-mastering-closed"
press_empty "$screen-8-ghost-after-mixer-collapse" 0.49 0 0 1 slider button reference
toggle 0.49 0 0 1 mastering
toggle 0.49 0 1 1 loudness
layout 1
panel_shot "$screen-9-mixer-after-arrangement-collapse" 0.49 1 1 0
check "$screen: the mixer's panel follows the arrangement's" same_panel "$screen-9-mixer-after-arrangement-collapse" "$screen-mixovani-4-loudness-closed"
press_empty "$screen-10-ghost-in-mixer" 0.49 1 1 0 rows
toggle 0.49 1 1 0 loudness
layout 0
panel_shot "$screen-11-all-open" 0.49 0 1 1
check "$screen: all open again" same_panel "$screen-11-all-open" "$screen-nahravani-1-open"
echo "screenshots in $out; $failures failed"
[ "$failures" = 0 ]
