#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace brenvo
{
// Registers every format the program reads (WAV, AIFF, FLAC, Ogg Vorbis, MP3) into the
// manager; formats already present are not added twice. WAV is the default format.
void registerAudioFormats (juce::AudioFormatManager& formats);
} // namespace brenvo
