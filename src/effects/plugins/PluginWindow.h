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
// effect's processor alive, so the processor and its plug-in outlive the editor.
class PluginWindow : public juce::DocumentWindow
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

private:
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
