#include "project/ProjectJson.h"

#include "effects/EffectJson.h"
#include "engine/synth/Instrument.h"
#include "platform/AtomicFile.h"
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

juce::String audioPath (const Source& source, const juce::File& folder, const SourceFiles& files)
{
    const auto known = files.find (&source);
    const auto& file = known != files.end() ? known->second : source.file;
    if (file == juce::File())
        return {};
    return file.getRelativePathFrom (folder);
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

juce::var midiClipToVar (const Clip& c)
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    o->setProperty (key::midi, true);
    writeClipPlacement (c, *o);
    o->setProperty (key::colour, c.colour);

    juce::Array<juce::var> notes;
    notes.ensureStorageAllocated ((int) c.notes.size());
    for (const auto& n : c.notes)
        notes.add (juce::Array<juce::var> { juce::var (n.start), juce::var (n.length), juce::var (n.pitch),
                                            juce::var (n.velocity) });
    o->setProperty (key::notes, std::move (notes));
    return result;
}

// A path the record holds: its own text while that still names the file from this folder (a save
// to the same place changes nothing), else the file's path relative to the new folder.
void keepRecordPath (const juce::var& record, const juce::Identifier& k, const juce::File& resolved,
                     const juce::File& folder, juce::DynamicObject& o)
{
    if (resolved == juce::File())
        return;
    const auto text = record.getProperty (k, {}).toString();
    if (text.isEmpty() || folder.getChildFile (text.replaceCharacter ('\\', '/')) != resolved)
        o.setProperty (k, resolved.getRelativePathFrom (folder));
}

// The note editor's data of a clip whose unedited audio could not be loaded, as the file had it.
void keepTuneKeys (const KeptClipRecord& kept, const juce::File& folder, juce::DynamicObject& o)
{
    const auto& record = kept.record;
    o.setProperty (key::tuneFile, record.getProperty (key::tuneFile, {}));
    keepRecordPath (record, key::tuneFile, kept.tuneFile, folder, o);
    if (record.hasProperty (key::tuneOffset))
        o.setProperty (key::tuneOffset, record.getProperty (key::tuneOffset, {}));
    if (record.hasProperty (key::tuneEdits))
        o.setProperty (key::tuneEdits, record.getProperty (key::tuneEdits, {}));
}

juce::var audioClipToVar (const Clip& c, const juce::File& folder, const SourceFiles& files)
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
        o->setProperty (key::tuneEdits, c.tuneEdits);
    }
    else if (c.kept != nullptr && c.kept->record.hasProperty (key::tuneFile))
    {
        keepTuneKeys (*c.kept, folder, *o);
    }
    return result;
}

// A clip whose audio could not be loaded: the record as read, with only the values the user has
// changed since written anew, so that the clip comes back whole once its audio is found again.
juce::var missingClipToVar (const Clip& c, const juce::File& folder)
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

juce::var clipToVar (const Clip& c, const juce::File& folder, const SourceFiles& files)
{
    if (c.midi)
        return midiClipToVar (c);
    if (c.source != nullptr)
        return audioClipToVar (c, folder, files);
    if (isMissingAudio (c))
        return missingClipToVar (c, folder);
    return {};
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

// Fills one track object's clip rows; false as soon as progress asks to stop.
bool fillClips (const juce::var& track, const std::vector<Clip>& clips, const juce::File& folder, const SourceFiles& files,
                const std::function<bool()>& keepGoing)
{
    juce::Array<juce::var> rows;
    rows.ensureStorageAllocated ((int) clips.size());
    for (const auto& c : clips)
    {
        if (keepGoing != nullptr && ! keepGoing())
            return false;
        if (auto row = clipToVar (c, folder, files); ! row.isVoid())
            rows.add (std::move (row));
    }
    if (auto* o = track.getDynamicObject())
        o->setProperty (key::clips, std::move (rows));
    return true;
}
} // namespace

juce::var Project::toVar (const juce::File& projectFile) const
{
    auto result = projectWithoutClips (*this);
    const auto* trackObjects = result.getProperty (key::tracks, {}).getArray();
    for (size_t i = 0; i < tracks.size(); ++i)
        fillClips (trackObjects->getReference ((int) i), tracks[i].clips, projectFile.getParentDirectory(), {}, nullptr);
    return result;
}

ProjectSnapshot takeProjectSnapshot (const Project& project)
{
    ProjectSnapshot snapshot;
    snapshot.value = projectWithoutClips (project);
    snapshot.clips.reserve (project.tracks.size());
    for (const auto& t : project.tracks)
        snapshot.clips.push_back (t.clips);
    for (auto& source : projectSources (project))
    {
        auto file = source->file;
        snapshot.sources.push_back ({ std::move (source), std::move (file) });
    }
    return snapshot;
}

bool snapshotToText (ProjectSnapshot& snapshot, const juce::File& projectFile, const SourceFiles& files,
                     const LoadProgress& progress, juce::String& text)
{
    size_t total = 0, done = 0;
    for (const auto& clips : snapshot.clips)
        total += clips.size();
    // Rows are most of the work; the text is made in one go after them.
    const auto keepGoing = [&] {
        ++done;
        return progress == nullptr || (done % 16 != 0) || progress (0.85 * (double) done / (double) total);
    };

    // A source's own path may change on the message thread meanwhile: only the copies are read.
    auto where = files;
    for (const auto& s : snapshot.sources)
        where.emplace (s.source.get(), s.file);

    const auto* trackObjects = snapshot.value.getProperty (key::tracks, {}).getArray();
    if (trackObjects == nullptr || trackObjects->size() != (int) snapshot.clips.size())
        return false;
    for (size_t i = 0; i < snapshot.clips.size(); ++i)
        if (! fillClips (trackObjects->getReference ((int) i), snapshot.clips[i], projectFile.getParentDirectory(), where, keepGoing))
            return false;
    if (progress != nullptr && ! progress (0.85))
        return false;
    text = toJsonText (snapshot.value, LineEnd::crlf);
    return progress == nullptr || progress (1.0);
}

juce::String projectToText (const Project& project, const juce::File& projectFile)
{
    return toJsonText (project.toVar (projectFile), LineEnd::crlf);
}

juce::String projectTextProblem (const juce::String& text)
{
    juce::String limitError;
    if ((juce::int64) text.getNumBytesAsUTF8() <= maxProjectFileBytes && jsonWithinLimits (text, projectReadLimits, limitError))
        return {};
    return juce::String::fromUTF8 ("Projekt je příliš velký: uložený by už nešel otevřít (nejvýš ")
         + juce::String (maxProjectFileBytes >> 20) + " MB a " + juce::String (projectReadLimits.values / 1000000)
         + juce::String::fromUTF8 (" milionů hodnot).");
}

bool writeProjectFile (const Project& project, const juce::File& file, juce::String& error)
{
    const auto text = projectToText (project, file);
    error = projectTextProblem (text);
    return error.isEmpty() && writeTextFileAtomically (file, text, error);
}
} // namespace brenvo
