#pragma once

#include "project/ProjectOpening.h"
#include "project/TakeRecords.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

// A take's record lives until a song file that holds the take has been written, so that a run
// killed after the take was placed but before the song was saved still leaves it to find.
//
// At the next start the takes a killed run left are offered one at a time once the start's
// recovery question is answered: "Vložit do skladby" places a take on its track at its place, as
// the finished take would have been placed; "Nechat v souboru" leaves the file and says where. A
// take its song's file already names was saved and is not offered; one the song in the window
// already holds (the restored autosave named it) is kept as this run's; one an autosave still
// waiting for a later answer names waits with that autosave.
class TakeRecovery
{
public:
    struct Offer
    {
        juce::File recordFile;
        brenvo::takes::Record record;
        double seconds = 0.0;     // the audio the file holds
        juce::String repairError; // why its header could not be mended, if it could not
        // The set-aside autosaves whose song holds the take.
        juce::Array<juce::File> inAutosaves;
    };

    // Any thread (it reads songs): the records no living run holds. A record whose take is gone,
    // or whose song's file names the take, goes; the others' takes get their headers mended, so
    // that every reader takes all the audio there is, and the `autosaves` holding them are noted.
    // Stops with what it has when keepGoing answers false.
    static std::vector<Offer> look (const juce::File& folder, const juce::Array<juce::File>& autosaves,
                                    const std::function<bool()>& keepGoing = {});
    // Message thread: what look found waits to be offered.
    void found (std::vector<Offer> offers);
    void find (const juce::File& folder, const juce::Array<juce::File>& autosaves = {}) { found (look (folder, autosaves)); }
    bool hasLooked() const noexcept { return looked; }

    // The audio files the song in `file` names (clips and their unedited sources), resolved
    // against its folder; none when it cannot be read.
    static std::vector<juce::File> audioNamedBy (const juce::File& file, const std::function<bool()>& keepGoing = {});

    // Once the start's questions are answered: the waiting takes that need no question are dealt
    // with (held as placed when `songAudio`, the files the song in the window plays, holds the
    // take; left for the next start when an autosave still waiting names it). True when one is
    // left to ask about: current().
    bool settleUnasked (const std::vector<juce::File>& songAudio);
    bool hasOffer() const noexcept { return ! waiting.empty(); }
    const Offer& current() const { return waiting.front(); }

    enum class Placement
    {
        intoCurrentSong, // the song in the window is the take's own, or it has no other
        openTakesSong    // the take's song is another file: it is opened first
    };
    static Placement placementFor (const brenvo::takes::Record& record, const juce::File& currentSong);

    brenvo::Notice offerNotice() const;
    // After "Nechat v souboru": where the file stays.
    brenvo::Notice keptNotice() const;

    // "Nechat v souboru": the record goes, the file stays.
    void settle();
    // The current take went into the song in the window: its record stays until the song is saved.
    void placeCurrent();
    // No answer (Escape, the close glyph), or its song is being opened: the record waits.
    void postpone();

    // A take went into the song in the window (just recorded, or the offer postponed while its
    // song opened): this run holds its record until a song with it is written.
    void placed (std::unique_ptr<brenvo::takes::OpenRecord> record, const juce::File& take);
    void placed (const Offer& offer);
    // A song file was written that names these audio files, each as it was when the copy was
    // taken: the records of the placed takes among them go. An autosave is no such song: it can
    // still be discarded at the next start, and the take is then offered.
    void songWritten (const std::vector<juce::File>& audio);
    // The song left the window (another opened, a new one, the program closed) after the user
    // saved or discarded its changes: no placed take's record is left to offer.
    void songGone();
    int placedCount() const noexcept { return (int) placedTakes.size(); }

private:
    struct Placed
    {
        std::unique_ptr<brenvo::takes::OpenRecord> record;
        juce::File take;
    };

    std::vector<Offer> waiting;
    std::vector<Placed> placedTakes;
    bool looked = false;
};
