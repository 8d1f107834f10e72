// A long recording end to end: a 96-minute stereo 48 kHz 16-bit WAV (a podcast take, 1.1 GB on
// disk, 2.2 GB of float samples, past the 2 GiB that once refused it) is loaded, checked at
// every minute, saved into a project and opened again; then opened once more with the memory
// lowered below its size, where the clip must stay in the song and go back into the file
// unchanged. Targets: the load at 100x real time or faster, and at most 5 % more memory than the
// samples take. Needs about 2.3 GB of memory and 2.3 GB in the temporary folder; exits 1 when a
// check fails or a target is missed.

#include "platform/Memory.h"
#include "project/AudioFormats.h"
#include "project/ProjectJson.h"
#include "project/ProjectOpening.h"
#include "project/ProjectSaving.h"
#include "project/Source.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include <unistd.h>

using namespace brenvo;

namespace
{
constexpr int minutes = 96;
constexpr double rate = 48000.0;
constexpr juce::int64 frames = (juce::int64) minutes * 60 * 48000;
constexpr double loadTargetSeconds = minutes * 60.0 / 100.0;

// The right channel holds a level that names its minute, so a sample out of place shows.
float minuteLevel (juce::int64 frame) { return (float) (frame / (60 * 48000) + 1) / 200.0f; }

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

juce::int64 residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return (juce::int64) resident * ::sysconf (_SC_PAGESIZE);
}

bool writeLongWav (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();

    juce::AudioBuffer<float> block (2, 48000);
    for (juce::int64 at = 0; at < frames; at += block.getNumSamples())
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            block.setSample (0, i, 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) ((at + i) % 48000) / rate));
            block.setSample (1, i, minuteLevel (at + i));
        }
        if (! writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()))
            return false;
    }
    return true;
}

bool samplesInPlace (const Source& s)
{
    if (s.getNumSamples() != frames || s.buffer.getNumChannels() != 2 || s.sampleRate != rate)
        return false;
    for (int m = 0; m < minutes; ++m)
        for (const juce::int64 at : { (juce::int64) m * 60 * 48000, (juce::int64) m * 60 * 48000 + 30 * 48000 + 7 })
            if (std::abs (s.buffer.getSample (1, (int) at) - minuteLevel (at)) > 1.0e-4f)
                return false;
    return s.buffer.getSample (1, (int) frames - 1) > 0.0f && s.peaks.size() == (size_t) ((frames + 255) / 256);
}

int fail (const char* what, const juce::File& folder)
{
    std::printf ("  FAILED: %s\n", what);
    folder.deleteRecursively();
    return 1;
}
} // namespace

int main()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brenvo-long", "");
    const auto take = folder.getChildFile ("Nahravky/podcast.wav");
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    auto started = std::chrono::steady_clock::now();
    if (! writeLongWav (take))
        return fail ("writing the WAV", folder);
    std::printf ("long audio: %d min stereo 48 kHz 16-bit, %.0f MB on disk (written in %.1f s)\n", minutes,
                 (double) take.getSize() / 1.0e6, secondsSince (started));

    // The load itself.
    const auto residentBefore = residentBytes();
    started = std::chrono::steady_clock::now();
    juce::String error;
    auto source = loadSource (formats, brenvo::BytePath::of (take), error);
    const double loadSeconds = secondsSince (started);
    const auto grown = residentBytes() - residentBefore;
    if (source == nullptr)
        return fail (error.toRawUTF8(), folder);
    const auto samplesBytes = (juce::int64) frames * 2 * (juce::int64) sizeof (float);
    const bool inPlace = samplesInPlace (*source);
    std::printf ("  load            %7.2f s  (%.0fx real time)  %s\n", loadSeconds, minutes * 60.0 / loadSeconds,
                 loadSeconds < loadTargetSeconds ? "ok" : "SLOW");
    std::printf ("  memory          %7.0f MB for %.0f MB of samples  %s\n", (double) grown / 1.0e6, (double) samplesBytes / 1.0e6,
                 grown <= samplesBytes + samplesBytes / 20 ? "ok" : "TOO MUCH");
    std::printf ("  every minute in place: %s\n", inPlace ? "yes" : "NO");
    if (! inPlace)
        return fail ("samples out of place", folder);

    // Into a project and back.
    const auto projectFile = folder.getChildFile ("Podcast/Podcast.brenvo");
    Project project;
    {
        Clip clip;
        clip.id = ++project.nextId;
        clip.source = source;
        clip.length = source->getLengthSeconds();
        clip.name = "Podcast";
        project.tracks.front().clips.push_back (clip);
    }
    source.reset();
    started = std::chrono::steady_clock::now();
    if (saveProjectFolder (project, projectFile, {}).isNotEmpty())
        return fail ("saving the project", folder);
    std::printf ("  save (copies the take)  %5.2f s\n", secondsSince (started));
    project.tracks.front().clips.clear(); // one copy of the samples in memory at a time

    started = std::chrono::steady_clock::now();
    Project reopened;
    SongFile song;
    OpenedProject opened;
    if (! openProject (projectFile, reopened, formats, song, opened) || opened.missingClips != 0)
        return fail ("reopening the project", folder);
    const auto& back = reopened.tracks.front().clips;
    const bool whole = back.size() == 1 && back[0].source != nullptr && samplesInPlace (*back[0].source)
                    && std::abs (back[0].length - minutes * 60.0) < 1.0e-6;
    std::printf ("  reopen          %7.2f s  clip whole: %s\n", secondsSince (started), whole ? "yes" : "NO");
    if (! whole)
        return fail ("the reopened clip", folder);
    {
        const ScopedLock hold (reopened.lock);
        reopened.tracks.clear();
    }

    // Without the memory: the clip stays, says why, and the next save writes it back unchanged.
    const auto before = projectFile.loadFileAsString();
    platform::setObtainableMemoryForTesting (samplesBytes / 2);
    Project lacking;
    const bool openedLacking = openProject (projectFile, lacking, formats, song, opened);
    platform::setObtainableMemoryForTesting (-1);
    const bool kept = openedLacking && opened.missingClips == 1 && lacking.tracks.front().clips.size() == 1
                   && isMissingAudio (lacking.tracks.front().clips[0]) && opened.missingFiles.size() == 1
                   && opened.missingFiles[0].reason.startsWith (juce::String::fromUTF8 ("Na zvuk není dost paměti"));
    std::printf ("  without memory: clip kept (%s)\n", opened.missingFiles.empty() ? "-" : opened.missingFiles[0].reason.toRawUTF8());
    if (! kept)
        return fail ("keeping the clip without memory", folder);
    if (saveProjectFolder (lacking, projectFile, {}).isNotEmpty() || projectFile.loadFileAsString() != before)
        return fail ("writing the kept clip back unchanged", folder);
    std::printf ("  saved again: file unchanged\n");

    folder.deleteRecursively();
    return loadSeconds < loadTargetSeconds && grown <= samplesBytes + samplesBytes / 20 ? 0 : 1;
}
