/*
 * A rotary knob that edits one value of an effect and keeps no copy of it. Reads and writes ask
 * the source for the current block, pick the atomic through bound and hold the block only for that
 * call. Drag, wheel and double click all end in setValue, which limits the value, stores it, tells
 * the owner and repaints. The one thing remembered between events is dragStart, set by mouseDown
 * for the mouseDrag calls that follow.
 */
#include "panels/FxKnob.h"

#include "look/Palette.h"
#include "effects/EffectTypes.h"
#include "effects/ParamValues.h"
#include "panels/EffectDrawing.h"

#include <cmath>

using namespace brenvo;

namespace
{
constexpr float halfSweep = 2.3561945f; // 135 degrees either side of the top

bool isParameter (int effectType, int valueIndex)
{
    // Turns away strength and level, which are negative, and indices the effect type does not
    // have; callers test this before they index the type's parameter table.
    return valueIndex >= 0 && valueIndex < effectTypeInfo (effectType).paramCount;
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

float brenvo::knobArcStart (int effectType, int valueIndex)
{
    if (isParameter (effectType, valueIndex) && effectTypeInfo (effectType).params[(size_t) valueIndex].bipolar)
        return 0.0f;
    return -halfSweep;
}

// The source is called without a check, so it must hold a function; onChange may be empty.
FxKnob::FxKnob (ParamsSource paramsSource, int type, int index, std::function<void()> changed)
    : source (std::move (paramsSource)), effectType (type), valueIndex (index), onChange (std::move (changed))
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

FxKnob::FxKnob (std::shared_ptr<brenvo::EffectParams> params, int type, int index, std::function<void()> changed)
    : FxKnob ([params] { return params; }, type, index, std::move (changed))
{
}

// The reference points into the given block, so the caller must hold its shared pointer while
// using it. An index out of range is limited to the array, not rejected.
std::atomic<float>& FxKnob::bound (EffectParams& params) const
{
    if (valueIndex == strengthValue)
        return params.strength;
    if (valueIndex == levelValue)
        return params.level;
    return params.params[(size_t) juce::jlimit (0, numEffectParams - 1, valueIndex)];
}

float FxKnob::getValue() const
{
    const auto params = source();
    // With the effect gone the knob shows its default instead of a value.
    return params != nullptr ? bound (*params).load() : defaultValue();
}

void FxKnob::setValue (float v)
{
    const auto params = source();
    if (params == nullptr)
        return;
    // NaN would slip through jlimit, as comparisons with it are false, so anything not finite is
    // stored as 0. The store comes before onChange, which lets the callback read the new value.
    bound (*params).exchange (juce::jlimit (0.0f, 1.0f, std::isfinite (v) ? v : 0.0f));
    if (onChange)
        onChange();
    repaint();
}

float FxKnob::defaultValue() const
{
    const auto& info = effectTypeInfo (effectType);
    if (valueIndex == strengthValue)
        return info.defaultStrength;
    // 0.6667 is 0 dB on the level scale: 0.6667 * 36 - 24 = 0.0012, shown as "+0,0 dB".
    if (valueIndex == levelValue)
        return 0.6667f;
    return isParameter (effectType, valueIndex) ? info.params[(size_t) valueIndex].defaultValue : 0.0f;
}

juce::String FxKnob::label() const
{
    if (valueIndex == strengthValue)
        return juce::String::fromUTF8 ("Síla");
    if (valueIndex == levelValue)
        return "Hlasitost";
    return isParameter (effectType, valueIndex) ? effectTypeInfo (effectType).params[(size_t) valueIndex].name : juce::String();
}

juce::String FxKnob::valueText() const
{
    const float v = getValue();
    if (valueIndex == strengthValue)
        return mixPercentText (v);
    if (valueIndex == levelValue)
        return levelDbText (v);
    return paramValueText (effectType, valueIndex, v);
}

void FxKnob::mouseDown (const juce::MouseEvent&) { dragStart = getValue(); }

void FxKnob::mouseDrag (const juce::MouseEvent& e)
{
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    // The distance counts from the press, not from the last event, so rounding does not add up.
    // Moving up makes dy negative and raises the value: from 0.5, 50 pixels up give 0.75, or
    // 0.5625 with shift.
    setValue (dragStart - (float) dy / (e.mods.isShiftDown() ? 800.0f : 200.0f));
}

void FxKnob::mouseDoubleClick (const juce::MouseEvent&) { setValue (defaultValue()); }

void FxKnob::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    setValue (getValue() + 0.15f * wheel.deltaY);
}

void FxKnob::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    // The dial stops growing at 52 pixels. The tests further down skip the arc at widths up to 16
    // and the cap at widths up to 30, where their radii would not be positive.
    const float d = std::min (w - 10.0f, 52.0f), r = d * 0.5f, cx = w * 0.5f, cy = 2.0f + r;
    const float arcRadius = r - 3.0f;
    const float v = getValue();
    // The factor is twice halfSweep: 0 points 135 degrees to the left, 0.5 straight up and 1 to
    // 135 degrees on the right.
    const float angle = v * 4.712389f - halfSweep;
    const auto params = source();
    const bool on = params != nullptr && params->on.load();
    const juce::Colour valueColour = on ? Palette::accent.colour() : Palette::textDim.colour().withAlpha (0.6f);

    if (arcRadius > 0.0f)
    {
        g.setColour (Palette::control);
        strokeArc (g, cx, cy, arcRadius, -halfSweep, halfSweep);
        const float start = knobArcStart (effectType, valueIndex);
        g.setColour (valueColour);
        // Ordering the ends lets a bipolar value below the middle draw from its angle up to the
        // top: 0.25 runs from -1.18 to 0. The small addition keeps the arc from having no length
        // when the value sits at its start.
        strokeArc (g, cx, cy, arcRadius, std::min (angle, start), std::max (angle, start) + 0.001f);
    }

    const float cap = arcRadius - 7.0f;
    if (cap > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (Palette::control.colour().brighter (0.12f), cx, cy - cap,
                                                 Palette::bg.colour(), cx, cy + cap, false));
        g.fillEllipse (cx - cap, cy - cap, cap * 2.0f, cap * 2.0f);
        g.setColour (juce::Colours::white.withAlpha (on ? 0.95f : 0.5f));
        // Angles run clockwise from the top and y grows downwards, hence sine for x and minus
        // cosine for y.
        g.drawLine (cx + std::sin (angle) * 0.35f * cap, cy - std::cos (angle) * 0.35f * cap,
                    cx + std::sin (angle) * (cap - 1.5f), cy - std::cos (angle) * (cap - 1.5f), 2.2f);
    }

    g.setColour (Palette::text);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    // Value and label stack directly under the dial; with the full 52 pixel dial the label ends at
    // y 85, which is the height the knob needs.
    g.drawText (fitText (valueText(), 12.0f, juce::Font::bold, getWidth()), juce::Rectangle<float> (0.0f, d + 4.0f, w, 15.0f),
                juce::Justification::centred, false);
    g.setColour (Palette::textDim);
    g.setFont (juce::Font (11.0f, juce::Font::plain));
    g.drawText (fitText (label(), 11.0f, juce::Font::plain, getWidth()), juce::Rectangle<float> (0.0f, d + 19.0f, w, 14.0f),
                juce::Justification::centred, false);
}
