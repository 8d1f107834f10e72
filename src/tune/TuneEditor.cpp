#include "tune/TuneEditor.h"

#include "effects/TuneFx.h"

#include <algorithm>

namespace
{
// The editor fits the main display's work area (a 1920 x 1080 one when there is no display).
juce::Rectangle<int> mainUserArea()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return { 0, 0, 1920, 1080 };
}
} // namespace

TuneEditor::TuneEditor (std::shared_ptr<brenvo::TuneFx> effect, std::shared_ptr<brenvo::EffectParams> block,
                        std::function<void()> changed, MidiTracks tracks, GroupMembers members)
    : fx (std::move (effect)), params (std::move (block)), onChanged (std::move (changed)),
      midiTracks (std::move (tracks)), groupMembers (std::move (members))
{
    const auto area = mainUserArea();
    const float s = std::min ({ 1.0f, 0.88f * (float) area.getHeight() / (float) designHeight,
                                0.95f * (float) area.getWidth() / (float) designWidth });
    setSize (juce::roundToInt ((float) designWidth * s), juce::roundToInt ((float) designHeight * s));
}

TuneEditor::~TuneEditor() = default;

void TuneEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff121216));
    auto area = getLocalBounds().reduced (40);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (30.0f, juce::Font::bold));
    g.drawText ("Zelvo Tune", area.removeFromTop (60), juce::Justification::centred);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.setFont (juce::Font (17.0f));
    g.drawText (juce::String::fromUTF8 ("Ladění hlasu běží. Ovládání se nastavuje v kartě efektu."),
                area.removeFromTop (40), juce::Justification::centred);
}
