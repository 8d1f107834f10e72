// The regions of the main window and the painting of everything but its child components.
#include "app/MainComponent.h"

#include "look/Logo.h"
#include "arrangement/TimelinePainter.h"
#include "panels/BottomPanelInset.h"

// Places the main window's child components in the regions that brenvo::MainLayout computes, and
// paints what lies outside them. resized() turns the window size and the user's layout choices
// into one layout, which paint() and paintTransportBar() hand on to TimelinePainter, so the
// drawing and the child bounds agree. Code that changes a layout choice, such as the ratio or the
// floating bar, has to call resized() itself, since JUCE calls it for size changes. Painting
// copies the engine's and the song's state into a fresh ArrangementPaintState and leaves behind
// the badge rectangle that mouse presses are tested against.
void MainComponent::resized()
{
    // The strip needs 2 pixels plus each tab's width and 4 more: tabs of 60 and 80 pixels give 2 +
    // 64 + 84 = 150.
    float stripWidth = 2.0f;
    for (int i = 0; i < tabStrip.tabs.size(); ++i)
        stripWidth += tabStrip.tabWidth (i) + 4.0f;

    brenvo::MainLayoutInput in;
    in.width = getWidth();
    in.height = getHeight();
    in.mainRatio = mainRatio;
    in.autoRatio = autoRatio;
    in.bottomCollapsed = bottomCollapsed;
    in.transportFloating = transportFloating;
    in.transportFloatPos = transportFloatPos;
    in.tabStripWidth = stripWidth;
    layout = brenvo::MainLayout::compute (in);
    // The ratio actually used replaces the stored one, so the next resize and layoutToVar() start
    // from what is on screen.
    mainRatio = layout.mainRatio;
    timeline.timelineRect = layout.timelineRect;

    auto& collapse = iconButtons[IconButton::collapse];
    // Set without a notification, so bringing the button up to date does not count as a press.
    collapse.setToggleState (bottomCollapsed, juce::dontSendNotification);
    collapse.setBounds (layout.collapseButton);

    const bool bottomShown = ! mixerShown && ! bottomCollapsed;
    masterPanel.setVisible (bottomShown);
    masterPanel.setBounds (layout.masterRect.toNearestInt());

    mixerView.setBounds (layout.mixerView);
    const auto bottom = layout.bottomRect.toNearestInt();
    // The four panels share one rectangle and bottomTab picks the one to show. With the mixer open
    // or the area collapsed, none of them is visible.
    chainPanel.setBounds (bottom);
    patternPanel.setBounds (bottom);
    pianoRoll.setBounds (bottom);
    stepSequencer.setBounds (bottom);
    chainPanel.setVisible (bottomShown && bottomTab == 0);
    pianoRoll.setVisible (bottomShown && bottomTab == 1);
    stepSequencer.setVisible (bottomShown && bottomTab == 2);
    patternPanel.setVisible (bottomShown && bottomTab == 3);
    if (fxWindow != nullptr)
        fxWindow->fitToParent();

    // A collapsed bottom area keeps its tab strip: the way back to each tab stays in view.
    tabStrip.setBounds (layout.tabStrip);
    tabStrip.setVisible (! mixerShown);
    bottomPanelHeaderInset = layout.bottomPanelHeaderInset;

    // The transport buttons take the first places in iconButtons, in the layout's order, so one
    // index serves both.
    for (size_t i = 0; i < layout.transportButtons.size(); ++i)
        iconButtons[i].setBounds (layout.transportButtons[i]);

    // Floating, the bar and its buttons go above the panels and the mixer; the effect window and
    // an open dialog stay above them.
    floatingTransport.setVisible (transportFloating);
    if (transportFloating)
    {
        // Each toFront() lands above the one before, so the order of these calls is the stacking
        // order. Passing false leaves the keyboard focus where it is.
        floatingTransport.place (layout.transportRect, layout.transportGripRect);
        floatingTransport.toFront (false);
        for (size_t i = 0; i < layout.transportButtons.size(); ++i)
            iconButtons[i].toFront (false);
        if (fxWindow != nullptr)
            fxWindow->toFront (false);
        if (overlay != nullptr)
            overlay->toFront (false);
    }

    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());

    // Comes after timelineRect is set, because a new size can leave the old scroll position out of
    // range.
    timeline.clampScroll();
}

void MainComponent::clampScroll()
{
    timeline.clampScroll();
}

void MainComponent::paint (juce::Graphics& g)
{
    brenvo::ArrangementPaintState state;
    state.playPosition = engine.position.load();
    state.recordingAudio = engine.recording.load();
    state.recordingMidi = engine.midiRecording.load();
    state.outputLatencyMs = juce::roundToInt (engine.outputLatencyMs());
    state.midiInputs = engine.midiInputNames();

    state.songName = getSongName();
    state.saveState = songSaveState();
    state.pendingUpdateVersion = pendingUpdate != nullptr ? pendingUpdate->version : juce::String();
    state.pendingPluginTotal = pendingPluginTotal;
    state.pendingPluginsLoaded = pendingPluginsLoaded;

    state.mixerShown = mixerShown;
    state.transportFloating = transportFloating;
    state.floatingBarApart = true;

    state.recordingTracks = recordingRows();
    state.recordStart = engine.recordStart;
    state.recordWaveform = &recordWaveform;
    // The recording target is held by track id and turned into a row at each paint, so it still
    // fits after tracks are reordered.
    state.recordTrack = trackIndexOf (midiRecordTarget.trackId);
    state.midiRecordStart = midiRecordStart;

    state.dropRow = dropHintRow();
    brenvo::describeClipDrag (drag, project.tracks, state);

    state.laneTitle = laneTitle (timeline.view.selectedTrack);
    state.autoRecordOn = autoRecordOn;
    // This callback and the recordWaveform pointer borrow from the component, while the state
    // itself is a local of paint().
    state.drawAutomationLane = [this] (juce::Graphics& lane, int track) { drawAutomationLane (lane, track); };

    state.drawLogo = drawLogoMark;

    brenvo::TimelinePainter painter (timeline, layout, state);
    updateBadgeRect = painter.paint (g, getWidth(), getHeight());
    // barShows follows what was really drawn, so it keeps its value when the painter left the save
    // state out.
    if (painter.saveStateShown)
        barShows = state.saveState;
}

brenvo::SaveState MainComponent::songSaveState() const noexcept
{
    // A running save goes first: with changes still marked unsaved, the result is saving until the
    // save ends.
    if (lifecycle.isSaving())
        return brenvo::SaveState::saving;
    return unsavedChanges ? brenvo::SaveState::unsaved : brenvo::SaveState::saved;
}

void MainComponent::paintTransportBar (juce::Graphics& g)
{
    // The bar reads only the clock, the recording flag and whether it floats.
    brenvo::ArrangementPaintState state;
    state.playPosition = engine.position.load();
    state.recordingAudio = engine.recording.load();
    state.transportFloating = transportFloating;
    brenvo::TimelinePainter (timeline, layout, state).drawTransportBar (g);
}
