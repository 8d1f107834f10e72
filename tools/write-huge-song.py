#!/usr/bin/env python3
# Writes the song of 2.5 million MIDI notes (10 tracks x 250 clips x 1000 notes, about 290 MB)
# that the large-song checks open: write-huge-song.py SONG_FILE
import sys

with open(sys.argv[1], "w") as f:
    f.write('{"format": "brenvo-project", "version": 3, "tracks": [')
    for t in range(10):
        f.write("," if t else "")
        f.write('{"uid": %d, "name": "Stopa %d", "kind": "midi", "instrument": "piano", "clips": [' % (t + 1, t + 1))
        for c in range(250):
            notes = ",".join("[%g, 0.05, %d, %d]" % (n * 0.06, 36 + (n * 7) % 48, 1 + n % 127) for n in range(1000))
            f.write('%s{"midi": true, "start": %d, "length": 60, "notes": [%s]}' % ("," if c else "", c * 60, notes))
        f.write("]}")
    f.write("]}")
