#include "project/AudioFormats.h"

namespace brenvo
{
void registerAudioFormats (juce::AudioFormatManager& formats)
{
    if (formats.getNumKnownFormats() == 0)
        formats.registerBasicFormats();

    // registerBasicFormats covers MP3 only when the build enables it; make sure of it.
    if (formats.findFormatForFileExtension (".mp3") == nullptr)
        formats.registerFormat (new juce::MP3AudioFormat(), false);
}
} // namespace brenvo
