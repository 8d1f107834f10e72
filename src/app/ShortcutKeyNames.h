#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brenvo
{
// One key name of a bindings file, read strictly: the descriptions the program writes
// ("ctrl + shift + Z", "spacebar", "F5", "numpad 7", "#11b"), the same in any case and spacing,
// the texts the editor shows ("Ctrl+Shift+Z", "Mezerník", "Del", "←") and a few plain synonyms
// ("Space", "Enter", "Esc"). Modifiers are ctrl, shift and alt by their usual names (command
// and option as a Mac file writes them). Anything else is refused rather than guessed: false
// with a short Czech reason, the key left as it was. So is a key that can never be pressed: Shift
// with a letter the comparison of keys tells from its capital ("ctrl + shift + ě", "#11b").
bool parseKeyName (const juce::String& name, juce::KeyPress& key, juce::String& reason);
} // namespace brenvo
