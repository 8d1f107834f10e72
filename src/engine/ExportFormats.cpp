#include "engine/ExportJob.h"

#include <cmath>

const float exportPeakCeiling = std::pow (10.0f, -0.05f);

const ExportFormat exportFormats[numExportFormats] = {
    { "WAV 24 bit", juce::String::fromUTF8 ("Nejlepší kvalita, velký soubor"), ".wav", 0 },
    { "MP3 320", juce::String::fromUTF8 ("Skoro bez ztráty, menší soubor"), ".mp3", 320 },
    { "MP3 192", juce::String::fromUTF8 ("Dobrá kvalita pro poslech"), ".mp3", 192 },
    { "MP3 128", juce::String::fromUTF8 ("Malý soubor (web, chat)"), ".mp3", 128 },
};

double exportSampleRate (double deviceRate, int bitRate)
{
    double rate = deviceRate >= 8000.0 ? deviceRate : 8000.0; // also when the rate is not a number
    if (bitRate > 0)
    {
        for (const double mp3Rate : { 44100.0, 48000.0, 32000.0 })
            if (std::abs (rate - mp3Rate) <= 0.5)
                return rate;
        rate = 48000.0;
    }
    return rate;
}

ExportGain exportGain (float measuredLufs, float targetLufs, float analysisPeak)
{
    ExportGain result;
    if (! (measuredLufs > -69.0f))
        return result;

    // Two 24-bit steps below -1 dBFS: the integer conversion of the writer rounds negative
    // samples away from zero, which must not carry the file's peak past the ceiling.
    const float ceiling = exportPeakCeiling - 2.0f / 8388608.0f;
    float gain = std::pow (10.0f, (targetLufs - measuredLufs) / 20.0f);
    if (analysisPeak > 0.0f && gain * analysisPeak > ceiling)
    {
        gain = ceiling / analysisPeak;
        while (gain * analysisPeak > ceiling)
            gain = std::nextafter (gain, 0.0f);
        result.limited = true;
    }
    result.gain = gain;
    result.gainDb = 20.0f * std::log10 (gain);
    return result;
}
