#include "engine/AudioEngine.h"

#include "platform/FileNames.h"
#include "platform/ShortList.h"
#include "platform/UserFolders.h"
#include "project/UnfinishedWav.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr int takeFifoSamples = 32768;
constexpr int streamBufferBytes = 32768;
constexpr int scratchSamples = 4096;

juce::String czech (const char* text) { return juce::String::fromUTF8 (text); }

// Seconds with two decimals and a decimal comma; never "0,00" for a loss that happened.
juce::String secondsText (double seconds)
{
    return juce::String (std::max (seconds, 0.01), 2).replaceCharacter ('.', ',');
}
} // namespace

//==============================================================================
TakeWriter::TakeWriter (juce::TimeSliceThread& t, std::unique_ptr<juce::AudioFormatWriter> w,
                        juce::FileOutputStream* s, int fifoSamples)
    : thread (t),
      writer (std::move (w)),
      stream (s),
      channelCount ((int) writer->getNumChannels()),
      bits (writer->isFloatingPoint() ? 0 : writer->getBitsPerSample()),
      rate (writer->getSampleRate()),
      fifo (fifoSamples),
      buffer (channelCount, fifoSamples)
{
    buffer.clear();
    for (int ch = 0; ch < channelCount && ch < 2; ++ch)
        channelData[ch] = buffer.getWritePointer (ch);
    scratch.assign ((size_t) channelCount, std::vector<int> ((size_t) scratchSamples));
    zeros.assign ((size_t) scratchSamples, 0);
    thread.addTimeSliceClient (this);
}

TakeWriter::~TakeWriter()
{
    finish();
}

void TakeWriter::write (const float* const* channels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // A pending gap goes ahead of this block; with no room to note it, the block joins the gap.
    int start1, size1, start2, size2;
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    if (size1 + size2 < numSamples || ! publishGap())
    {
        lost.fetch_add (numSamples);
        extendGap (numSamples);
        return;
    }

    for (int ch = 0; ch < channelCount; ++ch)
    {
        std::memcpy (channelData[ch] + start1, channels[ch], sizeof (float) * (size_t) size1);
        if (size2 > 0)
            std::memcpy (channelData[ch] + start2, channels[ch] + size1, sizeof (float) * (size_t) size2);
    }
    fifo.finishedWrite (numSamples);
    pushed += numSamples;
}

void TakeWriter::skip (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    skipped.fetch_add (numSamples);
    extendGap (numSamples);
}

void TakeWriter::extendGap (int numSamples) noexcept
{
    if (openGapLength == 0)
        openGapAt = pushed;
    openGapLength += numSamples;
}

// Device thread (or the message thread once it no longer feeds): hands the open gap to the writer
// thread. It is published before any later block is, so the writer meets it in its place.
bool TakeWriter::publishGap() noexcept
{
    if (openGapLength == 0)
        return true;

    int start1, size1, start2, size2;
    gapFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 < 1)
        return false;
    gaps[(size_t) start1] = { openGapAt, openGapLength };
    gapFifo.finishedWrite (1);
    openGapLength = 0;
    return true;
}

int TakeWriter::useTimeSlice()
{
    drain();
    const auto now = juce::Time::getMillisecondCounter();
    if (now - headerWrittenMs >= 500)
    {
        headerWrittenMs = now;
        updateHeader();
    }
    return 5;
}

// The header rewritten in place names the samples written so far; the samples themselves leave
// the stream's buffer with it.
void TakeWriter::updateHeader()
{
    if (writer != nullptr && ! failed.load() && ! writer->flush())
        failed.store (true); // a stream that cannot go back to its header cannot finish the take either
}

void TakeWriter::drain()
{
    for (;;)
    {
        // Audio first, then gaps: a gap is always published before the audio behind it, so audio
        // counted here cannot run past a gap that is not yet visible.
        juce::int64 ready = fifo.getNumReady();

        const Gap* gap = nullptr;
        int start1, size1, start2, size2;
        gapFifo.prepareToRead (1, start1, size1, start2, size2);
        if (size1 > 0)
        {
            gap = &gaps[(size_t) start1];
            ready = std::min (ready, std::max<juce::int64> (gap->at - consumed, 0));
        }

        if (ready > 0)
        {
            fifo.prepareToRead ((int) ready, start1, size1, start2, size2);
            if (! failed.load())
                if (! writeOut (start1, size1) || ! writeOut (start2, size2))
                    failed.store (true); // what follows has nowhere to go; finish reports the take as failed
            fifo.finishedRead (size1 + size2);
            consumed += size1 + size2;
        }

        if (gap == nullptr || consumed < gap->at)
            return;

        if (! failed.load() && ! writeSilence (gap->length))
            failed.store (true);
        gapFifo.finishedRead (1);
    }
}

bool TakeWriter::writeSilence (juce::int64 count)
{
    const int* data[3] = { zeros.data(), zeros.data(), nullptr };
    for (juce::int64 done = 0; done < count; done += scratchSamples)
        if (! writer->write (data, (int) std::min<juce::int64> (scratchSamples, count - done)))
            return false;
    return true;
}

bool TakeWriter::writeOut (int start, int count)
{
    for (int done = 0; done < count; done += scratchSamples)
    {
        const int n = std::min (scratchSamples, count - done);
        const int* data[3] = { nullptr, nullptr, nullptr };

        if (bits == 0)
        {
            for (int ch = 0; ch < channelCount; ++ch)
                data[ch] = reinterpret_cast<const int*> (channelData[ch] + start + done);
        }
        else
        {
            // Nearest step, clipped to the range; the writer takes left-justified 32-bit values.
            const double scale = (double) (1 << (bits - 1));
            const double top = scale - 1.0;
            const int shift = 32 - bits;
            for (int ch = 0; ch < channelCount; ++ch)
            {
                const float* in = channelData[ch] + start + done;
                int* out = scratch[(size_t) ch].data();
                for (int i = 0; i < n; ++i)
                {
                    const float x = in[i];
                    const double v = x == x ? std::nearbyint ((double) x * scale) : 0.0;
                    const auto q = (std::int32_t) juce::jlimit (-scale, top, v);
                    out[i] = (int) (std::int32_t) ((std::uint32_t) q << shift);
                }
                data[ch] = out;
            }
        }

        if (! writer->write (data, n))
            return false;
    }
    return true;
}

bool TakeWriter::finish()
{
    if (finished)
        return ! failed.load();
    finished = true;

    thread.removeTimeSliceClient (this); // waits for a running slice, so drain is ours alone now
    drain();
    // Blocks lost at the very end: the gap list is empty after the drain, so this one fits.
    publishGap();
    drain();

    if (writer != nullptr)
    {
        bool ok = writer->flush();
        std::optional<brenvo::wav::FileIdentity> written;
        juce::File file;
        if (stream != nullptr)
        {
            stream->flush();
            ok = ok && stream->getStatus().wasOk();
            file = stream->getFile();
            written = brenvo::wav::identityOf (file); // while this run still holds it open
        }
        if (! ok)
            failed.store (true);
        writer.reset();
        stream = nullptr;
        // The writer counts what it handed to the stream, not what reached the disk: after a
        // failed write its header would name more than the file holds.
        juce::String ignored;
        if (failed.load() && written)
            brenvo::wav::repairHeader (file, *written, ignored);
    }
    return ! failed.load();
}

//==============================================================================
bool AudioEngine::startRecording (const std::vector<RecordingInput>& inputs, juce::String& error)
{
    error.clear();
    if (recording.load())
        return true;

    const int available = activeInputCount();
    if (available <= 0)
    {
        error = czech ("Nenašel jsem mikrofon. Zkontroluj zapojení a vyber ho v nastavení zvuku (ikona vedle červené tečky).");
        return false;
    }

    if (inputs.empty())
    {
        error = czech ("Žádná stopa není připravená k nahrávání. Zapni R na stopě se vstupem.");
        return false;
    }

    for (const auto& in : inputs)
    {
        if (in.channel < 0 || in.channel + (in.stereo ? 1 : 0) >= available)
        {
            error = czech ("Stopa „") + in.trackName + czech ("“ má nastavený vstup ") + juce::String (in.channel + 1)
                    + czech (", ale zvukovka má zapnutých jen ") + juce::String (available)
                    + czech (" vstupů. Změň vstup na stopě nebo zapni další kanály v nastavení zvuku.");
            return false;
        }
    }

    juce::File folder;
    if (recordFolder.isNotEmpty() && juce::File::isAbsolutePath (recordFolder))
        folder = juce::File (recordFolder);
    else if (recordFolder.isEmpty())
        folder = brenvo::platform::appDocumentsFolder().getChildFile ("Nahravky");

    if (folder == juce::File() || ! folder.createDirectory().wasOk() || ! folder.isDirectory())
    {
        error = czech ("Nepodařilo se vytvořit složku pro nahrávky: ")
                + (folder == juce::File() ? recordFolder : folder.getFullPathName());
        return false;
    }

    if (! writerThreadStarted)
    {
        writerThread.startThread();
        writerThreadStarted = true;
    }

    const juce::String stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d_%H-%M-%S");
    const double rate = sampleRate.load();
    const int bits = recordBits.load();

    double start = position.load(), latency = 0.0;
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const double samples = device->getInputLatencyInSamples() + device->getOutputLatencyInSamples();
        latency = juce::jlimit (0.0, 0.25, samples / std::max (device->getCurrentSampleRate(), 1.0));
    }

    std::vector<RecordingTake> made;
    made.reserve (inputs.size());
    // The files made stay on disk, closed; their records go, as no take is left to place.
    const auto fail = [&made, &error] (const juce::String& why)
    {
        for (auto& take : made)
            if (take.record != nullptr)
                take.record->remove();
        made.clear();
        error = why;
        return false;
    };

    for (const auto& in : inputs)
    {
        juce::String name = "Nahravka-" + stamp;
        if (inputs.size() > 1)
            name << "-" << brenvo::platform::legalFileName (in.trackName);

        const juce::File file = brenvo::platform::freeChildFileNamed (folder, name, ".wav", true);
        // The take's record is there before its file, so that whatever a kill leaves at the path is
        // provably the take's: a record for the next start to find and place.
        std::unique_ptr<brenvo::takes::OpenRecord> record;
        const auto identity = brenvo::takes::createTake (file, takeRecordFolder, { file, takeSong, in.trackId, in.trackName, start, latency },
                                                         record);
        auto stream = identity ? std::make_unique<juce::FileOutputStream> (file, streamBufferBytes) : nullptr;
        if (stream == nullptr || stream->failedToOpen() || brenvo::wav::identityOf (file) != identity)
        {
            if (record != nullptr)
                record->remove();
            return fail (czech ("Nepodařilo se vytvořit soubor nahrávky: ") + file.getFullPathName());
        }

        auto* rawStream = stream.get();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (rawStream, rate, in.stereo ? 2u : 1u, bits, {}, 0));
        if (writer == nullptr)
        {
            if (record != nullptr)
                record->remove();
            return fail (czech ("Nepodařilo se připravit zápis zvuku."));
        }
        stream.release(); // the writer owns it now

        RecordingTake take;
        take.trackId = in.trackId;
        take.channel = in.channel;
        take.stereo = in.stereo;
        take.file = file;
        take.trackName = in.trackName;
        take.writer = std::make_unique<TakeWriter> (writerThread, std::move (writer), rawStream, takeFifoSamples);
        take.record = std::move (record);
        made.push_back (std::move (take));
    }

    recordStart = start;
    recordLatency = latency;

    xrunsSeen = -1;
    takeXruns.exchange (0);

    {
        const juce::ScopedLock hold (takesLock);
        takes.swap (made);
    }
    made.clear();

    takesCut.exchange (false);
    recording.exchange (true);
    transportJumped.exchange (true);
    playing.exchange (true);
    return true;
}

void AudioEngine::stopRecording()
{
    if (! recording.exchange (false))
        return;
    playing.exchange (false);

    std::vector<RecordingTake> finished;
    {
        const juce::ScopedLock hold (takesLock);
        finished.swap (takes);
    }
    const bool cut = takesCut.exchange (false);

    // Closing the files may wait for the disk: outside the lock, so the callback never waits.
    std::vector<bool> written;
    for (auto& take : finished)
        written.push_back (take.writer == nullptr || take.writer->finish());

    juce::StringArray problems;
    if (cut)
        problems.add (czech ("Zvukové zařízení se během nahrávání zastavilo nebo změnilo nastavení (třeba vzorkovací "
                             "frekvenci), proto nahrávání skončilo po ")
                      + secondsText (std::max (cutPosition.load() - recordStart, 0.0))
                      + czech (" s. Co se nahrálo do té chvíle, zůstalo zachované."));

    for (size_t i = 0; i < finished.size(); ++i)
    {
        auto& take = finished[i];
        if (! written[i])
        {
            if (take.record != nullptr)
                take.record->remove(); // the user learns here where the file is
            problems.add (czech ("Nahrávku stopy „") + take.trackName
                          + czech ("“ se nepodařilo celou zapsat na disk (je plný nebo nedostupný), "
                                   "proto není vložená do projektu. Co se zapsat stihlo, je v souboru ")
                          + take.file.getFullPathName());
            continue;
        }

        if (onTakeRecorded)
            onTakeRecorded (take.file, recordStart, recordLatency, take.trackId, take.record);
        if (take.record != nullptr)
            take.record->remove();

        if (take.writer == nullptr)
            continue;

        // The song played on while these blocks were lost: silence stands in their place.
        const double rate = std::max (take.writer->sampleRate(), 1.0);
        const auto missing = [&] (juce::int64 samples, const juce::String& reason)
        {
            if (samples > 0)
                problems.add (czech ("V nahrávce stopy „") + take.trackName + czech ("“ chybí ")
                              + secondsText ((double) samples / rate) + czech (" s zvuku: ") + reason
                              + czech (". Na těch místech je ticho."));
        };
        missing (take.writer->lostSamples(), czech ("disk nestíhal zapisovat"));
        missing (take.writer->skippedSamples(), czech ("vstup ") + juce::String (take.channel + 1)
                                                    + czech (" zvukovky chvíli nedodával zvuk"));
    }

    // The device's own reports: where and how much is not known, only that something may be missing.
    if (const int xruns = takeXruns.load(); xruns > 0)
        problems.add (czech ("Zvukové zařízení během nahrávání ") + juce::String (xruns)
                      + czech ("× ohlásilo výpadek zpracování zvuku (xrun). Na těch místech může ve zvuku nahrávky být mezera."));

    finished.clear();

    if (! problems.isEmpty() && onRecordingProblem)
        onRecordingProblem (brenvo::platform::shortList (problems).joinIntoString ("\n"));
}

void AudioEngine::countXruns() noexcept
{
    auto* device = runningDevice.load();
    const int xruns = device != nullptr ? device->getXRunCount() : -1;
    if (xruns < 0)
        return; // the device keeps no count
    if (xrunsSeen >= 0 && xruns > xrunsSeen)
        takeXruns.fetch_add (xruns - xrunsSeen);
    xrunsSeen = xruns;
}

// Device thread or message thread, wherever the device stops or starts. The samples of a take
// belong to the device run they started in: a restart may bring another rate or other channels,
// so the takes stop here and the message thread finishes the recording.
void AudioEngine::cutTakes() noexcept
{
    if (! recording.load() || takesCut.load())
        return;
    cutPosition.exchange (position.load());
    takesCut.exchange (true);
    recordingInterrupted.triggerAsyncUpdate();
}

void AudioEngine::finishInterruptedRecording()
{
    if (recording.load() && takesCut.load())
        stopRecording();
}
