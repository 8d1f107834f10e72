/*
 * Builds songs in memory and saves them as projects, and reads a saved song back to print the gain
 * its equalisers are designed to give at one frequency. Three subcommands follow the same path:
 * check the arguments, fill a Project with tracks, clips and effects, then hand it to saveSong.
 * Clips and effects take their ids from the project's nextId counter, raised before each use, so
 * they do not share a number within a song. Each subcommand returns 2 for wrong arguments, 1 for a
 * failed read or save, and 0 on success.
 */
#include "DspTool.h"

#include "../timeline-demo/DemoProject.h"
#include "effects/EffectSlots.h"
#include "effects/EqResponse.h"
#include "effects/EffectTypes.h"
#include "project/ProjectJson.h"
#include "project/ProjectSaving.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

// Songs for trying the effect panels in the real program: the demo song with effects on its
// tracks, and a one-track song that plays a given file through an equaliser alone.
namespace
{
using namespace brenvo;

// Puts a copy of the effect into the track and returns another. Callers rely on both copies
// pointing at the same params: a parameter changed through the returned one also changes the
// track's effect. Other fields, such as link, are separate in each copy and have to be set on the
// element in the track.
Effect addEffect (Project& p, Track& track, int type, const juce::String& name = {})
{
    auto e = makeEffect (type, ++p.nextId);
    if (name.isNotEmpty())
        e.name = name;
    track.effects.push_back (e);
    return e;
}

// A plug-in slot as the program stores one: its description XML, and no state.
void addPlugin (Project& p, Track& track, const juce::PluginDescription& description)
{
    auto e = makeEffect (EffectType::plugin, ++p.nextId);
    e.name = description.name;
    e.plugin = description.createXml()->toString();
    e.hasKeptState = true;
    track.effects.push_back (e);
}

// Lets JUCE scan the bundle and returns the first plug-in found in it, by value because the array
// deletes its descriptions on return. When nothing is found the result is a default description,
// which the caller recognises by its empty name.
juce::PluginDescription scannedVst3 (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    return types.isEmpty() ? juce::PluginDescription() : *types.getFirst();
}

// A plug-in that is not installed anywhere: the song must open and save it unchanged.
juce::PluginDescription missingPlugin()
{
    juce::PluginDescription d;
    d.name = "ZamNeznamy";
    d.descriptiveName = d.name;
    d.pluginFormatName = "VST3";
    d.category = "Fx";
    d.manufacturerName = "Nikdo";
    d.version = "1.0";
    d.fileOrIdentifier = "/usr/lib/vst3/ZamNeznamy.vst3";
    d.uniqueId = 0x5a4e4e31;
    d.deprecatedUid = d.uniqueId;
    d.numInputChannels = d.numOutputChannels = 2;
    return d;
}

// Takes a path relative to the working directory, or an absolute one, which getChildFile uses as
// it is. Returns an empty string on success; otherwise the caller prints the error and chooses the
// exit code.
juce::String saveSong (Project& p, const juce::String& path)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    auto error = saveProjectFolder (p, file, {});
    if (error.isEmpty())
        std::cout << "wrote " << file.getFullPathName() << std::endl;
    return error;
}

// Decorates the tracks made by buildDemoProject by index, without checking how many there are, so
// that function must supply at least five.
int runDemoSong (const juce::StringArray& args)
{
    if (args.size() != 1)
    {
        std::cerr << "usage: brenvo-dsp demo-song out.brenvo" << std::endl;
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI gui; // the VST3 scan needs a message manager

    Project p;
    demo::buildDemoProject (p);
    auto& t = p.tracks;

    // Every built-in effect once at least, a linked pair, the pitch correction, a zam plug-in,
    // a missing plug-in, and one track without effects (its window shows the chain presets).
    addEffect (p, t[0], EffectType::gate);
    // The link below finds this compressor at index 1 of the track's effects, so it has to remain
    // the second one.
    auto drumsComp = addEffect (p, t[0], EffectType::compressor);
    addEffect (p, t[0], EffectType::eq);

    addEffect (p, t[1], EffectType::saturation);
    // Built by hand instead of with addEffect, because the shared params and the link number must
    // be in place before the effect is copied into the track.
    auto bassComp = makeEffect (EffectType::compressor, ++p.nextId);
    bassComp.params = drumsComp.params;
    // Link number 1 goes to both compressors and to the project's lastLink. The drum side is
    // written through the track, since drumsComp is only a copy and its link would not be saved.
    bassComp.link = t[0].effects[1].link = p.lastLink = 1;
    t[1].effects.push_back (bassComp);
    addEffect (p, t[1], EffectType::limiter);

    addEffect (p, t[2], EffectType::tune);
    addEffect (p, t[2], EffectType::deesser);
    // Text with accents goes through fromUTF8, because juce::String's plain constructor expects
    // ASCII.
    addEffect (p, t[2], EffectType::eq, juce::String::fromUTF8 ("Ekvalizér zpěvu s hodně dlouhým názvem"));
    addEffect (p, t[2], EffectType::reverb);
    addEffect (p, t[2], EffectType::delay);

    addEffect (p, t[3], EffectType::chorus);
    // The scan reads this fixed path. Without the plug-in the song is still written, only with one
    // effect fewer on this track.
    const auto zam = scannedVst3 (juce::File ("/usr/lib/vst3/ZamComp.vst3"));
    if (zam.name.isEmpty())
        std::cerr << "ZamComp.vst3 not found (Debian package zam-plugins): the song goes without it" << std::endl;
    else
        addPlugin (p, t[3], zam);
    addPlugin (p, t[3], missingPlugin());
    addEffect (p, t[3], EffectType::delay).params->on = false;

    addEffect (p, t[4], EffectType::reverb);

    const auto error = saveSong (p, args[0]);
    if (error.isNotEmpty())
    {
        std::cerr << error << std::endl;
        return 1;
    }
    return 0;
}

// Reads the whole clip into memory and places it once, from time 0, on a single track whose only
// added effect is the equaliser, so a render can be compared with what eq-response prints.
int runEqSong (const juce::StringArray& args)
{
    if (args.size() != 2)
    {
        std::cerr << "usage: brenvo-dsp eq-song clip.wav out.brenvo" << std::endl;
        return 2;
    }
    const auto clipFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (clipFile));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << clipFile.getFullPathName() << std::endl;
        return 1;
    }
    auto source = std::make_shared<Source>();
    source->sampleRate = reader->sampleRate;
    source->buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&source->buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    // Peaks are computed from the samples, so this has to come after the read.
    source->peaks = computePeaks (source->buffer);
    source->file = brenvo::BytePath::of (clipFile);

    Project p;
    {
        // Empties the list so that the song holds just the track made below, whatever a new
        // Project starts with. The lock is held for this block only.
        const ScopedLock hold (p.lock);
        p.tracks.clear();
    }
    auto track = p.createTrack (1);
    track.name = juce::String::fromUTF8 ("Jen ekvalizér");
    // The clip's length is samples divided by the rate, in seconds: 441000 samples at 44100 Hz
    // give 10.0. The rate is floating point, so fractions of a second are kept.
    track.clips.push_back (demo::audioClip (++p.nextId, source, 0.0, source->buffer.getNumSamples() / source->sampleRate,
                                            0.0, clipFile.getFileNameWithoutExtension()));
    addEffect (p, track, EffectType::eq);
    // The track is moved into the project, so its clip and effect must be added before this and
    // the local variable not used afterwards.
    p.tracks.push_back (std::move (track));

    const auto error = saveSong (p, args[1]);
    if (error.isNotEmpty())
    {
        std::cerr << error << std::endl;
        return 1;
    }
    return 0;
}

// The pitch correction's song: a sung clip on two tracks whose corrections share group 1, and a
// MIDI track with a slow melody for the MIDI mode.
int runTuneSong (const juce::StringArray& args)
{
    if (args.size() != 2)
    {
        std::cerr << "usage: brenvo-dsp tune-song sung.wav out.brenvo" << std::endl;
        return 2;
    }
    const auto clipFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (clipFile));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << clipFile.getFullPathName() << std::endl;
        return 1;
    }
    auto source = std::make_shared<Source>();
    source->sampleRate = reader->sampleRate;
    source->buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&source->buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    source->peaks = computePeaks (source->buffer);
    source->file = brenvo::BytePath::of (clipFile);
    const double seconds = source->buffer.getNumSamples() / source->sampleRate;

    Project p;
    {
        const ScopedLock hold (p.lock);
        p.tracks.clear();
    }
    // Both tracks' clips point at the same Source, so the samples and peaks are held in memory
    // once. Each track gets a correction with parameters of its own, which is why the setting is
    // stored in both passes.
    for (int i = 0; i < 2; ++i)
    {
        auto track = p.createTrack (i + 1);
        track.name = i == 0 ? juce::String::fromUTF8 ("Zpěv") : juce::String::fromUTF8 ("Vokály");
        track.clips.push_back (demo::audioClip (++p.nextId, source, 0.0, seconds, 0.0, clipFile.getFileNameWithoutExtension()));
        auto tune = addEffect (p, track, EffectType::tune);
        tune.params->params[20].store (0.25f);
        p.tracks.push_back (std::move (track));
    }
    auto melody = p.createMidiTrack (3, 2);
    melody.name = "Melodie";
    // The count is the clip's length cut to a whole number: a clip of 7.6 s gives 7, and one
    // shorter than a second gives 0.
    melody.clips.push_back (demo::midiClip (++p.nextId, 0.0, seconds, "Melodie", 57, (int) (seconds / 1.0), 1.0));
    p.tracks.push_back (std::move (melody));

    const auto error = saveSong (p, args[1]);
    if (error.isNotEmpty())
    {
        std::cerr << error << std::endl;
        return 1;
    }
    return 0;
}

// What the song's equalisers should do to a tone: the response the effect is designed for, to
// compare with a render measured by another tool.
int runEqResponse (const juce::StringArray& args)
{
    // getFloatValue returns 0 for text that does not start with a number, so a frequency such as
    // "abc" ends here too, as do zero and negative ones. The size is tested first so that args[1]
    // exists when it is read.
    if (args.size() != 2 || args[1].getFloatValue() <= 0.0f)
    {
        std::cerr << "usage: brenvo-dsp eq-response song.brenvo HZ" << std::endl;
        return 2;
    }
    Project p;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The reader delivers the tracks into this separate list, and the loop below goes through it,
    // not through p.tracks.
    std::vector<Track> tracks;
    int missing = 0;
    juce::String error;
    if (! readProjectFile (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]), p, formats, tracks, missing, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    const float hz = args[1].getFloatValue();
    for (const auto& t : tracks)
        for (const auto& e : t.effects)
            if (e.type == EffectType::eq)
            {
                // The live parameters are read one by one into a plain array, because eqResponseDb
                // takes a pointer to floats.
                std::array<float, numEffectParams> values {};
                for (size_t i = 0; i < values.size(); ++i)
                    values[i] = e.params->params[i].load();
                // The response is worked out for equalisers that are switched off as well; the
                // printed on or off tells whether a render should show it.
                std::cout << t.name << " / " << e.name << ": " << (e.params->on.load() ? "on" : "off") << ", Basy "
                          << juce::String (values[0], 4) << ", " << juce::String (eqResponseDb (values.data(), hz), 2)
                          << " dB at " << juce::String (hz, 1) << " Hz" << std::endl;
            }
    return 0;
}

// Nothing refers to these objects by name: constructing them at program start is what makes the
// subcommands available.
const DspCommand demoSong ("demo-song", "demo-song out.brenvo", runDemoSong);
const DspCommand eqSong ("eq-song", "eq-song clip.wav out.brenvo", runEqSong);
const DspCommand tuneSong ("tune-song", "tune-song sung.wav out.brenvo", runTuneSong);
const DspCommand eqResponse ("eq-response", "eq-response song.brenvo HZ", runEqResponse);
} // namespace
