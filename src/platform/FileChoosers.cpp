#include "platform/FileChoosers.h"

#include <utility>

namespace brenvo::platform
{
namespace
{
ChooserWatch* watchOf (juce::Component* c) { return dynamic_cast<ChooserWatch*> (c); }

// Held by the callback that JUCE keeps until the chooser reports or is deleted: either way the
// watch hears once that the chooser has gone.
struct OpenChooser
{
    explicit OpenChooser (juce::Component* watching) : watcher (watching)
    {
        if (auto* watch = watchOf (watcher.getComponent()))
            watch->chooserOpened();
    }

    ~OpenChooser()
    {
        // Deleted unreported, with whatever owned it: perhaps inside the watch's own teardown or
        // while its dialog slot changes hands, so the watch hears later.
        if (! told)
            juce::MessageManager::callAsync ([watching = watcher] {
                if (auto* watch = watchOf (watching.getComponent()))
                    watch->chooserClosed();
            });
    }

    void tell()
    {
        if (std::exchange (told, true))
            return;
        if (auto* watch = watchOf (watcher.getComponent()))
            watch->chooserClosed();
    }

    juce::Component::SafePointer<juce::Component> watcher;
    bool told = false;
};
} // namespace

void launchChooser (juce::Component& from, juce::FileChooser& chooser, int flags,
                    std::function<void (const juce::FileChooser&)> callback)
{
    juce::Component* watching = &from;
    while (watching != nullptr && watchOf (watching) == nullptr)
        watching = watching->getParentComponent();

    auto open = std::make_shared<OpenChooser> (watching);
    chooser.launchAsync (flags, [open, callback = std::move (callback)] (const juce::FileChooser& fc) {
        if (callback)
            callback (fc);
        open->tell();
    });
}

void bringChoosersForward()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)); box != nullptr && box->isShowing())
            box->toFront (true);
}
} // namespace brenvo::platform
