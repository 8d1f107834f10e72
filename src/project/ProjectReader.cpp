#include "project/ProjectJson.h"

#include "effects/EffectJson.h"
#include "engine/synth/Instrument.h"
#include "platform/GuardedReader.h"
#include "platform/JsonValues.h"
#include "platform/Surrogates.h"
#include "project/ProjectAudio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace brenvo
{
namespace
{
namespace key
{
const juce::Identifier format ("format"), layout ("layout"), tempoMap ("tempoMap"), markers ("markers"),
    loop ("loop"), masterVolume ("masterVolume"), masterLimiter ("masterLimiter"), masterPreset ("masterPreset"),
    masterEq ("masterEq"), stereoWidth ("stereoWidth"), tracks ("tracks"), uid ("uid"), name ("name"),
    colour ("colour"), volume ("volume"), pan ("pan"), mute ("mute"), solo ("solo"), input ("input"),
    inputStereo ("inputStereo"), monitor ("monitor"), height ("height"), kind ("kind"), instrument ("instrument"),
    tone ("tone"), release ("release"), autoVolume ("autoVolume"), autoLanes ("autoLanes"), barRules ("barRules"),
    clips ("clips"), effects ("effects"), target ("target"), effect ("effect"), points ("points"), on ("on"),
    every ("every"), when ("when"), value ("value"), ramp ("ramp"), midi ("midi"), start ("start"),
    offset ("offset"), length ("length"), muted ("muted"), locked ("locked"), notes ("notes"), file ("file"),
    reversed ("reversed"), gain ("gain"), fadeIn ("fadeIn"), fadeOut ("fadeOut"), tuneFile ("tuneFile"),
    tuneOffset ("tuneOffset"), tuneEdits ("tuneEdits");
}

// The shortest audio clip that survives a load, and the shortest note.
constexpr double minClipLength = 0.01;
constexpr double minNoteLength = 0.02;

const juce::var& nothing()
{
    static const juce::var v;
    return v;
}

// A missing key (and a JSON null) reads as void, which means: use the default.
const juce::var& prop (const juce::DynamicObject* o, const juce::Identifier& k)
{
    return o != nullptr ? o->getProperty (k) : nothing();
}

using json::toBool;
using json::toFloat;
using json::toInt;
using json::toNumber;
using json::toText;

// A time in seconds: at least 0, and never so large that a later sample count overflows.
double toTime (const juce::var& v)
{
    return toNumber (v, 0.0, 0.0, maxProjectSeconds);
}

// A row of n: an array with at least n items.
const juce::Array<juce::var>* rowOf (const juce::var& v, int n)
{
    const auto* a = v.getArray();
    return a != nullptr && a->size() >= n ? a : nullptr;
}

// Hexadecimal digits left to right, everything else skipped, the last eight digits kept.
juce::uint32 readColour (const juce::String& text)
{
    juce::uint32 value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (*p);
        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }
    return value;
}

void readPoints (const juce::var& rows, std::vector<AutomationPoint>& points)
{
    if (const auto* a = rows.getArray())
    {
        for (const auto& r : *a)
        {
            if (const auto* row = rowOf (r, 2))
            {
                AutomationPoint p;
                p.time = toTime (row->getReference (0));
                p.value = toFloat (row->getReference (1), 0.0f, 0.0f, 1.0f);
                p.curve = row->size() >= 3 ? toInt (row->getReference (2), 0, 0, 2) : 0;
                points.push_back (p);
            }
        }
    }
    sortAutomationPoints (points);
}

// Whether a track element makes a MIDI track, and a clip element a MIDI clip: the worker that reads
// the notes ahead and the reader must agree on both.
bool namesMidiTrack (const juce::DynamicObject* track) { return toText (prop (track, key::kind)) == "midi"; }
bool namesMidiClip (const juce::DynamicObject* clip) { return toBool (prop (clip, key::midi), false); }

// A clip's "notes" rows: every row of 4, in file order, without ids.
void readNoteRows (const juce::var& rows, std::vector<ClipNote>& notes)
{
    const auto* noteRows = rows.getArray();
    if (noteRows == nullptr)
        return;
    notes.reserve ((size_t) noteRows->size());
    for (const auto& r : *noteRows)
    {
        if (const auto* row = rowOf (r, 4))
        {
            ClipNote n;
            n.start = toTime (row->getReference (0));
            n.length = toNumber (row->getReference (1), 0.0, minNoteLength, maxProjectSeconds);
            n.pitch = toInt (row->getReference (2), 0, 0, 127);
            n.velocity = toInt (row->getReference (3), 0, 1, 127);
            notes.push_back (n);
        }
    }
}

// The MIDI clips on MIDI tracks, whose notes are read ahead, and how many note rows they hold.
std::vector<juce::DynamicObject*> midiClipsOf (const juce::var& projectValue, size_t& rows)
{
    std::vector<juce::DynamicObject*> clips;
    rows = 0;
    const auto* root = projectValue.getDynamicObject();
    const auto* tracks = root != nullptr ? root->getProperty (key::tracks).getArray() : nullptr;
    if (tracks == nullptr)
        return clips;
    for (const auto& t : *tracks)
        if (namesMidiTrack (t.getDynamicObject()))
            if (const auto* clipValues = prop (t.getDynamicObject(), key::clips).getArray())
                for (const auto& clipValue : *clipValues)
                    if (auto* c = clipValue.getDynamicObject(); c != nullptr && namesMidiClip (c))
                    {
                        clips.push_back (c);
                        if (const auto* noteRows = c->getProperty (key::notes).getArray())
                            rows += (size_t) noteRows->size();
                    }
    return clips;
}

// The bar of opening a project, shared by its phases: reading the file, parsing it, reading the
// MIDI notes, decoding the audio. Each phase tells its own share done and gets a stretch of the bar
// by what it is expected to cost (figures measured on a 2.5-million-note song). How much audio
// there is shows only once the file is parsed: until then some room is kept for it.
class OpeningBar
{
public:
    enum Phase
    {
        read,
        parse,
        notes,
        audio
    };

    OpeningBar (const LoadProgress& p, double fileBytes) : progress (p)
    {
        const double reading = fileBytes * readSecondsPerByte;
        const double parsing = fileBytes * parseSecondsPerByte;
        // As if the whole file were notes: the bar must not run ahead of a song that mostly is.
        const double notesAtMost = fileBytes / bytesPerNoteRow * noteSecondsPerRow;
        const double all = reading + parsing + notesAtMost + audioRoomSeconds;
        starts = { 0.0, reading / all, (reading + parsing) / all, (reading + parsing + notesAtMost) / all, 1.0 };
    }

    // Shares what is left after the parse between the notes and the audio, now that both are known.
    void plan (size_t noteRows, juce::int64 audioBytes)
    {
        const double notesCost = (double) noteRows * noteSecondsPerRow;
        const double audioCost = (double) audioBytes * audioSecondsPerByte;
        const double left = 1.0 - starts[notes];
        starts[audio] = starts[notes] + (notesCost + audioCost > 0.0 ? left * notesCost / (notesCost + audioCost) : left);
    }

    LoadProgress stage (Phase phase)
    {
        return [this, phase] (double done) {
            const auto from = starts[(size_t) phase], to = starts[(size_t) phase + 1];
            return tell (from + (to - from) * juce::jlimit (0.0, 1.0, done));
        };
    }

private:
    bool tell (double share)
    {
        shown = std::max (shown, share);
        return ! progress || progress (shown);
    }

    static constexpr double readSecondsPerByte = 2.0e-9;
    static constexpr double parseSecondsPerByte = 5.6e-9;
    static constexpr double bytesPerNoteRow = 115.0;
    static constexpr double noteSecondsPerRow = 1.0e-7;
    static constexpr double audioSecondsPerByte = 1.0e-9;
    static constexpr double audioRoomSeconds = 0.3;

    const LoadProgress& progress;
    std::array<double, 5> starts {};
    double shown = 0.0;
};

// What MIDI and audio clips share: where they lie, their name and their flags.
void readClipPlacement (const juce::DynamicObject* c, Clip& clip)
{
    clip.start = toTime (prop (c, key::start));
    clip.offset = toTime (prop (c, key::offset));
    clip.length = toNumber (prop (c, key::length), 0.0, -maxProjectSeconds, maxProjectSeconds);
    clip.name = toText (prop (c, key::name));
    clip.muted = toBool (prop (c, key::muted), false);
    clip.locked = toBool (prop (c, key::locked), false);
    clip.colour = toInt (prop (c, key::colour), 0);
}

// A MIDI clip on an audio track, where notes have no instrument (a hand-edited file, another
// tool): kept silent as a missing clip is, written back with its notes, named when the song opens.
Clip keptMidiClip (const juce::var& record, const juce::String& trackName, int id)
{
    Clip clip;
    clip.id = id;
    readClipPlacement (record.getDynamicObject(), clip);
    clip.length = std::max (clip.length, shortestClipLength);
    auto kept = std::make_shared<KeptClipRecord>();
    kept->record = record;
    kept->audioMissing = true;
    kept->notes = true;
    const auto cz = [] (const char* text) { return juce::String::fromUTF8 (text); };
    kept->reason = (clip.name.isEmpty() ? cz ("MIDI část") : cz ("MIDI část „") + clip.name + cz ("“"))
                   + cz (" leží na zvukové stopě „") + trackName
                   + cz ("“, kde noty nehrají. Zůstala ve skladbě a uloží se i s notami.");
    kept->asRead = clip;
    clip.kept = std::move (kept);
    return clip;
}

// An audio clip left out because nothing of it would play, named for the user: its length in the
// file is no positive number (negative, zero, text), or it starts past its audio's end.
void tellDropped (juce::StringArray* dropped, const Clip& clip, const juce::String& trackName, bool lengthUsable)
{
    if (dropped == nullptr)
        return;
    const auto cz = [] (const char* text) { return juce::String::fromUTF8 (text); };
    dropped->add ((clip.name.isEmpty() ? cz ("Část bez názvu") : cz ("„") + clip.name + cz ("“")) + cz (" na stopě „")
                  + trackName + cz ("“: ")
                  + (lengthUsable ? cz ("začíná až za koncem svého zvuku.") : cz ("její délka v souboru není kladné číslo.")));
}

std::vector<TempoPoint> readTempoMap (const juce::var& rows, int* leftOut = nullptr)
{
    // Later rows for a bar replace earlier ones, as inserting them one by one would, but sorted
    // once: a file with a million rows must not take a million insertions.
    struct Row
    {
        TempoPoint point;
        size_t order;
    };
    std::vector<Row> read;

    if (const auto* a = rows.getArray())
    {
        read.reserve ((size_t) a->size());
        for (const auto& r : *a)
        {
            if (const auto* row = rowOf (r, 4))
            {
                TempoPoint p;
                p.bar = std::max (0, toInt (row->getReference (0), 0));
                p.bpm = toNumber (row->getReference (1), 0.0, 20.0, 300.0);
                p.numerator = toInt (row->getReference (2), 0, 1, 32);
                p.denominator = toInt (row->getReference (3), 0, 1, 32);
                read.push_back ({ p, read.size() });
            }
        }
    }

    std::stable_sort (read.begin(), read.end(), [] (const Row& a, const Row& b) { return a.point.bar < b.point.bar; });

    std::vector<TempoPoint> map;
    for (const auto& r : read)
    {
        if (! map.empty() && map.back().bar == r.point.bar)
            map.back() = r.point;
        else
            map.push_back (r.point);
    }

    if (map.empty() || map.front().bar != 0)
        return defaultTempoMap();
    if (leftOut != nullptr)
        *leftOut = std::max (0, (int) map.size() - maxTempoPoints);
    if ((int) map.size() > maxTempoPoints)
        map.resize ((size_t) maxTempoPoints);
    return map;
}
} // namespace

int tempoPointsLeftOut (const juce::var& value)
{
    const auto* root = value.getDynamicObject();
    const auto* rows = root != nullptr ? root->getProperty (key::tempoMap).getArray() : nullptr;
    if (rows == nullptr || rows->size() <= maxTempoPoints)
        return 0;
    int leftOut = 0;
    readTempoMap (root->getProperty (key::tempoMap), &leftOut);
    return leftOut;
}

int markersLeftOut (const juce::var& value)
{
    const auto* root = value.getDynamicObject();
    const auto* rows = root != nullptr ? root->getProperty (key::markers).getArray() : nullptr;
    if (rows == nullptr || rows->size() <= maxProjectMarkers)
        return 0;
    const auto usable = std::count_if (rows->begin(), rows->end(), [] (const juce::var& r) { return rowOf (r, 2) != nullptr; });
    return std::max (0, (int) usable - maxProjectMarkers);
}

juce::String projectValueProblem (const juce::var& value)
{
    const auto* root = value.getDynamicObject();
    if (root == nullptr)
        return juce::String::fromUTF8 ("Soubor není projekt Brenvo: neobsahuje objekt JSON.");

    const auto& format = root->getProperty (key::format);
    if (! format.isString() || format.toString() != projectFormatName)
    {
        if (format.isVoid())
            return juce::String::fromUTF8 ("Soubor není projekt Brenvo: chybí údaj „format“.");
        return juce::String::fromUTF8 ("Soubor není projekt Brenvo: má jiný formát („")
               + toText (format).substring (0, 60) + juce::String::fromUTF8 ("“).");
    }

    if (! root->getProperty (key::tracks).isArray())
        return juce::String::fromUTF8 ("Projekt je poškozený: chybí v něm seznam stop.");

    return {};
}

bool Project::fromVar (const juce::var& value, ProjectAudio& sources, std::vector<Track>& outTracks, int& missingClips,
                       PreparedNotes* preparedNotes, juce::StringArray* droppedClips)
{
    if (projectValueProblem (value).isNotEmpty())
        return false;

    const auto* root = value.getDynamicObject();
    const auto& trackValues = *root->getProperty (key::tracks).getArray();

    // Stored track ids are raised past first, so that no id drawn during the load (markers and
    // the master chain included) can equal one of them.
    for (const auto& t : trackValues)
    {
        const int uid = toInt (prop (t.getDynamicObject(), key::uid), 0);
        if (uid <= maxStoredTrackId)
            nextId = std::max (nextId, uid);
    }

    layout = root->getProperty (key::layout);

    {
        auto map = readTempoMap (root->getProperty (key::tempoMap));
        const ScopedLock sl (lock);
        std::swap (tempoMap, map);
    }

    markers.clear();
    if (const auto* rows = root->getProperty (key::markers).getArray())
    {
        for (const auto& r : *rows)
        {
            if ((int) markers.size() == maxProjectMarkers)
                break;
            if (const auto* row = rowOf (r, 2))
                markers.push_back ({ ++nextId, toTime (row->getReference (0)), toText (row->getReference (1)) });
        }
        sortMarkersByTime (markers);
    }

    loopStart = 0.0;
    loopEnd = 0.0;
    loopOn = false;
    if (const auto* row = rowOf (root->getProperty (key::loop), 3))
    {
        loopStart = toTime (row->getReference (0));
        loopEnd = toNumber (row->getReference (1), 0.0, -maxProjectSeconds, maxProjectSeconds);
        loopOn = toBool (row->getReference (2), false) && loopEnd > loopStart;
    }

    masterVolume.exchange (toFloat (root->getProperty (key::masterVolume), 0.8f, 0.0f, 1.0f));
    masterLimiter.exchange (toBool (root->getProperty (key::masterLimiter), true));
    // Songs saved before tuning was stored have no EQ gains: their chain stays as the preset has it.
    const int preset = toInt (root->getProperty (key::masterPreset), 0);
    auto eq = masterPresetEqValues (preset);
    if (const auto* gains = root->getProperty (key::masterEq).getArray())
        for (size_t i = 0; i < eq.size() && i < (size_t) gains->size(); ++i)
            eq[i] = toFloat (gains->getReference ((int) i), eq[i], 0.0f, 1.0f);
    setMasterPreset (preset, eq);
    // The width slider's range; a wider factor only amplifies the side signal without bound.
    stereoWidth.exchange (toFloat (root->getProperty (key::stereoWidth), 1.0f, 0.0f, 2.0f));

    EffectLinkMap links;
    missingClips = 0;
    outTracks.clear();
    outTracks.reserve ((size_t) trackValues.size());

    for (const auto& trackValue : trackValues)
    {
        const auto* o = trackValue.getDynamicObject();
        Track t;

        t.uid = toInt (prop (o, key::uid), 0);
        if (t.uid <= 0 || t.uid > maxStoredTrackId)
            t.uid = ++nextId;
        t.name = toText (prop (o, key::name), "Stopa");
        t.colour = readColour (toText (prop (o, key::colour), "ffa05cf2"));
        // The faders' range: a stored gain beyond it could only come from a damaged file.
        t.volume = toFloat (prop (o, key::volume), 0.8f, 0.0f, 1.0f);
        t.pan = toFloat (prop (o, key::pan), 0.0f, -1.0f, 1.0f);
        t.mute = toBool (prop (o, key::mute), false);
        t.solo = toBool (prop (o, key::solo), false);
        t.input = toInt (prop (o, key::input), 0, -1, 63);
        t.inputStereo = toBool (prop (o, key::inputStereo), false);
        t.monitor = toBool (prop (o, key::monitor), false);
        t.height = toFloat (prop (o, key::height), 76.0f, 52.0f, 600.0f);

        readPoints (prop (o, key::autoVolume), t.autoVolume);

        if (namesMidiTrack (o))
        {
            int type = 0;
            instrumentTypeById (toText (prop (o, key::instrument), "synth"), type);
            t.kind = 1;
            t.instrument = std::make_shared<Instrument> (type);
            // Beyond 0 … 1 the pluck's string feedback grows without bound.
            t.instrument->tone.store (toFloat (prop (o, key::tone), 0.6f, 0.0f, 1.0f));
            t.instrument->release.store (toFloat (prop (o, key::release), 0.4f, 0.0f, 1.0f));
        }

        if (const auto* clipValues = prop (o, key::clips).getArray())
        {
            t.clips.reserve ((size_t) clipValues->size());

            for (const auto& clipValue : *clipValues)
            {
                const auto* c = clipValue.getDynamicObject();
                Clip clip;

                if (namesMidiClip (c))
                {
                    if (t.kind != 1)
                    {
                        t.clips.push_back (keptMidiClip (clipValue, t.name, ++nextId));
                        ++missingClips;
                        continue;
                    }

                    clip.id = ++nextId;
                    clip.midi = true;
                    readClipPlacement (c, clip);

                    auto& notes = clip.notes.edit();
                    if (preparedNotes == nullptr || ! preparedNotes->take (c, notes))
                        readNoteRows (prop (c, key::notes), notes);
                    // Drawn here, in file order, however the notes were read.
                    for (auto& n : notes)
                        n.id = ++nextId;

                    // Hand-edited or from another tool: kept, notes and all, at a length the
                    // edits can take hold of.
                    clip.length = std::max (clip.length, shortestClipLength);
                    t.clips.push_back (std::move (clip));
                    continue;
                }

                // An element that is no object never was a clip.
                if (c == nullptr)
                    continue;

                const auto& audio = sources.get (toText (prop (c, key::file)));
                clip.id = ++nextId;
                clip.source = audio.source;
                readClipPlacement (c, clip);
                clip.reversed = toBool (prop (c, key::reversed), false);
                clip.gain = toFloat (prop (c, key::gain), 1.0f, 0.0f, 8.0f);
                clip.fadeIn = toTime (prop (c, key::fadeIn));
                clip.fadeOut = toTime (prop (c, key::fadeOut));
                const bool hasTune = c->hasProperty (key::tuneFile);

                if (audio.source == nullptr)
                {
                    // Kept without sound and written back at the next save: the file may return
                    // (a drive mounted again, more memory) and the clip with it. One too short to
                    // survive with its audio goes, as it would then.
                    if (clip.length <= minClipLength)
                    {
                        tellDropped (droppedClips, clip, t.name, false);
                        continue;
                    }
                    ++missingClips;
                    auto kept = std::make_shared<KeptClipRecord>();
                    kept->record = clipValue;
                    kept->audioFile = audio.file;
                    kept->tuneFile = hasTune ? sources.resolve (toText (prop (c, key::tuneFile))) : BytePath();
                    kept->audioMissing = true;
                    kept->reason = audio.reason;
                    kept->asRead = clip;
                    clip.kept = std::move (kept);
                    t.clips.push_back (std::move (clip));
                    continue;
                }

                if (hasTune)
                {
                    const auto& unedited = sources.get (toText (prop (c, key::tuneFile)));
                    if (unedited.source != nullptr)
                    {
                        clip.tuneSource = unedited.source;
                        clip.tuneOffset = toTime (prop (c, key::tuneOffset));
                        clip.tuneEdits = prop (c, key::tuneEdits);
                    }
                    else
                    {
                        // The clip plays its edited audio; the note editor's data waits in the record.
                        auto kept = std::make_shared<KeptClipRecord>();
                        kept->record = clipValue;
                        kept->audioFile = audio.file;
                        kept->tuneFile = unedited.file;
                        kept->reason = unedited.reason;
                        kept->asRead = clip;
                        clip.kept = std::move (kept);
                    }
                }

                const bool lengthUsable = clip.length > minClipLength;
                clip.length = std::min (clip.length, audio.source->getLengthSeconds() - clip.offset);
                if (clip.length > minClipLength)
                    t.clips.push_back (std::move (clip));
                else
                    tellDropped (droppedClips, clip, t.name, lengthUsable);
            }
        }

        // Lanes and rules address effects by their place in the file's list. An effect of a type
        // this program does not know is skipped, so the places are mapped to the loaded chain:
        // what drove a skipped effect goes with it instead of driving its neighbour.
        std::vector<int> chainIndexOfElement;
        if (const auto* effectValues = prop (o, key::effects).getArray())
        {
            t.effects.reserve ((size_t) effectValues->size());
            for (const auto& effectValue : *effectValues)
            {
                Effect e;
                const int id = ++nextId;
                if (effectFromVar (effectValue, e, id, links))
                {
                    chainIndexOfElement.push_back ((int) t.effects.size());
                    t.effects.push_back (std::move (e));
                }
                else
                {
                    chainIndexOfElement.push_back (-1);
                }
            }
        }
        auto chainIndex = [&chainIndexOfElement] (int element) {
            return element >= 0 && element < (int) chainIndexOfElement.size() ? chainIndexOfElement[(size_t) element] : -1;
        };

        if (const auto* laneValues = prop (o, key::autoLanes).getArray())
        {
            // Lanes of the file that land on the same target and effect become one.
            std::map<std::pair<int, int>, size_t> laneIndex;

            for (const auto& laneValue : *laneValues)
            {
                const auto* l = laneValue.getDynamicObject();
                const int target = toInt (prop (l, key::target), 1, 1, 27);
                const int index = chainIndex (toInt (prop (l, key::effect), -1));

                int effectId = 0;
                if (target >= 2)
                {
                    if (index < 0)
                        continue;
                    effectId = t.effects[(size_t) index].id;
                }

                const auto lanePair = std::make_pair (target, effectId);
                auto found = laneIndex.find (lanePair);
                if (found == laneIndex.end())
                {
                    found = laneIndex.emplace (lanePair, t.autoLanes.size()).first;
                    t.autoLanes.push_back ({ target, effectId, {} });
                }
                readPoints (prop (l, key::points), t.autoLanes[found->second].points);
            }
        }

        if (const auto* ruleValues = prop (o, key::barRules).getArray())
        {
            for (const auto& ruleValue : *ruleValues)
            {
                const auto* r = ruleValue.getDynamicObject();
                const int index = chainIndex (toInt (prop (r, key::effect), -1));
                if (index < 0)
                    continue;

                BarRule rule;
                rule.id = ++nextId;
                rule.on = toBool (prop (r, key::on), true);
                rule.every = toInt (prop (r, key::every), 4, 1, 64);
                rule.when = toInt (prop (r, key::when), -1, -1, 16);
                rule.effect = t.effects[(size_t) index].id;
                rule.target = toInt (prop (r, key::target), 2, 2, 27);
                rule.value = toFloat (prop (r, key::value), 0.8f, 0.0f, 1.0f);
                rule.ramp = toInt (prop (r, key::ramp), 0, 0, 2);
                t.barRules.push_back (rule);
            }
        }

        for (const auto& e : t.effects)
            lastLink = std::max (lastLink, e.link);

        outTracks.push_back (std::move (t));
    }

    if (outTracks.empty())
        outTracks.push_back (createTrack (1));

    return true;
}

bool parseProjectText (const juce::String& text, juce::var& result, juce::String& error, const ReadProgress& progress)
{
    return parseJsonChecked (text, result, error, projectReadLimits, progress);
}

bool PreparedNotes::readFrom (juce::var& projectValue, const LoadProgress& progress)
{
    size_t total = 0, done = 0;
    for (auto* c : midiClipsOf (projectValue, total))
    {
        const auto& rows = c->getProperty (key::notes);
        done += (size_t) juce::jmax (0, rows.size());
        readNoteRows (rows, byClip[c]);
        // The rows go here, on the worker: freeing millions of them would stall the window.
        c->removeProperty (key::notes);
        if (progress && ! progress (total > 0 ? (double) done / (double) total : 1.0))
            return false;
    }
    return true;
}

bool PreparedNotes::take (const juce::DynamicObject* clip, std::vector<ClipNote>& notes)
{
    const auto found = byClip.find (clip);
    if (found == byClip.end())
        return false;
    notes = std::move (found->second);
    byClip.erase (found);
    return true;
}

// A song read with bytes that are no UTF-8 holds each as a lone surrogate (ByteMark::surrogate),
// as the parser holds the writer's "\udcXX" escape of one. An audio file's path keeps them: it is
// its stored text, which BytePath takes back as the bytes, so that the file is found and saved
// under its own name. Every other text, names and keys, holds only UTF-8: each lone surrogate is
// marked as U+FFFD. Returns how many were marked, with the first few distinct texts that carry a mark.
static int settleInvalidBytes (juce::var& value, juce::StringArray& markedTexts)
{
    constexpr int shown = 5;
    int marked = 0;
    const auto mark = [&] (juce::String& text) {
        if (! markLoneSurrogates (text, text, marked))
            return false;
        if (markedTexts.size() < shown)
            markedTexts.addIfNotAlreadyThere (text);
        return true;
    };

    // In the file's order, so that the texts named first are the first in the song.
    struct Open
    {
        juce::var* v;
        bool path;
    };
    std::vector<Open> open { { &value, false } };
    while (! open.empty())
    {
        const auto [v, path] = open.back();
        open.pop_back();
        if (v->isString())
        {
            juce::String text = v->toString();
            if (! path && mark (text))
                *v = text;
        }
        else if (auto* object = v->getDynamicObject())
        {
            auto& properties = object->getProperties();
            // Marked keys in the same order; two that became one keep the first place and the
            // last value, as the parser keeps duplicates.
            bool anyKeyMarked = false;
            for (int i = 0; i < properties.size() && ! anyKeyMarked; ++i)
                anyKeyMarked = std::strchr (properties.getName (i).getCharPointer().getAddress(), '\xed') != nullptr;
            if (anyKeyMarked)
            {
                juce::NamedValueSet renamed;
                for (int i = 0; i < properties.size(); ++i)
                {
                    auto name = properties.getName (i).toString();
                    mark (name);
                    renamed.set (name, properties.getValueAt (i));
                }
                properties = renamed;
            }
            for (int i = properties.size(); --i >= 0;)
            {
                const auto name = properties.getName (i);
                open.push_back ({ properties.getVarPointerAt (i), name == key::file || name == key::tuneFile });
            }
        }
        else if (auto* items = v->getArray())
        {
            for (int i = items->size(); --i >= 0;)
                open.push_back ({ &items->getReference (i), false });
        }
    }
    return marked;
}

// Whether the text may hold a "\uD800" ... "\uDFFF" escape, which the parser reads as a
// surrogate (pairs joined); cheap next to the parse.
static bool holdsSurrogateEscape (const juce::String& text)
{
    const auto* s = text.toRawUTF8();
    for (const char* at = std::strstr (s, "\\u"); at != nullptr; at = std::strstr (at + 2, "\\u"))
        if ((at[2] == 'd' || at[2] == 'D') && std::strchr ("89abcdefABCDEF", at[3]) != nullptr && at[3] != 0)
            return true;
    return false;
}

juce::StringArray projectAudioPaths (const juce::var& value)
{
    juce::StringArray paths;
    const auto* root = value.getDynamicObject();
    const auto* tracks = root != nullptr ? root->getProperty (key::tracks).getArray() : nullptr;
    if (tracks == nullptr)
        return paths;
    for (const auto& t : *tracks)
        if (const auto* clips = prop (t.getDynamicObject(), key::clips).getArray())
            for (const auto& clipValue : *clips)
            {
                const auto* c = clipValue.getDynamicObject();
                if (c == nullptr || namesMidiClip (c))
                    continue;
                paths.add (toText (prop (c, key::file)));
                if (c->hasProperty (key::tuneFile))
                    paths.add (toText (prop (c, key::tuneFile)));
            }
    return paths;
}

bool readProjectValue (const juce::var& value, Project& project, ProjectAudio& audio, std::vector<Track>& outTracks,
                       int& missingClips, juce::String& error, PreparedNotes* notes, juce::StringArray* droppedClips)
{
    error = projectValueProblem (value);
    if (error.isNotEmpty())
        return false;

    std::vector<Track> tracks;
    int missing = 0;
    if (! project.fromVar (value, audio, tracks, missing, notes, droppedClips))
    {
        error = juce::String::fromUTF8 ("Soubor není projekt Brenvo.");
        return false;
    }

    outTracks = std::move (tracks);
    missingClips = missing;
    return true;
}

bool readProjectText (const juce::String& text, const juce::File& projectFile, Project& project,
                      juce::AudioFormatManager& formats, std::vector<Track>& outTracks, int& missingClips,
                      juce::String& error)
{
    juce::var value;
    if (! parseProjectText (text, value, error))
        return false;
    ProjectAudio audio (projectFile.getParentDirectory(), formats);
    return readProjectValue (value, project, audio, outTracks, missingClips, error);
}

ProjectFileContents readProjectContents (const juce::File& file, juce::AudioFormatManager& formats,
                                         const LoadProgress& progress)
{
    ProjectFileContents contents;
    // The song's own path is the framework's file throughout: its bytes must be UTF-8.
    if (const auto problem = frameworkPathProblem (file); problem.isNotEmpty())
    {
        contents.error = problem;
        return contents;
    }
    contents.audio = std::make_shared<ProjectAudio> (file.getParentDirectory(), formats);
    contents.notes = std::make_shared<PreparedNotes>();
    const auto path = file.getFullPathName();

    // One bar over the phases, each given a stretch by what it is expected to cost; the audio's
    // share is only known once the file is parsed, so some room is kept for it.
    OpeningBar bar (progress, (double) juce::jmax<juce::int64> (0, file.getSize()));

    juce::String text;
    contents.readProblem = readFileText (file, maxProjectFileBytes, text, bar.stage (OpeningBar::read), &contents.invalidBytes,
                                         ByteMark::surrogate);
    switch (contents.readProblem)
    {
        case ReadProblem::none: break;
        case ReadProblem::stopped: contents.cancelled = true; return contents;
        case ReadProblem::tooLarge: contents.error = juce::String::fromUTF8 ("Soubor je na projekt příliš velký: ") + path; return contents;
        default: contents.error = readProblemText (contents.readProblem, file); return contents;
    }

    if (! parseProjectText (text, contents.value, contents.error, bar.stage (OpeningBar::parse)))
    {
        contents.cancelled = contents.error.isEmpty();
        return contents;
    }
    const bool anyEscapedSurrogate = holdsSurrogateEscape (text);
    text = {}; // hundreds of megabytes for the largest songs, no longer needed
    if (contents.invalidBytes > 0 || anyEscapedSurrogate)
        contents.invalidBytes = settleInvalidBytes (contents.value, contents.markedNames);

    contents.error = projectValueProblem (contents.value);
    if (contents.error.isEmpty())
    {
        const auto audioPaths = projectAudioPaths (contents.value);
        size_t noteRows = 0;
        midiClipsOf (contents.value, noteRows);
        bar.plan (noteRows, contents.audio->bytesToRead (audioPaths));
        contents.cancelled = ! contents.notes->readFrom (contents.value, bar.stage (OpeningBar::notes))
                             || ! contents.audio->preload (audioPaths, bar.stage (OpeningBar::audio));
        contents.ok = ! contents.cancelled;
    }
    // A value that will not be opened goes here, on the worker: freeing one with millions of rows
    // would stall the window.
    if (! contents.ok)
    {
        contents.value = juce::var();
        contents.notes.reset();
    }
    return contents;
}

bool readProjectFile (const juce::File& file, Project& project, juce::AudioFormatManager& formats,
                      std::vector<Track>& outTracks, int& missingClips, juce::String& error)
{
    auto contents = readProjectContents (file, formats, [] (double) { return true; });
    error = contents.error;
    return contents.ok
           && readProjectValue (contents.value, project, *contents.audio, outTracks, missingClips, error, contents.notes.get());
}
} // namespace brenvo
