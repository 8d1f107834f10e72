#include "project/ProjectJson.h"

#include "effects/EffectJson.h"
#include "engine/synth/Instrument.h"
#include "platform/AtomicFile.h"
#include "platform/JsonReader.h"
#include "platform/JsonText.h"
#include "project/ProjectSnapshot.h"
#include "project/Source.h"

namespace brenvo
{
namespace
{
namespace key
{
const juce::Identifier format ("format"), version ("version"), layout ("layout"), tempoMap ("tempoMap"),
    tempo ("tempo"), markers ("markers"), loop ("loop"), masterVolume ("masterVolume"),
    masterLimiter ("masterLimiter"), masterPreset ("masterPreset"), masterEq ("masterEq"),
    stereoWidth ("stereoWidth"), tracks ("tracks"),
    uid ("uid"), name ("name"), colour ("colour"), volume ("volume"), pan ("pan"), mute ("mute"), solo ("solo"),
    input ("input"), inputStereo ("inputStereo"), monitor ("monitor"), height ("height"), kind ("kind"),
    instrument ("instrument"), tone ("tone"), release ("release"), autoVolume ("autoVolume"),
    autoLanes ("autoLanes"), barRules ("barRules"), clips ("clips"), effects ("effects"), target ("target"),
    effect ("effect"), points ("points"), on ("on"), every ("every"), when ("when"), value ("value"),
    ramp ("ramp"), midi ("midi"), start ("start"), offset ("offset"), length ("length"), muted ("muted"),
    locked ("locked"), notes ("notes"), file ("file"), reversed ("reversed"), gain ("gain"), fadeIn ("fadeIn"),
    fadeOut ("fadeOut"), tuneFile ("tuneFile"), tuneOffset ("tuneOffset"), tuneEdits ("tuneEdits");
}

juce::var pointRows (const std::vector<AutomationPoint>& points)
{
    juce::Array<juce::var> rows;
    rows.ensureStorageAllocated ((int) points.size());
    for (const auto& p : points)
    {
        juce::Array<juce::var> row { juce::var (p.time), juce::var ((double) p.value) };
        if (p.curve != 0)
            row.add (p.curve);
        rows.add (std::move (row));
    }
    return rows;
}

// The chain index of the effect with this id; the last one when ids repeat, -1 when none.
int chainIndexOf (const std::vector<Effect>& chain, int effectId)
{
    int index = -1;
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i].id == effectId)
            index = (int) i;
    return index;
}

// A file's path as the song stores it: relative to the song's folder, its bytes that are no
// UTF-8 in the escape the reader takes back.
juce::String storedPath (const BytePath& file, const BytePath& folder)
{
    return file.isEmpty() ? juce::String() : storedTextOf (file.relativeFrom (folder));
}

juce::String audioPath (const Source& source, const BytePath& folder, const SourceFiles& files)
{
    const auto known = files.find (&source);
    return storedPath (known != files.end() ? known->second : source.file, folder);
}

// What MIDI and audio clips share: where they lie, their name and their flags, in the file's order.
void writeClipPlacement (const Clip& c, juce::DynamicObject& o)
{
    o.setProperty (key::start, c.start);
    o.setProperty (key::offset, c.offset);
    o.setProperty (key::length, c.length);
    o.setProperty (key::name, c.name);
    o.setProperty (key::muted, c.muted);
    o.setProperty (key::locked, c.locked);
}

// Asked every notesBetweenChecks notes of a clip with the share of the clip written, as progress
// is asked between clips: whether to go on. A clip of millions of notes hears a stop as soon as a
// song of small clips does.
using Checkpoint = std::function<bool (double shareOfClip)>;
constexpr size_t notesBetweenChecks = 1 << 16;

// A MIDI clip's record as writeClipPlacement and its rows would make it, written straight out:
// its notes are most of a large song. False when the checkpoint said to stop.
bool writeMidiClip (const Clip& c, JsonTextStream& out, const Checkpoint& checkpoint)
{
    const auto field = [&out] (const juce::Identifier& k, const auto& value)
    {
        out.key (k);
        out.write (value);
    };
    out.beginObject();
    field (key::midi, true);
    field (key::start, c.start);
    field (key::offset, c.offset);
    field (key::length, c.length);
    field (key::name, c.name);
    field (key::muted, c.muted);
    field (key::locked, c.locked);
    field (key::colour, c.colour);
    out.key (key::notes);
    out.beginArray();
    const auto& notes = c.notes.list();
    for (size_t i = 0; i < notes.size(); ++i)
    {
        if (i % notesBetweenChecks == notesBetweenChecks - 1 && ! checkpoint ((double) i / (double) notes.size()))
            return false;
        const auto& n = notes[i];
        out.beginArray();
        out.write (n.start);
        out.write (n.length);
        out.write (n.pitch);
        out.write (n.velocity);
        out.end();
    }
    out.end();
    out.end();
    return true;
}

// A path the record holds: its own text while that still names the file from this folder (a save
// to the same place changes nothing), else the file's path relative to the new folder.
void keepRecordPath (const juce::var& record, const juce::Identifier& k, const BytePath& resolved,
                     const BytePath& folder, juce::DynamicObject& o)
{
    if (resolved.isEmpty())
        return;
    const auto text = record.getProperty (k, {}).toString();
    if (text.isEmpty() || BytePath::resolve (folder, text) != resolved)
        o.setProperty (k, storedPath (resolved, folder));
}

// The note editor's data of a clip whose unedited audio could not be loaded, as the file had it.
void keepTuneKeys (const KeptClipRecord& kept, const BytePath& folder, juce::DynamicObject& o)
{
    const auto& record = kept.record;
    o.setProperty (key::tuneFile, record.getProperty (key::tuneFile, {}));
    keepRecordPath (record, key::tuneFile, kept.tuneFile, folder, o);
    if (record.hasProperty (key::tuneOffset))
        o.setProperty (key::tuneOffset, record.getProperty (key::tuneOffset, {}));
    if (record.hasProperty (key::tuneEdits))
        o.setProperty (key::tuneEdits, record.getProperty (key::tuneEdits, {}));
}

juce::var audioClipToVar (const Clip& c, const BytePath& folder, const SourceFiles& files)
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    o->setProperty (key::file, audioPath (*c.source, folder, files));
    writeClipPlacement (c, *o);
    o->setProperty (key::reversed, c.reversed);
    o->setProperty (key::colour, c.colour);
    o->setProperty (key::gain, (double) c.gain);
    o->setProperty (key::fadeIn, c.fadeIn);
    o->setProperty (key::fadeOut, c.fadeOut);

    if (c.tuneSource != nullptr)
    {
        o->setProperty (key::tuneFile, audioPath (*c.tuneSource, folder, files));
        o->setProperty (key::tuneOffset, c.tuneOffset);
        o->setProperty (key::tuneEdits, c.tuneEdits.get());
    }
    else if (c.kept != nullptr && c.kept->record.hasProperty (key::tuneFile))
    {
        keepTuneKeys (*c.kept, folder, *o);
    }
    return result;
}

// A clip whose audio could not be loaded: the record as read, with only the values the user has
// changed since written anew, so that the clip comes back whole once its audio is found again.
juce::var missingClipToVar (const Clip& c, const BytePath& folder)
{
    const auto& kept = *c.kept;
    const auto& was = kept.asRead;
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    if (auto* read = kept.record.getDynamicObject()) // only read: the record is shared
        for (const auto& property : read->getProperties())
            o->setProperty (property.name, property.value);

    keepRecordPath (kept.record, key::file, kept.audioFile, folder, *o);
    keepRecordPath (kept.record, key::tuneFile, kept.tuneFile, folder, *o);

    if (c.start != was.start)
        o->setProperty (key::start, c.start);
    if (c.offset != was.offset)
        o->setProperty (key::offset, c.offset);
    if (c.length != was.length)
        o->setProperty (key::length, c.length);
    if (c.name != was.name)
        o->setProperty (key::name, c.name);
    if (c.muted != was.muted)
        o->setProperty (key::muted, c.muted);
    if (c.locked != was.locked)
        o->setProperty (key::locked, c.locked);
    if (c.reversed != was.reversed)
        o->setProperty (key::reversed, c.reversed);
    if (c.colour != was.colour)
        o->setProperty (key::colour, c.colour);
    if (c.gain != was.gain)
        o->setProperty (key::gain, (double) c.gain);
    if (c.fadeIn != was.fadeIn)
        o->setProperty (key::fadeIn, c.fadeIn);
    if (c.fadeOut != was.fadeOut)
        o->setProperty (key::fadeOut, c.fadeOut);
    return result;
}

juce::var trackToVar (const Track& t)
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);

    o->setProperty (key::uid, t.uid);
    o->setProperty (key::name, t.name);
    o->setProperty (key::colour, juce::String::toHexString ((juce::int64) t.colour));
    o->setProperty (key::volume, (double) t.volume);
    if (t.pan != 0.0f)
        o->setProperty (key::pan, (double) t.pan);
    o->setProperty (key::mute, t.mute);
    o->setProperty (key::solo, t.solo);
    if (t.input != 0)
        o->setProperty (key::input, t.input);
    if (t.inputStereo)
        o->setProperty (key::inputStereo, true);
    if (t.monitor)
        o->setProperty (key::monitor, true);
    if (t.height != 76.0f)
        o->setProperty (key::height, (double) t.height);

    if (t.kind == 1 && t.instrument != nullptr)
    {
        const int type = juce::jlimit (0, numInstrumentTypes - 1, t.instrument->getType());
        o->setProperty (key::kind, "midi");
        o->setProperty (key::instrument, instrumentTypeTable()[(size_t) type].id);
        o->setProperty (key::tone, (double) t.instrument->tone.load());
        o->setProperty (key::release, (double) t.instrument->release.load());
    }

    if (! t.autoVolume.empty())
        o->setProperty (key::autoVolume, pointRows (t.autoVolume));

    // Lanes and rules whose effect has left the chain are inert and go no further.
    juce::Array<juce::var> lanes;
    for (const auto& lane : t.autoLanes)
    {
        if (lane.points.empty())
            continue;
        const int index = lane.target < 2 ? -1 : chainIndexOf (t.effects, lane.effect);
        if (lane.target >= 2 && index < 0)
            continue;

        auto* l = new juce::DynamicObject();
        l->setProperty (key::target, lane.target);
        l->setProperty (key::effect, index);
        l->setProperty (key::points, pointRows (lane.points));
        lanes.add (juce::var (l));
    }
    if (! lanes.isEmpty())
        o->setProperty (key::autoLanes, std::move (lanes));

    juce::Array<juce::var> rules;
    for (const auto& rule : t.barRules)
    {
        const int index = chainIndexOf (t.effects, rule.effect);
        if (index < 0)
            continue;

        auto* r = new juce::DynamicObject();
        r->setProperty (key::on, rule.on);
        r->setProperty (key::every, rule.every);
        r->setProperty (key::when, rule.when);
        r->setProperty (key::effect, index);
        r->setProperty (key::target, rule.target);
        r->setProperty (key::value, (double) rule.value);
        r->setProperty (key::ramp, rule.ramp);
        rules.add (juce::var (r));
    }
    if (! rules.isEmpty())
        o->setProperty (key::barRules, std::move (rules));

    // Held in its place for the rows, which are made apart from the rest.
    o->setProperty (key::clips, juce::Array<juce::var>());
    o->setProperty (key::effects, effectChainToVar (t.effects));
    return result;
}

bool writeClip (const Clip& c, const BytePath& folder, const SourceFiles& files, JsonTextStream& out,
                const Checkpoint& checkpoint)
{
    if (c.midi)
        return writeMidiClip (c, out, checkpoint);
    if (c.source != nullptr)
        out.write (audioClipToVar (c, folder, files));
    else if (isMissingAudio (c))
        out.write (missingClipToVar (c, folder));
    return true;
}

// The project object with every track's clips still to be filled in.
juce::var projectWithoutClips (const Project& project)
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);

    o->setProperty (key::format, projectFormatName);
    o->setProperty (key::version, projectFormatVersion);
    if (project.layout.isObject() || project.layout.isArray())
        o->setProperty (key::layout, project.layout.clone());

    juce::Array<juce::var> tempoRows;
    for (const auto& p : project.tempoMap)
        tempoRows.add (juce::Array<juce::var> { juce::var (p.bar), juce::var (p.bpm), juce::var (p.numerator),
                                                juce::var (p.denominator) });
    o->setProperty (key::tempoMap, std::move (tempoRows));
    o->setProperty (key::tempo, project.tempoMap.empty() ? 120.0 : project.tempoMap.front().bpm);

    if (! project.markers.empty())
    {
        juce::Array<juce::var> rows;
        for (const auto& m : project.markers)
            rows.add (juce::Array<juce::var> { juce::var (m.time), juce::var (m.name) });
        o->setProperty (key::markers, std::move (rows));
    }

    if (project.loopStart < project.loopEnd)
        o->setProperty (key::loop, juce::Array<juce::var> { juce::var (project.loopStart), juce::var (project.loopEnd),
                                                           juce::var (project.loopOn) });

    o->setProperty (key::masterVolume, (double) project.masterVolume.load());
    o->setProperty (key::masterLimiter, project.masterLimiter.load());
    o->setProperty (key::masterPreset, project.masterPreset);
    // The chain comes back from its preset; what was tuned of its EQs is laid over it again.
    if (const auto eq = project.masterEqValues(); eq != masterPresetEqValues (project.masterPreset))
    {
        juce::Array<juce::var> gains;
        for (const float gain : eq)
            gains.add ((double) gain);
        o->setProperty (key::masterEq, std::move (gains));
    }
    o->setProperty (key::stereoWidth, (double) project.stereoWidth.load());

    juce::Array<juce::var> trackObjects;
    trackObjects.ensureStorageAllocated ((int) project.tracks.size());
    for (const auto& t : project.tracks)
        trackObjects.add (trackToVar (t));
    o->setProperty (key::tracks, std::move (trackObjects));
    return result;
}

// How far the reader would read what has been written so far.
bool withinReadLimits (const JsonTextStream& out)
{
    return out.bytes() <= maxProjectFileBytes && out.values() <= projectReadLimits.values
        && out.names() <= projectReadLimits.names && out.deepest() <= maxNestingDepth;
}

enum class Written
{
    whole,
    stopped,   // progress said so
    tooLarge,  // beyond what the reader takes
    failed     // the sink failed
};

// Writes the project object, each track object's "clips" made from its clips as it is reached.
// progress hears the share of clips written every 16 clips, and 1 before the end is handed over.
Written writeProject (const juce::var& value, const std::vector<const std::vector<Clip>*>& clips, const juce::File& projectFolder,
                      const SourceFiles& files, const LoadProgress& progress, JsonTextStream& out)
{
    const auto folder = BytePath::of (projectFolder);
    auto* project = value.getDynamicObject(); // only read: a snapshot's value may be written again
    const auto* trackObjects = value.getProperty (key::tracks, {}).getArray();
    if (project == nullptr || trackObjects == nullptr || trackObjects->size() != (int) clips.size())
        return Written::failed;

    size_t total = 0, done = 0;
    for (const auto* trackClips : clips)
        total += trackClips->size();
    const auto keepGoing = [&] {
        return progress == nullptr || (++done % 16 != 0) || progress ((double) done / (double) total);
    };
    // Within the clip that keepGoing has just counted: the stop, the limits and the sink.
    auto within = Written::whole;
    const Checkpoint checkpoint = [&] (double shareOfClip) {
        if (progress != nullptr && ! progress (((double) done - 1.0 + shareOfClip) / (double) total))
            within = Written::stopped;
        else if (! withinReadLimits (out))
            within = Written::tooLarge;
        else if (out.failed())
            within = Written::failed;
        return within == Written::whole;
    };

    const auto writeTrack = [&] (const juce::var& track, const std::vector<Clip>& trackClips) {
        out.beginObject();
        for (const auto& property : track.getDynamicObject()->getProperties())
        {
            out.key (property.name);
            if (property.name != key::clips)
            {
                out.write (property.value);
                continue;
            }
            out.beginArray();
            for (const auto& c : trackClips)
            {
                if (! keepGoing())
                    return Written::stopped;
                if (! writeClip (c, folder, files, out, checkpoint))
                    return within;
                if (! withinReadLimits (out))
                    return Written::tooLarge;
                if (out.failed())
                    return Written::failed;
            }
            out.end();
        }
        out.end();
        return Written::whole;
    };

    out.beginObject();
    for (const auto& property : project->getProperties())
    {
        out.key (property.name);
        if (property.name != key::tracks)
        {
            out.write (property.value);
            continue;
        }
        out.beginArray();
        for (int i = 0; i < trackObjects->size(); ++i)
            if (const auto written = writeTrack (trackObjects->getReference (i), *clips[(size_t) i]); written != Written::whole)
                return written;
        out.end();
    }
    out.end();
    if (! withinReadLimits (out))
        return Written::tooLarge;
    if (progress != nullptr && ! progress (1.0))
        return Written::stopped;
    return out.flush() ? Written::whole : Written::failed;
}

juce::String tooLargeText()
{
    return juce::String::fromUTF8 ("Projekt je příliš velký: uložený by už nešel otevřít (nejvýš ")
         + juce::String (maxProjectFileBytes >> 20) + " MB a " + juce::String (projectReadLimits.values / 1000000)
         + juce::String::fromUTF8 (" milionů hodnot).");
}

// Writes the project text straight into the file through a temporary that replaces it once whole.
// False with a Czech error, or with none when progress stopped it.
bool writeProjectStream (const juce::var& value, const std::vector<const std::vector<Clip>*>& clips, const juce::File& file,
                         const SourceFiles& files, const LoadProgress& progress, juce::String& error)
{
    auto written = Written::failed;
    const bool ok = writeFileAtomically (file, [&] (ReplacementFile& out) {
        JsonTextStream json ([&out] (const char* data, size_t size) { return out.write (data, size); });
        written = writeProject (value, clips, file.getParentDirectory(), files, progress, json);
        return written == Written::whole;
    }, error);
    if (written == Written::stopped)
        error.clear();
    else if (written == Written::tooLarge)
        error = tooLargeText();
    return ok;
}

std::vector<const std::vector<Clip>*> clipsOf (const std::vector<Track>& tracks)
{
    std::vector<const std::vector<Clip>*> clips;
    for (const auto& t : tracks)
        clips.push_back (&t.clips);
    return clips;
}
} // namespace

ProjectSnapshot takeProjectSnapshot (const Project& project)
{
    ProjectSnapshot snapshot;
    snapshot.value = projectWithoutClips (project);
    snapshot.clips.reserve (project.tracks.size());
    for (const auto& t : project.tracks)
        snapshot.clips.push_back (t.clips);
    auto sources = projectSources (project);
    snapshot.sources.reserve (sources.size());
    for (auto& source : sources)
    {
        auto file = source->file;
        snapshot.sources.push_back ({ std::move (source), std::move (file) });
    }
    return snapshot;
}

bool writeSnapshotFile (const ProjectSnapshot& snapshot, const juce::File& file, const SourceFiles& files,
                        const LoadProgress& progress, juce::String& error)
{
    // A source's own path may change on the message thread meanwhile: only the copies are read.
    auto where = files;
    for (const auto& s : snapshot.sources)
        where.emplace (s.source.get(), s.file);

    std::vector<const std::vector<Clip>*> clips;
    for (const auto& c : snapshot.clips)
        clips.push_back (&c);
    return writeProjectStream (snapshot.value, clips, file, where, progress, error);
}

juce::String projectToText (const Project& project, const juce::File& projectFile)
{
    std::string text;
    JsonTextStream json ([&text] (const char* data, size_t size) {
        text.append (data, size);
        return true;
    });
    writeProject (projectWithoutClips (project), clipsOf (project.tracks), projectFile.getParentDirectory(), {}, nullptr, json);
    json.flush();
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

bool writeProjectFile (const Project& project, const juce::File& file, juce::String& error)
{
    return writeProjectStream (projectWithoutClips (project), clipsOf (project.tracks), file, {}, nullptr, error);
}
} // namespace brenvo
