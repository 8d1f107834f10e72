#!/usr/bin/env bash
# Saves songs whose audio lies in a Latin-2 folder ("Nahr\xe1vky", as an old stick or a Windows
# archive leaves it) in the real program, as a new user would, on a virtual display with openbox
# and a JACK dummy server of its own. Two songs name the folder's zpev.wav and refr\xe9n.wav, one
# with the raw bytes, one with the program's "\udcXX" escape. Each is opened from the command line
# and saved with Ctrl+S: the program must live on, the song file be written (UTF-8, the bytes
# escaped) and the copies sit in its Zvuk folder under their own bytes (ls -b).
#
#   tools/byte-names-save-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER]
#
# BUILD_DIR holds src/app/Brenvo (a Release build). Needs Xvfb, openbox, jackd, xdotool, sox and
# ImageMagick's import. Screenshots go to OUT_DIR. Not run by ctest.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

. "$here/tools/check-session.sh"

stick="$HOME/stick/Nahr"$'\xe1'"vky"
mkdir -p "$stick"
sox -n -r 48000 -c 2 "$stick/zpev.wav" synth 2 sine 330 gain -12
sox -n -r 48000 -c 2 "$stick/refr"$'\xe9'"n.wav" synth 1 sine 440 gain -12

# write_song SONG FORM: a song in a folder of its name with two clips from the stick, their paths
# written as raw bytes or escaped.
write_song() {
    mkdir -p "$(dirname "$1")"
    /usr/bin/python3 - "$1" "$2" "$stick" <<'PY'
import os, sys
song, form, stick = sys.argv[1], sys.argv[2], os.fsencode(sys.argv[3])
def stored(path):
    if form == "raw":
        return path
    return b"".join(bytes([b]) if b < 0x80 else b"\\udc%02x" % b for b in path)
clips = [b'{"file": "%s", "start": %d, "length": 10, "name": "%s"}' % (stored(stick + b"/" + name), start, label)
         for name, start, label in ((b"zpev.wav", 0, b"Zp\xc4\x9bv"), (b"refr\xe9n.wav", 3, b"Refr\xc3\xa9n"))]
text = b'{"format": "brenvo-project", "version": 3, "tracks": [{"name": "Zp\xc4\x9bv", "clips": [' + b", ".join(clips) + b"]}]}"
open(song, "wb").write(text)
PY
}

n=0
for form in raw escaped; do
    song="$HOME/Projekty/Latin2-$form/Latin2-$form.brenvo"
    write_song "$song" "$form"
    before="$(stat -c %Y "$song")"
    sleep 1.1
    start_brenvo "$song" 8
    n=$((n + 1))
    shot "$n-$form-opened"
    xdotool windowactivate --sync "$window" key ctrl+s || true
    zvuk="$(dirname "$song")/Zvuk"
    wait_until 20 test -f "$zvuk/refr"$'\xe9'"n.wav" || true
    sleep 1
    shot "$n-$form-saved"
    check "$form: the program lives after Ctrl+S" alive
    check "$form: the song file was written again" test "$(stat -c %Y "$song")" -gt "$before"
    check "$form: the song file is UTF-8" iconv -f UTF-8 -t UTF-8 "$song" -o /dev/null
    check "$form: the song names the copies with the escape" grep -q 'Zvuk/refr\\udce9n.wav' "$song"
    echo "     ls -b $zvuk: $(ls -b "$zvuk" 2>/dev/null | tr '\n' ' ')"
    check "$form: zpev.wav copied whole" cmp -s "$stick/zpev.wav" "$zvuk/zpev.wav"
    check "$form: refr\\351n.wav copied under its own bytes" cmp -s "$stick/refr"$'\xe9'"n.wav" "$zvuk/refr"$'\xe9'"n.wav"
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
done

echo "screenshots in $out"
[ "$failures" -eq 0 ]
