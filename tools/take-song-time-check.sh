#!/usr/bin/env bash
# A take stays in song time when the JACK server stalls: the real program plays a song holding a
# recorded metronome (a click every 0.5 s) and records its own output through a loop-back into a
# second track, while the JACK server is stopped twice for half a second (SIGSTOP, SIGCONT). After
# the stop and Ctrl+S the saved take's clicks are found and set against the song positions of the
# metronome's clicks: each must lie where the first ones do, within one block (512 samples).
#
#   tools/take-song-time-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, jack_connect, jack_lsp, xdotool,
# ImageMagick's import and /usr/bin/python3. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
. "$(dirname "${BASH_SOURCE[0]}")/take-session.sh"

server="$(started_here jackd | head -1)"
[ -n "$server" ] || { echo "no JACK server"; exit 1; }

# The song: the metronome recorded on "Metronom", and "Zpev" taking input 1.
song="$work/Metronom/Metronom.brenvo"
mkdir -p "$(dirname "$song")/Zvuk"
/usr/bin/python3 - "$song" <<'PY'
import json, math, struct, sys, wave, os
song = sys.argv[1]
rate, seconds = 48000, 30
clicks = os.path.join(os.path.dirname(song), "Zvuk", "klik.wav")
frames = bytearray(rate * seconds * 2)
for k in range(int((seconds - 0.25) / 0.5)):
    at = int(round((0.25 + 0.5 * k) * rate))
    for i in range(96):  # 2 ms of a decaying 3 kHz tone
        v = int(0.9 * 32767 * math.exp(-i / 30.0) * math.sin(2 * math.pi * 3000 * i / rate))
        struct.pack_into("<h", frames, 2 * (at + i), v)
with wave.open(clicks, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate); w.writeframes(bytes(frames))
json.dump({"format": "brenvo-project", "version": 3, "tracks": [
    {"uid": 1, "name": "Metronom", "input": -1, "clips": [
        {"file": "Zvuk/klik.wav", "start": 0.0, "offset": 0.0, "length": float(seconds), "name": "klik"}]},
    {"uid": 2, "name": "Zpev", "input": 0, "clips": []}]}, open(song, "w"))
PY

start_brenvo "$song"
shot 01-song
# The loop-back: the program hears its own output on input 1, and nothing else.
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^JUCEJack:in_1' && break; sleep 0.1; done
for port in $(jack_lsp | grep '^JUCEJack:in_' || true); do
    for source in $(jack_lsp -c "$port" | tail -n +2 || true); do jack_disconnect "$source" "$port" 2>/dev/null || true; done
done
jack_connect JUCEJack:out_1 JUCEJack:in_1
echo "inputs: $(jack_lsp -c JUCEJack:in_1 | tr '\n' ' ')"

xdotool windowactivate --sync "$window" 2>/dev/null || true
click 91 260 # the second track's header
xdotool key alt+r; sleep 0.5
shot 02-armed
xdotool key r
sleep 3
for stall in 1 2; do
    kill -STOP "$server"; sleep 0.5; kill -CONT "$server"
    echo "JACK server stopped for 0.5 s ($stall)"
    sleep 3
done
sleep 1
xdotool key space; sleep 2
shot 03-stopped
xdotool key Escape; sleep 0.5
xdotool key ctrl+s; sleep 3
shot 04-saved

found=1
/usr/bin/python3 - "$song" "$out" >"$out/clicks.txt" <<'PY' && found=0
import json, os, shutil, struct, sys, wave
song = sys.argv[1]
data = json.load(open(song, encoding="utf-8"))
take = [c for t in data["tracks"] if t["name"] == "Zpev" for c in t.get("clips", [])]
if len(take) != 1:
    print("no take in the song"); sys.exit(1)
clip = take[0]
path = os.path.join(os.path.dirname(song), clip["file"])
shutil.copy(path, os.path.join(sys.argv[2], "take.wav"))
with wave.open(path) as w:
    rate, width, n = w.getframerate(), w.getsampwidth(), w.getnframes()
    raw = w.readframes(n)
scale = float(1 << (8 * width - 1))
def sample(i):
    b = raw[i * width:(i + 1) * width]
    return int.from_bytes(b, "little", signed=True) / scale
# A click starts where the take first rises above 0.05 after 2000 quiet samples and peaks above
# 0.3 right after.
onsets, quiet = [], 0
for i in range(n):
    x = abs(sample(i))
    if x >= 0.05 and quiet >= 2000 and max(abs(sample(j)) for j in range(i, min(i + 24, n))) > 0.3:
        onsets.append(i)
    quiet = quiet + 1 if x < 0.05 else 0
# Song position of file sample i: the clip's start plus the time past the clip's offset.
block = 512
print(f"take {os.path.basename(path)}: {n} samples ({n / rate:.3f} s), clip at {clip['start']:.3f} s, offset {clip['offset']:.4f} s")
lags = []
for i in onsets:
    t = clip["start"] + i / rate - clip["offset"]
    k = round((t - 0.25) / 0.5)
    lags.append((k, i - round((0.25 + 0.5 * k - clip["start"] + clip["offset"]) * rate)))
if not lags:
    print(f"no click found; peak {max(abs(sample(i)) for i in range(n)):.3f}"); sys.exit(1)
first = lags[0][1]
worst = max(abs(d - first) for _, d in lags)
print(f"clicks found: {len(lags)} (clicks {lags[0][0]} to {lags[-1][0]}); lag of the first: {first} samples")
print("lags (samples) by click:", " ".join(f"{k}:{d}" for k, d in lags))
print(f"largest move from the first click's lag: {worst} samples (one block is {block})")
sys.exit(0 if worst <= block and len(lags) >= 15 else 1)
PY
cat "$out/clicks.txt"
check "every click of the take lies at its song position within one block" test "$found" -eq 0
kill "$app" 2>/dev/null || true
echo "failures: $failures"
exit $((failures > 0))
