#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brenvo
{
// The song's state as the top bar names it: written to its file, changed since, or being written now.
enum class SaveState
{
    saved,
    unsaved,
    saving
};

// What the status items at the right of the top bar show.
struct TopBarStatusInput
{
    juce::Rectangle<float> bar;  // the top bar
    float leftLimit = 0.0f;      // the items stay right of this x (the docked transport bar's edge)
    juce::String songName;
    int outputLatencyMs = 0;
    juce::StringArray midiInputs; // open MIDI inputs; none: no MIDI item
    int pendingPluginTotal = 0, pendingPluginsLoaded = 0;
    SaveState saveState = SaveState::saved;
    bool updatePending = false;  // room is kept for the update badge
};

// One text of the top bar, with the dot that some carry on its left.
struct TopBarStatusItem
{
    juce::String text;           // possibly shortened with "…"; empty: not shown
    juce::Rectangle<float> area; // the text is right-aligned and vertically centred in it
    juce::Rectangle<float> dot;  // empty: no dot
};

// Where the song name, latency, MIDI and save-state items go. Right to left in one row as long
// as they all fit beside the transport bar; otherwise stacked in two rows, the song name with
// its save state above and the MIDI inputs with the latency below. There the song and device
// names are shortened to the room left; the save state, the loading progress, the latency and
// the "MIDI: " label are never cut, and the latency, then the song name, give way first.
struct TopBarStatusLayout
{
    TopBarStatusItem song, latency, midi, status;
    bool stacked = false;
    juce::Rectangle<float> badge; // the update badge; empty without a pending update

    static TopBarStatusLayout compute (const TopBarStatusInput&);

    // The texts and their fonts, as the painter draws them.
    static juce::String latencyText (int ms);
    // A running save first, then the plug-ins still loading, then the save state.
    static juce::String statusText (const TopBarStatusInput&);
    static juce::Font songFont();
    static juce::Font itemFont();
};

// text cut at its end, with "…", to fit maxWidth in font; empty when not even "…" fits.
juce::String shortenToWidth (const juce::String& text, const juce::Font& font, float maxWidth);
} // namespace brenvo
