#!/usr/bin/env bash
# Closes the window at random moments while the song a crashed run left (2.5 million notes, see
# write-huge-song.py) is read after "Obnovit", as a user would, on a virtual display with openbox
# and a JACK dummy server of its own. Every close must end in a question or the program's end:
# "Zavřít Brenvo?" saying the restore was stopped (its "Zrušit" brings the recovery question back,
# and a close then quits), or, when the song was read in first, "Uložit změny?" (answered
# "Neukládat"). The crashed song must still wait for the next start whenever it was not restored.
# Prints an "ok"/"FAIL" line a try; leaves a screenshot of each question.
#
#   tools/recovery-quit-check.sh BUILD_DIR OUT_DIR [DISPLAY_NUMBER] [TRIES]
#
# BUILD_DIR holds src/app/Brenvo. Needs Xvfb, openbox, jackd, xdotool, python3 and ImageMagick's
# import. MAX_DELAY (seconds, 6) bounds the random wait between "Obnovit" and the close.
set -euo pipefail

build="$(cd "$1" && pwd)"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
number="${3:-$((600 + RANDOM % 300))}"
tries="${4:-6}"
max_delay="${MAX_DELAY:-6}"

. "$(dirname "${BASH_SOURCE[0]}")/check-session.sh"
export BRENVO_REPORT_WINDOW=1

huge="$work/velka.brenvo"
/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/write-huge-song.py" "$huge"
recovery="$HOME/.config/Brenvo/obnova"

# The crashed run's autosave (the huge song), whichever name the start gave it while it waits.
crashed_song_waits() { [ -n "$(find "$recovery" -maxdepth 1 -name 'odlozena-*.brenvo' -size "$(stat -c %s "$huge")c" 2>/dev/null | head -1)" ]; }
wait_dialog() { # wait_dialog SECONDS PATTERN: sets dialog to the first line since $lines matching
    local tenths=$(($1 * 10))
    dialog=""
    for _ in $(seq "$tenths"); do
        dialog="$(dialogs_since "$lines" | grep -a -E "$2" | head -1 || true)"
        [ -n "$dialog" ] && return 0
        alive || return 1
        sleep 0.1
    done
    return 1
}

passed=0 quit_asked=0 read_first=0
for n in $(seq "$tries"); do
    verdict=FAIL why=""
    rm -rf "$recovery"; mkdir -p "$recovery"
    cp "$huge" "$recovery/autosave.brenvo"
    printf '\nVelka' >"$recovery/autosave.info"
    echo 1 >"$recovery/bezi.flag"
    start_brenvo "" 6
    lines=0
    if ! wait_dialog 60 'dialog: Program minule'; then why="no recovery question"; else
        click_at "$(button "$dialog" Obnovit)"
        delay="$(awk -v r="$RANDOM" -v m="$max_delay" 'BEGIN { printf "%.2f", r / 32767 * m }')"
        sleep "$delay"
        lines="$(wc -l <"$work/app.log")"
        close_window
        if ! wait_dialog 120 'dialog: (Zavřít Brenvo\?|Uložit změny\?)'; then
            alive && why="the close was lost (delay $delay s)" || why="quit without a word (delay $delay s)"
        else
            sleep 0.5
            import -window root "$out/t-$n-question.png"
            case "$dialog" in
                *"Zavřít Brenvo?"*"Obnovení skladby ze zálohy jsem kvůli zavírání přerušil"*)
                    quit_asked=$((quit_asked + 1))
                    crashed_song_waits || { why="says not restored, but the crashed song is gone"; }
                    if [ -z "$why" ] && [ $((n % 2)) = 1 ]; then
                        # "Zrušit": the recovery question comes back; a close then quits.
                        lines="$(wc -l <"$work/app.log")"
                        click_at "$(button "$dialog" Zrušit)"
                        if ! wait_dialog 30 'dialog: Program minule'; then why="no recovery question after Zrušit"; else
                            import -window root "$out/t-$n-back.png"
                            close_window
                            wait_until 30 bash -c "! kill -0 $app 2>/dev/null" && verdict=ok why="asked, Zrušit, asked again, closed (delay $delay s)" \
                                || why="the second close was lost"
                        fi
                    elif [ -z "$why" ]; then
                        click_at "$(button "$dialog" Zavřít)"
                        wait_until 30 bash -c "! kill -0 $app 2>/dev/null" && verdict=ok why="asked, closed (delay $delay s)" || why="Zavřít did not quit"
                    fi
                    crashed_song_waits || { verdict=FAIL; why="the crashed song did not stay for the next start"; } ;;
                *"Uložit změny?"*)
                    read_first=$((read_first + 1))
                    click_at "$(button "$dialog" Neukládat)"
                    wait_until 30 bash -c "! kill -0 $app 2>/dev/null" && verdict=ok why="read first, asked, closed (delay $delay s)" || why="Neukládat did not quit" ;;
                *) why="unexpected: $dialog" ;;
            esac
        fi
    fi
    if alive; then import -window root "$out/t-$n-stays.png"; kill "$app" 2>/dev/null; wait "$app" 2>/dev/null || true; fi
    [ "$verdict" = ok ] && passed=$((passed + 1)) || failures=$((failures + 1))
    echo "$verdict $n: $why"
done
echo "recovery: $passed of $tries ok ($quit_asked asked with the restore stopped, $read_first read before the close)"
echo "screenshots in $out"
exit $((failures > 0))
