/*
 * Draws the icons from plain shapes placed around the button's centre, so they keep their pixel
 * size whatever the button's size; only the background shape follows the bounds. The icon index
 * chosen at construction picks the case in paintButton, and the toggle, hover and pressed states
 * vary its colours or shapes.
 */
#include "app/IconButton.h"

#include "look/Palette.h"

using brenvo::Palette;

namespace
{
// A filled triangle whose tip lies at x = tip on the centre line, pointing right (+1) or left (-1).
void fillTriangle (juce::Graphics& g, float tip, float cy, float direction)
{
    juce::Path p;
    // The base lies 6 px behind the tip, so the sign of direction alone mirrors the triangle: tip
    // 10 has its base at x = 4 pointing right and at x = 16 pointing left.
    p.addTriangle (tip - 6.0f * direction, cy - 5.5f, tip - 6.0f * direction, cy + 5.5f, tip, cy);
    g.fillPath (p);
}
} // namespace

IconButton::IconButton (int iconIndex)
    : juce::Button ({}), icon (iconIndex)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Leaves a 1 px margin on each side; the clamp keeps the size from going negative while the
    // button has no bounds yet.
    const float w = (float) juce::jmax (0, getWidth() - 2);
    const float h = (float) juce::jmax (0, getHeight() - 2);
    const juce::Rectangle<float> face (1.0f, 1.0f, w, h);
    // The added 1 makes up for the margin: a width of 40 gives w = 38 and cx = 20.
    const float cx = w / 2.0f + 1.0f, cy = h / 2.0f + 1.0f;
    const bool on = getToggleState();

    const auto hoverCircle = [&]
    {
        if (highlighted)
        {
            g.setColour (Palette::control);
            g.fillEllipse (face);
        }
    };

    switch (icon)
    {
        case play:
        {
            auto fill = Palette::accent.colour();
            // Pressed is tested first because a pressed button is usually highlighted as well.
            if (down)
                fill = fill.darker (0.2f);
            else if (highlighted)
                fill = fill.brighter (0.15f);
            g.setColour (fill);
            g.fillEllipse (face);

            g.setColour (juce::Colours::white);
            // While on, two bars 4 px apart replace the triangle: a pause sign.
            if (on)
            {
                g.fillRoundedRectangle (cx - 7.0f, cy - 7.0f, 5.0f, 14.0f, 1.5f);
                g.fillRoundedRectangle (cx + 2.0f, cy - 7.0f, 5.0f, 14.0f, 1.5f);
            }
            else
            {
                juce::Path p;
                p.addTriangle (cx - 5.0f, cy - 8.0f, cx - 5.0f, cy + 8.0f, cx + 8.0f, cy);
                g.fillPath (p);
            }
            break;
        }

        case stop:
            hoverCircle();
            g.setColour (Palette::text);
            g.fillRoundedRectangle (cx - 5.0f, cy - 5.0f, 10.0f, 10.0f, 2.0f);
            break;

        case record:
        {
            // The red halo takes the place of the hover circle, so hovering changes nothing while
            // the toggle is on.
            if (on)
            {
                g.setColour (Palette::red.colour().withAlpha (0.25f));
                g.fillEllipse (face);
            }
            else
            {
                hoverCircle();
            }

            const float d = on ? 14.0f : 11.0f;
            g.setColour (Palette::red);
            g.fillEllipse (cx - d / 2.0f, cy - d / 2.0f, d, d);
            break;
        }

        case audioSettings:
        {
            hoverCircle();
            static constexpr float knobOffsets[] { 0.0f, 5.0f, 3.0f };
            for (int i = 0; i < 3; ++i)
            {
                // Three sliders stand at cx - 6, cx and cx + 6; the offsets put the tops of their
                // knobs at cy - 4, cy + 1 and cy - 1.
                const float sx = cx - 6.0f + 6.0f * (float) i;
                g.setColour (Palette::textDim);
                g.fillRoundedRectangle (sx - 0.75f, cy - 7.0f, 1.5f, 14.0f, 0.75f);
                g.setColour (Palette::text);
                g.fillEllipse (sx - 2.5f, cy - 4.0f + knobOffsets[i], 5.0f, 5.0f);
            }
            break;
        }

        case toStart:
        case barBack:
        case barForward:
        case toEnd:
            hoverCircle();
            g.setColour (down ? Palette::accentLight : Palette::text);
            if (icon == toStart)
            {
                g.fillRect (cx - 7.0f, cy - 6.0f, 2.0f, 12.0f);
                fillTriangle (g, cx - 4.0f, cy, -1.0f);
            }
            else if (icon == barBack)
            {
                // The left triangle's base is at cx - 2, exactly where the right one's tip begins,
                // so the pair touches without overlapping.
                fillTriangle (g, cx - 8.0f, cy, -1.0f);
                fillTriangle (g, cx - 2.0f, cy, -1.0f);
            }
            else if (icon == barForward)
            {
                fillTriangle (g, cx + 8.0f, cy, 1.0f);
                fillTriangle (g, cx + 2.0f, cy, 1.0f);
            }
            else
            {
                // Mirrors toStart: the triangle ends at cx + 4 and the bar starts 1 px further on.
                g.fillRect (cx + 5.0f, cy - 6.0f, 2.0f, 12.0f);
                fillTriangle (g, cx + 4.0f, cy, 1.0f);
            }
            break;

        case collapse:
        {
            g.setColour (highlighted ? Palette::control : Palette::panel);
            g.fillRoundedRectangle (face, 6.0f);

            // Points down while the bottom area is open, up while it is collapsed.
            const float s = on ? -1.0f : 1.0f;
            juce::Path p;
            // s turns the triangle over: with 1 the base is at cy - 2.5 and the tip at cy + 3.5,
            // with -1 the two swap sides.
            p.addTriangle (cx - 5.0f, cy - 2.5f * s, cx + 5.0f, cy - 2.5f * s, cx, cy + 3.5f * s);
            g.setColour (Palette::text);
            g.fillPath (p);
            break;
        }

        // An index without a case draws nothing.
        default:
            break;
    }
}
