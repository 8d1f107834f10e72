/*
 * Checks how a song gets into its JSON file and back. A song is written with projectToText,
 * writeProjectFile or a snapshot, and read with readProjectText, readProjectFile or openProject,
 * mostly inside a fresh folder made by the fixture. The tests compare bytes, ids, clamped values
 * and the messages meant for the user. expectSane holds the rules a loaded song must meet, and the
 * tests with damaged input rely on it. Reading fills a separate list of tracks, which a test has
 * to put into the project before that song can be written again.
 */
#include "effects/EffectJson.h"
#include "effects/EffectSlots.h"
#include "engine/synth/Instrument.h"
#include "platform/JsonText.h"
#include "project/AudioFormats.h"
#include "project/ProjectAudio.h"
#include "project/ProjectJson.h"
#include "project/ProjectOpening.h"
#include "project/ProjectSnapshot.h"
#include "project/Source.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include <sys/stat.h>

using namespace brenvo;

namespace
{
// What one read gives back. missing starts at -1, a count no load can give, so a successful read
// that forgets to set it fails the check for 0 or more in expectSane.
struct Loaded
{
    bool ok = false;
    std::vector<Track> tracks;
    int missing = -1;
    juce::String error;
};

// A project object around the given tracks array and extra top-level members.
juce::String doc (const juce::String& tracks, const juce::String& extra = {})
{
    // The extra members go before the tracks and bring their own comma, so with none given the
    // text stays valid JSON. With extra "\"version\": 99" and tracks "[5]" the result is an object
    // with format, version and tracks, in that order.
    return "{\"format\": \"brenvo-project\", " + (extra.isEmpty() ? juce::String() : extra + ", ") + "\"tracks\": " + tracks + "}";
}

// For literals with letters outside ASCII: juce::String's plain constructor from const char*
// expects ASCII, so such text has to be named as UTF-8.
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// Gives each test its own folder with a project path in it. The path is only a name until a test
// writes the file, but reading text needs it anyway: relative audio paths such as "Zvuk/a.wav" are
// looked up from its folder.
class ProjectFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerAudioFormats (formats);
        folder = test::freshFolder ("projekt");
        file = folder.getChildFile ("Song.brenvo");
    }

    // Writes a mono 16-bit sine into the Zvuk folder and makes that folder if needed. The frame
    // count is seconds times rate, rounded: 10 s at the default 8000 Hz is 80000 frames, so a test
    // can rely on the source's length when it checks how clips are cut.
    juce::File audio (const juce::String& name, double seconds, double rate = 8000.0)
    {
        auto f = folder.getChildFile ("Zvuk").getChildFile (name);
        f.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> b (1, (int) std::lround (seconds * rate));
        const auto s = test::sine (220.0, rate, b.getNumSamples());
        b.copyFrom (0, 0, s.data(), b.getNumSamples());
        EXPECT_TRUE (test::writeWav (f, b, rate, 16));
        return f;
    }

    // Writes the file and loads it at once, so a clip built in memory points at audio that really
    // exists beside the project and can be found again when the song is read.
    std::shared_ptr<Source> source (const juce::String& name, double seconds)
    {
        auto s = loadSource (formats, BytePath::of (audio (name, seconds)));
        EXPECT_NE (s, nullptr);
        return s;
    }

    Loaded read (Project& p, const juce::String& text)
    {
        // A new Loaded for each read, so nothing from an earlier read can pass for a result of
        // this one. The tracks stay in it; the project's own list is not filled here.
        Loaded r;
        r.ok = readProjectText (text, file, p, formats, r.tracks, r.missing, r.error);
        return r;
    }

    // A project holding every kind of record the file stores, and some the writer must drop.
    void buildRichProject (Project& p)
    {
        // The layout is free JSON that the project carries along, so it mixes a nested object, a
        // fraction, a boolean and an array of different types to show that the tree comes back
        // whole.
        p.layout = juce::JSON::parse (R"({"panely": {"mixer": true, "sirka": 310.5}, "okna": ["efekty", 2]})");
        setTempoPoint (p.tempoMap, { 4, 90.5, 3, 4 });
        setTempoPoint (p.tempoMap, { 12, 140.0, 7, 8 });
        p.markers.push_back ({ ++p.nextId, 1.5, "Sloka" });
        // Letters outside ASCII, a backslash and plain quotes in one name, so that both the
        // encoding and the JSON escaping have something to get wrong.
        p.markers.push_back ({ ++p.nextId, 30.25, u8 ("Refrén – „velký“ \\ \"x\"") });
        p.loopStart = 2.0;
        p.loopEnd = 10.0;
        p.loopOn = true;
        p.masterVolume = 0.5f;
        p.masterLimiter = false;
        p.setMasterPreset (2);
        p.stereoWidth = 1.5f;

        // This reference lives only as long as the track list does not grow: a push_back may move
        // the tracks. Everything that uses vocal, down to the reverb settings shared with the
        // drums, therefore comes before the first push_back to p.tracks below.
        auto& vocal = p.tracks[0];
        vocal.name = u8 ("Zpěv");
        vocal.pan = -0.25f;
        vocal.input = 3;
        vocal.inputStereo = true;
        vocal.monitor = true;
        vocal.height = 120.0f;
        vocal.mute = true;
        // The points are time, value and curve. All three curve values, 0, 1 and 2, occur, since
        // the writer leaves out a 0 and the reader has to put it back.
        vocal.autoVolume = { { 0.0, 1.0f, 0 }, { 2.0, 0.5f, 2 }, { 4.0, 0.25f, 1 } };

        vocal.effects.push_back (makeEffect (EffectType::eq, ++p.nextId));
        vocal.effects.push_back (makeEffect (EffectType::reverb, ++p.nextId));
        vocal.effects.push_back (makeEffect (EffectType::compressor, ++p.nextId));
        // The same link number is given to the drums' reverb below, which also takes over this
        // effect's params. Together they make one linked pair across two tracks, and the round
        // trip checks that the loaded pair shares one params object again.
        vocal.effects[1].link = 3;
        vocal.effects[2].params->params[0] = 0.125f;
        vocal.effects[2].params->on = false;
        // Lanes and rules name their effect by id in memory but by position in the chain in the
        // file. The ids are taken here so that the records below aim at real effects, while 9999
        // aims at none.
        const int eqId = vocal.effects[0].id, reverbId = vocal.effects[1].id;

        vocal.autoLanes.push_back ({ 1, 0, { { 0.5, 0.25f, 0 }, { 1.0, 0.75f, 1 } } });
        vocal.autoLanes.push_back ({ 2, eqId, { { 0.0, 0.3f, 0 } } });
        vocal.autoLanes.push_back ({ 6, reverbId, { { 1.0, 0.1f, 2 }, { 3.0, 0.9f, 0 } } });
        vocal.autoLanes.push_back ({ 5, 9999, { { 1.0, 0.1f, 0 } } }); // its effect is gone
        vocal.autoLanes.push_back ({ 7, eqId, {} });                      // no points
        // The values are id, on, every, when, effect, target, value and ramp. Apart from its
        // effect, the second rule below carries the very values the reader uses for a rule that
        // states nothing else, so only the unknown effect can be the reason it is dropped.
        vocal.barRules.push_back ({ ++p.nextId, false, 2, 3, eqId, 5, 0.25f, 2 });
        vocal.barRules.push_back ({ ++p.nextId, true, 4, -1, 9999, 2, 0.8f, 0 }); // its effect is gone

        auto a = source ("a.wav", 2.0);
        Clip c;
        c.id = ++p.nextId;
        c.source = a;
        c.start = 1.0;
        c.offset = 0.25;
        c.length = 1.5;
        c.name = "nahravka";
        c.reversed = true;
        c.gain = 1.5f;
        c.fadeIn = 0.1;
        c.fadeOut = 0.2;
        vocal.clips.push_back (c);
        // The same Clip object is changed and pushed again, so the second clip keeps the source,
        // offset, length, gain and fades of the first. Two clips on one Source are what the round
        // trip needs to show that a file is loaded once and shared.
        c.id = ++p.nextId;
        c.start = 5.0;
        c.reversed = false;
        c.locked = true;
        c.colour = (int) 0xff7d7af7;
        vocal.clips.push_back (c);

        Clip tuned;
        tuned.id = ++p.nextId;
        tuned.source = source ("b.wav", 1.0);
        // A tuned clip has two files: the one it plays and the one its note edits start from. They
        // have different lengths here, 1 s and 3 s.
        tuned.tuneSource = source ("c.wav", 3.0);
        tuned.tuneOffset = 0.5;
        tuned.tuneEdits = juce::JSON::parse (R"([{"nota": 60, "posun": -0.5}, {"nota": 62, "posun": 1}])");
        tuned.start = 8.0;
        tuned.length = 0.75;
        tuned.muted = true;
        vocal.clips.push_back (tuned);

        Clip empty; // neither audio nor MIDI: not written
        empty.id = ++p.nextId;
        empty.length = 3.0;
        vocal.clips.push_back (empty);

        // createMidiTrack only returns the track, so it is filled first and moved into the project
        // at the end, when nothing needs the reference to the vocal track any more.
        auto drums = p.createMidiTrack (2, Instrument::drums);
        drums.instrument->tone = 0.3f;
        drums.instrument->release = 0.7f;
        drums.solo = true;
        Clip pattern;
        pattern.id = ++p.nextId;
        pattern.midi = true;
        pattern.start = 0.5;
        pattern.offset = 0.125;
        pattern.length = 4.0;
        pattern.name = u8 ("Rytmus č. 1");
        pattern.colour = (int) 0xffa05cf2;
        pattern.locked = true;
        // Eight notes half a second apart, from 0 to 3.5 s, inside the clip's 4 s. The pitches go
        // round 36, 42 and 48 and the velocities climb from 64 to 120, so a mixed-up order or
        // column would show in the text.
        for (int i = 0; i < 8; ++i)
            pattern.notes.push_back ({ ++p.nextId, i * 0.5, 0.25, 36 + (i % 3) * 6, 64 + i * 8 });
        drums.clips.push_back (pattern);
        drums.effects.push_back (makeEffect (EffectType::reverb, ++p.nextId));
        drums.effects.back().link = 3;
        // Assigning the pointer drops the settings makeEffect had just made for this reverb. From
        // here on a change made through either track is seen by both.
        drums.effects.back().params = vocal.effects[1].params;
        drums.effects.push_back (makeEffect (EffectType::delay, ++p.nextId));
        drums.barRules.push_back ({ ++p.nextId, true, 1, 0, drums.effects[1].id, 27, 1.0f, 1 });
        p.tracks.push_back (std::move (drums));

        // A MIDI track with an instrument and no clips, so that an empty track of this kind is
        // stored as well.
        auto bass = p.createMidiTrack (3, Instrument::bass);
        p.tracks.push_back (std::move (bass));
    }

    juce::AudioFormatManager formats;
    juce::File folder, file;
};

// Gives the names in the order the object holds them, so a comparison with a list checks the order
// of the keys too and not only their presence. Anything that is not an object gives an empty list.
std::vector<juce::String> keysOf (const juce::var& v)
{
    std::vector<juce::String> keys;
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.push_back (p.name.toString());
    return keys;
}

// What every load must leave behind, however broken its file.
void expectSane (const Project& p, const Loaded& r, const juce::String& what)
{
    SCOPED_TRACE (what.toStdString());
    // A refused file only owes the user a reason. The project is not looked at here; that a
    // refusal leaves it untouched is checked by the test of non-projects.
    if (! r.ok)
    {
        EXPECT_TRUE (r.error.isNotEmpty());
        return;
    }

    ASSERT_FALSE (p.tempoMap.empty());
    // The map has to begin at bar 0, so there is a tempo for the very start of the song. The loop
    // below adds that bars strictly rise, which also rules out two points on one bar.
    EXPECT_EQ (p.tempoMap.front().bar, 0);
    for (size_t i = 0; i < p.tempoMap.size(); ++i)
    {
        const auto& t = p.tempoMap[i];
        EXPECT_TRUE (t.bpm >= 20.0 && t.bpm <= 300.0);
        EXPECT_TRUE (t.numerator >= 1 && t.numerator <= 32 && t.denominator >= 1 && t.denominator <= 32);
        if (i > 0)
        {
            EXPECT_LT (p.tempoMap[i - 1].bar, t.bar);
        }
    }

    // One set for markers, master effects, track effects, rules, clips and notes: they all draw
    // from the same counter, so an id may not repeat even between different kinds. No id may be
    // above nextId either, or a later draw could hand it out again.
    std::set<int> ids;
    auto newId = [&] (int id) {
        EXPECT_GT (id, 0);
        EXPECT_LE (id, p.nextId);
        EXPECT_TRUE (ids.insert (id).second) << "id " << id << " twice";
    };

    for (size_t i = 0; i < p.markers.size(); ++i)
    {
        newId (p.markers[i].id);
        EXPECT_TRUE (p.markers[i].time >= 0.0 && p.markers[i].time <= maxProjectSeconds);
        if (i > 0)
        {
            EXPECT_LE (p.markers[i - 1].time, p.markers[i].time);
        }
    }
    // The end only has to be finite. It may lie before the start or even below zero, as when the
    // file holds -1e999, but then the loop has to be off.
    EXPECT_TRUE (std::isfinite (p.loopEnd) && p.loopStart >= 0.0);
    EXPECT_TRUE (! p.loopOn || p.loopEnd > p.loopStart);
    EXPECT_TRUE (p.masterVolume >= 0.0f && p.masterVolume <= 1.0f);
    EXPECT_TRUE (p.stereoWidth >= 0.0f && p.stereoWidth <= 2.0f);
    EXPECT_TRUE (p.masterPreset >= 0 && p.masterPreset <= 3);
    for (const auto& e : p.masterChain)
        newId (e.id);

    auto pointsSane = [] (const std::vector<AutomationPoint>& points) {
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_TRUE (points[i].time >= 0.0 && points[i].time <= maxProjectSeconds);
            EXPECT_TRUE (points[i].value >= 0.0f && points[i].value <= 1.0f);
            EXPECT_TRUE (points[i].curve >= 0 && points[i].curve <= 2);
            if (i > 0)
            {
                EXPECT_LE (points[i - 1].time, points[i].time);
            }
        }
    };

    ASSERT_FALSE (r.tracks.empty());
    EXPECT_GE (r.missing, 0);
    for (const auto& t : r.tracks)
    {
        // Track uids stay out of the shared set on purpose: they are read from the file as they
        // are, and a file that uses one uid for two tracks keeps both.
        EXPECT_GT (t.uid, 0);
        EXPECT_LE (t.uid, p.nextId);
        EXPECT_TRUE (t.volume >= 0.0f && t.volume <= 1.0f);
        EXPECT_TRUE (t.pan >= -1.0f && t.pan <= 1.0f);
        EXPECT_TRUE (t.height >= 52.0f && t.height <= 600.0f);
        EXPECT_TRUE (t.input >= -1 && t.input <= 63);
        EXPECT_TRUE (t.kind == 0 || t.kind == 1);
        // Both directions at once: a MIDI track has an instrument, and an audio track has none.
        EXPECT_EQ (t.kind == 1, t.instrument != nullptr);
        if (t.instrument != nullptr)
        {
            EXPECT_TRUE (t.instrument->tone >= 0.0f && t.instrument->tone <= 1.0f);
            EXPECT_TRUE (t.instrument->release >= 0.0f && t.instrument->release <= 1.0f);
        }
        pointsSane (t.autoVolume);

        // Collected before the lanes and rules are checked, since those may only point into the
        // chain of their own track.
        std::set<int> chainIds;
        for (const auto& e : t.effects)
        {
            newId (e.id);
            chainIds.insert (e.id);
            // The highest link number in the song must be covered by lastLink, so the next number
            // counted on from it cannot fall into a group that was loaded.
            EXPECT_LE (e.link, p.lastLink);
        }
        std::set<std::pair<int, int>> lanePairs;
        for (const auto& lane : t.autoLanes)
        {
            EXPECT_TRUE (lane.target >= 1 && lane.target <= 27);
            // A lane with target 1 belongs to the track and carries effect 0. Targets 2 to 27
            // belong to an effect, which must be in this track's chain.
            EXPECT_TRUE (lane.target == 1 ? lane.effect == 0 : chainIds.count (lane.effect) == 1);
            // One lane for each pair of target and effect. A file may list a pair twice, and the
            // reader then joins the points into one lane.
            EXPECT_TRUE (lanePairs.insert ({ lane.target, lane.effect }).second);
            pointsSane (lane.points);
        }
        for (const auto& rule : t.barRules)
        {
            newId (rule.id);
            EXPECT_EQ (chainIds.count (rule.effect), 1u);
            EXPECT_TRUE (rule.every >= 1 && rule.every <= 64 && rule.when >= -1 && rule.when <= 16);
            EXPECT_TRUE (rule.target >= 2 && rule.target <= 27 && rule.ramp >= 0 && rule.ramp <= 2);
            EXPECT_TRUE (rule.value >= 0.0f && rule.value <= 1.0f);
        }
        for (const auto& c : t.clips)
        {
            newId (c.id);
            EXPECT_TRUE (c.start >= 0.0 && c.start <= maxProjectSeconds && c.offset >= 0.0 && c.offset <= maxProjectSeconds);
            EXPECT_TRUE (c.length > 0.01 && c.length <= maxProjectSeconds);
            if (c.midi)
            {
                // A MIDI clip can only be played on a track with an instrument. One found on an
                // audio track is kept as a silent clip with its record, and so does not come
                // through here as MIDI.
                EXPECT_EQ (t.kind, 1);
                for (const auto& n : c.notes)
                {
                    newId (n.id);
                    EXPECT_TRUE (n.start >= 0.0 && n.length >= 0.02 && n.length <= maxProjectSeconds);
                    EXPECT_TRUE (n.pitch >= 0 && n.pitch <= 127 && n.velocity >= 1 && n.velocity <= 127);
                }
            }
            else
            {
                // Audio that failed to load leaves the clip without sound, holding its record.
                if (c.source == nullptr)
                    EXPECT_TRUE (isMissingAudio (c) && c.kept->audioMissing);
                else
                    EXPECT_LE (c.length, c.source->getLengthSeconds() - c.offset + 1e-9);
                // The small slack in the length check above is for rounding: the length is cut to
                // the source's length minus the offset, and the same sum may differ in its last
                // digits.
                EXPECT_TRUE (c.gain >= 0.0f && c.gain <= 8.0f && c.fadeIn >= 0.0 && c.fadeOut >= 0.0);
            }
        }
    }
}

// Every place of a JSON tree, as the steps that lead to it.
using Step = juce::var; // an Identifier's text for objects, an int for arrays
// Notes a container before what is in it and never the root. The path is one shared vector: a step
// is pushed, copied into places, used for the deeper levels and popped again. For {"a": [1]} the
// places are a and then a/0.
void collectPlaces (const juce::var& v, std::vector<Step>& path, std::vector<std::vector<Step>>& places)
{
    if (auto* o = v.getDynamicObject())
    {
        for (const auto& p : o->getProperties())
        {
            path.push_back (p.name.toString());
            places.push_back (path);
            collectPlaces (p.value, path, places);
            path.pop_back();
        }
    }
    else if (auto* a = v.getArray())
    {
        for (int i = 0; i < a->size(); ++i)
        {
            path.push_back (i);
            places.push_back (path);
            collectPlaces (a->getReference (i), path, places);
            path.pop_back();
        }
    }
}

// Walks to the container that holds the last step and sets the value there, so the tree passed in
// is changed. The path must not be empty and must come from a tree of the same shape: the pointers
// on the way are used without a check.
void replaceAt (juce::var& root, const std::vector<Step>& path, const juce::var& replacement)
{
    juce::var* v = &root;
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        if (path[i].isString())
            v = v->getDynamicObject()->getProperties().getVarPointer (juce::Identifier (path[i].toString()));
        else
            v = &v->getArray()->getReference ((int) path[i]);
    }
    if (path.back().isString())
        v->getDynamicObject()->setProperty (juce::Identifier (path.back().toString()), replacement);
    else
        v->getArray()->set ((int) path.back(), replacement);
}
} // namespace

// A key missing from these lists is as important as one that is there: markers, loop, layout,
// kind, pan and the like appear only when they differ from what the reader would assume.
TEST_F (ProjectFile, FreshProjectWritesOnlyWhatItMust)
{
    Project p;
    const auto v = juce::JSON::parse (projectToText (p, file));
    // The text is parsed again, not compared as a whole, so the test fixes the keys and their
    // order and leaves the spacing to the byte comparison further down.
    EXPECT_EQ (keysOf (v), (std::vector<juce::String> { "format", "version", "tempoMap", "tempo", "masterVolume",
                                                        "masterLimiter", "masterPreset", "stereoWidth", "tracks" }));
    EXPECT_EQ (v["format"].toString(), "brenvo-project");
    EXPECT_EQ ((int) v["version"], 3);
    // A row is bar, tempo, numerator and denominator. The bar is written as a whole number and the
    // tempo with a decimal point even when it is 120.
    EXPECT_EQ (juce::JSON::toString (v["tempoMap"], true), "[[0, 120.0, 4, 4]]");
    const auto track = v["tracks"][0];
    EXPECT_EQ (keysOf (track), (std::vector<juce::String> { "uid", "name", "colour", "volume", "mute", "solo", "clips", "effects" }));
    // The colour goes out as eight hex digits with alpha first and no prefix, unlike a clip's
    // colour, which is written as a signed number.
    EXPECT_EQ (track["colour"].toString(), "ffa05cf2");
    EXPECT_TRUE (track["clips"].isArray() && track["clips"].getArray()->isEmpty());
}

// The song here is set up by hand with states that have no meaning in a file: a loop of no length,
// a rule without an effect and a MIDI track without an instrument.
TEST_F (ProjectFile, WriterOmitsDefaultsAndDropsWhatHasNoTarget)
{
    Project p;
    // Start and end are equal while the loop is on. Such a loop spans nothing, so no loop key is
    // written and the song reads back with the loop off.
    p.loopStart = p.loopEnd = 4.0;
    p.loopOn = true;
    auto& t = p.tracks[0];
    t.colour = 0xff7d7af7;
    t.autoVolume = { { 1.0, 0.5f, 0 }, { 2.0, 0.25f, 2 } };
    t.autoLanes.push_back ({ 1, 0, { { 0.0, 0.5f, 0 } } });
    t.barRules.push_back ({ ++p.nextId, true, 4, -1, 77, 2, 0.8f, 0 }); // chain empty
    Track midiWithoutSynth = p.createTrack (2);
    // Only the kind says MIDI; there is no instrument to name. The kind is then left out and the
    // track reads back as an audio track, while its pan and height, which differ from the
    // defaults, are still stored.
    midiWithoutSynth.kind = 1;
    midiWithoutSynth.pan = 0.25f;
    midiWithoutSynth.height = 120.0f;
    p.tracks.push_back (std::move (midiWithoutSynth));

    const auto v = juce::JSON::parse (projectToText (p, file));
    EXPECT_FALSE (v.hasProperty ("loop"));
    EXPECT_EQ (v["tracks"][0]["colour"].toString(), "ff7d7af7");
    // The curve is the third value of a point and is written only when it is not 0, so the first
    // row has two values and the second has three.
    EXPECT_EQ (juce::JSON::toString (v["tracks"][0]["autoVolume"], true), "[[1.0, 0.5], [2.0, 0.25, 2]]");
    // In the file a lane names its effect by position in the chain, where 0 is the first effect.
    // The volume lane has no effect, so it is written as -1 to keep it apart from that one.
    EXPECT_EQ ((int) v["tracks"][0]["autoLanes"][0]["effect"], -1);
    EXPECT_FALSE (v["tracks"][0].hasProperty ("barRules"));
    EXPECT_FALSE (v["tracks"][0].hasProperty ("pan"));
    EXPECT_FALSE (v["tracks"][0].hasProperty ("height"));
    EXPECT_FALSE (v["tracks"][1].hasProperty ("kind"));
    EXPECT_EQ ((double) v["tracks"][1]["pan"], 0.25);
    EXPECT_EQ ((double) v["tracks"][1]["height"], 120.0);
}

// Writes the song, reads it into a second project and writes that one again. Equal texts prove
// that nothing the file holds is lost or altered on the way, and the checks after it cover what
// two equal texts could hide.
TEST_F (ProjectFile, RoundTripKeepsEveryRecord)
{
    Project p;
    buildRichProject (p);
    const auto text = projectToText (p, file);

    // Relative paths with forward slashes; unknown targets and empty clips dropped.
    const auto v = juce::JSON::parse (text);
    const auto vocal = v["tracks"][0];
    EXPECT_EQ (vocal["clips"][0]["file"].toString(), "Zvuk/a.wav");
    EXPECT_EQ (vocal["clips"][2]["tuneFile"].toString(), "Zvuk/c.wav");
    // Fewer records than were built: 3 of 4 clips, 3 of 5 lanes and 1 of 2 rules. What is gone has
    // no audio or MIDI, no points, or an effect that does not exist.
    EXPECT_EQ (vocal["clips"].getArray()->size(), 3);
    EXPECT_EQ (vocal["autoLanes"].getArray()->size(), 3);
    EXPECT_EQ (vocal["barRules"].getArray()->size(), 1);
    // The clip's colour 0xffa05cf2 read as a signed 32-bit number: 0xa05cf2 is 10509554, and
    // taking away 16777216 gives -6267662.
    EXPECT_EQ ((int) v["tracks"][1]["clips"][0]["colour"], -6267662);
    EXPECT_EQ (v["tracks"][1]["instrument"].toString(), "drums");
    EXPECT_TRUE (text.contains (u8 ("Zpěv")));

    // Through a real file: UTF-8, CR LF only.
    juce::String error;
    ASSERT_TRUE (writeProjectFile (p, file, error)) << error;
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto raw = bytes.toString();
    EXPECT_TRUE (raw.contains ("\r\n"));
    // Once the pairs are taken out, a line feed that is left must have stood alone.
    EXPECT_FALSE (raw.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize()), text);

    Project q;
    // Starts the second project's counter far above the ids in use, so the clips, effects and
    // notes read back get other ids than they had. The texts can then only match because those ids
    // are not written; track uids are, and come back as they were.
    q.nextId = 500;
    Loaded r;
    ASSERT_TRUE (readProjectFile (file, q, formats, r.tracks, r.missing, r.error)) << r.error;
    // readProjectFile returns its result directly, so the flag expectSane looks at has to be set
    // by hand.
    r.ok = true;
    EXPECT_EQ (r.missing, 0);
    expectSane (q, r, "round trip");
    {
        // The project's own list may only change under its lock, which is held just for the swap.
        const ScopedLock sl (q.lock);
        std::swap (q.tracks, r.tracks);
    }
    EXPECT_EQ (projectToText (q, file), text);

    // What the text cannot show: shared sources, link groups, instruments.
    const auto& t0 = q.tracks[0];
    // Two clips of one file must share a single Source after loading, as they did when they were
    // built; two copies would write the same text.
    EXPECT_EQ (t0.clips[0].source, t0.clips[1].source);
    EXPECT_EQ (t0.clips[0].source->file, brenvo::BytePath::of (folder.getChildFile ("Zvuk/a.wav")));
    EXPECT_EQ (t0.effects[1].params, q.tracks[1].effects[0].params);
    EXPECT_EQ (q.lastLink, 3);
    EXPECT_EQ (q.tracks[1].instrument->getType(), (int) Instrument::drums);
    EXPECT_EQ (q.tracks[2].instrument->getType(), (int) Instrument::bass);
    EXPECT_EQ (q.masterChain.size(), 3u);
    EXPECT_EQ (q.tracks[0].uid, p.tracks[0].uid);
    EXPECT_EQ (q.tracks[1].uid, p.tracks[1].uid);

    // Only when the variable is set: saves this rich song and a fresh one as starting files for
    // the fuzzer. An ordinary run writes nothing outside its own folder.
    if (auto* seeds = std::getenv ("BRENVO_FUZZ_SEED_DIR"))
    {
        juce::File dir (seeds);
        dir.createDirectory();
        dir.getChildFile ("rich.brenvo").replaceWithText (text);
        Project fresh;
        dir.getChildFile ("fresh.brenvo").replaceWithText (projectToText (fresh, file));
    }
}

// The writer's bytes for a song of every kind of record: the rich song, clips whose audio is gone
// (kept as read, one with a value changed since), a MIDI clip on an audio track, numbers and texts
// at the edges of their forms, and a clip of many notes. The file beside the test holds what the
// writer has always made of it; a save through a snapshot writes the same, and so does the song
// read back from it.
TEST_F (ProjectFile, WritesEveryRecordByteForByteAsEver)
{
    Project p;
    buildRichProject (p);
    Project kept;
    // Has to come after buildRichProject, which wrote a.wav. The first clip's file does not exist,
    // the second has its audio but not the original its note edits start from, and the third is
    // MIDI on an audio track. All three go through the reader, so they carry the records it keeps.
    const auto r = read (kept, doc (R"([{"name": "Chyb\u00ed", "clips": [
        {"file": "Zvuk/pryc.wav", "start": 1.5, "length": 2, "budouci": {"x": [1, 2.5, "\u00e9"]}, "gain": 0.7},
        {"file": "Zvuk/a.wav", "length": 1, "tuneFile": "Zvuk/puvodni-pryc.wav", "tuneOffset": 0.25,
         "tuneEdits": [[0.1, 0.2, 60, 61, 1, 1, 0, 0.04]]},
        {"midi": true, "start": 3, "length": 2, "notes": [[0, 0.5, 60, 100]]}]}])"));
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (r.tracks.size(), 1u);
    ASSERT_EQ (r.tracks[0].clips.size(), 3u);
    auto odd = r.tracks[0];
    odd.uid = 40;
    odd.clips[0].start = 4.75; // changed since it was read
    odd.name = u8 ("Tab\there \"uvozovky\" \\ řádek\nkonec\x01\x7f");
    // Times and values at the edge of their notation: a very small number, one whose digits run to
    // the last place of a double, a third held as a float and a large time with a fraction.
    odd.autoVolume = { { 1.0e-9, 0.1f, 0 }, { 0.30000000000000004, 1.0f / 3.0f, 1 }, { 123456.789, 0.0f, 2 } };

    auto* layout = new juce::DynamicObject();
    layout->setProperty ("maly", 1.0e-7);
    layout->setProperty ("velky", 1.0e20);
    layout->setProperty ("soucet", 0.1 + 0.2);
    layout->setProperty ("zaporna", -2.5e-3);
    layout->setProperty ("nula", -0.0);
    layout->setProperty ("cely", 123456789);
    layout->setProperty ("dlouhy", (juce::int64) 1 << 40);
    // JSON has no notation for this value or the infinity below. What the writer puts in their
    // place is fixed by the stored file, and it has to read back to the same bytes.
    layout->setProperty ("nic", std::numeric_limits<double>::quiet_NaN());
    layout->setProperty ("nekonecno", -std::numeric_limits<double>::infinity());
    layout->setProperty ("ano", true);
    layout->setProperty ("prazdny", juce::var (new juce::DynamicObject()));
    layout->setProperty ("pole", juce::Array<juce::var>());
    layout->setProperty ("hloubka", juce::JSON::parse ("[[[[[1, [2.5]]]]], {\"a\": {\"b\": []}}]"));
    layout->setProperty ("void", juce::var());
    p.layout = juce::var (layout);
    p.markers.push_back ({ ++p.nextId, 0.1 + 0.7, u8 ("Konec\r\n\t„🎵“") });
    // The new marker lies at about 0.8 s but was pushed behind those at 1.5 and 30.25 s. The
    // reader puts markers in time order, so without this the song read back would be written in
    // another order.
    sortMarkersByTime (p.markers);

    Clip many;
    many.id = ++p.nextId;
    many.midi = true;
    many.start = 12.0;
    many.length = 200.0;
    // 3000 notes with starts 0.06 s apart. The last begins at 179.94 s and lasts just under 0.35
    // s, so all of them fit in the clip's 200 s.
    for (int n = 0; n < 3000; ++n)
        many.notes.push_back ({ ++p.nextId, n * 0.06, 0.05 + n * 1.0e-4, 24 + n % 80, 1 + n % 127 });
    p.tracks[2].clips.push_back (many);
    p.tracks.push_back (std::move (odd));

    // This file is the fixed reference: an intended change of the format needs a new one. It
    // depends on the exact order and values of the records built above, so even a harmless-looking
    // change to buildRichProject alters the expected bytes.
    juce::MemoryBlock golden;
    ASSERT_TRUE (test::sourceDir().getChildFile ("tests/project/data/every-record.brenvo").loadFileAsData (golden));
    // Compares raw bytes, so line endings and encoding count as well. A text comparison could
    // treat two different files as equal.
    const auto bytesOf = [] (const juce::File& f) {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes)) << f.getFullPathName();
        return bytes;
    };

    juce::String error;
    ASSERT_TRUE (writeProjectFile (p, file, error)) << error;
    EXPECT_TRUE (bytesOf (file) == golden) << "the file differs from what the writer made before";
    EXPECT_EQ (projectToText (p, file), juce::String::fromUTF8 ((const char*) golden.getData(), (int) golden.getSize()));

    // What the writer writes, the reader reads: the song read back writes the same bytes.
    Project q;
    Loaded back;
    ASSERT_TRUE (readProjectFile (file, q, formats, back.tracks, back.missing, back.error)) << back.error;
    {
        const ScopedLock sl (q.lock);
        std::swap (q.tracks, back.tracks);
    }
    const auto again = folder.getChildFile ("Znovu.brenvo");
    ASSERT_TRUE (writeProjectFile (q, again, error)) << error;
    EXPECT_TRUE (bytesOf (again) == golden) << "the song read back is written otherwise";

    // Removes the first save, so that its bytes cannot be taken for what the snapshot wrote.
    file.deleteFile();
    auto snapshot = takeProjectSnapshot (p);
    ASSERT_TRUE (writeSnapshotFile (snapshot, file, {}, nullptr, error)) << error;
    EXPECT_TRUE (bytesOf (file) == golden) << "a save from a snapshot differs";
}

// A save writes on a worker while the song plays and changes on: the copy taken at the start is
// what lands in the file, byte for byte what the writer made of the song then.
TEST_F (ProjectFile, ASnapshotWritesTheSongAsItWasWhenTaken)
{
    Project p;
    buildRichProject (p);
    // The expected text is made before the song changes, from the same state the snapshot is taken
    // of in the next step.
    const auto before = projectToText (p, file);
    auto snapshot = takeProjectSnapshot (p);

    p.tracks[0].name = "Jiny";
    p.tracks[0].clips[0].start += 1.0;
    // This changes the Source itself, which the clip only points to. The snapshot must therefore
    // hold the path as it was, since a path looked up through the source during the write would
    // already name the other folder.
    p.tracks[0].clips[0].source->file = BytePath::of (folder.getChildFile ("jinde/a.wav")); // another save re-pointed it
    for (auto& clip : p.tracks[1].clips)
        clip.notes.clear();
    p.tracks.pop_back();
    p.markers.clear();
    p.masterVolume = 0.1f;

    juce::String error;
    ASSERT_TRUE (writeSnapshotFile (snapshot, file, {}, nullptr, error)) << error;
    EXPECT_EQ (file.loadFileAsString(), before);

    // Where a save put the audio is where the file points.
    auto moved = takeProjectSnapshot (p);
    const auto* source = p.tracks[0].clips[0].source.get();
    // The third argument maps a source to the place where the save put its audio. It wins over the
    // source's own path, which by now points into the folder jinde.
    ASSERT_TRUE (writeSnapshotFile (moved, file, { { source, BytePath::of (folder.getChildFile ("Zvuk/a(2).wav")) } }, nullptr, error)) << error;
    EXPECT_EQ (juce::JSON::parse (file.loadFileAsString())["tracks"][0]["clips"][0]["file"].toString(), "Zvuk/a(2).wav");

    // Told to stop, it stops, and the file stays as it was.
    const auto kept = file.loadFileAsString();
    auto stopped = takeProjectSnapshot (p);
    // A progress callback that returns false asks for a stop. The write then returns false with an
    // empty error, which is how a caller tells a stop from a failure.
    EXPECT_FALSE (writeSnapshotFile (stopped, file, {}, [] (double) { return false; }, error));
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (file.loadFileAsString(), kept);
    // The pattern matches names that begin with a dot, so a hidden temporary file beside the
    // project would be found here.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary was left";
}

// One clip can hold most of a song: its writing tells its progress and hears a stop within the
// clip, not only once the whole clip is out.
TEST_F (ProjectFile, WritingOneHugeClipTellsItsProgressAndStopsWithinIt)
{
    // The track is filled before it is added, and the clip holds nearly all of the song's text.
    // Reports made only between clips would therefore come far too late.
    Project p;
    auto track = p.createMidiTrack (1, 0);
    Clip clip;
    clip.id = ++p.nextId;
    clip.midi = true;
    clip.length = 600.0;
    // The notes are gathered in a plain list and handed to the clip in one move. 300000 starts
    // 0.002 s apart fill the clip's 600 s.
    ClipNotes::List notes;
    for (int n = 0; n < 300000; ++n)
        notes.push_back ({ ++p.nextId, n * 0.002, 0.001, 36 + n % 48, 1 + n % 127 });
    clip.notes = std::move (notes);
    track.clips.push_back (std::move (clip));
    p.tracks.push_back (std::move (track));

    auto snapshot = takeProjectSnapshot (p);
    std::vector<double> seen;
    juce::String error;
    ASSERT_TRUE (writeSnapshotFile (snapshot, file, {}, [&seen] (double done) {
        seen.push_back (done);
        return true;
    }, error)) << error;
    // Several reports, the first of them before the middle, can only come from inside the one
    // large clip. They must not go backwards and must end at exactly 1.
    EXPECT_GE (seen.size(), 4u);
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    EXPECT_LT (seen.front(), 0.5);
    EXPECT_DOUBLE_EQ (seen.back(), 1.0);
    EXPECT_EQ (file.loadFileAsString(), projectToText (p, file)) << "the checks changed what is written";

    // Stopped at the first report, a quarter into the clip: no error, and the file as it was.
    const auto kept = file.loadFileAsString();
    // Cleared so that the count below covers the stopped write alone. It has to be 1: after the
    // first refusal the callback is not asked again.
    seen.clear();
    EXPECT_FALSE (writeSnapshotFile (snapshot, file, {}, [&seen] (double done) {
        seen.push_back (done);
        return false;
    }, error));
    EXPECT_TRUE (error.isEmpty()) << error;
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_LT (seen.front(), 0.5) << "the stop was heard only after the clip";
    EXPECT_EQ (file.loadFileAsString(), kept);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "a temporary was left";
}

// A table of small project texts, each with the values the reader should make of them. They show
// the three ways it treats odd input: a value out of range is moved to the nearest limit, a
// missing one gets its default, and a row or record that makes no sense is skipped.
TEST_F (ProjectFile, ReaderDefaultsClampsAndSkips)
{
    // The lengths matter: the audio cases below count on 10 s and 1 s when they work out what is
    // left after an offset.
    audio ("ten.wav", 10.0);
    audio ("a.wav", 1.0);

    // The text is a whole project, and check sees the project and the tracks read from it. The
    // name of the case goes into the failure message and the trace.
    struct Case
    {
        const char* what;
        juce::String json;
        std::function<void (const Project&, const Loaded&)> check;
    };

    const Case cases[] = {
        { "empty track list", doc ("[]"), [] (const Project& p, const Loaded& r) {
             // A song always has a track, so an empty list gets one new audio track instead of
             // loading as nothing.
             ASSERT_EQ (r.tracks.size(), 1u);
             EXPECT_EQ (r.tracks[0].name, "Stopa 1");
             EXPECT_EQ (r.tracks[0].kind, 0);
             EXPECT_EQ (p.tempoMap.size(), 1u);
             EXPECT_EQ (p.tempoMap[0].bpm, 120.0);
             EXPECT_TRUE (p.markers.empty());
             EXPECT_FALSE (p.loopOn);
             EXPECT_EQ (p.masterVolume.load(), 0.8f);
             EXPECT_TRUE (p.masterLimiter.load());
             EXPECT_EQ (p.masterPreset, 0);
             EXPECT_EQ (p.stereoWidth.load(), 1.0f);
             EXPECT_TRUE (p.layout.isVoid());
         } },
        { "track of defaults", doc ("[5]", "\"version\": 99"), [] (const Project&, const Loaded& r) {
             // The number 5 is no track object, yet it still makes a track, with each value at its
             // default. A version above the writer's own 3 is no reason to refuse the file.
             ASSERT_EQ (r.tracks.size(), 1u);
             const auto& t = r.tracks[0];
             EXPECT_EQ (t.name, "Stopa");
             EXPECT_EQ (t.colour, 0xffa05cf2u);
             EXPECT_EQ (t.volume, 0.8f);
             EXPECT_EQ (t.height, 76.0f);
             EXPECT_TRUE (t.clips.empty() && t.effects.empty());
         } },
        { "tempo map without bar 0", doc ("[]", "\"tempoMap\": [[2, 90, 3, 4]]"), [] (const Project& p, const Loaded&) {
             // The only row is for bar 2. A map without bar 0 is not completed but dropped, and
             // the default of 120 in 4/4 stands alone.
             ASSERT_EQ (p.tempoMap.size(), 1u);
             EXPECT_EQ (p.tempoMap[0].bpm, 120.0);
             EXPECT_EQ (p.tempoMap[0].numerator, 4);
         } },
        { "tempo clamps", doc ("[]", "\"tempoMap\": [[-1, 500, 0, 64], [4, 10, 5, 4], [7], [0, 80, 4, 4, 9], [0, 60, 3, 8]]"),
          [] (const Project& p, const Loaded&) {
             // Five rows give two points. The first is moved from bar -1 to 0 and then replaced by
             // later rows for that bar, [7] is too short to count, and the tempo 10 at bar 4 rises
             // to 20.
             ASSERT_EQ (p.tempoMap.size(), 2u);
             EXPECT_EQ (p.tempoMap[0].bar, 0); // the later row for bar 0 wins
             EXPECT_EQ (p.tempoMap[0].bpm, 60.0);
             EXPECT_EQ (p.tempoMap[0].numerator, 3);
             EXPECT_EQ (p.tempoMap[0].denominator, 8);
             EXPECT_EQ (p.tempoMap[1].bar, 4);
             EXPECT_EQ (p.tempoMap[1].bpm, 20.0);
             EXPECT_EQ (p.tempoMap[1].numerator, 5);
         } },
        { "tempo row clamps at bar 0", doc ("[]", "\"tempoMap\": [[-1, 500, 0, 64]]"), [] (const Project& p, const Loaded&) {
             // The first row of the case before, alone, so that its limits can be seen: 500
             // becomes 300, the numerator 0 becomes 1 and the denominator 64 becomes 32.
             ASSERT_EQ (p.tempoMap.size(), 1u);
             EXPECT_EQ (p.tempoMap[0].bpm, 300.0);
             EXPECT_EQ (p.tempoMap[0].numerator, 1);
             EXPECT_EQ (p.tempoMap[0].denominator, 32);
         } },
        { "markers", doc ("[]", "\"markers\": [[-5, \"a\"], [1], [3, \"b\"], [2, 7]]"), [] (const Project& p, const Loaded&) {
             // Of four rows one has no name and is skipped. The time -5 becomes 0, the number 7
             // becomes the name "7", and the rest are sorted by time: 0, 2 and 3.
             ASSERT_EQ (p.markers.size(), 3u);
             EXPECT_EQ (p.markers[0].time, 0.0);
             EXPECT_EQ (p.markers[0].name, "a");
             EXPECT_EQ (p.markers[1].name, "7");
             EXPECT_EQ (p.markers[2].time, 3.0);
         } },
        { "loop backwards", doc ("[]", "\"loop\": [10, 4, true]"), [] (const Project& p, const Loaded&) {
             // The ends are kept as written and not swapped; only the switch is turned off,
             // because a loop needs its end after its start.
             EXPECT_EQ (p.loopStart, 10.0);
             EXPECT_EQ (p.loopEnd, 4.0);
             EXPECT_FALSE (p.loopOn);
         } },
        { "loop on", doc ("[]", "\"loop\": [-2, 8, true]"), [] (const Project& p, const Loaded&) {
             EXPECT_EQ (p.loopStart, 0.0);
             EXPECT_EQ (p.loopEnd, 8.0);
             EXPECT_TRUE (p.loopOn);
         } },
        { "master clamps", doc ("[]", "\"masterVolume\": 3, \"stereoWidth\": 5, \"masterPreset\": 7, \"masterLimiter\": false"),
          [] (const Project& p, const Loaded&) {
             // Preset 7 is lowered to 3 before the chain is built, which is why the chain has the
             // two effects of preset 3.
             EXPECT_EQ (p.masterVolume.load(), 1.0f);
             EXPECT_EQ (p.stereoWidth.load(), 2.0f);
             EXPECT_FALSE (p.masterLimiter.load());
             EXPECT_EQ (p.masterPreset, 3);
             EXPECT_EQ (p.masterChain.size(), 2u);
         } },
        { "track clamps", doc (R"([{"colour": "#FFA05CF2", "height": 10, "input": 99, "pan": -4, "volume": 5},
                                    {"colour": "xyz", "height": 900, "input": -7, "pan": 3, "volume": -1, "name": 12}])"),
          [] (const Project&, const Loaded& r) {
             // A leading # and capital letters are accepted in a colour. Text without a hex digit,
             // such as "xyz", gives 0 and does not fall back to the default colour.
             ASSERT_EQ (r.tracks.size(), 2u);
             EXPECT_EQ (r.tracks[0].colour, 0xffa05cf2u);
             EXPECT_EQ (r.tracks[0].height, 52.0f);
             EXPECT_EQ (r.tracks[0].input, 63);
             EXPECT_EQ (r.tracks[0].pan, -1.0f);
             EXPECT_EQ (r.tracks[0].volume, 1.0f);
             EXPECT_EQ (r.tracks[1].colour, 0u);
             EXPECT_EQ (r.tracks[1].height, 600.0f);
             EXPECT_EQ (r.tracks[1].input, -1);
             EXPECT_EQ (r.tracks[1].pan, 1.0f);
             EXPECT_EQ (r.tracks[1].volume, 0.0f);
             EXPECT_EQ (r.tracks[1].name, "12");
         } },
        { "MIDI clip on an audio track", doc (R"([{"clips": [{"midi": true, "length": 4, "notes": [[0, 1, 60, 100]]}]}])"),
          [] (const Project&, const Loaded& r) {
             // Kept silent with its record, counted for the opening message.
             ASSERT_EQ (r.tracks[0].clips.size(), 1u);
             EXPECT_TRUE (isMissingAudio (r.tracks[0].clips[0]));
             EXPECT_TRUE (r.tracks[0].clips[0].kept->notes);
             EXPECT_EQ (r.missing, 1);
         } },
        { "MIDI and audio clips on a MIDI track", doc (R"([{"kind": "midi", "instrument": "organ", "clips": [
                {"midi": true, "length": 4, "notes": [[1, 0, 200, 0], [-2, 0.5, -3, 300], [1, 2, 3]]},
                {"midi": true, "length": 0.01},
                {"midi": true, "start": 2, "length": 0, "notes": [[0, 0.5, 64, 90]]},
                {"midi": true, "length": -3},
                {"file": "Zvuk/a.wav", "length": 0.5}]}])"),
          [] (const Project&, const Loaded& r) {
             // An instrument the reader does not know becomes type 0, so the track still sounds
             // and keeps its clips.
             const auto& t = r.tracks[0];
             ASSERT_EQ (t.kind, 1);
             EXPECT_EQ (t.instrument->getType(), 0);
             EXPECT_FLOAT_EQ (t.instrument->tone, 0.6f);
             EXPECT_FLOAT_EQ (t.instrument->release, 0.4f);
             // Clips too short to hold (0.01 s, none or less) keep their notes at the shortest length.
             ASSERT_EQ (t.clips.size(), 5u);
             for (const int i : { 1, 2, 3 })
             {
                 EXPECT_TRUE (t.clips[(size_t) i].midi);
                 EXPECT_EQ (t.clips[(size_t) i].length, shortestClipLength);
             }
             EXPECT_EQ (t.clips[2].start, 2.0);
             ASSERT_EQ (t.clips[2].notes.size(), 1u);
             EXPECT_EQ (t.clips[2].notes[0].pitch, 64);
             // The row with three values is skipped. The other two show both limits of a note:
             // pitch 200 becomes 127 and -3 becomes 0, velocity 0 becomes 1 and 300 becomes 127,
             // the length 0 becomes 0.02 and the start -2 becomes 0.
             ASSERT_EQ (t.clips[0].notes.size(), 2u);
             EXPECT_EQ (t.clips[0].notes[0].length, 0.02);
             EXPECT_EQ (t.clips[0].notes[0].pitch, 127);
             EXPECT_EQ (t.clips[0].notes[0].velocity, 1);
             EXPECT_EQ (t.clips[0].notes[1].start, 0.0);
             EXPECT_EQ (t.clips[0].notes[1].pitch, 0);
             EXPECT_EQ (t.clips[0].notes[1].velocity, 127);
             // An audio clip on a MIDI track is left as audio; only the opposite case loses its
             // sound.
             EXPECT_FALSE (t.clips[4].midi);
         } },
        { "instrument knobs clamp", doc (R"([{"kind": "midi", "instrument": "pluck", "tone": 5, "release": -1}])"),
          [] (const Project&, const Loaded& r) {
             EXPECT_EQ (r.tracks[0].instrument->getType(), 3);
             EXPECT_EQ (r.tracks[0].instrument->tone, 1.0f);
             EXPECT_EQ (r.tracks[0].instrument->release, 0.0f);
         } },
        { "audio clips", doc (R"([{"clips": [
                {"file": "Zvuk/ten.wav", "offset": 4, "length": 100, "gain": -1, "fadeIn": -3},
                {"file": "Zvuk/ten.wav", "offset": 9.995, "length": 100},
                {"file": "Zvuk\\ten.wav", "start": -1, "length": 2, "gain": 20, "reversed": true},
                {"file": "Zvuk/chybi.wav", "length": 1},
                {"file": "Zvuk/chybi.wav", "length": 1},
                {"file": "Zvuk/ten.wav", "length": 1, "tuneFile": "Zvuk/taky-chybi.wav", "tuneEdits": [1]},
                {"file": "Zvuk/ten.wav", "length": 1, "tuneFile": "Zvuk/a.wav", "tuneOffset": -2, "tuneEdits": {"x": 1}}]}])"),
          [] (const Project&, const Loaded& r) {
             // Seven clips in the file, six here. The second starts at 9.995 s of a 10 s file, so
             // only 0.005 s would be left, too little for a clip. From there on each index is one
             // lower than in the text.
             const auto& c = r.tracks[0].clips;
             ASSERT_EQ (c.size(), 6u);
             // 100 s were asked for, but after an offset of 4 s the 10 s file has only 6 left.
             EXPECT_DOUBLE_EQ (c[0].length, 6.0);
             EXPECT_EQ (c[0].gain, 0.0f);
             EXPECT_EQ (c[0].fadeIn, 0.0);
             EXPECT_EQ (c[1].start, 0.0);
             EXPECT_EQ (c[1].gain, 8.0f);
             EXPECT_TRUE (c[1].reversed);
             EXPECT_EQ (c[1].source, c[0].source); // Windows separators, one source per file
             // Both clips of the missing file stay, silent, each with its record.
             EXPECT_TRUE (isMissingAudio (c[2]) && isMissingAudio (c[3]));
             EXPECT_EQ (c[2].length, 1.0);
             // The clip's own audio is there, so it plays without its tuning data. It is not
             // counted as missing: the count of 2 below comes from the two clips of the absent
             // file.
             EXPECT_EQ (c[4].tuneSource, nullptr);
             EXPECT_TRUE (c[4].tuneEdits.isVoid());
             ASSERT_NE (c[4].kept, nullptr); // the note edits wait in the record
             EXPECT_FALSE (c[4].kept->audioMissing);
             ASSERT_NE (c[5].tuneSource, nullptr);
             EXPECT_EQ (c[5].tuneOffset, 0.0);
             // The edits are carried as plain JSON and not checked here, so even an object where
             // the writer stores a list comes through.
             EXPECT_EQ ((int) c[5].tuneEdits.get()["x"], 1);
             EXPECT_EQ (r.missing, 2);
         } },
        { "lanes", doc (R"([{"effects": [{"type": "eq"}, {"type": "reverb"}], "autoLanes": [
                {"target": 4, "effect": 3, "points": [[0, 1]]},
                {"target": 0, "effect": 1, "points": [[2, 0.5], [1, 2, 7], [3]]},
                {"target": 5, "effect": 1, "points": [[4, 0.4]]},
                {"target": 5, "effect": 1, "points": [[1, 0.1, 2]]},
                {"target": 40, "effect": 0, "points": []}]}])"),
          [] (const Project&, const Loaded& r) {
             // Five rows make three lanes. The first names effect 3 of a chain of two and is
             // dropped, the third and fourth have the same target and effect and become one, and
             // the last is moved from target 40 to 27.
             const auto& t = r.tracks[0];
             ASSERT_EQ (t.autoLanes.size(), 3u);
             EXPECT_EQ (t.autoLanes[0].target, 1);
             // Target 0 is raised to 1, the track's own lane, which belongs to no effect. Its
             // effect therefore becomes 0, although the row names position 1.
             EXPECT_EQ (t.autoLanes[0].effect, 0);
             ASSERT_EQ (t.autoLanes[0].points.size(), 2u);
             // The points were listed as 2 s, 1 s and a row with a time only. The short row is
             // skipped and the others sorted, so the one at 1 s comes first, with its value 2
             // lowered to 1 and its curve 7 to 2.
             EXPECT_EQ (t.autoLanes[0].points[0].time, 1.0);
             EXPECT_EQ (t.autoLanes[0].points[0].value, 1.0f);
             EXPECT_EQ (t.autoLanes[0].points[0].curve, 2);
             EXPECT_EQ (t.autoLanes[1].target, 5);
             EXPECT_EQ (t.autoLanes[1].effect, t.effects[1].id);
             ASSERT_EQ (t.autoLanes[1].points.size(), 2u);
             EXPECT_EQ (t.autoLanes[1].points[0].time, 1.0);
             EXPECT_EQ (t.autoLanes[2].target, 27);
             EXPECT_EQ (t.autoLanes[2].effect, t.effects[0].id);
         } },
        { "bar rules", doc (R"([{"effects": [{"type": "eq"}], "barRules": [{"target": 3}, {"effect": 0},
                {"effect": 0, "on": false, "every": 99, "when": -5, "target": 1, "value": 2, "ramp": 9}, {"effect": 1}]}])"),
          [] (const Project&, const Loaded& r) {
             // Four rules, two kept: the first names no effect, and the last names position 1 in a
             // chain with a single effect. Without a valid effect a rule is dropped, not attached
             // to some other effect.
             const auto& rules = r.tracks[0].barRules;
             ASSERT_EQ (rules.size(), 2u);
             EXPECT_TRUE (rules[0].on);
             EXPECT_EQ (rules[0].every, 4);
             EXPECT_EQ (rules[0].when, -1);
             EXPECT_EQ (rules[0].target, 2);
             EXPECT_EQ (rules[0].value, 0.8f);
             EXPECT_EQ (rules[0].ramp, 0);
             EXPECT_EQ (rules[0].effect, r.tracks[0].effects[0].id);
             EXPECT_FALSE (rules[1].on);
             EXPECT_EQ (rules[1].every, 64);
             EXPECT_EQ (rules[1].when, -1);
             EXPECT_EQ (rules[1].target, 2);
             EXPECT_EQ (rules[1].value, 1.0f);
             EXPECT_EQ (rules[1].ramp, 2);
         } },
        { "wrong types", doc (R"([{"uid": "3", "name": [1], "volume": "0.5", "mute": "true", "solo": {}, "pan": null,
                                   "autoVolume": 5, "clips": {"a": 1}, "effects": "eq", "kind": ["midi"]}])",
                              R"("tempoMap": "120", "markers": {}, "loop": [1, "9", "yes"], "masterVolume": "x")"),
          [] (const Project& p, const Loaded& r) {
             // A number or a boolean given as text is converted, an object or a list where a
             // single value belongs counts as empty or false, and a list of the wrong type counts
             // as no entries.
             const auto& t = r.tracks[0];
             EXPECT_EQ (t.uid, 3);
             EXPECT_EQ (t.name, "");
             EXPECT_EQ (t.volume, 0.5f);
             EXPECT_TRUE (t.mute);
             EXPECT_FALSE (t.solo);
             EXPECT_EQ (t.pan, 0.0f);
             EXPECT_EQ (t.kind, 0);
             EXPECT_TRUE (t.autoVolume.empty() && t.clips.empty() && t.effects.empty());
             EXPECT_EQ (p.tempoMap.size(), 1u);
             EXPECT_TRUE (p.loopOn);
             EXPECT_EQ (p.loopEnd, 9.0);
             // Text that is no number reads as 0 here, not as the default 0.8, which is only for a
             // missing key.
             EXPECT_EQ (p.masterVolume.load(), 0.0f);
         } },
        { "absurd numbers", doc (R"([{"uid": 123456789012345678901234567890, "volume": -123456789012345678901,
                                      "clips": [{"file": "Zvuk/ten.wav", "start": 1e999, "length": 1e300}]}])",
                                 R"("masterPreset": 99999999999999999999, "loop": [0, -1e999, true], "markers": [[1e999, "x"]])"),
          [] (const Project& p, const Loaded& r) {
             // Numbers beyond the range of their type have to be limited before they are
             // converted, since turning a double that does not fit into an int is undefined in
             // C++.
             const auto& t = r.tracks[0];
             EXPECT_GT (t.uid, 0);
             EXPECT_LT (t.uid, maxStoredTrackId);
             EXPECT_EQ (t.volume, 0.0f);
             ASSERT_EQ (t.clips.size(), 1u);
             EXPECT_EQ (t.clips[0].start, maxProjectSeconds);
             // 1e300 s is first a question of limits and then of the audio: what remains is the 10
             // s the file really has.
             EXPECT_DOUBLE_EQ (t.clips[0].length, 10.0);
             EXPECT_EQ (p.masterPreset, 3);
             // The end of the loop is limited on both sides but not raised to 0. Being before the
             // start, it also turns the loop off, which expectSane checks.
             EXPECT_EQ (p.loopEnd, -maxProjectSeconds);
             EXPECT_EQ (p.markers[0].time, maxProjectSeconds);
         } },
        { "long exponents (found by fuzzing)", doc (R"([{"volume": "1e4444444444", "pan": "-1e-4444444444", "height": 1e-99999,
                                                       "input": 0.5e+00000000000000000000000000002, "name": 4444444444444444444444E444444444444}])",
                                                    R"("masterVolume": 1E4444444444)"),
          [] (const Project& p, const Loaded& r) {
             // The exponents are longer than an int can hold, so they have to settle at a limit
             // instead of wrapping round. 1e-99999 comes to 0 and is raised to the lowest height,
             // 52, while the long row of zeros before the 2 changes nothing: 0.5e2 is 50.
             EXPECT_EQ (p.masterVolume.load(), 1.0f);
             const auto& t = r.tracks[0];
             EXPECT_EQ (t.volume, 1.0f);
             EXPECT_EQ (t.pan, 0.0f);
             EXPECT_EQ (t.height, 52.0f);
             EXPECT_EQ (t.input, 50);
         } },
    };

    for (const auto& c : cases)
    {
        Project p;
        // A layout is set before the read, so the first case can show that opening replaces it:
        // that file has none, and the old one must not stay behind.
        p.layout = juce::JSON::parse ("{\"a\": 1}");
        const auto r = read (p, c.json);
        ASSERT_TRUE (r.ok) << c.what << ": " << r.error;
        // The case's own check goes first, so a wrong value is reported with its exact line before
        // the general rules are applied.
        c.check (p, r);
        expectSane (p, r, c.what);
    }
}

// The master chain is rebuilt from its preset on open; what was tuned of its EQs (reference
// matching, a mastering preset of the user's) is stored beside the preset and laid over it again.
TEST_F (ProjectFile, TunedMasterEqComesBackOnOpen)
{
    // Saves one project, reads the text into another and returns the parsed text, so a test can
    // look both at the song that came back and at the keys that were written.
    const auto reopened = [this] (const Project& saved, Project& into) {
        const auto text = projectToText (saved, file);
        const auto r = read (into, text);
        EXPECT_TRUE (r.ok) << r.error;
        return juce::JSON::parse (text);
    };

    // Tuned: the three gains come back exactly, on a chain rebuilt from the preset.
    Project p;
    // The preset has to be set before the values are stored, because it replaces the chain and
    // would take any tuning with it.
    p.setMasterPreset (2);
    const std::vector<float> tuned { 0.6875f, 0.4583333f, 0.2f };
    for (size_t i = 0; i < tuned.size(); ++i)
        p.masterChain[0].params->params[i].store (tuned[i]);
    Project q;
    const auto written = reopened (p, q);
    ASSERT_TRUE (written["masterEq"].isArray());
    EXPECT_EQ (written["masterEq"].size(), 3);
    EXPECT_EQ (q.masterPreset, 2);
    EXPECT_EQ (q.masterEqValues(), tuned);
    EXPECT_EQ (q.masterChain.size(), 3u);
    // The fourth parameter is not among the three stored values, so it can only come from the
    // rebuilt preset.
    EXPECT_EQ (q.masterChain[0].params->params[3].load(), p.masterChain[0].params->params[3].load());

    // Another preset chosen after tuning plays untuned, and is saved so.
    p.setMasterPreset (1);
    Project untuned;
    EXPECT_FALSE (reopened (p, untuned).hasProperty ("masterEq"));
    EXPECT_EQ (untuned.masterEqValues(), masterPresetEqValues (1));
    // Makes sure the check above means something: if preset 1 had the tuned values, a tuning that
    // was wrongly kept would go unnoticed.
    EXPECT_NE (masterPresetEqValues (1), tuned);

    // Older songs lack the key, broken values read as the reader reads numbers, extra ones are
    // left, missing ones keep the preset's; without a chain there is nothing to lay them on.
    const auto base = masterPresetEqValues (3);
    const struct
    {
        const char* what;
        const char* extra;
        // The gains expected after the read. With the broken values, "0.25" is converted, 7
        // becomes 1, -1 becomes 0 and the last two entries are ignored. An empty list means there
        // is no EQ in the chain.
        std::vector<float> eq;
    } cases[] = {
        { "older song", R"("masterPreset": 3)", base },
        { "broken values", R"("masterPreset": 3, "masterEq": ["0.25", 7, -1, 0.5, 0.5])", { 0.25f, 1.0f, 0.0f } },
        { "too few", R"("masterPreset": 3, "masterEq": [0.75])", { 0.75f, base[1], base[2] } },
        { "no list", R"("masterPreset": 3, "masterEq": {"0": 0.1})", base },
        { "no chain", R"("masterPreset": 0, "masterEq": [0.1, 0.1, 0.1])", {} },
    };
    for (const auto& c : cases)
    {
        Project r;
        ASSERT_TRUE (read (r, doc ("[]", c.extra)).ok) << c.what;
        EXPECT_EQ (r.masterEqValues(), c.eq) << c.what;
    }
}

// A repeated uid is not mended on reading: both tracks keep 5. The track without one is numbered
// after the highest uid in the file, so it gets 6.
TEST_F (ProjectFile, SameTrackUidTwiceIsKept)
{
    Project p;
    const auto r = read (p, doc (R"([{"uid": 5, "name": "A"}, {"uid": 5, "name": "B"}, {"name": "C"}])"));
    ASSERT_TRUE (r.ok);
    ASSERT_EQ (r.tracks.size(), 3u);
    EXPECT_EQ (r.tracks[0].uid, 5);
    EXPECT_EQ (r.tracks[1].uid, 5);
    EXPECT_EQ (r.tracks[2].uid, 6);
}

// New ids must never meet a uid stored in the file, whether the project's counter starts below it
// or above it. The reader therefore has to see all stored uids before it draws the first id, even
// for markers and master effects.
TEST_F (ProjectFile, IdsAfterLoading)
{
    const auto json = doc (R"([{"uid": 7, "kind": "midi", "effects": [{"type": "eq"}], "barRules": [{"effect": 0}],
                                "clips": [{"midi": true, "length": 2, "notes": [[0, 1, 60, 90]]}]},
                               {"uid": 0}])",
                           R"("markers": [[1, "m"]], "masterPreset": 1)");
    {
        // Below the stored ids: raised past them before anything is drawn.
        Project p;
        const auto r = read (p, json);
        ASSERT_TRUE (r.ok);
        EXPECT_EQ (r.tracks[0].uid, 7);
        // A stored uid of 0 counts as none, so this track gets a new one.
        EXPECT_GT (r.tracks[1].uid, 7);
        for (const auto& e : p.masterChain)
            EXPECT_GT (e.id, 7);
        EXPECT_GT (p.markers[0].id, 7);
        EXPECT_GT (r.tracks[0].effects[0].id, 7);
        EXPECT_GT (r.tracks[0].clips[0].notes[0].id, 7);
        expectSane (p, r, "counter below");
    }
    {
        // Above them: the counter is never lowered, and a second load draws on from it.
        Project p;
        p.nextId = 100;
        auto r = read (p, json);
        ASSERT_TRUE (r.ok);
        EXPECT_EQ (r.tracks[0].uid, 7);
        EXPECT_GT (r.tracks[1].uid, 100);
        // Taken between the two loads: the second must go on from here, although the ids of the
        // first belong to tracks that were never put into the project.
        const int after = p.nextId;
        r = read (p, json);
        EXPECT_GT (r.tracks[1].uid, after);
        EXPECT_GT (r.tracks[0].clips[0].id, after);
    }
    {
        // The example of the format: uids 7 and 0 with nothing else drawn in between.
        Project p;
        const auto r = read (p, doc (R"([{"uid": 7}, {"uid": 0}])"));
        EXPECT_EQ (r.tracks[0].uid, 7);
        // The counter is raised to 7, and the next draw gives 8. The tracks are empty and there
        // are no markers or master effects, so nothing else takes a number.
        EXPECT_EQ (r.tracks[1].uid, 8);
    }
}

// Opening reads the MIDI notes on the worker ahead of the rest: what comes in must be what the
// value's reader makes of the same file, ids and clamps included.
TEST_F (ProjectFile, NotesReadAheadComeInAsTheValueReaderReadsThem)
{
    audio ("a.wav", 1.0);
    const auto json = doc (R"([
        {"uid": 3, "kind": "midi", "effects": [{"type": "eq"}], "barRules": [{"effect": 0}], "clips": [
            {"midi": true, "start": 1, "length": 4, "notes": [[1, 0, 200, 0], [-5, 0.5, -3, 300],
                ["2", "0.25", "61.9", "64"], [1, 2, 3], "x", null, [1e9, 1e9, 60, 100], [0.5, 0.25, 60, 100, 7],
                [0.75, -1, 127.9, 1.5], [null, null, null, null]]},
            {"file": "Zvuk/a.wav", "length": 1},
            {"midi": true, "length": 2, "notes": []},
            {"midi": true, "length": 2},
            {"midi": true, "length": 2, "notes": {"a": [0, 1, 60, 90]}},
            {"midi": "yes", "length": 1, "notes": [[0, 1, 64, 90]]}]},
        {"uid": 0, "name": "Zvuk", "clips": [{"midi": true, "length": 3, "notes": [[0, 1, 64, 90]]}]},
        {"kind": "midi", "clips": [{"midi": true, "length": 1, "notes": [[0, 1, 48, 80], [0.5, 1, 50, 81]]}]}])",
                           R"("markers": [[1, "m"], [0.5, "n"]])");
    // Written as plain text, since the project's own writer would never produce such rows.
    ASSERT_TRUE (file.replaceWithText (json));

    Project byValue;
    ProjectAudio sources (folder, formats);
    std::vector<Track> expected;
    int missing = -1;
    // The reference: the whole text is parsed into one value and the notes are read from it, with
    // no work done ahead.
    ASSERT_TRUE (byValue.fromVar (juce::JSON::parse (json), sources, expected, missing));

    auto contents = readProjectContents (file, formats, [] (double) { return true; });
    ASSERT_TRUE (contents.ok) << contents.error;
    // The rows of MIDI clips on MIDI tracks were read on the worker; the clip on the audio track
    // keeps its rows, which go back into the file as they were.
    const auto* tracks = contents.value["tracks"].getArray();
    ASSERT_NE (tracks, nullptr);
    // The missing key shows that the rows were really taken out and read ahead. If they were still
    // there, the comparison below would only compare the value's reader with itself.
    EXPECT_FALSE (tracks->getReference (0)["clips"][0].hasProperty ("notes"));
    EXPECT_FALSE (tracks->getReference (2)["clips"][0].hasProperty ("notes"));
    EXPECT_TRUE (tracks->getReference (1)["clips"][0].hasProperty ("notes"));

    Project ahead;
    auto opened = openReadContents (contents, ahead);
    ASSERT_TRUE (opened.ok) << opened.error;
    EXPECT_EQ (opened.missingClips, missing);
    // Equal counters mean that both ways drew the same number of ids. The comparison of clips and
    // notes below shows that they also drew them in the same order.
    EXPECT_EQ (ahead.nextId, byValue.nextId);
    ASSERT_EQ (opened.tracks.size(), expected.size());
    for (size_t t = 0; t < expected.size(); ++t)
    {
        ASSERT_EQ (opened.tracks[t].clips.size(), expected[t].clips.size()) << t;
        EXPECT_EQ (opened.tracks[t].barRules.size(), expected[t].barRules.size()) << t;
        for (size_t c = 0; c < expected[t].clips.size(); ++c)
        {
            const auto& got = opened.tracks[t].clips[c];
            const auto& want = expected[t].clips[c];
            SCOPED_TRACE (juce::String (t) + "/" + juce::String (c));
            EXPECT_EQ (got.id, want.id);
            EXPECT_EQ (got.midi, want.midi);
            EXPECT_EQ (got.length, want.length);
            ASSERT_EQ (got.notes.size(), want.notes.size());
            for (size_t n = 0; n < want.notes.size(); ++n)
            {
                EXPECT_EQ (got.notes[n].id, want.notes[n].id);
                EXPECT_EQ (got.notes[n].start, want.notes[n].start);
                EXPECT_EQ (got.notes[n].length, want.notes[n].length);
                EXPECT_EQ (got.notes[n].pitch, want.notes[n].pitch);
                EXPECT_EQ (got.notes[n].velocity, want.notes[n].velocity);
            }
        }
    }

    // And both read the rows as the format has them: clamped, short rows and non-rows skipped.
    struct Note
    {
        double start, length;
        int pitch, velocity;
    };
    // Ten entries give seven notes: the row of three, the text "x" and the null are skipped. Text
    // is converted and fractions are cut off, so "61.9" becomes 61. A row of four nulls is still a
    // row, and gives the lowest values allowed.
    const std::vector<Note> rows { { 1, 0.02, 127, 1 }, { 0, 0.5, 0, 127 }, { 2, 0.25, 61, 64 },
                                   { maxProjectSeconds, maxProjectSeconds, 60, 100 }, { 0.5, 0.25, 60, 100 },
                                   { 0.75, 0.02, 127, 1 }, { 0, 0.02, 0, 1 } };
    const auto& notes = opened.tracks[0].clips[0].notes;
    ASSERT_EQ (notes.size(), rows.size());
    for (size_t n = 0; n < rows.size(); ++n)
    {
        EXPECT_EQ (notes[n].start, rows[n].start) << n;
        EXPECT_EQ (notes[n].length, rows[n].length) << n;
        EXPECT_EQ (notes[n].pitch, rows[n].pitch) << n;
        EXPECT_EQ (notes[n].velocity, rows[n].velocity) << n;
        // A clip draws its own id first and its notes follow without a gap, so the first note has
        // the clip's id plus one.
        EXPECT_EQ (notes[n].id, opened.tracks[0].clips[0].id + 1 + (int) n) << n;
    }
    // Needed before the texts are compared: the writer takes the tracks from the project, and
    // until now they were only in the opened lists.
    installLoadedTracks (ahead, opened.tracks);
    installLoadedTracks (byValue, expected);
    EXPECT_EQ (projectToText (ahead, file), projectToText (byValue, file));
}

// The bar moves while a large file is read and parsed, long before any audio, and a stop there
// ends the reading at once.
TEST_F (ProjectFile, OpeningTellsItsProgressWhileParsingAndStopsThere)
{
    // 20 clips with 1000 notes each make the text long enough for the reading and parsing to
    // report many times.
    Project p;
    auto track = p.createMidiTrack (1, 0);
    for (int c = 0; c < 20; ++c)
    {
        Clip clip;
        clip.id = ++p.nextId;
        clip.midi = true;
        clip.start = c * 60.0;
        clip.length = 60.0;
        for (int n = 0; n < 1000; ++n)
            clip.notes.push_back ({ ++p.nextId, n * 0.06, 0.05, 36 + n % 48, 1 + n % 127 });
        track.clips.push_back (std::move (clip));
    }
    p.tracks.push_back (std::move (track));
    // One audio clip, so that the opening also has a sound to load after the text.
    Clip take;
    take.id = ++p.nextId;
    take.source = source ("a.wav", 1.0);
    take.length = 1.0;
    p.tracks.front().clips.push_back (take);
    juce::String error;
    ASSERT_TRUE (writeProjectFile (p, file, error)) << error;

    std::vector<double> seen;
    auto contents = readProjectContents (file, formats, [&seen] (double done) {
        seen.push_back (done);
        return true;
    });
    ASSERT_TRUE (contents.ok) << contents.error;
    EXPECT_GT (seen.size(), 40u); // about 2.3 MB: dozens of reports from the checks and the parse
    // The reports come from several stages, from checking the text to loading audio. They share
    // one scale, so the value must not fall when the next stage begins.
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    EXPECT_GT (seen.front(), 0.0);
    EXPECT_DOUBLE_EQ (seen.back(), 1.0);

    // Stopped at the tenth report, while the text is still checked, long before any audio: no error,
    // nothing to open, and nothing of the text handed back.
    int reports = 0;
    auto stopped = readProjectContents (file, formats, [&reports] (double done) {
        EXPECT_GT (done, 0.0);
        EXPECT_LT (done, 1.0);
        // Counts first and compares then: reports 1 to 9 let the reading go on and the tenth stops
        // it. Exactly 10 in the end shows that no report follows the stop.
        return ++reports < 10;
    });
    EXPECT_TRUE (stopped.cancelled);
    EXPECT_FALSE (stopped.ok);
    EXPECT_TRUE (stopped.error.isEmpty()) << stopped.error;
    EXPECT_TRUE (stopped.value.isVoid());
    EXPECT_EQ (reports, 10);
    Project q;
    // Contents that were stopped must not be opened as if they were an empty song.
    EXPECT_FALSE (openReadContents (stopped, q).ok);
}

// Lanes and rules count positions in the file's list of effects, including the ones that are
// dropped. Here positions 0 and 2 go, so position 1 becomes the first effect and position 3 the
// second, and whatever pointed at 0 or 2 is dropped as well.
TEST_F (ProjectFile, UnknownEffectTypesTakeTheirLanesAndRulesWithThem)
{
    Project p;
    const auto r = read (p, doc (R"([{"effects": [{"type": "flanger"}, {"type": "eq"}, {"name": "bez typu"}, {"type": "delay"}],
        "autoLanes": [{"target": 4, "effect": 0, "points": [[0, 1]]}, {"target": 5, "effect": 1, "points": [[0, 1]]},
                      {"target": 6, "effect": 3, "points": [[0, 1]]}],
        "barRules": [{"effect": 0}, {"effect": 2}, {"effect": 3, "target": 9}]}])"));
    ASSERT_TRUE (r.ok);
    const auto& t = r.tracks[0];
    ASSERT_EQ (t.effects.size(), 2u);
    EXPECT_EQ (t.effects[0].type, EffectType::eq);
    EXPECT_EQ (t.effects[1].type, EffectType::delay);
    ASSERT_EQ (t.autoLanes.size(), 2u);
    EXPECT_EQ (t.autoLanes[0].target, 5);
    EXPECT_EQ (t.autoLanes[0].effect, t.effects[0].id);
    EXPECT_EQ (t.autoLanes[1].target, 6);
    EXPECT_EQ (t.autoLanes[1].effect, t.effects[1].id);
    ASSERT_EQ (t.barRules.size(), 1u);
    // The rule for position 3 must follow the delay to its new place. Looked up in the shortened
    // chain, position 3 would not exist.
    EXPECT_EQ (t.barRules[0].effect, t.effects[1].id);
    EXPECT_EQ (t.barRules[0].target, 9);
    expectSane (p, r, "unknown effects");
}

// A refusal must leave everything as it was: the project, its id counter and the caller's own list
// of tracks and count. The cases cover empty and broken text, valid JSON that is no project, and a
// wrong or missing format or track list.
TEST_F (ProjectFile, NonProjectsAreRefusedWithAReasonAndChangeNothing)
{
    // A hundred thousand open brackets: a parser that calls itself for each level without a limit
    // would run out of stack here instead of returning an error.
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "[";

    const juce::String cases[] = {
        "", "  \r\n ", "{", "[-", "{\"format\": -}", "not json", "[]", "{}", "[1, 2]", "\"brenvo-project\"",
        "{\"format\": \"Brenvo-Project\", \"tracks\": []}", "{\"tracks\": []}", "{\"format\": 3, \"tracks\": []}",
        "{\"format\": \"brenvo-project\", \"tracks\": {}}", "{\"format\": \"brenvo-project\"}",
        "{\"format\": \"brenvo-effects\", \"name\": \"x\", \"effects\": []}", deep, "{\"a\": " + deep,
    };

    for (const auto& text : cases)
    {
        Project p;
        // The project is given a marker, a layout and a tempo point first, because changes to an
        // untouched one might look the same as its defaults.
        p.markers.push_back ({ ++p.nextId, 2.0, "m" });
        p.layout = juce::JSON::parse ("{\"a\": 1}");
        setTempoPoint (p.tempoMap, { 3, 100.0, 4, 4 });
        const auto before = projectToText (p, file);
        const int counter = p.nextId;

        Loaded r;
        // One track and the count 42 are planted as marks. Had the reader cleared or filled them
        // before it refused the text, they would be different afterwards.
        r.tracks.push_back (Track {});
        r.missing = 42;
        r.ok = readProjectText (text, file, p, formats, r.tracks, r.missing, r.error);
        EXPECT_FALSE (r.ok) << text.substring (0, 60);
        EXPECT_TRUE (r.error.isNotEmpty()) << text.substring (0, 60);
        EXPECT_EQ (projectToText (p, file), before);
        EXPECT_EQ (p.nextId, counter);
        EXPECT_EQ (r.tracks.size(), 1u);
        EXPECT_EQ (r.missing, 42);
    }

    Project p;
    Loaded r;
    EXPECT_FALSE (readProjectText ("{\"format\": \"x\", \"tracks\": []}", file, p, formats, r.tracks, r.missing, r.error));
    EXPECT_TRUE (r.error.contains (u8 ("jiný formát"))) << r.error;
    // The broken word stands on the second line of the text, and the message has to name that
    // line.
    EXPECT_FALSE (readProjectText ("{\n  \"format\": tru\n}", file, p, formats, r.tracks, r.missing, r.error));
    EXPECT_TRUE (r.error.contains (u8 ("řádek 2"))) << r.error;
}

// Covers a path that does not exist, a folder, a pipe and a file with a byte-order mark. The first
// three are refused with a reason; the last one loads.
TEST_F (ProjectFile, FilesThatCannotBeReadAreRefused)
{
    Project p;
    Loaded r;
    EXPECT_FALSE (readProjectFile (folder.getChildFile ("chybi.brenvo"), p, formats, r.tracks, r.missing, r.error));
    EXPECT_TRUE (r.error.startsWith (u8 ("Soubor neexistuje"))) << r.error;
    EXPECT_FALSE (readProjectFile (folder, p, formats, r.tracks, r.missing, r.error));
    EXPECT_TRUE (r.error.isNotEmpty());

    // A pipe, as project or as audio, must not block the load.
    const auto pipe = folder.getChildFile ("roura.brenvo");
    // Opening a named pipe for reading normally waits until someone writes to it, and nobody does
    // here. A reader that did not look at the kind of file first would hang the test, not fail it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (readProjectFile (pipe, p, formats, r.tracks, r.missing, r.error));
    EXPECT_TRUE (r.error.isNotEmpty());

    r = read (p, doc ("[{\"clips\": [{\"file\": \"roura.brenvo\", \"length\": 1}]}]"));
    ASSERT_TRUE (r.ok);
    // As audio the pipe counts as a missing sound, and the song itself still opens.
    EXPECT_EQ (r.missing, 1);

    // A byte-order mark and text in another encoding are not fatal.
    const auto withBom = folder.getChildFile ("bom.brenvo");
    juce::MemoryOutputStream bytes;
    // The three bytes EF BB BF are the UTF-8 byte-order mark. It must not reach the JSON parser,
    // where it would stand before the opening brace.
    bytes.writeByte ((char) 0xef);
    bytes.writeByte ((char) 0xbb);
    bytes.writeByte ((char) 0xbf);
    bytes << doc ("[{\"name\": \"" + u8 ("Zpěv") + "\"}]");
    ASSERT_TRUE (withBom.replaceWithData (bytes.getData(), bytes.getDataSize()));
    ASSERT_TRUE (readProjectFile (withBom, p, formats, r.tracks, r.missing, r.error)) << r.error;
    EXPECT_EQ (r.tracks[0].name, u8 ("Zpěv"));
}

// What the reader would refuse is not written: the old file stays, and the user learns why.
TEST_F (ProjectFile, TheWriterKeepsToWhatTheReaderTakes)
{
    Project p;
    juce::String error;
    ASSERT_TRUE (writeProjectFile (p, file, error)) << error;
    const auto old = file.loadFileAsString();

    // Makes an object with the given number of different names, since a name that repeats might
    // not count towards the limit.
    const auto layoutOfNames = [] (int count)
    {
        auto* o = new juce::DynamicObject();
        for (int i = 0; i < count; ++i)
            o->setProperty ("panel" + juce::String (i), i);
        return juce::var (o);
    };

    // One name too many in the layout alone, whatever the rest of the song adds. The writer has to
    // notice this before it replaces the old file.
    p.layout = layoutOfNames (projectReadLimits.names + 1);
    EXPECT_FALSE (writeProjectFile (p, file, error));
    EXPECT_TRUE (error.startsWith (u8 ("Projekt je příliš velký: uložený by už nešel otevřít"))) << error;
    EXPECT_EQ (file.loadFileAsString(), old);

    // Just below the limit it is written and reads back.
    p.layout = layoutOfNames (projectReadLimits.names - 100);
    ASSERT_TRUE (writeProjectFile (p, file, error)) << error;
    Project q;
    Loaded r;
    EXPECT_TRUE (readProjectFile (file, q, formats, r.tracks, r.missing, r.error)) << r.error;
    EXPECT_EQ (q.layout.getDynamicObject()->getProperties().size(), projectReadLimits.names - 100);
}

// Puts each of twelve unsuitable values into each place of a rich song, one at a time. Whatever
// happens, the load must either refuse with a reason or leave a song that meets the rules of
// expectSane.
TEST_F (ProjectFile, EveryFieldOfARealProjectMayBeBroken)
{
    Project original;
    buildRichProject (original);
    const auto text = projectToText (original, file);
    const auto parsed = juce::JSON::parse (text);

    std::vector<Step> path;
    std::vector<std::vector<Step>> places;
    collectPlaces (parsed, path, places);
    // Guards the test itself: if the song or the search for places shrank, the loops below would
    // pass while checking next to nothing.
    ASSERT_GT (places.size(), 200u);

    auto* emptyObject = new juce::DynamicObject();
    // Wrong types, empty containers, numbers at or beyond the range of a float, an int and a
    // double, and text that starts like a number.
    const juce::var replacements[] = { juce::var ("text"), juce::var ("-12.5e3x"), juce::var (juce::Array<juce::var>()),
                                       juce::var (emptyObject), juce::var(), juce::var (1.0e308), juce::var (-1.0e308),
                                       juce::var (std::numeric_limits<double>::infinity()), juce::var (2147483647),
                                       juce::var ((juce::int64) 1 << 40), juce::var (-1), juce::var (true) };

    int loaded = 0, refused = 0;
    for (const auto& place : places)
    {
        for (const auto& replacement : replacements)
        {
            // Parsed anew for each value because replaceAt changes the tree, and copies of a
            // juce::var share the objects inside it. A copy would collect all the earlier breaks.
            auto mutated = juce::JSON::parse (text);
            replaceAt (mutated, place, replacement);

            Project p;
            Loaded r;
            ProjectAudio audio (file.getParentDirectory(), formats);
            // The value goes straight to the reader and not through text, so it can also meet an
            // infinity, which JSON text could not carry.
            r.ok = p.fromVar (mutated, audio, r.tracks, r.missing);
            if (! r.ok)
            {
                // fromVar only says yes or no. The reason is asked for separately, so that
                // expectSane can check that there is one.
                r.error = projectValueProblem (mutated);
                ++refused;
            }
            else
            {
                ++loaded;
            }
            juce::String where;
            for (const auto& step : place)
                where << "/" << step.toString();
            expectSane (p, r, where + " = " + juce::JSON::toString (replacement, true));
            if (::testing::Test::HasFailure())
                return; // one broken place tells enough
        }
    }
    EXPECT_GT (loaded, refused); // almost every break is survivable

    // Cut anywhere, the text is refused with a reason; the whole text loads.
    for (int cut = 0; cut < text.length(); cut += std::max (1, text.length() / 300))
    {
        Project p;
        const auto r = read (p, text.substring (0, cut));
        EXPECT_FALSE (r.ok) << cut;
        EXPECT_TRUE (r.error.isNotEmpty());
    }
    Project p;
    EXPECT_TRUE (read (p, text).ok);
}

// Only asks that each stored file ends in one of two ways, a refusal with a reason or a sound
// song, so new files can be added without writing what to expect of them.
TEST_F (ProjectFile, FuzzCorpusLoads)
{
    // The checked-in fuzzer seeds and any crash it found stay loadable or refused, never fatal.
    const auto corpus = test::sourceDir().getChildFile ("tests/fuzz/corpus");
    const auto seeds = corpus.findChildFiles (juce::File::findFiles, false);
    for (const auto& seed : seeds)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (seed.loadFileAsData (data));
        Project p;
        // The files may hold any bytes, so they are turned into a string here and go through the
        // text reader, not through the checks that come with opening a file.
        const auto r = read (p, juce::String::createStringFromData (data.getData(), (int) data.getSize()));
        expectSane (p, r, seed.getFileName());
    }
}

// A song with more markers than anyone could use (a million freeze the window) keeps the first
// ones the file lists, and opening it says how many were left out, beside missing audio too.
TEST_F (ProjectFile, MarkersBeyondTheLimitAreLeftOutAndOpeningSaysSo)
{
    // Rows in reverse time order, with one unusable row among them that counts for nothing.
    auto rows = [] (int count) {
        juce::StringArray r { "[5]" };
        // The time falls while the number in the name rises: with 3 rows they are [3, "M0"], [2,
        // "M1"] and [1, "M2"]. File order and time order are thus opposite, and it shows which of
        // them decides what is kept.
        for (int i = 0; i < count; ++i)
            r.add ("[" + juce::String (count - i) + ", \"M" + juce::String (i) + "\"]");
        return "\"markers\": [" + r.joinIntoString (",") + "]";
    };
    struct Case
    {
        int rows;
        bool missingAudio;
        int leftOut;
    };
    // Exactly at the limit, five above it, and one above it together with missing audio. The
    // unusable row is in all three, so the first case also shows that it takes no marker's place.
    const Case cases[] = { { maxProjectMarkers, false, 0 }, { maxProjectMarkers + 5, false, 5 }, { maxProjectMarkers + 1, true, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rows);
        const auto tracks = c.missingAudio ? juce::String (R"([{"clips": [{"file": "Zvuk/pryc.wav", "length": 1}]}])") : juce::String ("[]");
        ASSERT_TRUE (file.replaceWithText (doc (tracks, rows (c.rows))));
        Project p;
        SongFile song;
        OpenedProject opened;
        ASSERT_TRUE (openProject (file, p, formats, song, opened)) << opened.error;

        ASSERT_EQ ((int) p.markers.size(), maxProjectMarkers);
        EXPECT_EQ (opened.markersLeftOut, c.leftOut);
        // The first rows of the file, in time order.
        EXPECT_EQ (p.markers.back().name, "M0");
        EXPECT_EQ (p.markers.front().name, "M" + juce::String (maxProjectMarkers - 1));
        EXPECT_TRUE (std::is_sorted (p.markers.begin(), p.markers.end(), [] (const Marker& a, const Marker& b) { return a.time < b.time; }));

        const auto notice = openedNotice (opened);
        // The limit is spelled out as 10000 in the sentence, so a new value for maxProjectMarkers
        // has to be followed here.
        const auto said = u8 ("Projekt má víc značek, než Brenvo udrží (nejvýš 10000). Načetl jsem prvních 10000 a dalších ")
                          + juce::String (c.leftOut)
                          + u8 (" jsem vynechal. Soubor na disku zůstal celý; když projekt uložíš, vynechané značky v něm už nebudou.");
        if (c.leftOut == 0)
            EXPECT_TRUE (notice.title.isEmpty());
        else if (! c.missingAudio)
            EXPECT_EQ (notice.title + "|" + notice.text, u8 ("Některé značky se nenačetly|") + said);
        else
        {
            // One message for both: the markers' sentence ends the missing audio's detail.
            EXPECT_EQ (notice.title, missingAudioNotice (1).title);
            EXPECT_TRUE (notice.detail.endsWith ("\n" + said)) << notice.detail;
        }
    }
}

// A tempo map of a hundred thousand points (every query walks the map: opening held the splash
// for seconds and every later action took seconds) keeps its first points by bar, and opening
// says how many were left out, beside the markers' sentence too.
TEST_F (ProjectFile, TempoPointsBeyondTheLimitAreLeftOutAndOpeningSaysSo)
{
    // Rows in reverse bar order, every bar listed twice (the later row wins), one unusable row.
    auto rows = [] (int bars) {
        juce::StringArray r { "[5]" };
        // Runs from the last bar down to 0. For bar 5 the rows are [5, 90, 3, 4] and then [5, 105,
        // 4, 4], and the second one has to win.
        for (int i = bars; i-- > 0;)
        {
            r.add ("[" + juce::String (i) + ", 90, 3, 4]");
            r.add ("[" + juce::String (i) + ", " + juce::String (100 + i % 100) + ", 4, 4]");
        }
        return "\"tempoMap\": [" + r.joinIntoString (",") + "]";
    };
    struct Case
    {
        int bars;
        int leftOut;
        int markers;
    };
    // What is left out is counted in bars, not in rows: 100000 bars are 200000 rows, yet the count
    // is 100000 less the limit. The third case also has two markers too many.
    const Case cases[] = { { maxTempoPoints, 0, 0 }, { 100000, 100000 - maxTempoPoints, 0 }, { maxTempoPoints + 3, 3, maxProjectMarkers + 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bars);
        juce::StringArray markers;
        for (int i = 0; i < c.markers; ++i)
            markers.add ("[" + juce::String (i) + ", \"M\"]");
        ASSERT_TRUE (file.replaceWithText (doc ("[]", rows (c.bars) + ", \"markers\": [" + markers.joinIntoString (",") + "]")));
        Project p;
        SongFile song;
        OpenedProject opened;
        ASSERT_TRUE (openProject (file, p, formats, song, opened)) << opened.error;

        ASSERT_EQ ((int) p.tempoMap.size(), maxTempoPoints);
        EXPECT_EQ (opened.tempoPointsLeftOut, c.leftOut);
        EXPECT_EQ (p.tempoMap.front().bar, 0);
        // Unlike markers, tempo points are kept by bar and not by their place in the file, where
        // bar 0 comes last. This way the map always has its start.
        EXPECT_EQ (p.tempoMap.back().bar, maxTempoPoints - 1);
        // With the limit of 1000 the last bar kept is 999, and its tempo is 100 + 99 = 199. A 90
        // here would mean that the earlier row had won.
        EXPECT_EQ (p.tempoMap.back().bpm, 100.0 + (maxTempoPoints - 1) % 100);

        const auto notice = openedNotice (opened);
        const auto said = u8 ("Projekt má víc změn tempa, než Brenvo udrží (nejvýš 1000). Načetl jsem prvních 1000 a dalších ")
                          + juce::String (c.leftOut)
                          + u8 (" jsem vynechal. Soubor na disku zůstal celý; když projekt uložíš, vynechané změny tempa v něm už nebudou.");
        if (c.leftOut == 0)
            EXPECT_TRUE (notice.title.isEmpty());
        else if (c.markers == 0)
            EXPECT_EQ (notice.title + "|" + notice.text, u8 ("Některé změny tempa se nenačetly|") + said);
        else
        {
            // With both lists cut, the markers give the title and the sentence about the tempo
            // goes into the detail.
            EXPECT_EQ (notice.title, u8 ("Některé značky se nenačetly"));
            EXPECT_EQ (notice.detail, said);
        }
    }
}

// A song that is UTF-8 but for a few bytes is read as UTF-8 with those bytes marked, never as one
// character a byte; opening says how many there were and which names carry them, and a save
// writes the marks (valid text) in their place.
TEST_F (ProjectFile, InvalidBytesAreMarkedAndOpeningNamesThem)
{
    // The valid letters stand right beside the broken bytes. \xff can never occur in UTF-8, and
    // the four bytes from \xf4\x90 would encode a character above U+10FFFF, the last one there is.
    // Each broken byte is counted, so the total is 5.
    const std::string text = std::string ("{\"format\": \"brenvo-project\", \"markers\": [[1, \"Zp\xc4\x9bv \xe2\x80\x93 refr\xc3\xa9n\xff\"], ")
                           + "[2, \"Beyond \xf4\x90\x80\x80 Unicode\"], [3, \"Sloka\"]], "
                           + "\"tracks\": [{\"name\": \"Kytara \xc4\x8d. 1\"}]}";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    Project p;
    SongFile song;
    OpenedProject opened;
    ASSERT_TRUE (openProject (file, p, formats, song, opened)) << opened.error;
    const auto mark = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    ASSERT_EQ (p.markers.size(), 3u);
    EXPECT_EQ (p.markers[0].name, u8 ("Zpěv – refrén") + mark);
    // One mark for each byte of the impossible character, not one for the whole of it.
    EXPECT_EQ (p.markers[1].name, "Beyond " + juce::String::repeatedString (mark, 4) + " Unicode");
    EXPECT_EQ (p.markers[2].name, "Sloka");
    EXPECT_EQ (p.tracks[0].name, u8 ("Kytara č. 1"));
    EXPECT_EQ (opened.invalidBytes, 5);
    // Only the names that carry a mark are listed: the third marker and the track are valid and
    // stay out.
    EXPECT_EQ (opened.markedNames, juce::StringArray (p.markers[0].name, p.markers[1].name));

    const auto notice = openedNotice (opened);
    EXPECT_EQ (notice.title, u8 ("Neplatné znaky v projektu"));
    EXPECT_TRUE (notice.text.contains ("(5)") && notice.text.contains (p.markers[0].name) && notice.text.contains (p.markers[1].name))
        << notice.text;

    // Saved, the marks are the text: opened again nothing is marked anew.
    juce::String error;
    ASSERT_TRUE (writeProjectFile (p, file, error)) << error;
    Project again;
    ASSERT_TRUE (openProject (file, again, formats, song, opened)) << opened.error;
    EXPECT_EQ (opened.invalidBytes, 0);
    EXPECT_TRUE (openedNotice (opened).title.isEmpty());
    EXPECT_EQ (again.markers[0].name, p.markers[0].name);
}

// What the song's writer writes, its reader reads, and other writers' texts read as they meant
// them: an escaped surrogate pair (Python's json.dumps writes an emoji so) is one character; a
// byte that is no UTF-8, raw or as the writer's escape (a lone U+DC80 ... U+DCFF), is kept in an
// audio file's path (the file is found and saved under its own name) but marked in a name, which
// holds only UTF-8, as any other lone surrogate is. Each text reads back the same after a save,
// and the save holds what the table says.
TEST_F (ProjectFile, TextsReadAsTheirWritersMeantThemAndSaveSo)
{
    struct Case
    {
        const char* what;
        std::string inFile; // the JSON string's bytes in the song, quotes left out
        std::string read;   // the text's bytes once read
        std::string saved;  // the JSON string's bytes after a save
    };
    const Case names[] = {
        { "an escaped pair", "\\ud83d\\ude00 ok", "\xf0\x9f\x98\x80 ok", "\xf0\x9f\x98\x80 ok" },
        { "a pair whose low half is in the bytes' range", "\\ud83d\\udc80", "\xf0\x9f\x92\x80", "\xf0\x9f\x92\x80" },
        { "a pair in upper-case hex", "x\\uD834\\uDD1E", "x\xf0\x9d\x84\x9e", "x\xf0\x9d\x84\x9e" },
        { "the writer's escape of a byte", "a\\udcff", "a\xef\xbf\xbd", "a\xef\xbf\xbd" },
        { "a low half before a high one", "\\udc80\\ud83d", "\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd\xef\xbf\xbd" },
        { "a raw byte in a name", "x\xffy", "x\xef\xbf\xbdy", "x\xef\xbf\xbdy" },
    };
    const Case paths[] = {
        { "a raw byte in a path", "Zvuk/a\xff.wav", "Zvuk/a\xff.wav", "Zvuk/a\\udcff.wav" },
        { "the writer's escape in a path", "Zvuk/b\\udcfe.wav", "Zvuk/b\xfe.wav", "Zvuk/b\\udcfe.wav" },
        { "a raw Latin-1 name", "Zvuk/Caf\xe9.wav", "Zvuk/Caf\xe9.wav", "Zvuk/Caf\\udce9.wav" },
    };
    const auto bytes = [] (const juce::String& s) { return std::string (s.toRawUTF8()); };
    // Builds the string from the bytes as they are, because the names of the test's audio files
    // have to contain bytes that are not valid UTF-8.
    const auto textOf = [] (const std::string& s) {
        return juce::String (juce::CharPointer_UTF8 (s.data()), juce::CharPointer_UTF8 (s.data() + s.size()));
    };

    std::string markers, clips;
    for (size_t i = 0; i < std::size (names); ++i)
        markers += std::string (i > 0 ? ", " : "") + "[" + std::to_string (i) + ", \"" + names[i].inFile + "\"]";
    for (const auto& c : paths)
    {
        // The file has to exist under its raw name before the song is opened. The folder is cut
        // off since audio() adds it again.
        audio (textOf (c.read).fromFirstOccurrenceOf ("Zvuk/", false, false), 1.0);
        clips += std::string (clips.empty() ? "" : ", ") + "{\"file\": \"" + c.inFile + "\", \"length\": 0.5}";
    }
    const auto text = "{\"format\": \"brenvo-project\", \"markers\": [" + markers + "], \"tracks\": [{\"clips\": [" + clips + "]}]}";
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    Project p;
    SongFile song;
    OpenedProject opened;
    ASSERT_TRUE (openProject (file, p, formats, song, opened)) << opened.error;
    juce::String error;
    ASSERT_TRUE (writeProjectFile (p, file, error)) << error;
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    const std::string savedText (static_cast<const char*> (written.getData()), written.getSize());

    ASSERT_EQ (p.markers.size(), std::size (names));
    for (size_t i = 0; i < std::size (names); ++i)
    {
        SCOPED_TRACE (names[i].what);
        EXPECT_EQ (bytes (p.markers[i].name), names[i].read);
        // Searched for with its quotes, so the whole string has to match and not just a part of a
        // longer one.
        EXPECT_NE (savedText.find ("\"" + names[i].saved + "\""), std::string::npos) << savedText;
    }
    ASSERT_EQ (p.tracks[0].clips.size(), std::size (paths));
    for (size_t i = 0; i < std::size (paths); ++i)
    {
        SCOPED_TRACE (paths[i].what);
        const auto& clip = p.tracks[0].clips[i];
        ASSERT_NE (clip.source, nullptr);
        EXPECT_EQ (clip.source->file.bytes(), bytes (folder.getFullPathName()) + "/" + paths[i].read);
        EXPECT_NE (savedText.find ("\"" + paths[i].saved + "\""), std::string::npos) << savedText;
    }
    // Only the names' bytes and lone halves were marked, and opening says so; the paths' bytes are
    // their own.
    EXPECT_EQ (opened.invalidBytes, 4);
    EXPECT_EQ (opened.markedNames, juce::StringArray (textOf (names[3].read), textOf (names[4].read), textOf (names[5].read)));

    // Read again, every text is what it was.
    Project again;
    ASSERT_TRUE (openProject (file, again, formats, song, opened)) << opened.error;
    EXPECT_EQ (opened.invalidBytes, 0);
    for (size_t i = 0; i < std::size (names); ++i)
        EXPECT_EQ (bytes (again.markers[i].name), names[i].read) << names[i].what;
    for (size_t i = 0; i < std::size (paths); ++i)
        EXPECT_NE (again.tracks[0].clips[i].source, nullptr) << paths[i].what;
}

// Audio clips of which nothing would play go, as they always did, but opening names each with its
// reason and says that a save leaves them out.
TEST_F (ProjectFile, ClipsLeftOutAreNamedWhenTheSongOpens)
{
    audio ("a.wav", 2.0);
    // Six clips, of which the first and the last are good. Of the rest, two have a negative
    // length, one has a word for its length, and one starts 5 s into a file of 2 s.
    ASSERT_TRUE (file.replaceWithText (doc (u8 (R"([{"name": "Bicí", "clips": [
        {"file": "Zvuk/a.wav", "name": "Dobrá", "length": 1},
        {"file": "Zvuk/a.wav", "name": "Záporná", "length": -2},
        {"file": "Zvuk/a.wav", "name": "Slovem", "length": "dlouhá"},
        {"file": "Zvuk/pryc.wav", "length": -1},
        {"file": "Zvuk/a.wav", "name": "Za koncem", "offset": 5, "length": 1},
        {"file": "Zvuk/a.wav", "name": "Také dobrá", "start": 3, "length": 1}]}])"))));
    Project p;
    SongFile song;
    OpenedProject opened;
    ASSERT_TRUE (openProject (file, p, formats, song, opened)) << opened.error;
    // Audio clips without a usable length are dropped, unlike MIDI clips, which are kept at the
    // shortest length because of their notes.
    ASSERT_EQ (p.tracks[0].clips.size(), 2u);

    const auto notice = openedNotice (opened);
    EXPECT_EQ (notice.title, u8 ("Některé části se nenačetly"));
    EXPECT_TRUE (notice.text.contains (u8 ("(počet: 4)"))) << notice.text;
    const juce::StringArray said = juce::StringArray::fromLines (notice.detail);
    juce::StringArray expected;
    expected.add (u8 ("„Záporná“ na stopě „Bicí“: její délka v souboru není kladné číslo."));
    expected.add (u8 ("„Slovem“ na stopě „Bicí“: její délka v souboru není kladné číslo."));
    // This clip has no name, and its file does not exist either. The length is the reason given,
    // and it counts as left out, not as missing audio.
    expected.add (u8 ("Část bez názvu na stopě „Bicí“: její délka v souboru není kladné číslo."));
    expected.add (u8 ("„Za koncem“ na stopě „Bicí“: začíná až za koncem svého zvuku."));
    // Compared as whole lists, so the order counts too: the clips are named as they follow each
    // other in the file.
    EXPECT_EQ (said, expected) << notice.detail;
}
