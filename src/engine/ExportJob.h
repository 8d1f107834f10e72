#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class AudioEngine;
class ExportFile;

// One row of the export format table; the row index is the format index used everywhere.
struct ExportFormat
{
    juce::String label;
    juce::String description;
    juce::String extension; // with the dot
    int bitRate = 0;        // kbit/s; 0 means 24-bit WAV, anything positive MP3 at that rate
};

constexpr int numExportFormats = 4;
extern const ExportFormat exportFormats[numExportFormats];

// The rate an export renders at: the device rate (at least 8000 Hz); an MP3 needs 32000, 44100
// or 48000 Hz and falls back to 48000 for any other rate. There is no resampling.
double exportSampleRate (double deviceRate, int bitRate);

// The gain that brings a measured loudness to the target, capped so the loudest sample stays at
// or below -1 dBFS. Silence (at or below -69 LUFS) keeps gain 1.
struct ExportGain
{
    float gain = 1.0f;
    float gainDb = 0.0f;
    bool limited = false;
};
ExportGain exportGain (float measuredLufs, float targetLufs, float analysisPeak);

// The sample peak a normalised export keeps its file at or under: -1 dBFS.
extern const float exportPeakCeiling;

// What an export did and what the delivered file holds, for its report.
struct ExportFigures
{
    float measuredLufs = -100.0f; // the song before the gain; -100 without a target
    float targetLufs = 0.0f;
    float appliedGainDb = 0.0f;   // the gain of the delivered file, MP3 corrections included
    float songPeak = 0.0f;        // the song's largest |sample| before the gain (with a target)
    bool peakLimited = false;     // the song's peaks held the gain under what the target asked
    bool limiterOn = false;       // the master limiter was on for the render
    bool mp3 = false;
    float mp3LoweredDb = 0.0f;    // gain taken back because the encoded file went over the ceiling
    bool overCeiling = false;     // a normalised MP3 stayed over the ceiling after every pass
    float fileLufs = -100.0f;     // measured on the file as written (an MP3 decoded again)
    float filePeak = 0.0f;
};

// Renders the whole project into one WAV or MP3 file on its own thread, optionally normalised to
// a loudness target (a measuring pass first, then the writing pass). An MP3 is decoded again to
// measure what it holds; when a normalised one decodes above the peak ceiling, the gain is lowered
// and the song encoded again, a few times at most. The file is written under a
// hidden temporary name beside the target and replaces it only when complete, so a failed or
// cancelled export leaves an earlier file as it was. Reports only through its fields: the owner
// polls them, cancels with signalThreadShouldExit and reads the outcome once `finished` is set.
class ExportJob : public juce::Thread
{
public:
    ExportJob (AudioEngine* engine, juce::File target, int formatIndex, bool normalise, float targetLufs);
    // Asks the thread to stop and waits for it; the render notices within one block. The message
    // thread lets a job go only once its thread has ended.
    ~ExportJob() override;

    void run() override;

    // Records the failure text for the owner and sets `failed`.
    void fail (const juce::String& text);
    // A copy of the failure text, empty when nothing failed.
    juce::String getErrorText() const;

    AudioEngine* const engine;
    const juce::File target;
    const int formatIndex;
    const bool normalise;
    const float targetLufs;

    std::atomic<float> measuredLufs { -100.0f };
    std::atomic<float> appliedGainDb { 0.0f };
    std::atomic<bool> gainLimited { false };
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> finished { false };
    std::atomic<bool> cancelled { false };
    std::atomic<bool> failed { false };
    std::atomic<float> peak { 0.0f }; // largest |sample| written so far, after the gain; at the end the file's

    // The figures for the report; complete once `finished` is set.
    ExportFigures getFigures() const;

    // Passes over an MP3 at most: the first encoding and the ones that lower the gain.
    static constexpr int maxEncodings = 4;

    juce::CriticalSection errorLock;
    juce::String errorText; // guarded by errorLock

private:
    void exportFile();
    // Decodes the written MP3 for its loudness and sample peak; false when stopped or unreadable.
    bool measureMp3 (ExportFile& mp3, double rate, double progressFrom, double progressTo, float& lufs, float& filePeak);

    ExportFigures figures; // guarded by errorLock

    JUCE_DECLARE_NON_COPYABLE (ExportJob)
};
