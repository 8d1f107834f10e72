#pragma once

#include "panels/MasterPanel.h"
#include "panels/MeterStep.h"
#include "panels/MixerStripPictures.h"

#include <vector>

// The mixing console that covers the arrangement: one strip per track (badge, name, mute, solo and
// record buttons, pan knob, meters, volume fader, effect button), scrolled sideways, and the master
// panel in mode 0 on the right. Volume and pan are written here under the project lock; everything
// else goes through MixActions. A drag holds the track's uid and ends when that track is gone.
class MixerView : public juce::Component
{
public:
    explicit MixerView (MixActions* actions);

    // One step of the main timer: the strips' meters, then the master panel's.
    void updateMeters (float inputLevel);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    MasterPanel& getMaster() noexcept { return master; }
    float getScroll() const noexcept { return scroll; }
    // A strip's meter (side 0 left, 1 right); dark for a track it has none for.
    brenvo::MeterLevel meter (int track, int side) const;
    float meterLevel (int track, int side) const { return meter (track, side).level; }
    // Off: every strip is drawn anew each frame (what the kept pictures must reproduce).
    void setCopyStrips (bool shouldCopy) { copyStrips = shouldCopy; }

private:
    enum class Drag
    {
        none,
        fader,
        pan
    };

    void clampScroll();
    void applyDrag (juce::Point<float> at, juce::Point<float> pressedAt);
    // A strip with its meters dark.
    void paintStripBody (juce::Graphics& g, int index, const brenvo::Track& track, bool selected);

    MixActions* actions;
    MasterPanel master;
    std::vector<brenvo::MeterLevel> meterLeft, meterRight;
    int meterClearsSeen = 0;
    float scroll = 0.0f;
    Drag dragMode = Drag::none;
    int dragUid = 0;
    bool undoPushed = false;
    float panAtPress = 0.0f;
    juce::Rectangle<float> arrangeButton, mixerLabel;
    MixerStripPictures stripPictures;
    bool copyStrips = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerView)
};
