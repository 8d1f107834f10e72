/*
 * Handles the mixer's presses, drags, wheel and meter levels, taking its geometry from the mx
 * functions. A press is tried against the arrange button, then a strip's three buttons, its effect
 * button, its pan knob and its fader; only the last two start a gesture, which mouseDrag carries
 * on and mouseUp ends. applyDrag looks the dragged track up again at each step and writes it under
 * the project lock. updateMeters collects the engine's peaks and repaints the strips when a meter
 * changed.
 */
#include "panels/MixerView.h"

#include "engine/AudioEngine.h"
#include "panels/MixerLayout.h"

#include <algorithm>
#include <cmath>

namespace mx = brenvo::mixer;

MixerView::MixerView (MixActions* a) : actions (a), master (a, 0)
{
    addAndMakeVisible (master);
}

void MixerView::resized()
{
    master.setBounds (mx::masterBounds ((float) getWidth(), (float) getHeight()).toNearestInt());
    // The range scroll may take depends on the width, so a resize can leave the old value outside
    // it.
    clampScroll();
}

void MixerView::clampScroll()
{
    scroll = mx::clampScroll (scroll, (int) actions->mixProject().tracks.size(), (float) getWidth());
}

brenvo::MeterLevel MixerView::meter (int track, int side) const
{
    // The vectors get their size in updateMeters, so a paint before its first run, or soon after a
    // track was added, can ask for an index they do not have.
    const auto& v = side == 0 ? meterLeft : meterRight;
    return track >= 0 && track < (int) v.size() ? v[(size_t) track] : brenvo::MeterLevel {};
}

//==============================================================================
void MixerView::mouseDown (const juce::MouseEvent& e)
{
    dragMode = Drag::none;
    dragUid = 0;
    undoPushed = false;

    const auto p = e.position;
    if (arrangeButton.contains (p))
    {
        actions->mixShowMixer (false);
        return;
    }

    const float w = (float) getWidth(), h = (float) getHeight();
    auto& tracks = actions->mixProject().tracks;
    const int i = mx::stripAt (p, (int) tracks.size(), scroll, w, h);
    if (i < 0)
        return;

    // Selection comes before the button tests, so pressing a button or knob of a strip also
    // selects it.
    actions->mixSelectTrack (i);
    const auto strip = mx::stripBounds (i, scroll, h);
    for (int j = 0; j < 3; ++j)
        if (mx::buttonBounds (strip, j).contains (p))
        {
            // Buttons 0 and 1 match the flag numbers of mixToggleFlag, mute and solo; button 2
            // arms the track.
            if (j < 2)
                actions->mixToggleFlag (i, j);
            else
                actions->mixArmTrack (i);
            return;
        }

    if (mx::fxButtonBounds (strip, h).contains (p))
    {
        actions->mixOpenFx (i);
        return;
    }

    if (mx::panHitBounds (strip).contains (p))
    {
        dragMode = Drag::pan;
        dragUid = tracks[(size_t) i].uid;
        // The knob turns relative to this value, so a press alone changes no pan and takes no undo
        // step.
        panAtPress = tracks[(size_t) i].pan;
    }
    else if (mx::faderHitBounds (strip, h).contains (p))
    {
        dragMode = Drag::fader;
        dragUid = tracks[(size_t) i].uid;
        // The fader follows the pointer's position itself, so a plain press already sets the
        // volume and takes an undo step.
        applyDrag (p, p);
    }
    repaint();
}

void MixerView::mouseDrag (const juce::MouseEvent& e)
{
    applyDrag (e.position, e.mouseDownPosition);
}

void MixerView::applyDrag (juce::Point<float> at, juce::Point<float> pressedAt)
{
    if (dragMode == Drag::none)
        return;

    auto& project = actions->mixProject();
    // Searched by uid at each step, because an index kept from the press could point to another
    // track after an edit of the list.
    const auto found = std::find_if (project.tracks.begin(), project.tracks.end(),
                                     [this] (const brenvo::Track& t) { return t.uid == dragUid; });
    if (found == project.tracks.end())
    {
        dragMode = Drag::none; // the track went meanwhile (undo, removal): the gesture ends
        return;
    }
    const auto index = (size_t) std::distance (project.tracks.begin(), found);

    // One undo step per gesture, pushed before its first write. If the lock is then refused, the
    // flag stays set and the next move does not push again.
    if (! undoPushed)
    {
        actions->mixPushUndo();
        undoPushed = true;
    }

    {
        // During an export the value waits for the next mouse event.
        const brenvo::ScopedLockUnlessHeldLong hold (project.lock);
        if (! hold.isLocked())
            return;
        auto& track = project.tracks[index];
        if (dragMode == Drag::fader)
            track.volume = mx::volumeFromY (at.y, (float) getHeight());
        else
            track.pan = mx::panFromDrag (panAtPress, at.x - pressedAt.x, at.y - pressedAt.y);
    }
    actions->mixChanged();
    repaint();
}

void MixerView::mouseUp (const juce::MouseEvent&)
{
    dragMode = Drag::none;
    dragUid = 0;
}

void MixerView::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto& project = actions->mixProject();
    const float h = (float) getHeight();
    // Centres the pan of the strip whose knob was hit, using the same hit area as a single press.
    for (size_t i = 0; i < project.tracks.size(); ++i)
    {
        if (! mx::panHitBounds (mx::stripBounds ((int) i, scroll, h)).contains (e.position))
            continue;
        actions->mixPushUndo();
        {
            const brenvo::ScopedLockUnlessHeldLong hold (project.lock);
            if (! hold.isLocked())
                return;
            project.tracks[i].pan = 0.0f;
        }
        actions->mixChanged();
        repaint();
        return;
    }
}

void MixerView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Sideways movement wins over vertical when both are there. A delta of 0.1 lowers scroll by
    // 50.
    const float d = wheel.deltaX != 0.0f ? wheel.deltaX : wheel.deltaY;
    scroll -= d * 500.0f;
    clampScroll();
    repaint();
}

//==============================================================================
void MixerView::updateMeters (float inputLevel)
{
    master.updateMeters (inputLevel);

    auto& engine = actions->mixEngine();
    const auto n = actions->mixProject().tracks.size();
    meterLeft.resize (n);
    meterRight.resize (n);

    // Meters of a song or a render that went show nothing of it.
    if (const int clears = engine.meterClears.load(); clears != meterClearsSeen)
    {
        // Remembering the counter's value clears the meters once per change, however many clears
        // lie between two steps.
        meterClearsSeen = clears;
        for (auto* side : { &meterLeft, &meterRight })
            for (auto& meter : *side)
                meter.clear();
    }

    bool changed = false;
    for (size_t i = 0; i < n; ++i)
    {
        const bool metered = i < (size_t) AudioEngine::maxMeteredTracks;
        // The exchange takes the peak and leaves 0, so the next step sees only what is stored
        // after this one. Tracks beyond maxMeteredTracks have no slot to read and step with 0.
        const float l = metered ? engine.trackPeakLeft[i].exchange (0.0f) : 0.0f;
        const float r = metered ? engine.trackPeakRight[i].exchange (0.0f) : 0.0f;
        // Both sides step: one side's repaint must not leave the other's level undrawn.
        const bool left = meterLeft[i].step (l), right = meterRight[i].step (r);
        changed = changed || left || right;
    }

    if (changed)
        repaint (mx::stripsArea ((float) getWidth(), (float) getHeight()).expanded (4.0f).getSmallestIntegerContainer());
}
