# Sourced after tools/check-session.sh by the checks of takes: recording on the program's first
# track from a JACK tone, the take records' folder, a kill as a power cut does it, and the buttons
# of a message card found in a screenshot.

click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.6; }
records="$HOME/.config/Brenvo/obnova/nahravky"
record_count() { find -L "$records" -maxdepth 1 -name 'take-*.json' 2>/dev/null | wc -l; }
kill_hard() { kill -9 "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; }

# The tone of a jack_simple_client the check started into every input of the program.
tone_into_inputs() {
    for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^JUCEJack:in_1' && break; sleep 0.1; done
    for port in $(jack_lsp | grep '^JUCEJack:in_' || true); do
        jack_connect jack_simple_client:output1 "$port" 2>/dev/null || true
    done
}

# record_take SECONDS SHOT: records on the song's first track from where the playhead is and
# stops: the take goes into the song.
record_take() {
    tone_into_inputs
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    click 91 184
    xdotool key alt+r; sleep 0.5
    xdotool key r
    sleep "$1"
    xdotool key space; sleep 1.5
    shot "$2"
    # A card about the device's xruns under load may follow the stop: read, it goes.
    xdotool key Escape; sleep 0.5
}

# card_button SHOT primary|right: the screen point of a message card's primary button, or of its
# rightmost one, found by their colours in the screenshot; fails when no button is there.
card_button() {
    convert "$out/$1.png" -depth 8 rgb:- | /usr/bin/python3 -c '
import sys
w, h, which = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
px = sys.stdin.buffer.read()
at = lambda x, y: px[(y * w + x) * 3:(y * w + x) * 3 + 3]
near = lambda c, ref: all(abs(c[i] - ref[i]) <= 12 for i in range(3))
hits = [(x, y) for y in range(h // 4, h * 3 // 4) for x in range(w // 4, w * 3 // 4) if near(at(x, y), (159, 97, 240))]
if not hits:
    sys.exit(1)
x0, x1 = min(x for x, _ in hits), max(x for x, _ in hits)
y0, y1 = min(y for _, y in hits), max(y for _, y in hits)
if x1 - x0 < 80 or y1 - y0 < 8:
    sys.exit(1)  # no button: a dot of the same colour
cy = (y0 + y1) // 2
if which == "primary":
    print((x0 + x1) // 2, cy)
else:
    xs = [x for x in range(x1, w * 3 // 4) if near(at(x, cy), (36, 35, 44))]
    print((min(xs) + max(xs)) // 2, cy)
' $(identify -format "%w %h" "$out/$1.png") "$2"
}
press() { # press SHOT primary|right
    read -r bx by <<<"$(card_button "$1" "$2")"
    xdotool mousemove --sync "$bx" "$by"; sleep 0.2; xdotool click 1
}
