#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A round toolbar button painted as a vector icon. Its toggle state is the icon's "on" look
// (playing, recording, bottom area collapsed), set by its owner. It never takes the keyboard
// focus, so shortcuts keep reaching the main component.
class IconButton : public juce::Button
{
public:
    enum Icon
    {
        play = 0,
        stop,
        record,
        audioSettings,
        toStart,
        barBack,
        barForward,
        toEnd,
        collapse,
        numIcons
    };

    explicit IconButton (int icon);

    int getIcon() const noexcept { return icon; }

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    int icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};
