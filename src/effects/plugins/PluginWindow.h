#pragma once

#include "effects/EffectProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace brenvo
{
class PluginEffect;

// A desktop window showing a plug-in's editor (or another effect editor). It keeps the shown
// effect's processor alive, so the processor and its plug-in outlive the editor. Shown once its
// opener has placed it, it stands where it was placed once the window manager has framed it,
// however late that is.
class PluginWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    PluginWindow (const juce::String& title, std::shared_ptr<EffectProcessor> keepAlive,
                  std::unique_ptr<juce::Component> content, bool resizable, std::function<void()> onClose);
    // Resizable as the editor says.
    PluginWindow (const juce::String& title, std::shared_ptr<EffectProcessor> keepAlive,
                  std::unique_ptr<juce::AudioProcessorEditor> editor, std::function<void()> onClose);
    ~PluginWindow() override;

    // Posts the owner's close action, so the owner may delete the window inside it.
    void closeButtonPressed() override;

    const std::shared_ptr<EffectProcessor>& getKeepAlive() const noexcept { return keepAlive; }

    // Shows the window where it stands now, which is where it stays once it is framed.
    void showPlaced();
    // Where the window stands now is where it stays once it is framed: for a move by the program
    // after showing.
    void keepPosition();
    // Shown, framed and standing where it was placed (or a minute has passed without the window
    // manager telling a frame): from now on only the user moves it.
    bool isFramedInPlace() const noexcept { return shown && ! isTimerRunning(); }

private:
    void timerCallback() override;

    juce::Point<int> placed;
    bool shown = false;
    int framingTicks = 0;

    std::shared_ptr<EffectProcessor> keepAlive;
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};

// The editor for a plug-in effect: the plug-in's own, or JUCE's generic parameter editor when
// it has none. Null without an instance.
std::unique_ptr<juce::AudioProcessorEditor> createPluginEditor (PluginEffect& effect);

// A window with the effect's editor, keeping the effect alive; null without an instance.
std::unique_ptr<PluginWindow> openPluginWindow (const juce::String& title, const std::shared_ptr<PluginEffect>& effect,
                                                std::function<void()> onClose);
} // namespace brenvo
