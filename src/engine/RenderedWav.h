#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <functional>

// Writes rendered audio (a retimed clip, a frozen track) as a 24-bit WAV file at `rate`: the
// first `numSamples` samples of every channel of `audio`. Every write and the close are checked,
// through a temporary file that replaces `target` only when whole, so a full disk leaves no short
// file behind to be loaded later. False with a Czech error text: "Soubor se nepodařilo vytvořit: "
// and the path when the file cannot be opened, "Nepodařilo se zapsat WAV." followed by the path
// and the reason when writing fails. A stop asked for between slices leaves no file and no error.
bool writeRenderedWav (const juce::AudioBuffer<float>& audio, int numSamples, double rate, const juce::File& target,
                       juce::String& error, const std::function<bool()>& shouldStop = {});
