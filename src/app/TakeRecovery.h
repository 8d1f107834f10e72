#pragma once

#include "project/ProjectOpening.h"
#include "project/ProjectRecords.h"
#include "project/TakeRecords.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// A take recorded in this run keeps its record until the first song file written after the take
// was placed, whatever that file holds (by then the user chose what the song keeps), so that a run
// killed after the take was placed but before the song was saved still leaves it to find. A left
// take placed after the question keeps its record until a song file that holds it is written: an
// undone answer leaves it to offer at the next start.
//
// At the next start the takes a killed run left are offered once the start's recovery question is
// answered, in one question for all that go into one song: "Vložit do skladby" places each into
// its own song on the track it was recorded on, at its place, as the finished take would have been
// placed; a take whose song is gone (never saved) or whose track is not that track any more, or
// whose place there is taken, goes on a new track of its recorded name, so no clip is ever
// covered. "Nechat v souboru" leaves the files and says where. A take its song's file already
// names was saved and is not offered; one the song in the window already holds (the restored
// autosave named it) is kept as this run's; one an autosave still waiting for a later answer
// names waits with that autosave. Nothing is changed before the answer; a take's file is mended
// after it only while it is still the file the recording wrote.
class TakeRecovery
{
public:
    // What is at a left record's file now.
    enum class FileState
    {
        take,    // the file the recording wrote, audio to its end: mended once the user answers
        changed, // another file at its place, or one finished since: placed as it reads, never changed
        gone     // nothing at its place, or nothing with audio: the user is told once where it was
    };

    struct Offer
    {
        juce::File recordFile;
        brenvo::takes::Record record;
        FileState state = FileState::take;
        double seconds = 0.0; // the audio it holds (a take: all there is on disk)
        // The song it goes into: its own saved song, or none for the song in the window (its own
        // is gone or was never saved).
        juce::File song;
        // The set-aside autosaves whose song holds the take.
        juce::Array<juce::File> inAutosaves;
        // The take's path with its links resolved, to match it against the song's audio.
        std::string takeKey;
    };

    // Any thread (it reads songs): the records no living run holds. A record whose song's file
    // names its take goes; an empty take (killed within moments of its start, provably the file the
    // recording wrote) goes with its file; the `autosaves` holding a take are noted. Changes no
    // other file. Stops with what it has when keepGoing answers false.
    static std::vector<Offer> look (const juce::File& folder, const juce::Array<juce::File>& autosaves,
                                    const std::function<bool()>& keepGoing = {});
    // Message thread: what look found waits to be offered.
    void found (std::vector<Offer> offers);
    void find (const juce::File& folder, const juce::Array<juce::File>& autosaves = {}) { found (look (folder, autosaves)); }
    bool hasLooked() const noexcept { return looked; }

    // The audio files the song in `file` names (clips and their unedited sources), resolved
    // against its folder; none when it cannot be read.
    static std::vector<brenvo::BytePath> audioNamedBy (const juce::File& file, const std::function<bool()>& keepGoing = {});

    // Once the start's questions are answered: the waiting takes that need no question are dealt
    // with (held as placed when `songAudio`, the sources the song in the window plays, holds the
    // take; left for the next start when an autosave still waiting names it). True when something
    // is left to ask about or to tell: asked(). Looks up each source's path once.
    bool settleUnasked (const std::vector<std::shared_ptr<brenvo::Source>>& songAudio);
    bool hasOffer() const noexcept { return ! waiting.empty(); }
    // The next question's takes: every waiting one that goes into the same song as the first
    // (the songs gone or never saved all go into the song in the window).
    std::vector<Offer> asked() const;
    // Whether the question has takes to place, or only gone files to tell of.
    bool askedHasTakes() const;

    enum class Placement
    {
        intoCurrentSong, // the song in the window is the take's own, or its own is gone
        openTakesSong    // the take's song is another file: it is opened first
    };
    static Placement placementFor (const brenvo::takes::Record& record, const juce::File& currentSong);
    // Whether the song in the window, saved as `currentSong`, is the take's own.
    static bool isOwnSong (const brenvo::takes::Record& record, const juce::File& currentSong);
    // A take loaded for placing, its record held by this run from when it was read.
    struct Loaded
    {
        Offer offer;
        std::shared_ptr<brenvo::Source> source;
        juce::String warning; // what of it could not be read
        std::unique_ptr<brenvo::takes::OpenRecord> record;
    };
    struct Placed
    {
        std::vector<size_t> takes; // the indices of the loaded takes that went in
        int addedTracks = 0;
        int lastTrack = -1, lastClip = 0; // the last clip placed, for the selection
        juce::StringArray notes;
    };
    // Message thread: puts the loaded takes into `project` (the song in the window, saved as
    // `currentSong`): each on the track it was recorded on (its number, its name, an audio track)
    // in its own song where its place there is free; the others on new tracks of their recorded
    // name, which the takes of one recorded track share where they do not overlap. Clips that only
    // touch (within far less than a sample, as adjacent takes of rounded lengths do) do not
    // overlap. Takes the project's lock for its changes. Costs n log n for n takes, however many
    // lie over each other.
    static Placed place (brenvo::Project& project, const std::vector<Loaded>& takes, const juce::File& currentSong);

    // The question about asked(), or the message telling of its gone files.
    brenvo::Notice offerNotice() const;

    // Any thread, after the user's answer: mends the file of an asked take when it is still the
    // take. A sentence for the user when it was left as it is or could not be mended.
    static juce::String mend (const Offer& offer);

    // Records to clear, each held by this run until it has gone.
    using Records = std::vector<std::unique_ptr<brenvo::takes::OpenRecord>>;
    // Clears records where it does no harm to the window (the window's owner puts it on a worker);
    // at once when not set.
    std::function<void (Records)> clearRecords;

    // "Nechat v souboru" (or the gone files' message read): the asked takes leave the waiting list
    // to be kept in their files by keepFiles; the gone files were told, their records go.
    std::vector<Offer> keepAsked();
    struct Kept
    {
        std::vector<Offer> kept; // mended where they could be, their records gone
        juce::StringArray notes;
        size_t left = 0; // not reached before a stop: offered at the next start
    };
    // Any thread: mends each take's file and lets its record go, one take at a time, until
    // `keepGoing` answers false (given the share done).
    static Kept keepFiles (const std::vector<Offer>& offers, const std::function<bool (double)>& keepGoing = {});
    // What to tell the user of it.
    static brenvo::Notice keptNotice (const Kept& kept);
    // All three at once, as a test does.
    brenvo::Notice settle() { return keptNotice (keepFiles (keepAsked())); }
    // "Vložit do skladby": the asked takes leave the waiting list, to be placed one by one
    // (placed() for each that went in; the others' records stay for the next start). The gone
    // files were told: their records go.
    std::vector<Offer> takeAsked();
    // No answer (Escape, the close glyph): the asked takes' records wait for the next start; the
    // gone files were told, their records go.
    void postpone();

    // A take recorded in this run went into the song in the window: this run holds its record until
    // a song is written.
    void placed (std::unique_ptr<brenvo::takes::OpenRecord> record);
    // A left take is in the song in the window as `source` (placed after the question, or in the
    // restored autosave): this run holds its record until a song holding that source is written.
    void placed (std::unique_ptr<brenvo::takes::OpenRecord> record, const std::shared_ptr<brenvo::Source>& source);
    // A mark of the placements so far, taken with the copy of the song about to be written.
    int placementMark() const noexcept { return placements; }
    // A song file was written from a copy taken at `mark` that plays `written`: the records of the
    // takes recorded before it go, whatever the song holds; those of the left takes it holds go
    // too. An autosave is no such song: it can still be discarded at the next start, and the take
    // is then offered.
    void songWritten (int mark, const std::vector<std::shared_ptr<brenvo::Source>>& written);
    // The song left the window (another opened, a new one, the program closed) after the user
    // saved or discarded its changes: the records of takes recorded in this run go; a left take
    // not saved in a song is offered again at the next start.
    void songGone();
    int placedCount() const noexcept { return (int) placedTakes.size(); }

private:
    // The places a track's clips take, joined where they meet: a look or an addition costs the
    // logarithm of the clips, not their number.
    class Room
    {
    public:
        explicit Room (const brenvo::Track& track);
        bool isFree (double start, double end) const;
        void take (double start, double end);

    private:
        std::map<double, double> spans; // start -> end, apart from each other
    };

    struct PlacedRecord
    {
        std::unique_ptr<brenvo::takes::OpenRecord> record;
        int serial = 0;
        bool left = false; // a left take's, which goes only with a song holding its source
        std::weak_ptr<brenvo::Source> source;
    };

    std::vector<Offer> waiting;
    std::vector<PlacedRecord> placedTakes;
    int placements = 0;
    bool looked = false;

    size_t askedCount() const;
    // Takes the asked offers out of the waiting list; the gone ones' records go.
    std::vector<Offer> removeAsked();
    void clear (Records records);
};
