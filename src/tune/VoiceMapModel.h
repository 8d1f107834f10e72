#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <vector>

class VoiceProfile;

// What the voice map window shows and does, without a window: the statistics read from a
// VoiceProfile, the hit test of its 1160 x 657 design space, and the clicks and timer of the
// page with an injected clock (calibration, reset confirmation, saving).
namespace brenvo::voicemap
{
constexpr float designWidth = 1160.0f, designHeight = 657.0f;

struct NoteCell
{
    int note = 0;
    float seconds = 0.0f, mean = 0.0f, spread = 0.0f, residualMean = 0.0f;
    bool hasResidual = false, trouble = false;
    float strength = 1.0f, formantShare = 0.0f, goodMarks = 0.0f, badMarks = 0.0f;
    juce::Rectangle<float> bounds;
};

struct Stats
{
    float learnedMinutes = 0.0f, goodTotal = 0.0f, badTotal = 0.0f;
    int notesInMap = 0;
    juce::String rangeText, mostSungText, vibratoText;
    std::vector<NoteCell> cells; // at most 24, rising pitch
};

Stats readStats (const VoiceProfile& profile);
juce::String formatSingingTime (float seconds);
juce::String popupText (const NoteCell& cell);
// Left edge of the popup of a column whose centre is at x.
float popupLeft (float columnCentre);
const NoteCell* findCell (const Stats& stats, int note);

// Ids: 1 ... 3 tabs, 4 learning switch, 5 calibration, 6 reset, 7 "Zní dobře", 8 "Zní špatně",
// 9 "Otevřít složku", 10 + note a column, 0 anything else.
int hitTest (juce::Point<float> p, int page, const Stats& stats, int selectedNote);

class Controller
{
public:
    using Clock = std::function<std::int64_t()>;
    Controller (VoiceProfile& profile, Clock now);
    // Stops a running calibration and saves what is unsaved.
    ~Controller();

    void refresh();
    void click (int id);
    // Every 250 ms.
    void tick();
    bool resetArmed() const;
    // Seconds left of the calibration and seconds captured (a third of what was added).
    int calibrationSecondsLeft() const;
    int calibrationCaptured() const;

    VoiceProfile& profile;
    Clock now;
    int page = 0;
    int selectedNote = -1;
    std::int64_t calibrationStart = 0, resetArmedAt = 0;
    int saveTicks = 0;
    Stats stats;
    // The last failed save's Czech reason, empty when the last save went through.
    juce::String saveError;

private:
    void save();
};
} // namespace brenvo::voicemap
