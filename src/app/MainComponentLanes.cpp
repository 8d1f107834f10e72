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

void MainComponent::askPointValue (ContextMenuActions::PointRef ref, float value)
{
    if (trackIndexOf (ref.trackUid) < 0)
        return;

    // Posted, so that the prompt opens once the menu has gone.
    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self, ref, value]
    {
        if (self == nullptr)
            return;
        self->showOverlay (std::make_unique<TextPromptOverlay> (
            cz ("Přesná hodnota bodu"), cz ("Hodnota v procentech (0 až 100):"),
            juce::String (juce::roundToInt (value * 100.0f)), "Nastavit",
            [self, ref] (const juce::String& text)
            {
                if (self == nullptr)
                    return;
                self->closeOverlay();
                if (const auto exact = contextmenus::readPointValue (text))
                    self->setPointValue (ref, *exact);
            }));
    });
}

void MainComponent::setPointValue (ContextMenuActions::PointRef ref, float value)
{
    // A point that went while the prompt was open (undo, a recording pass over it) is left alone.
    const auto [points, point] = contextmenus::findRefPoint (project, trackIndexOf (ref.trackUid), ref);
    if (point < 0)
        return;
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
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
    // Every written point marks the song: a save made while recording did not take the later ones.
    unsavedChanges = true;
    repaint();
}
