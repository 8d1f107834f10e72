// Automation lanes: the arrangement's target and its menu, the envelope geometry the mouse and
// the painter share, the exact value of a point, and touch recording of effect knobs.
#include "app/MainComponent.h"
#include "app/ContextMenus.h"

#include "app/LaneMenu.h"
#include "app/TextPromptOverlay.h"

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

brenvo::AutomationTarget MainComponent::currentLaneTarget (int track) const
{
    return brenvo::resolveLaneTarget (project.tracks, track, laneTarget);
}

juce::String MainComponent::laneTitle (int track) const
{
    return brenvo::laneTitle (project.tracks, track, laneTarget);
}

float MainComponent::laneValueToY (int track, float value) const
{
    return brenvo::laneValueToY (timeline, track, value);
}

float MainComponent::laneYToValue (int track, float y) const
{
    return brenvo::laneYToValue (timeline, track, y);
}

int MainComponent::envelopePointAt (int track, juce::Point<float> p) const
{
    if (track < 0 || track >= (int) project.tracks.size())
        return -1;
    const auto* points = brenvo::lanePointsOf (project.tracks[(size_t) track], currentLaneTarget (track));
    return points != nullptr ? brenvo::envelopePointAt (timeline, *points, track, p) : -1;
}

void MainComponent::drawAutomationLane (juce::Graphics& g, int track) const
{
    brenvo::drawAutomationLane (g, timeline, track, laneTarget);
}

//==============================================================================
// The lane menu

MenuModel MainComponent::laneMenu (std::vector<brenvo::AutomationTarget>& targets) const
{
    const int track = timeline.view.selectedTrack;
    targets.clear();
    if (track < 0 || track >= (int) project.tracks.size())
        return {};
    return buildLaneMenu (project.tracks[(size_t) track], currentLaneTarget (track), targets);
}

void MainComponent::showLaneMenu()
{
    std::vector<brenvo::AutomationTarget> targets;
    auto menu = laneMenu (targets);
    if (menu.items.empty())
        return;
    lastShownMenu = menu;

    juce::Component::SafePointer<MainComponent> self (this);
    menu.show (juce::PopupMenu::Options(), [self, targets] (int result)
    {
        if (self != nullptr)
            self->applyLaneChoice (result, targets);
    });
}

void MainComponent::applyLaneChoice (int result, const std::vector<brenvo::AutomationTarget>& targets)
{
    if (const auto chosen = laneMenuChoice (result, targets))
    {
        laneTarget = *chosen;
        repaint();
    }
}

//==============================================================================
// The exact value of a point

void MainComponent::askPointValue (int track, int point, int target, int effectId, float value)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    const auto& row = project.tracks[(size_t) track];

    // Posted, so that the prompt opens once the menu has gone.
    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self, trackId = row.uid, point, target, effectId, value]
    {
        if (self == nullptr)
            return;
        self->showOverlay (std::make_unique<TextPromptOverlay> (
            cz ("Přesná hodnota bodu"), cz ("Hodnota v procentech (0 až 100):"),
            juce::String (juce::roundToInt (value * 100.0f)), "Nastavit",
            [self, trackId, point, target, effectId] (const juce::String& text)
            {
                if (self == nullptr)
                    return;
                self->closeOverlay();
                if (const auto exact = contextmenus::readPointValue (text))
                    self->setPointValue (self->trackIndexOf (trackId), point, target, effectId, *exact);
            }));
    });
}

void MainComponent::setPointValue (int track, int point, int target, int effectId, float value)
{
    pushUndo();
    if (track >= 0 && track < (int) project.tracks.size())
    {
        const brenvo::ScopedLock hold (project.lock);
        if (auto* points = project.tracks[(size_t) track].lanePoints (target, effectId, false))
            if (point >= 0 && point < (int) points->size())
                (*points)[(size_t) point].value = value;
    }
    unsavedChanges = true;
    repaint();
}

//==============================================================================
// Touch recording

void MainComponent::recordAutomation()
{
    const int track = timeline.view.selectedTrack;
    if (! autoRecordOn || ! engine.playing.load() || track < 0 || track >= (int) project.tracks.size())
    {
        autoRecordLastValues.clear();
        autoRecordTouchStart.clear();
        return;
    }

    const double position = engine.position.load();
    bool wrote = false;
    {
        // While an offline render holds the song, this tick records nothing and forgets nothing.
        const brenvo::ScopedLockUnlessHeldLong hold (project.lock);
        if (! hold.isLocked())
            return;
        wrote = brenvo::recordAutomationTick (project.tracks[(size_t) track], position,
                                              { autoRecordLastValues, autoRecordTouchStart });
    }
    if (! wrote)
        return;
    if (! autoRecordWritten)
    {
        autoRecordWritten = true;
        unsavedChanges = true;
    }
    repaint();
}
