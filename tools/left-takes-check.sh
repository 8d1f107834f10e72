#!/usr/bin/env bash
# The takes a killed run left, tried with the real program on a virtual display with openbox and a
# JACK dummy server of its own (a tone into the inputs, kill -9 as a power cut would):
#  1. a take of a never-saved song is offered while another, saved song is open: "Vložit do
#     skladby" puts it on a new track of its recorded name, and the open song's clips stay as they
#     were (saved again, every clip of the song is there unchanged);
#  2. take A, take B recorded over it, Ctrl+S, kill: the next start offers nothing;
#  3. a take tagged in place after the kill (a LIST/INFO chunk behind its data): it is offered,
#     "Vložit do skladby" places it, and the file keeps its md5;
#  4. the records' folder is a link to a folder of the user's (a git repository with a tag,
#     package.json, build.lock, notes): a take left there is offered, "Nechat v souboru" keeps it,
#     and every file of the folder keeps its md5;
#  5. a take killed the moment its file appeared: the next start asks nothing, its empty file and
#     record are gone;
#  6. 10,000 takes left by a never-saved song: one question names five and counts the rest, and
#     "Nechat v souborech" settles them all.
#
#   tools/left-takes-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER [FIRST_CASE]]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, jack_simple_client, xdotool, git,
# ImageMagick's import and convert, and /usr/bin/python3. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
first_case="${4:-1}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
. "$(dirname "${BASH_SOURCE[0]}")/take-session.sh"


# write_song FILE TRACK...: a song whose tracks (name:seconds of a 20 s drum loop at 0 s, or
# name:0 for none) take input 1.
write_song() {
    local file="$1"; shift
    mkdir -p "$(dirname "$file")/Zvuk"
    /usr/bin/python3 - "$file" "$@" <<'PY'
import json, math, os, struct, sys, wave
song, tracks = sys.argv[1], sys.argv[2:]
folder = os.path.join(os.path.dirname(song), "Zvuk")
rate = 48000
out = []
for uid, track in enumerate(tracks, 1):
    name, seconds = track.split(":")
    clips = []
    if float(seconds) > 0:
        path = os.path.join(folder, f"{name}.wav")
        frames = bytearray(int(rate * float(seconds)) * 2)
        for i in range(0, len(frames) // 2, 24000):
            for j in range(400):
                struct.pack_into("<h", frames, 2 * (i + j), int(20000 * math.exp(-j / 80) * math.sin(j / 6)))
        with wave.open(path, "wb") as w:
            w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
        clips.append({"file": f"Zvuk/{name}.wav", "start": 0.0, "offset": 0.0, "length": float(seconds), "name": name})
    out.append({"uid": uid, "name": name, "input": 0, "clips": clips})
json.dump({"format": "brenvo-project", "version": 3, "tracks": out}, open(song, "w"))
PY
}

# The song's clips: track, file, start and length, one line each, sorted.
clips_of() {
    /usr/bin/python3 - "$1" <<'PY'
import json, sys
song = json.load(open(sys.argv[1], encoding="utf-8"))
for t in song["tracks"]:
    for c in t.get("clips", []):
        print(f"{t['name']}|{c.get('file')}|{c.get('start'):.4f}|{c.get('offset', 0):.4f}|{c.get('length'):.4f}")
PY
}

jack_simple_client >/dev/null 2>&1 &
pids+=($!)

# 1. A never-saved song's take, offered while a saved song is open.
if [ "$first_case" -le 1 ]; then
start_brenvo ""
record_take 3 1-unsaved-recorded
take="$(ls -t "$HOME/Documents/Brenvo/Nahravky/"Nahravka*.wav | head -1)"
echo "1: take $(basename "$take"), records before the kill: $(record_count)"
kill_hard
drums="$work/Bici/Bici.brenvo"
write_song "$drums" Bici:20 Basa:20 Kytara:0
clips_of "$drums" >"$out/1-before.txt"
start_brenvo "$drums"
shot 1-offer
press 1-offer primary; sleep 4 # "Vložit do skladby"
shot 1-placed
xdotool key ctrl+s; sleep 3
shot 1-saved
clips_of "$drums" >"$out/1-after.txt"
echo "1: song before:"; cat "$out/1-before.txt"; echo "1: song after:"; cat "$out/1-after.txt"
check "1: every clip the open song had is there unchanged" test -z "$(comm -23 <(sort "$out/1-before.txt") <(sort "$out/1-after.txt"))"
check "1: the take is on a new track of its recorded name" grep -q "^Stopa 1|.*$(basename "$take")" "$out/1-after.txt"
check "1: no record is left" test "$(record_count)" -eq 0
kill_hard
fi

# 2. Take A, take B over it, Ctrl+S, kill.
if [ "$first_case" -le 2 ]; then
song="$work/Prepsana/Prepsana.brenvo"
write_song "$song" Zpev:0
start_brenvo "$song"
record_take 3 2-first
xdotool key Home; sleep 0.5
record_take 3 2-over
xdotool key ctrl+s; sleep 3
shot 2-saved
echo "2: the saved song: $(clips_of "$song" | tr '\n' ' '); records: $(record_count)"
check "2: the save took every record" test "$(record_count)" -eq 0
kill_hard
start_brenvo ""
sleep 4
shot 2-next-start
check "2: the next start has no record to offer" test "$(record_count)" -eq 0
kill_hard
fi

# 3. A take tagged in place after the kill.
if [ "$first_case" -le 3 ]; then
song="$work/Oznacena/Oznacena.brenvo"
write_song "$song" Zpev:0
start_brenvo "$song"
record_take 4 3-recorded
take="$(ls -t "$work/Oznacena/Zvuk/"Nahravka*.wav | head -1)"
kill_hard
/usr/bin/python3 - "$take" <<'PY'
import struct, sys
# As a tagger does it in place: the data chunk named whole, a LIST/INFO chunk behind it.
path = sys.argv[1]
with open(path, "r+b") as f:
    b = bytearray(f.read())
    at = b.find(b"data")
    size = len(b) - (at + 8)
    size -= size % 3
    del b[at + 8 + size:]
    struct.pack_into("<I", b, at + 4, size)
    info = b"INFOINAM" + struct.pack("<I", 6) + b"Zpev\0\0" + b"IART" + struct.pack("<I", 6) + b"Alto\0\0"
    b += b"LIST" + struct.pack("<I", len(info)) + info
    struct.pack_into("<I", b, 4, len(b) - 8)
    f.seek(0); f.write(b); f.truncate()
PY
before="$(md5sum <"$take")"
echo "3: tagged $(basename "$take"): $before"
start_brenvo ""
shot 3-offer
press 3-offer primary; sleep 4
shot 3-placed
xdotool key ctrl+s; sleep 3
after="$(md5sum <"$take")"
echo "3: after placing and saving: $after; song: $(clips_of "$song" | tr '\n' ' ')"
check "3: the tagged take keeps its md5" test "$before" = "$after"
check "3: the take is in its song" grep -q "Nahravka" <(clips_of "$song")
kill_hard
fi

# 4. The records' folder is a link to the user's own folder.
if [ "$first_case" -le 4 ]; then
mine="$HOME/projekt"
mkdir -p "$mine"
(cd "$mine" && git init -q && printf '{"name": "web", "version": "1.0.0"}\n' >package.json && : >build.lock \
    && printf 'poznamky\n' >notes.json && printf '{"take": "/tmp/x.wav"}\n' >take-1-2-3.json \
    && git add -A && git -c user.email=a@b -c user.name=x commit -qm start && git tag v1.0 \
    && touch -d '1 hour ago' build.lock package.json notes.json take-1-2-3.json)
mkdir -p "$(dirname "$records")"
rm -rf "$records"
ln -s "$mine" "$records"
listing() { (cd "$mine" && find . -type f -not -name 'take-*-*-*.json' -not -name 'take-*-*-*.lock' -print0 | sort -z | xargs -0 md5sum; git tag); }
listing >"$out/4-before.txt"
song="$work/Odkaz/Odkaz.brenvo"
write_song "$song" Zpev:0
start_brenvo "$song"
record_take 3 4-recorded
kill_hard
echo "4: records in the user's folder after the kill: $(record_count)"
start_brenvo ""
shot 4-offer
press 4-offer right; sleep 2 # "Nechat v souboru"
shot 4-kept
kill_hard
start_brenvo ""
sleep 3
shot 4-next-start
kill_hard
listing >"$out/4-after.txt"
check "4: every file of the user's folder keeps its md5, the tag stays" cmp -s "$out/4-before.txt" "$out/4-after.txt"
check "4: the user's take-1-2-3.json stays" test -f "$mine/take-1-2-3.json"
check "4: the program's record went with the answer" test "$(record_count)" -eq 1
ls -la "$mine" >"$out/4-folder.txt"
rm -f "$records"
fi

# 5. A take killed the moment it began.
if [ "$first_case" -le 5 ]; then
song="$work/Kratka/Kratka.brenvo"
write_song "$song" Zpev:0
start_brenvo "$song"
tone_into_inputs
xdotool windowactivate --sync "$window" 2>/dev/null || true
click 91 184
xdotool key alt+r; sleep 0.5
xdotool key r
# Killed the moment the take's file appears, before any audio: its record is there first.
for _ in $(seq 2000); do compgen -G "$work/Kratka/Zvuk/Nahravka*.wav" >/dev/null && break; sleep 0.005; done
kill_hard
take="$(ls -t "$work/Kratka/Zvuk/"Nahravka*.wav | head -1)"
echo "5: killed take $(basename "$take"): $(stat -c %s "$take") bytes; records: $(record_count)"
start_brenvo ""
sleep 3
shot 5-next-start
check "5: the empty take's file is gone" test ! -e "$take"
check "5: its record is gone" test "$(record_count)" -eq 0
kill_hard
fi

# 6. 10,000 takes of a never-saved song.
if [ "$first_case" -le 6 ]; then
rm -rf "$records"
mkdir -p "$records"
/usr/bin/python3 - "$records" "$work/Mnoho" <<'PY'
import json, os, struct, sys, wave
records, folder = sys.argv[1], sys.argv[2]
os.makedirs(folder, exist_ok=True)
frames = b"".join(struct.pack("<h", 8000 if (i // 24) % 2 else -8000) for i in range(4800))
for n in range(10000):
    take = os.path.join(folder, f"Nahravka-{n:05d}.wav")
    with wave.open(take, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000); w.writeframes(frames)
    st = os.stat(take)
    record = {"format": "brenvo-take", "take": take, "song": "", "track": 1, "trackName": "Zpev",
              "start": 0.1 * n, "latency": 0.0, "device": st.st_dev, "inode": st.st_ino}
    json.dump(record, open(os.path.join(records, f"take-1-{1700000000000 + n}-{n}.json"), "w"))
PY
echo "6: records: $(record_count)"
started=$(date +%s.%N)
start_brenvo "" 1
for _ in $(seq 600); do # the question's buttons on the screen
    import -window root "$out/6-offer.png" 2>/dev/null || true
    card_button 6-offer primary >/dev/null 2>&1 && break
    sleep 0.5
done
echo "6: question up $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s after the start"
press 6-offer right; sleep 5 # "Nechat v souborech"
shot 6-kept
check "6: one answer settled every record" test "$(record_count)" -eq 0
check "6: every take stays" test "$(ls "$work/Mnoho" | wc -l)" -eq 10000
kill_hard
fi

echo "failures: $failures"
exit $((failures > 0))
