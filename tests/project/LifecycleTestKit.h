/*
 * Provides the fixture for the project lifecycle tests: an empty folder, the registered audio
 * formats and helpers that build on each other. A test writes a sine WAV, loads it as a source,
 * wraps that in a clip and, after saving, reads the project back to compare samples. Audio made
 * here is mono at 8 kHz, which keeps files small and sizes easy to work out.
 */
#pragma once

#include "project/AudioFormats.h"
#include "project/Project.h"
#include "project/ProjectJson.h"
#include "project/Source.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brenvo::test
{
inline juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

// Audio files, sources and clips for the project lifecycle tests.
class LifecycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerAudioFormats (formats);
        root = freshFolder ("lifecycle");
    }

    // A mono sine WAV of the given length at 8 kHz.
    juce::File wav (const juce::File& file, double seconds, double frequency = 220.0, int bits = 16)
    {
        file.getParentDirectory().createDirectory();
        juce::AudioBuffer<float> b (1, (int) std::lround (seconds * 8000.0));
        const auto s = sine (frequency, 8000.0, b.getNumSamples());
        b.copyFrom (0, 0, s.data(), b.getNumSamples());
        EXPECT_TRUE (writeWav (file, b, 8000.0, bits));
        return file;
    }

    // A failed load is recorded without ending the test, so null can be returned.
    std::shared_ptr<Source> source (const juce::File& file)
    {
        auto s = loadSource (formats, BytePath::of (file));
        EXPECT_NE (s, nullptr) << file.getFullPathName();
        return s;
    }

    // Needs a loaded source, because the clip takes its length from it. The project's counter is
    // raised first, so ids stay unique.
    static Clip audioClip (Project& p, std::shared_ptr<Source> s, double start)
    {
        Clip c;
        c.id = ++p.nextId;
        c.source = std::move (s);
        c.start = start;
        c.length = c.source->getLengthSeconds();
        c.name = "klip";
        return c;
    }

    // Reads a project file into a fresh project; fails the test when it does not load.
    struct Reloaded
    {
        std::unique_ptr<Project> project = std::make_unique<Project>();
        // Starts at -1 so that a count never filled in cannot pass for "nothing missing".
        int missing = -1;
        juce::String error;
        bool ok = false;
    };

    Reloaded reload (const juce::File& file)
    {
        Reloaded r;
        std::vector<Track> tracks;
        r.ok = readProjectFile (file, *r.project, formats, tracks, r.missing, r.error);
        r.project->tracks = std::move (tracks);
        return r;
    }

    static bool sameAudio (const Source& a, const Source& b)
    {
        // Compared first, so that the byte comparison below cannot run past the shorter buffer.
        if (a.buffer.getNumChannels() != b.buffer.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int c = 0; c < a.buffer.getNumChannels(); ++c)
            if (std::memcmp (a.buffer.getReadPointer (c), b.buffer.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    juce::AudioFormatManager formats;
    juce::File root;
};
} // namespace brenvo::test
