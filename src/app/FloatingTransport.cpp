/*
 * Places a child component over the floating bar and passes chosen mouse events on to the owner.
 * place stores the bar and grip in local coordinates, which the hit tests use, while painting and
 * forwarded events are turned back into the owner's coordinates.
 */
#include "app/FloatingTransport.h"

#include <utility>

namespace
{
// Room for the bar's drop shadow (22 px blur, 8 px down).
constexpr int shadowMargin = 32;
constexpr float tempoAreaLeft = 500.0f, tempoAreaRight = 690.0f; // from the bar's left edge
} // namespace

FloatingTransport::FloatingTransport (juce::Component& ownerToForwardTo) : owner (ownerToForwardTo)
{
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (false);
}

void FloatingTransport::place (juce::Rectangle<float> barInOwner, juce::Rectangle<float> gripInOwner)
{
    // A bar at (100, 50) gives bounds starting at (68, 18) and a local bar at (32, 32).
    const auto area = barInOwner.getSmallestIntegerContainer().expanded (shadowMargin);
    setBounds (area);
    const auto origin = area.getPosition().toFloat();
    bar = barInOwner - origin;
    grip = gripInOwner - origin;
    repaint();
}

bool FloatingTransport::hitTest (int x, int y)
{
    // The shadow margin is left out, so clicks on it reach what lies beneath.
    return bar.contains ((float) x, (float) y);
}

void FloatingTransport::paint (juce::Graphics& g)
{
    if (paintBar == nullptr)
        return;
    // Moves the origin back to the owner's top left corner, as paintBar expects.
    g.setOrigin (-getPosition());
    paintBar (g);
}

void FloatingTransport::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (grip.contains (e.position) ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void FloatingTransport::mouseDown (const juce::MouseEvent& e)
{
    // Decided at the press: a drag that leaves the grip still goes to the owner, one that enters
    // it later does not.
    gripHeld = grip.contains (e.position);
    // The grip's gestures and a click on the tempo, which opens the tempo dialog, are the owner's.
    const bool onTempo = e.position.x >= bar.getX() + tempoAreaLeft && e.position.x < bar.getX() + tempoAreaRight;
    if (gripHeld || onTempo)
        owner.mouseDown (e.getEventRelativeTo (&owner));
}

void FloatingTransport::mouseDrag (const juce::MouseEvent& e)
{
    if (gripHeld)
        owner.mouseDrag (e.getEventRelativeTo (&owner));
}

void FloatingTransport::mouseUp (const juce::MouseEvent& e)
{
    if (std::exchange (gripHeld, false))
        owner.mouseUp (e.getEventRelativeTo (&owner));
}

void FloatingTransport::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (grip.contains (e.position))
        owner.mouseDoubleClick (e.getEventRelativeTo (&owner));
}
