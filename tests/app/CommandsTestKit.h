#pragma once

#include "GuiTestKit.h"

#include "app/MainComponent.h"
#include "app/MessageOverlay.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

// Shared by the command, menu, track and transport tests: a main component without start-up
// messages in the way, and songs with clips.
namespace brenvo::test
{
inline juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

inline std::unique_ptr<MainComponent> makeMainComponent()
{
    auto main = std::make_unique<MainComponent>();
    main->quitApplication = [] {};
    pumpMessages (60); // the posted start-up checks
    main->closeOverlay(); // a device error message may be up
    main->setBounds (0, 0, 1600, 900);
    return main;
}

// An audio clip of `length` seconds without audio, enough for the edits and the transport.
inline brenvo::Clip silentClip (brenvo::Project& project, double start, double length)
{
    brenvo::Clip clip;
    clip.id = ++project.nextId;
    clip.start = start;
    clip.length = length;
    clip.name = "Klip";
    return clip;
}

// A mono WAV of a 440 Hz sine, `seconds` long at 44.1 kHz.
inline juce::File writeToneWav (const juce::File& file, double seconds)
{
    juce::AudioBuffer<float> tone (1, (int) (seconds * 44100.0));
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 44100.0));
    writeWav (file, tone, 44100.0);
    return file;
}

inline MessageOverlay* messageOf (MainComponent& main) { return dynamic_cast<MessageOverlay*> (main.getOverlay()); }
} // namespace brenvo::test
