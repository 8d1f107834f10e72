#include "app/TakeRecovery.h"

#include "platform/SamePath.h"
#include "project/UnfinishedWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

double secondsIn (const juce::File& take)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    return reader != nullptr && reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
}

// "0:40", "20:03", "1:02:03"
juce::String lengthText (double seconds)
{
    const auto s = (juce::int64) seconds;
    auto text = juce::String (s % 60).paddedLeft ('0', 2);
    if (s >= 3600)
        return juce::String (s / 3600) + ":" + juce::String ((s / 60) % 60).paddedLeft ('0', 2) + ":" + text;
    return juce::String (s / 60) + ":" + text;
}
} // namespace

void TakeRecovery::find (const juce::File& folder)
{
    waiting.clear();
    for (auto& left : brenvo::takes::findLeft (folder))
    {
        if (! left.record.take.existsAsFile())
        {
            brenvo::takes::forget (left.recordFile);
            continue;
        }
        Offer offer;
        offer.recordFile = left.recordFile;
        offer.record = left.record;
        brenvo::wav::repairHeader (left.record.take, offer.repairError);
        offer.seconds = secondsIn (left.record.take);
        waiting.push_back (offer);
    }
}

TakeRecovery::Placement TakeRecovery::placementFor (const brenvo::takes::Record& record, const juce::File& currentSong)
{
    if (record.song.isEmpty())
        return Placement::intoCurrentSong;
    const juce::File song (record.song);
    if (brenvo::platform::samePlace (song, currentSong) || ! song.existsAsFile())
        return Placement::intoCurrentSong;
    return Placement::openTakesSong;
}

brenvo::Notice TakeRecovery::offerNotice() const
{
    const auto& offer = current();
    const auto& r = offer.record;
    const auto song = r.song.isEmpty() ? cz ("neuložené skladby") : cz ("skladby „") + juce::File (r.song).getFileNameWithoutExtension() + cz ("“");
    return { cz ("Nahrávka z přerušeného spuštění"),
             cz ("Program skončil uprostřed nahrávání. Nahrávka stopy „") + r.trackName + cz ("“ ") + song + " ("
                 + lengthText (offer.seconds) + cz (") zůstala v souboru ") + r.take.getFullPathName() + ".",
             cz ("Vložit ji do skladby na místo, kde začala?") };
}

brenvo::Notice TakeRecovery::keptNotice() const
{
    const auto& take = current().record.take;
    return { cz ("Nahrávka zůstala v souboru"), take.getFullPathName(),
             cz ("Do skladby ji vložíš kdykoli později jako zvukový soubor.") };
}

void TakeRecovery::settle()
{
    if (waiting.empty())
        return;
    brenvo::takes::forget (waiting.front().recordFile);
    waiting.erase (waiting.begin());
}

void TakeRecovery::postpone()
{
    if (! waiting.empty())
        waiting.erase (waiting.begin());
}
