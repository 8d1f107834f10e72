#!/usr/bin/env bash
# Closes the window at random moments of an export of a long song, as a user would, on a virtual
# display with openbox and a JACK dummy server of its own, and answers each way: the export's card
# asks "Export … ještě běží" and is answered in turn "Nechat běžet", "Zastavit a zavřít" and
# "Dokončit a zavřít"; every other try has unsaved changes, whose question is answered
# "Neukládat" or "Zrušit". Whatever happens, what the window last said must match the export
# folder: a finished export is there and was named, a stopped one left nothing (no temporary
# either) and was said to be stopped, and no close is lost (the program quits, asks, or stays only
# after "Nechat běžet" or "Zrušit"). Prints an "ok"/"FAIL" line a try and the counts; leaves a
# screenshot of each try's question and outcome.
#
#   tools/export-quit-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER] [SECONDS] [TRIES]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, sox and ImageMagick's
# import. SECONDS (3600 without it) of music in the song; TRIES (10) closes of each format.
# MAX_DELAY (seconds, 5) bounds the random wait between the export's start and the close.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
seconds="${4:-3600}"
tries="${5:-10}"
max_delay="${MAX_DELAY:-5}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
export BRENVO_REPORT_WINDOW=1

# Four five-minute takes outside the song's folder, each over and over on a track of its own.
mkdir -p "$work/ext" "$work/song"
for i in 1 2 3 4; do
    sox -n -r 48000 -c 2 -b 16 "$work/ext/take$i.wav" synth 300 sine $((200 + 50 * i)) vol 0.2
done
/usr/bin/python3 - "$work/song/Dlouha.brenvo" "$work/ext" "$seconds" <<'PY'
import json, sys
ext, length = sys.argv[2], float(sys.argv[3])
tracks = [{"uid": i + 1, "name": "Stopa %d" % (i + 1), "input": 0,
           "clips": [{"file": "%s/take%d.wav" % (ext, i + 1), "start": start, "length": 300}
                     for start in range(0, int(length), 300)]} for i in range(4)]
json.dump({"format": "brenvo-project", "version": 3, "tracks": tracks}, open(sys.argv[1], "w"))
PY

click() { xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")"; sleep 0.2; xdotool click 1; sleep 0.5; }
# What the export folder holds, temporaries included.
holds() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' '; }

declare -A passed failed asked finished stopped_ok
for format in wav mp3; do passed[$format]=0; failed[$format]=0; asked[$format]=0; finished[$format]=0; stopped_ok[$format]=0; done
answers=("Nechat běžet" "Zastavit a zavřít" "Dokončit a zavřít")

# try FORMAT N: one export, one close at a random moment; sets verdict and why.
try() {
    local format="$1" n="$2" folder="$work/out-$1-$2" file lines delay dialog answer unsaved=$((n % 2)) said_made=0 said_stopped=0
    local kept=0 handled=0
    answer="${answers[$(((n - 1) % 3))]}"
    file="$folder/Pisen.$format"
    mkdir -p "$folder"
    start_brenvo "$work/song/Dlouha.brenvo" 6
    wait_until 120 grep -aq 'brenvo: startup project opened' "$work/app.log" || { why="the song did not open"; verdict=FAIL; return 0; }
    sleep 1
    [ "$unsaved" = 1 ] && { xdotool windowactivate --sync "$window" key ctrl+t; sleep 0.5; }
    xdotool windowactivate --sync "$window" key ctrl+e; sleep 1
    [ "$format" = mp3 ] && click 800 381 # "MP3 320"
    click 999 621                        # "Exportovat…"
    lines="$(wc -l <"$work/app.log")"
    choose "Kam uložit hotovou hudbu" "t-$format-$n-chooser" "$file"
    delay="$(awk -v r="$RANDOM" -v m="$max_delay" 'BEGIN { printf "%.2f", r / 32767 * m }')"
    sleep "$delay"
    # The export may have finished, and said so, before the close.
    dialogs_since "$lines" | grep -aq '^brenvo: dialog: Hotovo, hudba je vyexportovaná' && said_made=1 finished[$format]=$((finished[$format] + 1))
    lines="$(wc -l <"$work/app.log")"
    close_window
    verdict=FAIL why="a window that stays"
    for _ in $(seq 1800); do
        if ! alive; then
            # The last words: the file named as made, or said stopped (or never started).
            if [ -e "$file" ]; then
                [ "$said_made" = 1 ] && verdict=ok why="quit; the finished export was named and is there ($answer)" \
                    || why="quit with an export nobody was told of"
            else
                [ -z "$(holds "$folder")" ] || { why="quit leaving $(holds "$folder")"; return 0; }
                if [ "$handled" = 1 ] || [ "$said_stopped" = 1 ]; then verdict=ok why="quit; the export was said to stop and left nothing ($answer)"
                else why="quit without a word, no export"; fi
            fi
            return 0
        fi
        dialog="$(dialogs_since "$lines" | tail -1)"
        if [ -n "$dialog" ]; then
            lines="$(wc -l <"$work/app.log")"
            case "$dialog" in
                "brenvo: dialog: Export ještě běží"*)
                    asked[$format]=$((asked[$format] + 1))
                    case "$dialog" in *"Pisen.$format"*) ;; *) why="the question does not name the export: $dialog"; return 0 ;; esac
                    sleep 0.3
                    import -window root "$out/t-$format-$n-question.png"
                    handled=1
                    said_stopped=0
                    [ "$answer" = "Zastavit a zavřít" ] && said_stopped=1
                    click_at "$(button "$dialog" "$answer")"
                    if [ "$answer" = "Nechat běžet" ]; then
                        kept=1
                    fi ;;
                "brenvo: dialog: Hotovo, hudba je vyexportovaná"*)
                    finished[$format]=$((finished[$format] + 1))
                    sleep 0.3
                    [ -e "$file" ] || { why="said made, but there is no file"; return 0; }
                    case "$dialog" in *"$file"*) ;; *) why="the finished card does not name the file"; return 0 ;; esac
                    said_made=1 said_stopped=0
                    import -window root "$out/t-$format-$n-done.png"
                    if [ "$kept" = 1 ]; then
                        # "Nechat běžet": the program stays with the file named.
                        [ "$(holds "$folder")" = "Pisen.$format " ] && verdict=ok why="kept running; the export finished and was named" \
                            || why="kept running, but the folder holds $(holds "$folder")"
                        return 0
                    fi
                    click_at "$(button "$dialog" "Hotovo")" ;;
                "brenvo: dialog: Zavřít Brenvo?"* | "brenvo: dialog: Uložit změny?"*)
                    sleep 0.5
                    import -window root "$out/t-$format-$n-quit-question.png"
                    case "$dialog" in
                        *nevznikl*) [ -z "$(holds "$folder")" ] || { why="says not made, but the folder holds $(holds "$folder")"; return 0; }
                                    said_stopped=1 ;;
                        *) if [ "$said_made" = 0 ] && [ -n "$(holds "$folder")" ]; then why="asked without a word about the export in the folder"; return 0; fi ;;
                    esac
                    if [ $((n % 4)) = 1 ] && [ "$dialog" != "${dialog#*Uložit změny?}" ]; then
                        # "Zrušit": the program stays, and what it said stands.
                        click_at "$(button "$dialog" "Zrušit")"
                        sleep 1
                        if [ "$said_made" = 1 ]; then [ -e "$file" ] && verdict=ok why="Zrušit; the export was named and is there"
                        else [ -z "$(holds "$folder")" ] && verdict=ok why="Zrušit; the export was said to stop and left nothing"; fi
                        [ "$verdict" = ok ] || why="Zrušit, but the folder holds $(holds "$folder")"
                        return 0
                    fi
                    local at
                    at="$(button "$dialog" "(Zavřít|Neukládat)")"
                    click_at "$at" ;;
                *) why="unexpected: $dialog"; return 0 ;;
            esac
        fi
        sleep 0.1
    done
    import -window root "$out/t-$format-$n-stays.png"
}

for n in $(seq "$tries"); do
    for format in wav mp3; do
        try "$format" "$n"
        import -window root "$out/t-$format-$n-end.png" 2>/dev/null || true
        if alive; then kill "$app" 2>/dev/null; wait "$app" 2>/dev/null || true; fi
        rm -rf "$HOME/.config/Brenvo/obnova" # a killed program's autosave would be offered at the next start
        if [ "$verdict" = ok ]; then passed[$format]=$((passed[$format] + 1)); else failed[$format]=$((failed[$format] + 1)); failures=$((failures + 1)); fi
        echo "$verdict $format $n: $why"
    done
done

for format in wav mp3; do
    echo "$format: ${passed[$format]} ok, ${failed[$format]} failed (asked on the card ${asked[$format]}, finished cards ${finished[$format]})"
done
echo "screenshots in $out"
exit $((failures > 0))
