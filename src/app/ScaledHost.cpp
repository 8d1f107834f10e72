/*
 * Turns the window size into the content's scale and layout size, and fires a callback after the
 * first paint.
 */
#include "app/ScaledHost.h"

#include "app/ShellRules.h"

#include <utility>

ScaledHost::ScaledHost()
{
    addAndMakeVisible (content);
}

void ScaledHost::resized()
{
    const float s = brenvo::shell::hostScale (getWidth(), getHeight());
    const auto size = brenvo::shell::hostLayoutSize (getWidth(), getHeight());
    content.setTransform (juce::AffineTransform::scale (s));
    content.setBounds (content.getX(), content.getY(), size.x, size.y);
}

void ScaledHost::paintOverChildren (juce::Graphics&)
{
    // Emptied before it runs, so a repaint started by the callback finds nothing to call.
    if (onFirstPaint != nullptr)
        std::exchange (onFirstPaint, nullptr)();
}
