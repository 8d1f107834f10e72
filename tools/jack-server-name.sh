# Sourced by ./brenvo and the check scripts. JACK keeps a server's slot in its shared registry after
# the server dies unannounced, and frees it only for a server of the same name: names from one
# small pool, each held by a lock while a run uses it, keep killed runs from filling the registry's
# few slots for good (a name per process fills them after a few killed runs).
# take_jack_server_name: exports JACK_DEFAULT_SERVER as a free name of the pool, keeping its lock
# on a descriptor open until the shell exits; false when all six are in use.
take_jack_server_name() {
    local slot
    for slot in 0 1 2 3 4 5; do
        exec {jack_lock}>"${TMPDIR:-/tmp}/brenvo-test-jack-$slot.lock"
        if flock -n "$jack_lock"; then
            export JACK_DEFAULT_SERVER="brenvo-test-$slot"
            return 0
        fi
        exec {jack_lock}>&-
    done
    return 1
}
