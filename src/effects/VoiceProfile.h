#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// The process-wide learned voice map of the pitch correction: per MIDI note 36 ... 95 how long
// and how far off it was sung, how far off the corrected output still was, and the user's marks
// with the correction strength and formant offset derived from them.
//
// Every pitch-correction effect adds to it from the audio thread with lock-free compare-and-swap
// additions; readers see single values, never a transaction. The file is touched only by load,
// save and reset, which belong to the message thread: the app loads the profile once at start-up
// before any audio runs and saves it from its timer (saveIfRequested) and at quit (saveIfDirty).
class VoiceProfile
{
public:
    static constexpr int lowestNote = 36;
    static constexpr int highestNote = 95;
    static constexpr int numNotes = highestNote - lowestNote + 1;

    struct NoteStats
    {
        std::atomic<float> seconds { 0.0f };           // weighted singing time
        std::atomic<float> centsSum { 0.0f };          // weight x deviation of the slow pitch follower, cents
        std::atomic<float> centsSquareSum { 0.0f };    // weight x deviation squared
        std::atomic<float> correctedCentsSum { 0.0f }; // seconds x remaining deviation of the corrected output
        std::atomic<float> correctedSeconds { 0.0f };
        std::atomic<float> goodMarks { 0.0f };
        std::atomic<float> badMarks { 0.0f };
        std::atomic<float> strength { 1.0f };          // 0.4 ... 1
        std::atomic<float> formantOffset { 0.0f };     // 0 ... 0.45
    };

    VoiceProfile() = default;
    VoiceProfile (const VoiceProfile&) = delete;
    VoiceProfile& operator= (const VoiceProfile&) = delete;

    // The one profile of the process. Creating it reads nothing, so the audio thread may ask.
    static VoiceProfile& instance();

    // roaming app data / "Brenvo" / "Zelvo Tune" / "hlas-profil.json"
    static juce::File file();

    // Message thread. Back to the initial values, then whatever the file holds; false when the
    // file is missing or not a profile (the initial values stay, learning on; a broken file is
    // kept aside).
    bool load();
    bool loadFrom (const juce::File& source);
    bool loadFromValue (const juce::var& parsed);

    // Message thread. Writes the whole profile, replacing the file atomically; false with a
    // Czech error text.
    bool save (juce::String& error) const;
    bool saveTo (const juce::File& target, juce::String& error) const;

    // Message thread: saves when there are unsaved additions (taking the dirty flag; it is set
    // again when writing fails). True when nothing needed saving or the save succeeded.
    bool saveIfDirty (juce::String& error);

    // Any thread, lock-free: asks the message thread to save soon (a closing effect does this).
    void requestSave() noexcept { saveRequested.store (true); }
    // The app's timer: honours a pending request with saveIfDirty.
    bool saveIfRequested (juce::String& error);

    // Every note and total back to its initial value, not dirty, and the file deleted; the
    // learning and calibrating switches stay. False when the file could not be deleted.
    bool reset();

    void addLearned (int note, float cents, float weightSeconds) noexcept;
    void addVibrato (float deviationCents, bool flip, float seconds) noexcept;
    void addCorrectedError (int note, float cents, float seconds) noexcept;
    void addFeedback (int note, bool soundsGood) noexcept;

    float strengthFor (int note) const noexcept;
    float formantOffsetFor (int note) const noexcept;

    // Adds by compare-and-swap; returns the new value.
    static float atomicAdd (std::atomic<float>& value, float amount) noexcept;

    static bool isLearnedNote (int note) noexcept { return note >= lowestNote && note <= highestNote; }
    NoteStats& statsFor (int note) noexcept { return notes[(size_t) (note - lowestNote)]; }
    const NoteStats& statsFor (int note) const noexcept { return notes[(size_t) (note - lowestNote)]; }

    std::array<NoteStats, numNotes> notes;
    std::atomic<bool> learning { true };
    std::atomic<bool> calibrating { false };
    std::atomic<float> learnedSeconds { 0.0f };
    std::atomic<float> vibratoSquareSum { 0.0f }; // cents squared x seconds
    std::atomic<float> vibratoFlips { 0.0f };
    std::atomic<float> vibratoSeconds { 0.0f };
    std::atomic<float> calibrationSeconds { 0.0f };
    std::atomic<bool> dirty { false };
    std::atomic<bool> saveRequested { false };

private:
    void clearValues() noexcept;
    juce::var toVar() const;
};
