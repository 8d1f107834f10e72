#include "effects/plugins/PluginWindow.h"

#include "effects/plugins/PluginEffect.h"
#include "platform/WindowFrame.h"
#include "platform/WindowTitle.h"

#include <set>

namespace brenvo
{
namespace
{
constexpr juce::uint32 windowBackground = 0xff121216;
constexpr int framingTickMs = 20;
constexpr int framingTicksMax = 60000 / framingTickMs;

// Effects shown in a window now (message thread only): a plug-in has one editor at a time.
std::set<const EffectProcessor*>& shownEffects()
{
    static std::set<const EffectProcessor*> shown;
    return shown;
}
} // namespace

PluginWindow::PluginWindow (const juce::String& title, std::shared_ptr<EffectProcessor> processor,
                            std::unique_ptr<juce::Component> content, bool resizable, std::function<void()> closeAction)
    : juce::DocumentWindow (title, juce::Colour (windowBackground),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      keepAlive (std::move (processor)), onClose (std::move (closeAction))
{
    shownEffects().insert (keepAlive.get());
    setUsingNativeTitleBar (true);
    setContentOwned (content.release(), true);
    setResizable (resizable, false);
    centreWithSize (getWidth(), getHeight());
    setWindowTitleUtf8 (*this, title);
}

PluginWindow::PluginWindow (const juce::String& title, std::shared_ptr<EffectProcessor> processor,
                            std::unique_ptr<juce::AudioProcessorEditor> editor, std::function<void()> closeAction)
    : PluginWindow (title, std::move (processor), std::unique_ptr<juce::Component> (editor.get()),
                    editor != nullptr && editor->isResizable(), std::move (closeAction))
{
    editor.release();
}

PluginWindow::~PluginWindow()
{
    onClose = nullptr;
    // The editor goes first: it talks to its processor until it is deleted.
    clearContentComponent();
    shownEffects().erase (keepAlive.get());
    keepAlive.reset();
}

void PluginWindow::showPlaced()
{
    placed = getPosition();
    showNow (*this);
    shown = true;
    framingTicks = 0;
    startTimer (framingTickMs);
}

void PluginWindow::keepPosition()
{
    placed = getPosition();
}

void PluginWindow::timerCallback()
{
    if (! frameKnown (*this))
    {
        // A window manager that tells no frame puts the window itself where it was asked for.
        if (++framingTicks >= framingTicksMax)
            stopTimer();
        return;
    }
    stopTimer();
    // A move or resize asked before the frame was known (the plug-in's editor sizes itself as it
    // starts) put the frame where the window belongs and the window a title bar lower.
    setTopLeftPosition (placed);
    askBoundsAgain (*this);
}

void PluginWindow::closeButtonPressed()
{
    auto action = onClose;
    juce::MessageManager::callAsync ([action] {
        if (action)
            action();
    });
}

std::unique_ptr<juce::AudioProcessorEditor> createPluginEditor (PluginEffect& effect)
{
    auto* instance = effect.getInstance();
    // One editor per plug-in: a second window would own the first one's editor.
    if (instance == nullptr || instance->getActiveEditor() != nullptr)
        return {};

    if (instance->hasEditor())
        if (auto* editor = instance->createEditorIfNeeded())
            return std::unique_ptr<juce::AudioProcessorEditor> (editor);

    return std::make_unique<juce::GenericAudioProcessorEditor> (*instance);
}

std::unique_ptr<PluginWindow> openPluginWindow (const juce::String& title, const std::shared_ptr<PluginEffect>& effect,
                                                std::function<void()> onClose)
{
    if (effect == nullptr || shownEffects().count (effect.get()) > 0)
        return {};

    auto editor = createPluginEditor (*effect);
    if (editor == nullptr)
        return {};

    return std::make_unique<PluginWindow> (title, effect, std::move (editor), std::move (onClose));
}
} // namespace brenvo
