#pragma once

#include "effects/EffectRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A rotary control bound to one value of an effect's shared parameter block: the strength (-1),
// the level (-2) or parameter n. It writes the atomic directly, so the audio thread hears every
// change at once, and reads it afresh at every paint. The block is asked for at every gesture and
// paint: linking and unlinking give an effect another block under the same id.
class FxKnob : public juce::Component
{
public:
    static constexpr int strengthValue = -1;
    static constexpr int levelValue = -2;

    // The block the effect holds now, or null once the effect is gone.
    using ParamsSource = std::function<std::shared_ptr<brenvo::EffectParams>()>;

    FxKnob (ParamsSource source, int effectType, int valueIndex, std::function<void()> onChange);
    // A knob on one fixed block.
    FxKnob (std::shared_ptr<brenvo::EffectParams> params, int effectType, int valueIndex, std::function<void()> onChange);

    void setValue (float v);
    float getValue() const;
    float defaultValue() const;
    juce::String label() const;
    juce::String valueText() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

private:
    std::atomic<float>& bound (brenvo::EffectParams&) const;

    ParamsSource source;
    int effectType;
    int valueIndex;
    std::function<void()> onChange;
    float dragStart = 0.0f;
};

namespace brenvo
{
// Where a knob's value arc starts: the top for parameters that run either side of zero.
float knobArcStart (int effectType, int valueIndex);
} // namespace brenvo
