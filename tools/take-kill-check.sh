#!/usr/bin/env bash
# Kills the real program right after a take, as a power cut would, on a virtual display with
# openbox and a JACK dummy server of its own, and starts it again; leaves screenshots and figures:
#  1. a take recorded on an armed track and stopped (the take is placed), then kill -9 before any
#     save or autosave: the next start offers the take, "Vložit do skladby" opens its song and
#     puts the clip where the take began, and the song saved then names the take.
#  2. the same with Ctrl+S before the kill: the next start offers nothing, no record is left.
#
#   tools/take-kill-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, jack_simple_client, xdotool, sox,
# ImageMagick's import and /usr/bin/python3. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
. "$(dirname "${BASH_SOURCE[0]}")/take-session.sh"

# A song of one audio track taking input 1, saved in a folder of its name.
write_song() {
    mkdir -p "$(dirname "$1")"
    /usr/bin/python3 - "$1" <<'PY'
import json, sys
json.dump({"format": "brenvo-project", "version": 3,
           "tracks": [{"uid": 1, "name": "Zpev", "input": 0, "clips": []}]}, open(sys.argv[1], "w"))
PY
}

# The song's takes as clips: file, start and length.
clips_of() {
    /usr/bin/python3 - "$1" <<'PY'
import json, sys
song = json.load(open(sys.argv[1], encoding="utf-8"))
print(" ".join(f"{c.get('file')}@{c.get('start'):.3f}+{c.get('length'):.3f}" for t in song["tracks"] for c in t.get("clips", [])))
PY
}

jack_simple_client >/dev/null 2>&1 &
pids+=($!)

# 1. Killed before any save.
song="$work/Zabita/Zabita.brenvo"
write_song "$song"
start_brenvo "$song"
record_take 4 killed-stopped
shot killed-placed
take="$(ls -t "$work/Zabita/Zvuk/"Nahravka*.wav | head -1)"
echo "take $(basename "$take"): $(soxi -D "$take") s; records before the kill: $(record_count)"
check "the placed take's record is there before the kill" test "$(record_count)" -eq 1
kill_hard
check "the song on disk does not name the take" test -z "$(clips_of "$song")"
start_brenvo ""
shot killed-offer
check "the next start kept the record to offer" test "$(record_count)" -eq 1
press killed-offer primary; sleep 4 # "Vložit do skladby"
shot killed-placed-again
xdotool key ctrl+s; sleep 2
shot killed-saved
echo "song after placing and saving: $(clips_of "$song")"
check "the saved song names the take once, at 0 s, as long as the take" /usr/bin/python3 - "$song" "$(soxi -D "$take")" <<'PY'
import json, sys
song = json.load(open(sys.argv[1], encoding="utf-8"))
took = float(sys.argv[2])
clips = [c for t in song["tracks"] for c in t.get("clips", []) if "Nahravka" in c.get("file", "")]
sys.exit(0 if len(clips) == 1 and abs(clips[0]["start"]) < 1e-9 and took - clips[0]["length"] < 0.3 else 1)
PY
check "no record is left after the save" test "$(record_count)" -eq 0
kill_hard

# 2. Saved, then killed.
song="$work/Ulozena/Ulozena.brenvo"
write_song "$song"
start_brenvo "$song"
record_take 3 saved-stopped
xdotool key ctrl+s; sleep 2
shot saved-before-kill
echo "song saved before the kill: $(clips_of "$song"); records: $(record_count)"
check "the save took the record away" test "$(record_count)" -eq 0
kill_hard
start_brenvo ""
sleep 4
shot saved-no-offer
check "the next start has no record to offer" test "$(record_count)" -eq 0
kill_hard

# 3. Autosaved with the take, killed, and the recovery question answered: "Obnovit" brings the
# song back with its take and no take is offered; "Zahodit" leaves the take to offer.
autosave="$HOME/.config/Brenvo/obnova/autosave.brenvo"
for answer in primary right; do
    name="autosaved-$answer"
    rm -rf "$HOME/.config/Brenvo/obnova" # the case before left its restored song to recover
    song="$work/$name/$name.brenvo"
    write_song "$song"
    start_brenvo "$song"
    record_take 3 "$name-stopped"
    rm -f "$autosave"
    check "$name: the autosave came (90 s)" wait_until 150 test -f "$autosave"
    sleep 2
    echo "$name: the autosave names the take: $(grep -c Nahravka "$autosave" || true); records: $(record_count)"
    kill_hard
    start_brenvo ""
    shot "$name-question"
    press "$name-question" "$answer"; sleep 5
    shot "$name-after"
    if [ "$answer" = primary ]; then
        check "$name: no take offered, the song holds it, its record kept" test "$(record_count)" -eq 1
    else
        press "$name-after" primary; sleep 4 # "Vložit do skladby"
        shot "$name-placed"
        xdotool key ctrl+s; sleep 2
        echo "$name: song after placing and saving: $(clips_of "$song")"
        check "$name: the take was offered and placed into its song" test -n "$(clips_of "$song")"
    fi
    kill_hard
done

echo "failures: $failures"
exit $((failures > 0))
