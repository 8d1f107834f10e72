#pragma once

#include "project/ProjectOpening.h"
#include "project/TakeRecords.h"

#include <juce_core/juce_core.h>

#include <vector>

// The takes a killed run left unfinished, offered one at a time once the start's recovery
// question is answered: "Vložit do skladby" places a take on its track at its place, as the
// finished take would have been placed; "Nechat v souboru" leaves the file and says where.
class TakeRecovery
{
public:
    struct Offer
    {
        juce::File recordFile;
        brenvo::takes::Record record;
        double seconds = 0.0;     // the audio the file holds
        juce::String repairError; // why its header could not be mended, if it could not
    };

    // Finds the records no living run holds, mends their takes' headers so that every reader
    // takes all the audio there is, and queues them. A record whose take is gone goes.
    void find (const juce::File& folder);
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

    // The current take was placed or left in its file: its record goes.
    void settle();
    // No answer (Escape, the close glyph): the record waits for the next start.
    void postpone();

private:
    std::vector<Offer> waiting;
};
