#!/usr/bin/env bash
# Closes the window at random moments of a save, a package write and a package's unpacking of a
# large song, as a user would, on a virtual display with openbox and a JACK dummy server of its
# own. Each close must end in a question or the program's end, never in a window that stays; what
# a message or the question says must match the files on disk (the song file whole, the package
# there exactly when it is said to be, nothing unpacked left when the opening was stopped). The
# question is answered "Zavřít" or "Neukládat", so every try ends with the program gone. Prints an
# "ok"/"FAIL" line a try and the counts; leaves a screenshot of each try's outcome.
#
#   tools/quit-anytime-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER] [MEGABYTES] [TRIES]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, sox and ImageMagick's
# import. MEGABYTES (400 without it) of audio in eight takes; TRIES (20) closes of each kind.
# MAX_DELAY (seconds, 4) bounds the random wait between the start of the work and the close;
# KINDS ("save package unpack") picks the kinds of work.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
megabytes="${4:-400}"
tries="${5:-20}"
max_delay="${MAX_DELAY:-4}"
kinds="${KINDS:-save package unpack}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
export BRENVO_REPORT_WINDOW=1

# Eight takes outside any song's folder, so that every save copies them into its own.
mkdir -p "$work/ext"
seconds_each=$((megabytes * 1024 * 1024 / 8 / 192000))
for i in $(seq 8); do
    sox -n -r 48000 -c 2 -b 16 "$work/ext/take$i.wav" synth "$seconds_each" sine $((200 + 50 * i)) vol 0.3
done
# make_song FOLDER: a song in FOLDER/Velka.brenvo whose clips point at the takes outside it.
make_song() {
    mkdir -p "$1"
    /usr/bin/python3 - "$1/Velka.brenvo" "$work/ext" 8 "$seconds_each" <<'PY'
import json, sys
ext, n, length = sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
tracks = [{"uid": i + 1, "name": "Stopa %d" % (i + 1), "input": 0,
           "clips": [{"file": "%s/take%d.wav" % (ext, i + 1), "start": 0, "length": length}]} for i in range(n)]
json.dump({"format": "brenvo-project", "version": 3, "tracks": tracks}, open(sys.argv[1], "w"))
PY
}

click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click "${3:-1}"; sleep 0.8; }
# file_menu N: the N-th item of "Soubor".
file_menu() {
    click 192 21
    for _ in $(seq "$1"); do xdotool key Down; sleep 0.1; done
    xdotool key Return
}
# The dialog lines printed since line $1 of the log.
package_whole() { /usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.exit(z.testzip() is not None)' "$1" 2>/dev/null; }
# The song file parses and every clip's audio is there, as the song names it.
song_whole() {
    /usr/bin/python3 - "$1" <<'PY' 2>/dev/null
import json, os, sys
song = json.load(open(sys.argv[1]))
base = os.path.dirname(sys.argv[1])
for track in song["tracks"]:
    for clip in track.get("clips", []):
        path = os.path.join(base, clip["file"])
        if not os.path.isfile(path) or os.path.getsize(path) < 1000:
            sys.exit(1)
PY
}
projects() { find "$HOME" -type d -name Projekty 2>/dev/null | head -1; }
unpacked_count() { local p; p="$(projects)"; [ -n "$p" ] && find "$p" -mindepth 1 -maxdepth 1 -name 'Velka*' | wc -l || echo 0; }

big_package="$work/Velka-zdroj.brenvobalik"
declare -A passed failed quit_direct asked messages
for kind in save package unpack; do passed[$kind]=0; failed[$kind]=0; quit_direct[$kind]=0; asked[$kind]=0; messages[$kind]=0; done

# One package to unpack, made by the program itself.
if [[ " $kinds " == *" unpack "* ]]; then
make_song "$work/zdroj"
start_brenvo "$work/zdroj/Velka.brenvo" 6
wait_until 180 grep -aq 'brenvo: startup project opened' "$work/app.log"
sleep 1
file_menu 5
choose "Uložit balík projektu" prep-chooser "$big_package"
wait_until 300 grep -aq 'brenvo: dialog: Balík je hotový' "$work/app.log" || { echo "FAIL the package to unpack was not made"; exit 1; }
kill "$app"; wait "$app" 2>/dev/null || true
echo "package to unpack: $(du -m "$big_package" | cut -f1) MB"
fi

# try KIND N: one close at a random moment of the work; sets verdict and why.
try() {
    local kind="$1" n="$2" folder="$work/t-$1-$2" lines delay dialog seen_ready=0 unpacked_before
    make_song "$folder"
    rm -f "$folder/Balik.brenvobalik"
    unpacked_before="$(unpacked_count)"
    start_brenvo "$folder/Velka.brenvo" 6
    wait_until 180 grep -aq 'brenvo: startup project opened' "$work/app.log" || { why="the song did not open"; verdict=FAIL; return 0; }
    sleep 1
    delay="$(awk -v r="$RANDOM" -v m="$max_delay" 'BEGIN { printf "%.2f", r / 32767 * m }')"
    case "$kind" in
        save) xdotool windowactivate --sync "$window" key ctrl+s ;;
        package) file_menu 5; choose "Uložit balík projektu" "t-$kind-$n-chooser" "$folder/Balik.brenvobalik" ;;
        unpack) file_menu 6; choose "Otevřít balík projektu" "t-$kind-$n-chooser" "$big_package" ;;
    esac
    sleep "$delay"
    lines="$(wc -l <"$work/app.log")"
    close_window
    verdict=FAIL why="a window that stays"
    local handled=0
    for _ in $(seq 900); do
        if ! alive; then
            case "$kind" in
                save) song_whole "$folder/Velka.brenvo" && verdict=ok why="quit; song whole, its audio there" || why="quit, but the song or its audio is not whole" ;;
                package)
                    # The package may have been ready, and said so, before the close.
                    grep -aq '^brenvo: dialog: Balík je hotový' "$work/app.log" && seen_ready=1
                    if [ -e "$folder/Balik.brenvobalik" ]; then
                        [ "$seen_ready" = 1 ] && package_whole "$folder/Balik.brenvobalik" && verdict=ok why="package said ready, is whole; quit" || why="quit with a package nobody was told of"
                    elif [ "$handled" = 1 ]; then verdict=ok why="asked, package not made, quit"
                    else why="quit without a word, no package"; fi ;;
                unpack)
                    if [ "$handled" = 1 ]; then verdict=ok why="asked, unpack stopped, quit"
                    elif [ "$(unpacked_count)" -gt "$unpacked_before" ]; then verdict=ok why="song opened before the close; quit"
                    else why="quit without a word, nothing opened"; fi ;;
            esac
            [ "$handled" = 0 ] && quit_direct[$kind]=$((quit_direct[$kind] + 1))
            return 0
        fi
        dialog="$(dialogs_since "$lines" | tail -1)"
        if [ -n "$dialog" ]; then
            lines="$(wc -l <"$work/app.log")"
            case "$dialog" in
                "brenvo: dialog: Balík je hotový"*)
                    messages[$kind]=$((messages[$kind] + 1))
                    seen_ready=1
                    sleep 0.3
                    if [ ! -e "$folder/Balik.brenvobalik" ]; then why="said ready, but there is no package"; return 0; fi
                    xdotool key Escape ;;
                "brenvo: dialog: Zavřít Brenvo?"* | "brenvo: dialog: Uložit změny?"*)
                    asked[$kind]=$((asked[$kind] + 1))
                    sleep 1.5 # a stopped unpacking's folder goes on a worker
                    import -window root "$out/t-$kind-$n-question.png"
                    case "$dialog" in
                        *nevznikl*) [ -e "$folder/Balik.brenvobalik" ] && { why="says not made, but the package is there"; return 0; } ;;
                        *"Rozbalování balíku"* | *"Otevírání projektu"*)
                            [ "$(unpacked_count)" -gt "$unpacked_before" ] && { why="says not opened, but the unpacked song is there"; return 0; } ;;
                        *) if [ "$kind" = package ] && [ "$seen_ready" = 0 ]; then why="asked without a word about the package"; return 0; fi ;;
                    esac
                    handled=1
                    # "Zavřít" or "Neukládat": the button so named, where the log says it is.
                    local at
                    at="$(printf '%s\n' "$dialog" | tr '|' '\n' | grep -a -E '^ (Zavřít|Neukládat)@' | head -1 | sed 's/.*@//')"
                    xdotool mousemove --sync "${at%,*}" "${at#*,}"; sleep 0.2; xdotool click 1 ;;
                *) why="unexpected: $dialog"; return 0 ;;
            esac
        fi
        sleep 0.1
    done
    import -window root "$out/t-$kind-$n-stays.png"
}

for n in $(seq "$tries"); do
    for kind in $kinds; do
        try "$kind" "$n"
        if alive; then kill "$app" 2>/dev/null; wait "$app" 2>/dev/null || true; fi
        if [ "$verdict" = ok ]; then passed[$kind]=$((passed[$kind] + 1)); else failed[$kind]=$((failed[$kind] + 1)); failures=$((failures + 1)); fi
        echo "$verdict $kind $n: $why"
        rm -rf "$work/t-$kind-$n"
        p="$(projects)"; [ -n "$p" ] && rm -rf "$p"/Velka* 2>/dev/null || true
    done
done

for kind in $kinds; do
    echo "$kind: ${passed[$kind]} ok, ${failed[$kind]} failed (quit at once ${quit_direct[$kind]}, asked ${asked[$kind]}, ready messages ${messages[$kind]})"
done
echo "screenshots in $out"
exit $((failures > 0))
