#include "project/Source.h"

#include "platform/Memory.h"
#include "project/UnfinishedWav.h"
#include "project/WavBlockReader.h"

#include <cmath>
#include <limits>
#include <new>

namespace brenvo
{
namespace
{
juce::String czech (const char* text) { return juce::String::fromUTF8 (text); }

// Frames decoded at a time: a block that stays in the cache while it is decoded, checked,
// enveloped and handed on. A multiple of the envelope's block.
constexpr int decodeBlock = 16384;
static_assert (decodeBlock % Source::peakBlockSize == 0, "blocks start on envelope blocks");

// Compressed readers ask for a few bytes at a time (an MP3 frame header, then its body): a buffer
// turns those into one system call per 64 kB.
constexpr int readerBufferBytes = 1 << 16;

struct OpenedReader
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormat* format = nullptr;
};

std::shared_ptr<Source> loadSourceInto (juce::AudioFormatManager& formats, const BytePath& path, juce::String& error,
                                        juce::String& warning, const LoadProgress& progress,
                                        const LoadedBlock& onBlock, juce::AudioBuffer<float>* storage);

// Whether the format takes files with this extension (with its dot), in any case.
bool claimsExtension (juce::AudioFormat& format, const std::string& extension)
{
    if (extension.empty() || ! BytePath ("/" + extension).isUtf8())
        return false;
    const auto ext = juce::String::fromUTF8 (extension.data(), (int) extension.size());
    for (auto e : format.getFileExtensions())
        if ((e.startsWithChar ('.') ? e : "." + e).equalsIgnoreCase (ext))
            return true;
    return false;
}

// The extension formats are chosen by: from the name's last dot, also when that dot is its first
// character (".wav" is a WAV), as the framework's canHandleFile reads it.
std::string formatExtension (const BytePath& path)
{
    const auto name = path.name();
    const auto dot = name.rfind ('.');
    return dot == std::string::npos ? std::string() : name.substr (dot);
}

// As AudioFormatManager::createReaderFor, but also says which format took the file. `file` is
// the framework's name of the file (ReadableFile), `extension` the real name's.
OpenedReader openReader (juce::AudioFormatManager& formats, const juce::File& file, const std::string& extension)
{
    OpenedReader opened;
    const auto tryFormat = [&] (juce::AudioFormat& format) {
        auto stream = file.createInputStream();
        if (stream == nullptr)
            return true; // nothing to read: no other format will do better
        if (auto* reader = format.createReaderFor (new juce::BufferedInputStream (stream.release(), readerBufferBytes, true), true))
        {
            opened.reader.reset (reader);
            opened.format = &format;
            return true;
        }
        return false;
    };

    for (auto* format : formats)
        if (claimsExtension (*format, extension) && tryFormat (*format))
            return opened;
    // No format can list an extension that is no UTF-8: such a file is known by its content.
    if (! BytePath ("/" + extension).isUtf8())
        for (auto* format : formats)
            if (dynamic_cast<juce::MP3AudioFormat*> (format) == nullptr && tryFormat (*format))
                return opened;
    return opened;
}

// Uncompressed readers take their length from the header and pad a cut-off file with
// silence (or claim gigabytes for a streamed header); count the frames the file really holds.
juce::int64 framesPresent (juce::AudioFormat& format, const juce::File& file, juce::int64 claimed)
{
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (file));

    if (mapped == nullptr || ! mapped->mapEntireFile())
        return claimed;

    return juce::jlimit ((juce::int64) 0, claimed, mapped->getMappedSection().getEnd());
}

// A writer that cannot seek back (one writing into a pipe) leaves a placeholder in the 32-bit
// size field: 0xffffffff from ffmpeg, just under 2 GiB from sox and others. Such a file is
// whole however short it is, so only a claim outside that band marks a cut-off file.
bool claimsPlaceholderLength (const juce::AudioFormatReader& reader)
{
    const juce::int64 frameBytes = juce::jmax ((juce::int64) 1, (juce::int64) reader.numChannels * reader.bitsPerSample / 8);
    const juce::int64 bytes = reader.lengthInSamples * frameBytes;
    return bytes > 0x7fff0000 - frameBytes && bytes <= 0xffffffff;
}

juce::String cutOffWarning (const BytePath& file, juce::int64 present, juce::int64 claimed, double rate)
{
    // Two decimals unless that would show both lengths alike ("0,15 s z 0,15 s").
    auto loaded = juce::String ((double) present / rate, 2);
    auto whole = juce::String ((double) claimed / rate, 2);

    for (int decimals = 3; decimals <= 6 && loaded == whole; ++decimals)
    {
        loaded = juce::String ((double) present / rate, decimals);
        whole = juce::String ((double) claimed / rate, decimals);
    }

    return czech ("Soubor „") + file.displayName() + czech ("“ je zkrácený: načetlo se jen ")
         + loaded.replaceCharacter ('.', ',') + czech (" s z ") + whole.replaceCharacter ('.', ',') + " s.";
}

juce::String unfinishedWarning (const BytePath& file, juce::int64 present, double rate)
{
    return czech ("Soubor „") + file.displayName() + czech ("“ nebyl dopsaný (jeho hlavička neuvádí délku zvuku): načetlo se ")
         + juce::String ((double) present / rate, 2).replaceCharacter ('.', ',') + czech (" s, které v něm jsou.");
}

// "12 h 25 min": the longest audio a source holds at this rate.
juce::String longestSourceText (double rate)
{
    const auto minutes = (juce::int64) std::floor ((double) maxSourceSamples / rate / 60.0);
    if (minutes < 60)
        return juce::String (minutes) + " min";
    return juce::String (minutes / 60) + " h " + juce::String (minutes % 60) + " min";
}

// A NaN or infinity from a broken float file would stick in every filter it reaches.
void replaceNonFinite (juce::AudioBuffer<float>& buffer, int start, int count)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* data = buffer.getWritePointer (ch, start);

        for (int i = 0; i < count; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}

// The envelope of frames start … start + count - 1 (start on a block boundary) into its blocks
// of `peaks`, which hold 0 or the channels already seen.
void addPeaks (const juce::AudioBuffer<float>& buffer, int start, int count, std::vector<float>& peaks)
{
    const int end = start + count;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);

        for (int at = start; at < end; at += Source::peakBlockSize)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (data + at, juce::jmin (Source::peakBlockSize, end - at));
            auto& peak = peaks[(size_t) (at / Source::peakBlockSize)];
            peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
        }
    }
}
} // namespace

// "2,2 GB", "350 MB", "0,4 MB": the user's measure of memory, with the Czech decimal comma.
juce::String memoryText (juce::int64 bytes)
{
    const double mb = (double) bytes / (1024.0 * 1024.0);
    if (mb < 10.0)
        return juce::String (mb, 1).replaceCharacter ('.', ',') + " MB";
    if (mb < 1000.0)
        return juce::String (juce::roundToInt (mb)) + " MB";
    return juce::String (mb / 1024.0, 1).replaceCharacter ('.', ',') + " GB";
}

std::vector<float> computePeaks (const juce::AudioBuffer<float>& buffer)
{
    const int length = buffer.getNumSamples();
    std::vector<float> peaks ((size_t) ((length + Source::peakBlockSize - 1) / Source::peakBlockSize), 0.0f);
    addPeaks (buffer, 0, length, peaks);
    return peaks;
}

juce::int64 sourceBytesNeeded (int channels, juce::int64 length) noexcept
{
    const juce::int64 samples = (length + 3) & ~(juce::int64) 3; // the buffer rounds each channel up
    const juce::int64 peaks = (length + Source::peakBlockSize - 1) / Source::peakBlockSize;
    return (juce::int64) channels * samples * (juce::int64) sizeof (float) + peaks * (juce::int64) sizeof (float) + 256;
}

std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file)
{
    juce::String ignored;
    return loadSource (formats, file, ignored);
}

std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file,
                                    juce::String& error)
{
    juce::String ignored;
    return loadSource (formats, file, error, ignored);
}

std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file,
                                    juce::String& error, juce::String& warning)
{
    return loadSource (formats, file, error, warning, nullptr);
}

std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file,
                                    juce::String& error, juce::AudioBuffer<float>&& storage)
{
    juce::String ignored;
    return loadSourceInto (formats, file, error, ignored, nullptr, nullptr, &storage);
}

std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file,
                                    juce::String& error, juce::String& warning, const LoadProgress& progress)
{
    return loadSourceInto (formats, file, error, warning, progress, nullptr, nullptr);
}

std::shared_ptr<Source> loadSource (juce::AudioFormatManager& formats, const BytePath& file,
                                    juce::String& error, juce::String& warning, const LoadProgress& progress,
                                    const LoadedBlock& onBlock)
{
    return loadSourceInto (formats, file, error, warning, progress, onBlock, nullptr);
}

namespace
{
std::shared_ptr<Source> loadSourceInto (juce::AudioFormatManager& formats, const BytePath& path, juce::String& error,
                                        juce::String& warning, const LoadProgress& progress,
                                        const LoadedBlock& onBlock, juce::AudioBuffer<float>* storage)
{
    error.clear();
    warning.clear();

    if (path.isFolder())
    {
        error = czech ("Je to složka, ne zvukový soubor.");
        return {};
    }

    if (! path.exists())
    {
        error = czech ("Soubor neexistuje.");
        return {};
    }

    // A pipe or a device would block its reader.
    juce::int64 size = 0;
    if (! path.isRegularFile (&size))
    {
        error = czech ("Soubor nejde otevřít.");
        return {};
    }

    if (size == 0)
    {
        error = czech ("Soubor je prázdný.");
        return {};
    }

    // The framework's readers see the file under a name that is UTF-8, whatever its own is.
    const ReadableFile readable (path);
    const auto& file = readable.file();
    auto opened = file == juce::File() ? OpenedReader() : openReader (formats, file, formatExtension (path));

    if (opened.reader == nullptr)
    {
        if (file == juce::File() || file.createInputStream() == nullptr)
            error = czech ("Soubor nejde otevřít.");
        else
            error = czech ("Soubor není zvuk v podporovaném formátu (WAV, AIFF, FLAC, Ogg Vorbis, MP3) nebo je poškozený.");
        return {};
    }

    auto& reader = *opened.reader;
    const double rate = reader.sampleRate;

    if (! std::isfinite (rate) || rate < minSourceSampleRate || rate > maxSourceSampleRate)
    {
        error = czech ("Soubor má neplatnou vzorkovací frekvenci.");
        return {};
    }

    if (reader.numChannels == 0)
    {
        error = czech ("Soubor neobsahuje žádný zvuk.");
        return {};
    }

    const int channels = reader.numChannels >= 2 ? 2 : 1;
    juce::int64 length = framesPresent (*opened.format, file, reader.lengthInSamples);

    // A writer killed before it named its data leaves a header that claims none; the frames that
    // are there are read all the same (the block reader goes on to the end of the file).
    bool unnamedData = false;
    if (reader.lengthInSamples == 0)
        if (const auto layout = wav::inspect (file); layout && layout->claimedBytes == 0 && layout->presentBytes > 0
                                                     && WavBlockReader::open (*opened.format, file) != nullptr)
        {
            length = layout->presentBytes / layout->frameBytes;
            unnamedData = true;
        }

    if (length < 2)
    {
        error = czech ("Soubor neobsahuje žádný zvuk.");
        return {};
    }

    if (length > maxSourceSamples)
    {
        error = czech ("Zvuk je příliš dlouhý: ze souboru jde načíst nejvýš ") + longestSourceText (rate)
              + czech (" (2 147 483 647 vzorků na kanál).");
        return {};
    }

    const auto needed = sourceBytesNeeded (channels, length);
    const auto obtainable = platform::obtainableMemoryBytes();
    if (obtainable >= 0 && needed > obtainable - sourceMemoryReserve)
    {
        error = czech ("Na zvuk není dost paměti: potřebuje ") + memoryText (needed) + czech (", volných je jen ")
              + memoryText (juce::jmax ((juce::int64) 0, obtainable - sourceMemoryReserve)) + ".";
        return {};
    }

    try
    {
        auto source = std::make_shared<Source>();
        source->file = path;
        source->sampleRate = rate;
        if (storage != nullptr)
        {
            source->buffer = std::move (*storage);
            source->buffer.setSize (channels, (int) length, false, false, true);
        }
        else
        {
            source->buffer.setSize (channels, (int) length);
            // Channels lie one after the other in one block: advise it whole before the first write.
            platform::preferHugePages (source->buffer.getWritePointer (0), (size_t) channels * (size_t) length * sizeof (float));
        }

        source->peaks.assign ((size_t) ((length + Source::peakBlockSize - 1) / Source::peakBlockSize), 0.0f);
        // A WAV is read in large pieces and converted here; other formats through their reader.
        auto wav = WavBlockReader::open (*opened.format, file);
        // Progress about once per second of audio, so a cancel is noticed at once and the bar
        // moves smoothly.
        const auto reportEvery = (juce::int64) juce::jlimit (4096.0, 1048576.0, rate);
        juce::int64 nextReport = reportEvery;
        for (juce::int64 at = 0; at < length; at += decodeBlock)
        {
            const int start = (int) at;
            const int count = (int) juce::jmin ((juce::int64) decodeBlock, length - at);
            float* destination[2] = { source->buffer.getWritePointer (0, start),
                                      source->buffer.getWritePointer (channels - 1, start) };
            const bool read = wav != nullptr ? wav->readNext (destination[0], channels > 1 ? destination[1] : nullptr, count)
                                             : reader.read (destination, channels, at, count);
            if (! read)
            {
                error = czech ("Zvuk se nepodařilo přečíst, soubor je asi poškozený.");
                return {};
            }

            // Only decoders that deliver floats can hand over a NaN; integer samples convert finite.
            if (reader.usesFloatingPointData)
                replaceNonFinite (source->buffer, start, count);
            addPeaks (source->buffer, start, count, source->peaks);
            if (onBlock)
                onBlock (*source, start, count);

            if (progress && (at + count >= nextReport || at + count == length))
            {
                nextReport += reportEvery;
                if (! progress ((double) (at + count) / (double) length))
                    return {};
            }
        }

        if (length < reader.lengthInSamples && ! claimsPlaceholderLength (reader))
            warning = cutOffWarning (path, length, reader.lengthInSamples, rate);
        else if (unnamedData)
            warning = unfinishedWarning (path, length, rate);

        return source;
    }
    catch (const std::bad_alloc&)
    {
        error = czech ("Na zvuk není dost paměti: potřebuje ") + memoryText (needed) + ".";
        return {};
    }
}
} // namespace
} // namespace brenvo
