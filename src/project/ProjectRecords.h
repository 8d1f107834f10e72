#pragma once

#include "effects/EffectRecords.h"
#include "platform/BytePath.h"
#include "project/Automation.h"
#include "project/BarRules.h"
#include "project/TempoMap.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace brenvo
{
struct Source;
class Instrument;
struct KeptClipRecord;

// A note of a MIDI clip; it sounds at clip start + start - clip offset.
struct ClipNote
{
    int id = 0;
    double start = 0.0;  // seconds from the clip content's origin
    double length = 0.25;
    int pitch = 60;
    int velocity = 100;
};

// A MIDI clip's notes. Copies share one list, which is never changed while shared: an undo step,
// a split's halves or a copied clip cost nothing for the notes they leave alone. The first change
// through a shared copy copies the list for that copy alone (message thread, under the project
// lock when the copy is the live song's). The audio thread only reads through const references,
// so a list's last owner never lets go of it there.
class ClipNotes
{
public:
    using List = std::vector<ClipNote>;
    using value_type = ClipNote;
    using const_iterator = List::const_iterator;
    using const_reverse_iterator = List::const_reverse_iterator;

    ClipNotes() = default;
    ClipNotes (List notes) { assign (std::move (notes)); }
    ClipNotes (std::initializer_list<ClipNote> notes) : ClipNotes (List (notes)) {}
    ClipNotes& operator= (List notes)
    {
        assign (std::move (notes));
        return *this;
    }
    ClipNotes& operator= (std::initializer_list<ClipNote> notes) { return *this = List (notes); }

    const List& list() const noexcept { return shared != nullptr ? *shared : emptyList(); }
    const_iterator begin() const noexcept { return list().begin(); }
    const_iterator end() const noexcept { return list().end(); }
    const_reverse_iterator rbegin() const noexcept { return list().rbegin(); }
    const_reverse_iterator rend() const noexcept { return list().rend(); }
    size_t size() const noexcept { return list().size(); }
    bool empty() const noexcept { return list().empty(); }
    const ClipNote& operator[] (size_t i) const noexcept { return list()[i]; }
    const ClipNote& front() const noexcept { return list().front(); }
    const ClipNote& back() const noexcept { return list().back(); }
    const ClipNote* data() const noexcept { return list().data(); }

    // The list to change in place: this copy's own, copied first when another copy shares it.
    List& edit()
    {
        if (shared == nullptr)
            shared = std::make_shared<List>();
        else if (shared.use_count() > 1)
            shared = std::make_shared<List> (*shared);
        return *shared;
    }
    void push_back (const ClipNote& note) { edit().push_back (note); }
    void clear() { shared.reset(); }

    // Which list this copy reads (nullptr while empty), and the bytes the list holds: how the undo
    // history tells the lists it keeps alive from those it shares with the song.
    const void* storage() const noexcept { return shared.get(); }
    size_t storageBytes() const noexcept { return shared != nullptr ? shared->capacity() * sizeof (ClipNote) : 0; }

private:
    void assign (List notes)
    {
        if (notes.empty())
            shared.reset();
        else
            shared = std::make_shared<List> (std::move (notes));
    }
    // Made before main, not on first use: the audio thread's first read takes no guard.
    static inline const List none {};
    static const List& emptyList() noexcept { return none; }

    std::shared_ptr<List> shared;
};

// The shortest clip the edits leave; a MIDI clip read shorter from a file is lengthened to it.
constexpr double shortestClipLength = 0.05;

struct Marker
{
    int id = 0;
    double time = 0.0;
    juce::String name;
};

// The note editor's data of a clip, a juce::var kept as it came. Copies share one value, which is
// never changed in place: a change replaces it whole, so an undo step, a split's halves or a copied
// clip cost nothing for the data they leave alone. A value given is copied deep once, so that no
// one outside can change it later through a var of their own.
class SharedVar
{
public:
    SharedVar() = default;
    SharedVar (const juce::var& value);
    SharedVar& operator= (const juce::var& value) { return *this = SharedVar (value); }

    const juce::var& get() const noexcept { return shared != nullptr ? shared->value : none; }
    operator const juce::var&() const noexcept { return get(); }
    bool isVoid() const noexcept { return shared == nullptr; }

    // Which value this copy reads (nullptr while void), and about the bytes it holds.
    const void* storage() const noexcept { return shared.get(); }
    size_t storageBytes() const noexcept { return shared != nullptr ? shared->bytes : 0; }

private:
    struct Held
    {
        juce::var value;
        size_t bytes = 0;
    };
    static inline const juce::var none {};

    std::shared_ptr<const Held> shared;
};

// About the bytes a var holds: itself, the text of its strings and what its arrays and objects hold.
size_t varBytes (const juce::var& value);

// Covers timeline time start … start + length and plays content time offset … offset + length.
// Copies share the audio sources, the notes and the note editor's data.
struct Clip
{
    int id = 0;
    std::shared_ptr<Source> source;
    bool midi = false;
    ClipNotes notes;
    double start = 0.0;
    double offset = 0.0;
    double length = 0.0;
    juce::String name;
    bool muted = false;
    bool reversed = false;
    bool locked = false;
    int colour = 0; // ARGB bits; 0 = the track's colour
    float gain = 1.0f;
    double fadeIn = 0.0;
    double fadeOut = 0.0;
    std::shared_ptr<Source> tuneSource; // unedited audio while note edits apply
    double tuneOffset = 0.0;
    SharedVar tuneEdits; // the note editor's data, kept as it came
    // Set when the file named audio that could not be loaded: then source (or tuneSource) is
    // empty and saving writes the record back. Shared by copies and undo snapshots.
    std::shared_ptr<const KeptClipRecord> kept;
};

// An audio clip of a project file whose audio could not be loaded (or whose unedited audio is
// gone), or a MIDI clip stored on an audio track. The clip stays in the song without sound, and saving writes back what the file said,
// with only the values the user has since changed replaced.
struct KeptClipRecord
{
    juce::var record;      // the clip's object as read; never modified
    BytePath audioFile;    // "file" as it resolved when read; empty when the record names none
    BytePath tuneFile;     // "tuneFile" likewise
    bool audioMissing = false; // "file" failed; otherwise only "tuneFile" did
    bool notes = false;        // a MIDI clip on an audio track, where notes cannot play
    juce::String reason;   // why the audio failed, in Czech
    Clip asRead;           // the clip as the reader made it, to tell which values changed since
};

// An audio clip that stands in for audio that could not be loaded: it is shown and saved, never played.
inline bool isMissingAudio (const Clip& c) noexcept
{
    return ! c.midi && c.source == nullptr && c.kept != nullptr;
}

// Copies (the undo snapshots) share the instrument, every effect's parameters and processor, the
// clips' note lists (until one copy changes its list) and note editor's data, and copy everything
// else. A track moved from by construction keeps an empty name and empty lists.
struct Track
{
    int uid = 0;
    juce::String name;
    juce::uint32 colour = 0;
    float volume = 0.8f;
    float pan = 0.0f;
    bool mute = false;
    bool solo = false;
    int input = 0; // -1 none, at most 63
    bool inputStereo = false;
    bool monitor = false;
    float height = 76.0f;
    bool armed = false; // run-time only, never saved
    std::vector<AutomationPoint> autoVolume;
    std::vector<AutomationLane> autoLanes;
    std::vector<BarRule> barRules;
    int kind = 0; // 0 audio, 1 MIDI
    std::shared_ptr<Instrument> instrument;
    std::vector<Clip> clips;
    std::vector<Effect> effects;

    // Target 0 is the volume list whatever the effect. The pointer is valid until the lane list
    // changes. Creating allocates: message thread, under the project lock.
    std::vector<AutomationPoint>* lanePoints (int target, int effectId, bool create);
};

void sortMarkersByTime (std::vector<Marker>& markers);
} // namespace brenvo
