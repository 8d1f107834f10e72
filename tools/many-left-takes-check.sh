#!/usr/bin/env bash
# Many takes a killed run left, tried with the real program as a user would, on a virtual display
# with openbox and a JACK dummy server of its own, the program limited to 1,024 open files:
#  1. 1,200 takes of a saved song: "Vložit do skladby" places every one (no take reported as a
#     file that cannot be opened), Ctrl+S saves the song with all of them and their records go;
#  2. the same placed, then Ctrl+Z and Ctrl+S, and the window closed: the next start offers the
#     1,200 takes again;
#  3. 10,000 takes: "Nechat v souborech" clears the records behind a card while the pointer on and
#     off its "Zrušit" is answered within 50 ms; then 10,000 placed and saved, and the window's
#     answers to Ctrl+M timed while their records go.
# Prints "ok"/"FAIL" lines with the figures and leaves screenshots.
#
#   tools/many-left-takes-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER [FIRST_CASE]]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, ImageMagick's import and
# convert, and /usr/bin/python3. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
first_case="${4:-1}"
framebuffer=1

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
. "$(dirname "${BASH_SOURCE[0]}")/take-session.sh"
export BRENVO_REPORT_WINDOW=1

answer_tool="$(dirname "${BASH_SOURCE[0]}")/window-answer.py"
screen_file="$work/Xvfb_screen0"
answer() { # answer X Y W H COMMAND...: ms until the command is answered in the design's region (-1 after 2 s)
    /usr/bin/python3 "$answer_tool" "$screen_file" "$(sx "$1")" "$(sy "$2")" \
        "$(awk -v s="$scale" -v w="$3" 'BEGIN { printf "%d", s * w }')" "$(awk -v s="$scale" -v h="$4" 'BEGIN { printf "%d", s * h }')" \
        2000 "${@:5}"
}
region_hash() { /usr/bin/python3 "$answer_tool" "$screen_file" "$(sx "$1")" "$(sy "$2")" "$3" "$4" region; }
worst() { printf '%s\n' "$@" | awk '$1 < 0 { bad = 1 } $1 > m { m = $1 } END { print bad ? -1 : m + 0 }'; }
within() { [ "$1" -ge 0 ] && [ "$1" -le "$2" ]; }

# The program as a user starts it, with the usual limit of open files.
start_limited() { ulimit -n 1024; start_brenvo "$@"; }

# left_takes COUNT SONG: COUNT takes of 0.1 s one after another on the song's first track, each
# with the record a killed run leaves (its song SONG, empty for a never-saved one).
left_takes() {
    rm -rf "$records" "$work/Nahravky"
    mkdir -p "$records" "$work/Nahravky"
    /usr/bin/python3 - "$records" "$work/Nahravky" "$1" "$2" <<'PY'
import json, os, struct, sys, wave
records, folder, count, song = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
frames = b"".join(struct.pack("<h", 8000 if (i // 24) % 2 else -8000) for i in range(4800))
for n in range(count):
    take = os.path.join(folder, f"Nahravka-left-{n:05d}.wav")
    with wave.open(take, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000); w.writeframes(frames)
    st = os.stat(take)
    record = {"format": "brenvo-take", "take": take, "song": song, "track": 1, "trackName": "Zpev",
              "start": 0.1 * n, "latency": 0.0, "device": st.st_dev, "inode": st.st_ino,
              "run": {"pid": 1, "started": 1, "boot": "an earlier boot"}}
    json.dump(record, open(os.path.join(records, f"take-1-{1700000000000 + n}-{n}.json"), "w"))
PY
}

write_song() { # write_song FILE: a saved song of one empty audio track "Zpev"
    mkdir -p "$(dirname "$1")"
    /usr/bin/python3 - "$1" <<'PY'
import json, sys
json.dump({"format": "brenvo-project", "version": 3,
           "tracks": [{"uid": 1, "name": "Zpev", "input": 0, "clips": []}]}, open(sys.argv[1], "w"))
PY
}
clip_count() { /usr/bin/python3 -c 'import json, sys; print(sum(len(t.get("clips", [])) for t in json.load(open(sys.argv[1]))["tracks"]))' "$1"; }

# wait_for_dialog TITLE SECONDS: true once a dialog of that title was shown after line $mark of the log
wait_for_dialog() { wait_until "$2" eval "dialogs_since \$mark | grep -qF 'brenvo: dialog: $1 |'"; }
# The middle of the window holds still for 2 s: the card has gone and nothing is being drawn.
settled() {
    local last="" now still=0
    for _ in $(seq 600); do
        now="$(region_hash 560 300 480 260)"
        if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
        last="$now"
        [ "$still" -ge 4 ] && return 0
        sleep 0.5
    done
    return 1
}

song="$work/Skladba/Skladba.brenvo"

# 1. 1,200 placed, then saved.
if [ "$first_case" -le 1 ]; then
write_song "$song"
left_takes 1200 "$song"
mark=0
start_limited "$song" 4
check "1: the question comes" wait_for_dialog "Nahrávky z přerušeného spuštění" 120
shot 1-offer
press 1-offer primary # "Vložit do skladby"
settled || true
shot 1-placed
echo "1: dialogs after the answer:"; dialogs_since 1 | cut -c1-300 | tail -n +2
check "1: no take is reported as a file that cannot be opened" eval '! dialogs_since 0 | grep -q "nejde otevřít"'
mark="$(wc -l <"$work/app.log")"
xdotool key ctrl+s
settled || true
shot 1-saved
check "1: Ctrl+S saved every take into the song ($(clip_count "$song") clips)" test "$(clip_count "$song")" -eq 1200
check "1: no failure was told on saving" eval '[ -z "$(dialogs_since $mark)" ]'
wait_until 20 eval '[ "$(record_count)" -eq 0 ]' || true
check "1: every record went with the save ($(record_count) left)" test "$(record_count)" -eq 0
kill_hard
fi

# 2. 1,200 placed, Ctrl+Z, Ctrl+S, closed: offered again.
if [ "$first_case" -le 2 ]; then
write_song "$song"
left_takes 1200 "$song"
mark=0
start_limited "$song" 4
wait_for_dialog "Nahrávky z přerušeného spuštění" 120 || true
shot 2-offer
press 2-offer primary
settled || true
xdotool key ctrl+z; sleep 1
mark="$(wc -l <"$work/app.log")"
xdotool key ctrl+s
settled || true
shot 2-undone-saved
check "2: the song was saved without the takes ($(clip_count "$song") clips)" test "$(clip_count "$song")" -eq 0
close_window
wait_until 30 eval '! alive' || true
check "2: the window closed" eval '! alive'
check "2: the undone takes' records stay ($(record_count))" test "$(record_count)" -eq 1200
mark=0
start_limited "$song" 4
check "2: the next start offers the takes again" wait_for_dialog "Nahrávky z přerušeného spuštění" 120
shot 2-offered-again
check "2: all 1,200 of them" eval 'dialogs_since 0 | grep -q "1200 nahrávek"'
kill_hard
fi

# 3. 10,000 kept in their files, then 10,000 placed and saved, the window timed throughout.
if [ "$first_case" -le 3 ]; then
write_song "$song"
left_takes 10000 "$song"
mark=0
start_limited "$song" 4
wait_for_dialog "Nahrávky z přerušeného spuštění" 300 || true
shot 3-offer
read -r bx by <<<"$(card_button 3-offer right)"
xdotool mousemove --sync "$bx" "$by"; sleep 0.2
kept() { dialogs_since 0 | grep -qF 'brenvo: dialog: Nahrávky zůstaly v souborech |'; }
hover=()
t0="$(date +%s.%N)"
xdotool click 1 # "Nechat v souborech"
sleep 0.4 # the card shows after 0.3 s
shot 3-keeping 0
for i in $(seq 400); do
    kept && break
    if [ $((i % 2)) -eq 1 ]; then ms="$(answer 894 469 140 42 xdotool mousemove "$(sx 964)" "$(sy 490)")"
    else ms="$(answer 894 469 140 42 xdotool mousemove "$(sx 700)" "$(sy 640)")"; fi
    kept || hover+=("$ms") # one the card's going cut short does not count
    sleep 0.05
done
wait_until 120 kept || true
echo "3: kept in $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
settled || true
shot 3-kept
dialogs_since 0 | cut -c1-300
check "3: every record went ($(record_count) left)" test "$(record_count)" -eq 0
check "3: the pointer on and off Zrušit answered within 50 ms while the records went (${#hover[@]} times, worst $(worst "${hover[@]}") ms)" \
    within "$(worst "${hover[@]:-0}")" 50
xdotool key Escape; sleep 0.5
kill_hard

left_takes 10000 "$song"
mark=0
start_limited "$song" 4
wait_for_dialog "Nahrávky z přerušeného spuštění" 300 || true
shot 3-offer-2
press 3-offer-2 primary # "Vložit do skladby"
settled || true
xdotool key Escape; sleep 0.5 # a note about new tracks, if any
shot 3-placed
mixer=()
xdotool key ctrl+s
sleep 0.5
for _ in $(seq 60); do
    mixer+=("$(answer 300 250 1000 350 xdotool key ctrl+m)")
    sleep 0.2
    [ "$(record_count)" -eq 0 ] && [ "${#mixer[@]}" -ge 6 ] && break
done
[ $(( ${#mixer[@]} % 2 )) -eq 1 ] && { xdotool key ctrl+m; sleep 0.5; }
shot 3-saved
check "3: the 10,000 placed takes were saved ($(clip_count "$song") clips) and their records went ($(record_count) left)" \
    eval '[ "$(clip_count "$song")" -eq 10000 ] && [ "$(record_count)" -eq 0 ]'
check "3: Ctrl+M answered within 50 ms while the records went (${#mixer[@]} times, worst $(worst "${mixer[@]}") ms)" \
    within "$(worst "${mixer[@]}")" 50
kill_hard
fi

echo "failures: $failures"
exit $((failures > 0))
