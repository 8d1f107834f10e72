#pragma once

#include "effects/EffectRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace brenvo
{
class TuneFx;
}

// The pitch-correction effect's editor, the content of its own window. It edits the effect only
// through the shared parameter block, reports its edits through onChanged, and asks its owner for
// the MIDI tracks it can follow and for the tracks of each group. For now it shows the effect's
// name and that its controls are still to come; the window, its life and the callbacks are final.
class TuneEditor : public juce::Component
{
public:
    using MidiTracks = std::function<std::vector<std::pair<int, juce::String>>()>;
    using GroupMembers = std::function<std::array<juce::StringArray, 5>()>;

    TuneEditor (std::shared_ptr<brenvo::TuneFx> fx, std::shared_ptr<brenvo::EffectParams> params,
                std::function<void()> onChanged, MidiTracks midiTracks, GroupMembers groupMembers);
    ~TuneEditor() override;

    void paint (juce::Graphics&) override;

    // The size in the fixed design space, scaled as a whole.
    static constexpr int designWidth = 1180, designHeight = 762;

    const std::shared_ptr<brenvo::TuneFx> fx;
    const std::shared_ptr<brenvo::EffectParams> params;
    const std::function<void()> onChanged;
    const MidiTracks midiTracks;
    const GroupMembers groupMembers;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuneEditor)
};
