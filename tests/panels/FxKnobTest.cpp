// The effect knob under synthetic mouse events on a real parameter block, and its painting.
#include "panels/FxKnob.h"

#include "look/Palette.h"
#include "effects/EffectSlots.h"
#include "effects/ParamValues.h"

#include <limits>

#include <gtest/gtest.h>

using namespace brenvo;

namespace
{
// Component `c` is both the event's target and its originator, so the positions are in its own
// coordinates. The press and the event share one timestamp, so no time passes between them.
juce::MouseEvent mouse (juce::Component& c, juce::Point<float> at, juce::Point<float> pressedAt,
                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, pressedAt, now, clicks, false);
}

// A press at the knob's middle and a drag by dy pixels (negative is up).
void drag (FxKnob& knob, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    // With the fixture's 77 x 84 bounds this point lies on the dial, whose centre `arcPixel` puts
    // at (38.5, 28).
    const juce::Point<float> from (38.0f, 30.0f);
    knob.mouseDown (mouse (knob, from, from, mods));
    // Two drag events carry the same press point, first at half the distance and then at the full
    // one. A knob that added the whole offset on each event would take 0.2 to 0.95 instead of 0.7
    // for a 100 px drag.
    knob.mouseDrag (mouse (knob, from.translated (0.0f, dy * 0.5f), from, mods));
    knob.mouseDrag (mouse (knob, from.translated (0.0f, dy), from, mods));
}

// The knob's callback captures `this`, so a fixture must stay where it was built. The knob is
// declared last and is therefore destroyed before the counter and the effect it uses.
struct KnobFixture
{
    Effect fx;
    int changes = 0;
    std::unique_ptr<FxKnob> knob;

    KnobFixture (int type, int index) : fx (makeEffect (type, 1))
    {
        knob = std::make_unique<FxKnob> (fx.params, type, index, [this] { ++changes; });
        knob->setBounds (0, 0, 77, 84);
    }
};

// Sums the three channel distances from the accent colour and allows less than 60, which leaves
// room for antialiasing: (170, 100, 230) is off by 10 + 8 + 12 = 30 and passes, while black is off
// by 494.
bool isAccent (juce::Colour c)
{
    return std::abs (c.getRed() - 0xa0) + std::abs (c.getGreen() - 0x5c) + std::abs (c.getBlue() - 0xf2) < 60;
}

// The colour of the value arc's track at an angle (0 up, clockwise) on a painted knob.
juce::Colour arcPixel (FxKnob& knob, float angle)
{
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    juce::Graphics g (image);
    knob.paint (g);
    // At a width of 77 px, r is 26 and the radius 23, so angle 0 samples around (38.5, 5) and a
    // quarter turn left around (15.5, 28). The sample hits the arc only while these numbers match
    // the ones the knob paints with.
    const float w = (float) knob.getWidth(), r = std::min (w - 10.0f, 52.0f) * 0.5f, radius = r - 3.0f;
    return image.getPixelAt (juce::roundToInt (w * 0.5f + std::sin (angle) * radius),
                             juce::roundToInt (2.0f + r - std::cos (angle) * radius));
}
} // namespace

TEST (FxKnob, DragsMoveTheBoundValueWithShiftForFineSteps)
{
    struct Case { float start; float dy; bool shift; float expected; };
    // 100 px is half the range and a quarter of that with shift: 0.2 + 0.5 = 0.7, or 0.2 + 0.125 =
    // 0.325. Results past either end are clamped, and an offset of 0.4 px must not move the value,
    // although at that rate it would add 0.002.
    const Case cases[] = {
        { 0.2f, -100.0f, false, 0.7f }, { 0.2f, -100.0f, true, 0.325f }, { 0.5f, 40.0f, false, 0.3f },
        { 0.8f, -100.0f, false, 1.0f }, { 0.1f, 300.0f, false, 0.0f }, { 0.5f, -0.4f, false, 0.5f },
    };
    for (const auto& c : cases)
    {
        KnobFixture f (compressor, 0);
        f.fx.params->params[0] = c.start;
        drag (*f.knob, c.dy, c.shift ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)
                                     : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        EXPECT_NEAR (f.fx.params->params[0].load(), c.expected, 1e-6f) << c.start << " " << c.dy;
        EXPECT_EQ (f.changes, 2) << "every drag event notifies";
    }

    KnobFixture top (compressor, 0);
    top.fx.params->params[0] = 0.9f;
    drag (*top.knob, -500.0f);
    EXPECT_EQ (top.knob->valueText(), paramValueText (compressor, 0, 1.0f)) << "the text shows the end value";
}

TEST (FxKnob, DoubleClickRestoresTheDefaultAndTheWheelSteps)
{
    // The stored level is moved off its default first, so the double click has something to
    // restore.
    KnobFixture level (eq, FxKnob::levelValue);
    level.fx.params->level = 0.1f;
    level.knob->mouseDoubleClick (mouse (*level.knob, {}, {}, {}, 2));
    EXPECT_FLOAT_EQ (level.fx.params->level.load(), 0.6667f);
    EXPECT_EQ (level.knob->valueText(), "+0,0 dB");
    EXPECT_EQ (level.knob->label(), "Hlasitost");

    KnobFixture strength (reverb, FxKnob::strengthValue);
    strength.fx.params->strength = 1.0f;
    strength.knob->mouseDoubleClick (mouse (*strength.knob, {}, {}, {}, 2));
    EXPECT_FLOAT_EQ (strength.fx.params->strength.load(), 0.28f);
    EXPECT_EQ (strength.knob->valueText(), "28 %");
    EXPECT_EQ (strength.knob->label(), juce::String::fromUTF8 ("Síla"));

    // The parameter is not set here, so 0.65 depends on both the block's default and the size of
    // one wheel step.
    KnobFixture bass (eq, 0);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    bass.knob->mouseWheelMove (mouse (*bass.knob, {}, {}), wheel);
    EXPECT_NEAR (bass.fx.params->params[0].load(), 0.65f, 1e-6f);
    // Ten steps down would pass the lower end, so the value must stop at exactly 0.
    wheel.deltaY = -10.0f;
    bass.knob->mouseWheelMove (mouse (*bass.knob, {}, {}), wheel);
    EXPECT_EQ (bass.fx.params->params[0].load(), 0.0f);
    EXPECT_EQ (bass.knob->label(), "Basy");
    EXPECT_EQ (FxKnob (bass.fx.params, eq, 20, {}).label(), juce::String()) << "the equaliser has six parameters";
}

TEST (FxKnob, TwoKnobsOfALinkedBlockMoveTogetherAndAnEmptyCallbackStillStores)
{
    // The linked duplicate uses the same parameter block, so `b` shows what `a` stores without
    // being told. Both knobs have an empty callback, and calling an empty `std::function` would
    // throw.
    auto source = makeEffect (delay, 1);
    const auto linked = duplicateEffect (source, 2, true);
    FxKnob a (source.params, delay, 0, {}), b (linked.params, delay, 0, {});
    a.setBounds (0, 0, 77, 84);
    a.setValue (0.9f);
    EXPECT_FLOAT_EQ (b.getValue(), 0.9f);
    EXPECT_EQ (b.valueText(), a.valueText());

    // A NaN compares false with both limits, so a plain clamp would let it through; the setter has
    // to turn it into 0.
    a.setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (a.getValue(), 0.0f) << "never a NaN into the audio thread";
}

TEST (FxKnob, ValueArcStartsAtTheTopForGainsAndDimsWhenOff)
{
    constexpr float left = -1.5707963f; // 90 degrees left of the top
    KnobFixture gain (eq, 0);
    // For a gain, 0.5 is the middle of the sweep and points straight up, so the arc from the top
    // has no length yet.
    gain.fx.params->params[0] = 0.5f;
    EXPECT_FALSE (isAccent (arcPixel (*gain.knob, left))) << "a centred gain shows only the stub at the top";
    EXPECT_TRUE (isAccent (arcPixel (*gain.knob, 0.0f)));
    gain.fx.params->params[0] = 0.0f;
    EXPECT_TRUE (isAccent (arcPixel (*gain.knob, left))) << "from -135 degrees to the top";
    // 1 radian is about 57 degrees to the right of the top, the side a gain below its centre
    // leaves unlit.
    EXPECT_FALSE (isAccent (arcPixel (*gain.knob, 1.0f)));

    KnobFixture frequency (eq, 3); // one-sided: the arc starts at -135 degrees
    // The same 0.5 now lights the left side, because the arc runs from -135 degrees to the top and
    // passes -90 on its way.
    frequency.fx.params->params[3] = 0.5f;
    EXPECT_TRUE (isAccent (arcPixel (*frequency.knob, left)));

    frequency.fx.params->on = false;
    EXPECT_FALSE (isAccent (arcPixel (*frequency.knob, left)));
    frequency.knob->setValue (0.7f);
    EXPECT_FLOAT_EQ (frequency.fx.params->params[3].load(), 0.7f) << "a switched-off effect's knob still changes it";
}
