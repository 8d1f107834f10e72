# Sourced after check-session.sh by the checks that drive Brenvo-Setup: a process's window, the
# installer's page and its boxes.
window_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1; }
has_window_of() { [ -n "$(window_of "$1")" ]; }
process_gone() { ! kill -0 "$1" 2>/dev/null; }
is_file() { [ -f "$1" ]; }
window_origin() { # "X Y" of the window's top-left corner on the screen
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}
# setup_click X Y: a point of the installer's page, which is 760 x 460: the primary button at
# (415, 407), "Spustit Brenvo" at (330, 274).
setup_click() {
    local window origin
    window="$(window_named '^Brenvo Setup$')"
    origin="$(window_origin "$window")"
    xdotool mousemove --sync $((${origin% *} + $1)) $((${origin#* } + $2)); sleep 0.2; xdotool click 1; sleep 0.5
}
# Presses Return in the box of process $1: "Odinstalovat" in the uninstaller's question, "Zavřít" in its report.
answer() { xdotool windowactivate --sync "$(window_of "$1")" 2>/dev/null || true; sleep 0.3; xdotool key Return; }
