// Markers, the loop range, the metronome switch and gaps: the song-wide edits beside the clips,
// and what of them the engine plays from.
#include "app/MainComponent.h"

#include "app/TextPromptOverlay.h"
#include "arrangement/SongEdits.h"
#include "project/ProjectJson.h"

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

constexpr int markerMenuWidth = 200;
} // namespace

//==============================================================================
// Markers

void MainComponent::addMarker (double time)
{
    // A result of 0 means that no marker was added, so the song is not marked as changed.
    if (brenvo::addMarker (project, time) == 0)
    {
        showMessage (cz ("Značku nejde přidat"),
                     cz ("Skladba už má ") + juce::String (brenvo::maxProjectMarkers)
                         + cz (" značek a víc jich Brenvo neudrží. Smaž některou, kterou nepotřebuješ, a pak přidej novou."),
                     {});
        return;
    }
    unsavedChanges = true;
    repaint();
}

// Takes a copy of the current name and opens the prompt from a later message, after the menu
// callback has returned. The marker is carried by id, because a pointer into the project's list
// could go stale before then.
void MainComponent::renameMarker (int markerId)
{
    const auto* marker = brenvo::findMarker (project, markerId);
    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self, markerId, name = marker != nullptr ? marker->name : juce::String()]
    {
        if (self != nullptr)
            self->showRenameMarkerPrompt (markerId, name);
    });
}

void MainComponent::showRenameMarkerPrompt (int markerId, const juce::String& name)
{
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<TextPromptOverlay> (cz ("Přejmenovat značku"), cz ("Název značky:"), name,
                                                      cz ("Přejmenovat"), [self, markerId] (const juce::String& text)
    {
        if (self != nullptr)
            self->commitMarkerName (markerId, text);
    }));
}

void MainComponent::commitMarkerName (int markerId, const juce::String& text)
{
    closeOverlay();
    // The prompt is closed either way, but a rename that returns false does not mark the song as
    // changed.
    if (! brenvo::renameMarker (project, markerId, text))
        return;
    unsavedChanges = true;
    repaint();
}

void MainComponent::deleteMarker (int markerId)
{
    brenvo::deleteMarker (project, markerId);
    unsavedChanges = true;
    repaint();
}

// Builds the menu without showing it. The actions keep the time read here and the marker's id, not
// a pointer, and each checks that the window still exists. An unknown id gives a menu whose time
// is 0.
ActionMenu MainComponent::markerMenu (int markerId)
{
    const auto* marker = brenvo::findMarker (project, markerId);
    const double time = marker != nullptr ? marker->time : 0.0;

    ActionMenu m;
    juce::Component::SafePointer<MainComponent> self (this);
    m.menu.addHeader (cz ("Značka"));
    addAction (m.menu, *m.actions, cz ("Přejít sem"), [self, time] { if (self != nullptr) self->setPlayhead (time); });
    addAction (m.menu, *m.actions, cz ("Přejmenovat"), [self, markerId] { if (self != nullptr) self->renameMarker (markerId); });
    addAction (m.menu, *m.actions, cz ("Smyčka od značky"), [self, time] { if (self != nullptr) self->setLoopEdge (true, time); });
    addAction (m.menu, *m.actions, cz ("Smazat značku"), [self, markerId] { if (self != nullptr) self->deleteMarker (markerId); });
    return m;
}

void MainComponent::showMarkerMenu (int markerId)
{
    const auto m = markerMenu (markerId);
    lastShownMenu = m.menu;
    const auto mouse = juce::Desktop::getMousePosition();
    // An area of zero size at the mouse makes the menu open at the pointer.
    showActionMenu (m, { mouse.x, mouse.y, 0, 0 }, markerMenuWidth);
}

//==============================================================================
// Loop and metronome

void MainComponent::setLoopEdge (bool start, double time)
{
    // Changes the song first, then publishLoop() hands the result to the engine. Without that call
    // the engine would keep its old range.
    brenvo::setLoopEdge (project, start, time);
    unsavedChanges = true;
    publishLoop();
    repaint();
}

void MainComponent::toggleLoop()
{
    brenvo::toggleLoop (project, timeline.view.selectedClip);
    unsavedChanges = true;
    publishLoop();
    repaint();
}

void MainComponent::toggleMetronome()
{
    // The switch lives in the window and not in the project, so toggling it leaves unsavedChanges
    // alone.
    metronomeOn = ! metronomeOn;
    publishLoop();
    repaint();
}

// Copies the loop and the metronome switch into the engine's own fields, and has to follow each
// change to them.
void MainComponent::publishLoop()
{
    // Both edges are stored ahead of the flag, so an engine that sees the loop switched on finds
    // the new range.
    engine.loopStart.exchange (project.loopStart);
    engine.loopEnd.exchange (project.loopEnd);
    // A range without length does not loop: with start and end both at 4.0 the flag is false even
    // though loopOn is set.
    engine.loopActive.exchange (project.loopOn && project.loopStart < project.loopEnd);
    engine.metronomeOn.exchange (metronomeOn);
}

//==============================================================================
// Gaps

void MainComponent::insertGap (double time, double gap)
{
    // Written as a negation so that NaN is turned away along with zero and negative gaps.
    if (! (gap > 0.0))
        return;
    const double at = std::max (time, 0.0);
    // The splits are prepared before the lock is taken, which keeps the time spent holding it
    // short.
    const auto splits = brenvo::gapSplits (project, at);

    // Taken before the edit, so the undo step holds the clips as they were.
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        brenvo::insertGapEdit (project, splits, at, gap);
    }
    unsavedChanges = true;
    repaint();

    // Markers and the loop are no part of undo: they stay moved when the clips go back.
    brenvo::shiftMarkersAndLoop (project, at, gap);
    // The loop may have moved with the gap, so the engine needs the new edges.
    publishLoop();
    repaint();
}
