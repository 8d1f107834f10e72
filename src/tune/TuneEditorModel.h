#pragma once

#include "effects/EffectRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// What the pitch-correction editor computes without a window: the controls of its fixed
// 1180 x 762 design space and their hit test, the value mappings of its gestures, its texts,
// the change hash its timer watches, the preset form and the shared pitch axis of the keyboard.
namespace brenvo::tuneeditor
{
constexpr float designWidth = 1180.0f, designHeight = 762.0f, advancedDesignWidth = 1560.0f;

// Every control, key and style button has its own id; ranges hold the numbered ones.
enum ControlId : int
{
    none = 0,
    presetBox,
    holdScaleButton,
    saveButton,
    resetButton,
    slotAButton,
    slotBButton,
    copySlotButton,
    sourceScaleCell,
    sourceMidiCell,
    sourceBox,
    midiTrackSelector,
    midiSilentSelector,
    midiOctaveSelector,
    advancedButton,
    bypassButton,
    voiceMapButton,
    qualityButton,
    groupButton,
    voiceFirst = 20,      // 4 voice buttons
    stabiliserFirst = 30, // 4 cells
    knobFirst = 40,       // 9 knobs
    scaleTypeFirst = 50,  // 3 cells
    blackKeyFirst = 60,   // 15 keys
    whiteKeyFirst = 80,   // 21 keys
    styleFirst = 110,     // styles 1 ... 4 as 111 ... 114
    sliderFirst = 130     // 7 advanced sliders
};

struct Knob
{
    int param;
    float cx, cy, diameter;
    bool discrete;
    const char* label;
};
extern const std::array<Knob, 9> knobs;

// Kind 0 a parameter, 1 the block's strength ("Míchání"), 2 its level ("Hlasitost").
struct SliderRow
{
    int param, kind;
    const char* label;
    float trackY;
};
extern const std::array<SliderRow, 7> sliderRows;
constexpr float sliderX = 1300.0f, sliderWidth = 140.0f, sliderHeight = 6.0f;
juce::Rectangle<float> sliderTrack (int row);

// Cell i of n of a selector rectangle.
juce::Rectangle<float> selectorCell (juce::Rectangle<float> r, int i, int n);
juce::Rectangle<float> whiteKeyRect (int key);
juce::Rectangle<float> blackKeyRect (int key);
int whiteKeyPitchClass (int key);
int blackKeyPitchClass (int key);
// The green bar that marks the corrected note on its key, and the bar of a note on the
// keyboard of that voice type (empty when the note lies off it): a note change repaints only these.
juce::Rectangle<float> keyMarkerRect (bool black, int key);
juce::Rectangle<float> noteMarkerRect (int note, int voiceType);
// The software strips (0 what is sung, 1 what comes out): the bar at the pitch, empty in silence.
// Only the bar moves; the strip under it stays.
juce::Rectangle<float> stripRect (int which);
juce::Rectangle<float> stripMarkerRect (int which, bool voiced, float pitch, int voiceType);
juce::Rectangle<float> styleButtonRect (int style); // 1 ... 4

// The control at a design-space point; none outside every control.
int controlAt (juce::Point<float> p, bool midiMode, bool advancedShown);
// Where a control lies, for hovering and as a menu's target; empty for none and keys.
juce::Rectangle<float> controlRect (int id);

// setParam's value: clamped, discrete ones put on their choice, the retune speed rounded to
// 0.1 ms below 100 ms and to 1 ms above.
float quantiseParam (int index, float value);
// Edits of these values turn the style to "Vlastní".
bool editMakesStyleCustom (int index);
int choiceOf (const EffectParams& block, int index);
float clampedParam (const EffectParams& block, int index);

// A knob drag: upward raises; 200 design units (260 for the speed) sweep the range, Shift a fifth.
float knobDragValue (int param, float startValue, float dragUp, bool fine);
// One wheel step on a continuous knob: the speed moves by 1 ms (0.1 with Shift), others by delta.
float knobWheelValue (int param, float value, float delta, bool fine);
float wheelDelta (float deltaX, float deltaY);

// Parameter 18's choice after a note-source or option change; -1 keeps that bit.
int midiOptionsWith (int current, bool midiSource, int whenSilent, int octave);

// The timer's change detection: FNV-1a over the 26 values.
std::uint32_t paramHash (const EffectParams& block);
int speedTenths (const EffectParams& block);

// Texts.
juce::String retuneText (float normalised);         // "12,5 ms", "250 ms"
juce::String holdText (float normalised);           // "+40", "-100", "0"
juce::String levelText (float level);               // "+0,0 dB"
juce::String latencyText (double sampleRate, int voiceType);
juce::String noteText (bool voiced, float correctedPitch);
juce::String hearingText (bool voiced, float sungPitch);
// Changes exactly when hearingText does, without building the text.
int hearingKey (bool voiced, float sungPitch);
// Where the corrected note's name and the hearing line are written, in the correction panel.
extern const juce::Rectangle<float> noteTextArea, hearingTextArea;
juce::String midiTrackLabel (float param19, const std::vector<std::pair<int, juce::String>>& tracks);
juce::String groupItemText (int group, const juce::StringArray& members);

// The shared pitch axis of the keyboard, strips and trails: three octaves of white keys from
// the voice type's base note.
int keyboardBaseNote (int voiceType);
float keyboardFraction (float pitch, int voiceType);

// Preset form: {"values": 24 numbers, "strength", "level", "name"}.
juce::var presetToVar (const EffectParams& block, const juce::String& name);
// Applies a preset's values; the group and the reserve never, the scale and MIDI choice not with
// keepScale. Values are clamped to 0 ... 1; a value that is no number keeps the current one.
// Returns the name the preset carries (empty when none).
juce::String loadPresetInto (EffectParams& block, const juce::var& preset, bool keepScale);

// A menu as data, shown as a juce::PopupMenu at the edge.
struct MenuEntry
{
    enum Kind { item, header, separator, note };
    Kind kind = item;
    int id = 0;
    juce::String text;
    bool ticked = false;
};
using Menu = std::vector<MenuEntry>;
Menu groupMenu (int group, const std::array<juce::StringArray, 5>& members);
Menu midiTrackMenu (float param19, const std::vector<std::pair<int, juce::String>>& tracks);
Menu presetMenu (int style, const juce::StringArray& presetNames, const juce::String& shownName);
Menu scaleMenu (int root, int scale);
Menu midiOptionMenu (bool whenSilent, int options);
Menu qualityMenu (int quality);
juce::PopupMenu toPopupMenu (const Menu& menu);
} // namespace brenvo::tuneeditor
