#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brenvo::platform
{
// A window that must know while one of its file choosers is up. The chooser is a window of its
// own above it (JUCE's own dialog, modal) or another program's (zenity, kdialog), where nothing the
// window shows can be seen or answered until the chooser has gone.
class ChooserWatch
{
public:
    virtual ~ChooserWatch() = default;
    virtual void chooserOpened() = 0;
    // After the chooser's callback ran, or once the chooser went without calling back.
    virtual void chooserClosed() = 0;
};

// Every file chooser of the program launches here: `from`, or the first of its parents that is a
// ChooserWatch, hears when the chooser opens and when it has gone; `callback` runs as JUCE's.
void launchChooser (juce::Component& from, juce::FileChooser& chooser, int flags,
                    std::function<void (const juce::FileChooser&)> callback);

// Brings JUCE's own chooser dialogs in front of the other windows, with the focus.
void bringChoosersForward();
} // namespace brenvo::platform
