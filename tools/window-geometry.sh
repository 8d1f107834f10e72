# Sourced by the check scripts: where an X window lies on the screen, read with xwininfo.
# window_geometry ID sets wx, wy (its upper-left corner) and ww, wh (its size).
window_geometry() {
    local info
    info="$(xwininfo -id "$1")"
    wx="$(awk '/Absolute upper-left X/ { print $4 }' <<<"$info")"
    wy="$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$info")"
    ww="$(awk '/Width:/ { print $2 }' <<<"$info")"
    wh="$(awk '/Height:/ { print $2 }' <<<"$info")"
}
# named_window_geometry NAME does the same for the first window whose name matches, and sets id.
named_window_geometry() {
    id="$(xdotool search --name "$1" 2>/dev/null | head -1)"
    window_geometry "$id"
}
