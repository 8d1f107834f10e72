#include "app/TakeRecovery.h"

#include "platform/GuardedReader.h"
#include "platform/RegularFile.h"
#include "platform/SamePath.h"
#include "project/ProjectJson.h"
#include "project/UnfinishedWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <map>

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

double secondsIn (const juce::File& take)
{
    if (! brenvo::platform::isRegularFile (take))
        return 0.0; // a pipe at the name would never end the read
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.createInputStream().release(), true));
    return reader != nullptr && reader->sampleRate > 0.0 ? (double) reader->lengthInSamples / reader->sampleRate : 0.0;
}

bool namesFile (const std::vector<juce::File>& files, const juce::File& take)
{
    return std::any_of (files.begin(), files.end(), [&take] (const juce::File& f) { return brenvo::platform::samePlace (f, take); });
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

std::vector<juce::File> TakeRecovery::audioNamedBy (const juce::File& file, const std::function<bool()>& keepGoing)
{
    const brenvo::ReadProgress progress = [&keepGoing] (double) { return ! keepGoing || keepGoing(); };
    juce::String text, error;
    juce::var value;
    if (brenvo::readFileText (file, brenvo::maxProjectFileBytes, text, progress) != brenvo::ReadProblem::none
        || ! brenvo::parseProjectText (text, value, error, progress))
        return {};
    text = {};
    std::vector<juce::File> files;
    const auto folder = file.getParentDirectory();
    for (const auto& path : brenvo::projectAudioPaths (value))
        if (path.isNotEmpty())
            files.push_back (folder.getChildFile (path.replaceCharacter ('\\', '/')));
    return files;
}

std::vector<TakeRecovery::Offer> TakeRecovery::look (const juce::File& folder, const juce::Array<juce::File>& autosaves,
                                                     const std::function<bool()>& keepGoing)
{
    // Each song is read once, however many of its takes were left.
    std::map<juce::String, std::vector<juce::File>> named;
    const auto audioOf = [&] (const juce::File& song) -> const std::vector<juce::File>& {
        const auto key = song.getFullPathName();
        if (auto it = named.find (key); it != named.end())
            return it->second;
        return named[key] = song.existsAsFile() ? audioNamedBy (song, keepGoing) : std::vector<juce::File>();
    };

    std::vector<Offer> offers;
    for (auto& left : brenvo::takes::findLeft (folder))
    {
        if (keepGoing && ! keepGoing())
            break;
        const auto& take = left.record.take;
        if (! take.existsAsFile()
            || (left.record.song.isNotEmpty() && namesFile (audioOf (juce::File (left.record.song)), take)))
        {
            brenvo::takes::forget (left.recordFile);
            continue;
        }
        Offer offer;
        offer.recordFile = left.recordFile;
        offer.record = left.record;
        for (const auto& autosave : autosaves)
            if (namesFile (audioOf (autosave), take))
                offer.inAutosaves.add (autosave);
        brenvo::wav::repairHeader (take, offer.repairError);
        offer.seconds = secondsIn (take);
        offers.push_back (offer);
    }
    return offers;
}

void TakeRecovery::found (std::vector<Offer> offers)
{
    waiting = std::move (offers);
    looked = true;
}

bool TakeRecovery::settleUnasked (const std::vector<juce::File>& songAudio)
{
    while (! waiting.empty())
    {
        const auto& offer = waiting.front();
        if (namesFile (songAudio, offer.record.take))
            placeCurrent();
        else if (std::any_of (offer.inAutosaves.begin(), offer.inAutosaves.end(),
                              [] (const juce::File& f) { return f.existsAsFile(); }))
            postpone();
        else
            return true;
    }
    return false;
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
             cz ("Program skončil dřív, než se nahrávka dostala do uložené skladby. Nahrávka stopy „") + r.trackName + cz ("“ ") + song + " ("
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

void TakeRecovery::placeCurrent()
{
    if (waiting.empty())
        return;
    placed (waiting.front());
    waiting.erase (waiting.begin());
}

void TakeRecovery::postpone()
{
    if (! waiting.empty())
        waiting.erase (waiting.begin());
}

void TakeRecovery::placed (std::unique_ptr<brenvo::takes::OpenRecord> record, const juce::File& take)
{
    if (record != nullptr)
        placedTakes.push_back ({ std::move (record), take });
}

void TakeRecovery::placed (const Offer& offer)
{
    placed (brenvo::takes::OpenRecord::adopt (offer.recordFile), offer.record.take);
}

void TakeRecovery::songWritten (const std::vector<juce::File>& audio)
{
    for (auto it = placedTakes.begin(); it != placedTakes.end();)
    {
        if (namesFile (audio, it->take))
        {
            it->record->remove();
            it = placedTakes.erase (it);
        }
        else
            ++it;
    }
}

void TakeRecovery::songGone()
{
    for (auto& p : placedTakes)
        p.record->remove();
    placedTakes.clear();
}
