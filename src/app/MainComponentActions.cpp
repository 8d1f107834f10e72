// The panels' interfaces, the dialog slot and undo snapshots.
#include "app/MainComponent.h"

#include "app/MessageOverlay.h"
#include "app/TextPromptOverlay.h"
#include "project/ProcessorPreparation.h"

//==============================================================================
// Dialog slot

void MainComponent::showOverlay (std::unique_ptr<ModalOverlay> dialog)
{
    // The dialog it replaces counts as cancelled; its report comes later and closes nothing.
    if (overlay != nullptr)
        overlay->cancel();
    overlay = std::move (dialog);
    overlayShownByReport = ModalOverlay::reportingSerial();
    if (overlay == nullptr)
        return;
    addAndMakeVisible (*overlay);
    overlay->setBounds (getLocalBounds());
    overlay->toFront (false);
    if (isShowing())
        overlay->grabKeyboardFocus();

    if (auto* message = dynamic_cast<MessageOverlay*> (overlay.get()))
    {
        std::vector<ModalOverlay::ShownButton> buttons;
        for (size_t i = 0; i < message->getButtons().size() && i < message->getButtonRects().size(); ++i)
            buttons.push_back ({ message->getButtons()[i].label, message->getButtonRects()[i] });
        message->reportForTrials (message->getTitle(), message->getText(), message->getDetail(), buttons);
    }
}

void MainComponent::closeOverlay()
{
    // Inside a dialog's report only that dialog closes: the slot may hold its successor by now.
    const int reporting = ModalOverlay::reportingSerial();
    if (reporting != 0 && (overlay == nullptr || overlay->getSerial() != reporting))
        return;

    overlay.reset();
    if (isShowing())
        grabKeyboardFocus();
    repaint();

    // The message a job left as a quit waited for it has been read: now the quit's question.
    follow (lifecycle.slotFreed());
}

juce::Component* MainComponent::focusOwner() const
{
    if (overlay != nullptr)
        return overlay.get();
    if (renameEditor != nullptr && renameEditor->getWantsKeyboardFocus())
        return renameEditor.get();
    return nullptr;
}

// When the window gets the focus back (from a file chooser, a plug-in window, another program),
// JUCE hands it to the component that had it when the window was left, which may be the main
// component or a panel although a dialog or the name field opened since: their keys would then
// go nowhere. The focus moves on to where it belongs: at once when the main component was the
// one restored, otherwise as soon as JUCE reports the change.
void MainComponent::keepFocusWithOwner()
{
    auto* owner = focusOwner();
    if (owner != nullptr && owner->isShowing() && hasKeyboardFocus (true) && ! owner->hasKeyboardFocus (true))
        owner->grabKeyboardFocus();
}

void MainComponent::focusGained (FocusChangeType cause)
{
    // A click elsewhere in the window takes the typed name; focus that comes back any other way
    // belongs to the field or the dialog.
    if (cause == focusChangedByMouseClick && renameEditor != nullptr && overlay == nullptr)
        finishRename (true);
    else
        keepFocusWithOwner();
}
void MainComponent::globalFocusChanged (juce::Component*) { keepFocusWithOwner(); }

void MainComponent::showMessage (const juce::String& title, const juce::String& text, const juce::String& detail)
{
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<MessageOverlay> (title, text, detail,
                                                   std::vector<MessageOverlay::Button> { { juce::String::fromUTF8 ("Rozumím"), MessageOverlay::Button::primary } },
                                                   [self] (int)
                                                   {
                                                       if (self != nullptr)
                                                           self->closeOverlay();
                                                   }));
}

//==============================================================================
// Undo snapshots

void MainComponent::pushUndo()
{
    undoHistory.push (project.tracks);
}

void MainComponent::undo()
{
    if (undoHistory.undo (project, timeline.view.selectedTrack, timeline.view.selectedClip))
    {
        unsavedChanges = true;
        noteEditorFollowsSong();
        repaint();
    }
}

void MainComponent::redo()
{
    if (undoHistory.redo (project, timeline.view.selectedTrack, timeline.view.selectedClip))
    {
        unsavedChanges = true;
        noteEditorFollowsSong();
        repaint();
    }
}

//==============================================================================
// FxActions

void MainComponent::fxEditTracks (TrackListEdit change)
{
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        if (change)
            change (project.tracks);
        // Added, copied or preset effects are sized here, not by their first block on the audio thread.
        brenvo::prepareTracks (project.tracks, project.processingRate.load());
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::fxChanged()
{
    unsavedChanges = true;
    repaint();
}

// The effect window floats over the arrangement, one for the whole program: opening it again
// only switches its track.
void MainComponent::fxOpenTable (int track)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    if (fxWindow == nullptr)
    {
        juce::Component::SafePointer<MainComponent> self (this);
        fxWindow = std::make_unique<FxWindow> (this, track, [self] { if (self != nullptr) self->closeFxWindow(); });
        addAndMakeVisible (*fxWindow);
        const int w = std::min (getWidth() - 40, 940), h = std::min (getHeight() - 60, 600);
        fxWindow->setBounds ((getWidth() - w) / 2, std::max ((getHeight() - h) / 2, 10), w, h);
        fxWindow->fitToParent();
    }
    fxWindow->setTrack (track);
    fxWindow->toFront (true);
}

void MainComponent::closeFxWindow()
{
    fxWindow.reset();
    grabKeyboardFocus();
    repaint();
}

void MainComponent::fxDockToBottom()
{
    if (fxWindow != nullptr)
        timeline.view.selectedTrack = fxWindow->getTrack();
    bottomCollapsed = false;
    setBottomTab (0);
    resized();
    repaint();
}

void MainComponent::fxAskText (juce::String title, juce::String label, juce::String initial, TextCallback onText)
{
    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<TextPromptOverlay> (std::move (title), std::move (label), initial,
                                                      juce::String::fromUTF8 ("Uložit"),
                                                      [self, onText] (const juce::String& text)
                                                      {
                                                          if (self == nullptr)
                                                              return;
                                                          self->closeOverlay();
                                                          if (text.isNotEmpty() && onText)
                                                              onText (text);
                                                      }));
}

void MainComponent::fxShowMessage (juce::String title, juce::String text)
{
    showMessage (title, text, {});
}

//==============================================================================
// MidiActions

void MainComponent::midiEditTracks (TrackListEdit change)
{
    {
        const brenvo::ScopedLock hold (project.lock);
        if (change)
            change (project.tracks);
        brenvo::prepareTracks (project.tracks, project.processingRate.load());
    }
    unsavedChanges = true;
    repaint (timelineRect.getSmallestIntegerContainer());
}

void MainComponent::midiPreviewNote (int trackId, int pitch, int velocity, bool noteOn)
{
    engine.queueNote (trackId, pitch, velocity, noteOn);
}

double MainComponent::midiPlayheadSeconds() { return engine.position.load(); }
bool MainComponent::midiIsPlaying() { return engine.playing.load(); }

//==============================================================================
// MixActions

void MainComponent::mixChanged()
{
    unsavedChanges = true;
    repaint (topBarRect.getSmallestIntegerContainer());
}

void MainComponent::mixAskText (juce::String title, juce::String label, juce::String initial, TextCallback onText)
{
    fxAskText (std::move (title), std::move (label), std::move (initial), std::move (onText));
}

void MainComponent::mixShowMessage (juce::String title, juce::String text)
{
    showMessage (title, text, {});
}
