/*
 * Keeps the effect window in step with the project and turns mouse input into project edits. A 100
 * ms timer follows the track by uid, repairs the selection and rebuilds the knobs when a hash of
 * the ids changes. Presses go through a Geometry built from the current size, the same arithmetic
 * the painting uses, and become either an FxActions call or a gesture code that mouseDrag and
 * mouseUp read later. Effects are looked up again by id rather than held by pointer, because the
 * track and effect vectors belong to the project and can change between events.
 */
#include "panels/FxWindow.h"

#include "effects/EffectTypes.h"
#include "effects/presets/BuiltinChainPresets.h"
#include "panels/ChainPanelLayout.h"

using namespace brenvo;
namespace fw = brenvo::fxwindow;

FxWindow::FxWindow (FxActions* a, int trackIndex, std::function<void()> closeCallback)
    : actions (a), onClose (std::move (closeCallback)), track (trackIndex)
{
    // With an index out of range trackUid stays 0, and the first tick then closes the window
    // unless some track has that uid.
    if (const auto* t = shownTrack())
        trackUid = t->uid;
    addAndMakeVisible (knobHost);
    // Calls resized() at once, while knobs is still empty; the knobs themselves come with the
    // first tick or setTrack.
    setSize (940, 600);
    startTimer (100);
}

FxWindow::~FxWindow()
{
    stopTimer();
    // The knobs' callbacks capture this window, so they are destroyed while all its members still
    // exist.
    knobs.clear();
}

const Track* FxWindow::shownTrack() const
{
    const auto& tracks = actions->fxProject().tracks;
    // The pointer leads into the project's own vector and goes stale when tracks are added,
    // removed or reordered, so callers fetch it again for each event.
    return track >= 0 && track < (int) tracks.size() ? &tracks[(size_t) track] : nullptr;
}

const Effect* FxWindow::selectedEffect() const
{
    // The result is used together with track without a range check here, so a non-negative index
    // has to mean that track is in range as well.
    const int index = chainpanel::effectIndex (actions->fxProject().tracks, track, selectedId);
    return index < 0 ? nullptr : &actions->fxProject().tracks[(size_t) track].effects[(size_t) index];
}

// The three extra tiles follow the presets: with 5 presets, tiles 0 to 4 apply one, 5 opens the
// preset menu, 6 the add menu and 7 the copy menu. mouseDown and paintTiles rely on the same
// order.
int FxWindow::numTiles() const { return (int) builtinChainPresets().size() + 3; }

void FxWindow::setTrack (int trackIndex)
{
    // The same track at another index (a move) keeps the selection and the comparison.
    track = trackIndex;
    if (const auto* t = shownTrack(); t != nullptr && t->uid != trackUid)
    {
        // Effect ids of the old track mean nothing here, so the selection is dropped and the timer
        // code picks the new chain's first effect.
        trackUid = t->uid;
        selectedId = -1;
        compare.reset();
        listScroll = 0;
    }
    // Forces the hash comparison to fail, so the knobs are rebuilt now instead of at the next
    // tick.
    lastChainHash = 0;
    timerCallback();
}

void FxWindow::timerCallback()
{
    // The track is known by its id: a reorder or an undo may have moved it, a delete removed it.
    const auto& tracks = actions->fxProject().tracks;
    if (shownTrack() == nullptr || shownTrack()->uid != trackUid)
    {
        const auto found = std::find_if (tracks.begin(), tracks.end(), [this] (const Track& t) { return t.uid == trackUid; });
        if (found == tracks.end())
        {
            // Closing is posted for later, so this window still exists here, but there is no track
            // to read and the tick must end.
            doClose();
            return;
        }
        track = (int) (found - tracks.begin());
    }

    const auto& chain = shownTrack()->effects;
    // A mouse held still sends no drag events, so the tick scrolls from the last dragY, by up to
    // 34 px each time.
    if (gesture == 3 && dragging)
    {
        const fw::Geometry geo (getWidth(), getHeight());
        const int n = (int) chain.size();
        const int scrolled = juce::jlimit (0, geo.maxListScroll (n), listScroll + geo.listAutoScroll (dragY));
        if (scrolled != listScroll)
        {
            listScroll = scrolled;
            // The rows have moved under a still pointer, so the drop target is worked out again.
            dropIndex = geo.dropRowAt (dragY, listScroll, n);
        }
    }
    // Covers a removed effect as well as the first tick. An empty chain gives -1, which makes the
    // tiles appear.
    if (selectedEffect() == nullptr)
        selectedId = chain.empty() ? -1 : chain.front().id;

    // Two hashes with different reach: this one includes the track index and the selection and
    // decides on the knobs, while idsHash covers the effect ids alone and decides on the
    // comparison. Selecting another row thus rebuilds the knobs but keeps A/B; adding, removing or
    // reordering effects ends A/B too.
    const int h = fw::chainHash (track, trackUid, chain, selectedId);
    if (h != lastChainHash)
    {
        const int g = fw::idsHash (chain);
        if (g != lastIdsHash)
        {
            lastIdsHash = g;
            compare.reset();
        }
        lastChainHash = h;
        rebuildKnobs();
    }
    // Neither hash covers parameter values or names, so the window repaints each tick to show
    // changes made elsewhere.
    if (isShowing())
        repaint();
}

void FxWindow::rebuildKnobs()
{
    knobs.clear();
    knobHost.removeAllChildren();
    if (const auto* fx = selectedEffect())
    {
        // Strength and level come first, then the effect's parameters from index 0; this order
        // also decides each knob's place in the grid.
        std::vector<int> values { FxKnob::strengthValue, FxKnob::levelValue };
        for (int i = 0; i < fw::parameterKnobCount (fx->type); ++i)
            values.push_back (i);
        // The knobs capture the id, not fx, and look the parameters up on each call, so a reorder
        // between two calls does not leave them on the wrong effect.
        const int id = fx->id;
        for (int value : values)
        {
            knobs.push_back (std::make_unique<FxKnob> ([this, id] { return chainpanel::effectParams (actions->fxProject().tracks, track, id); },
                                                       fx->type, value, [this] { actions->fxChanged(); }));
            knobHost.addAndMakeVisible (*knobs.back());
        }
    }
    resized();
}

void FxWindow::resized()
{
    const fw::Geometry geo (getWidth(), getHeight());
    const auto* t = shownTrack();
    const int numEffects = t == nullptr ? 0 : (int) t->effects.size();
    const auto* fx = selectedEffect();
    // Scroll offsets are brought into range here and nowhere else for the wheel, so code that
    // changes them calls resized(). A knob count of -1 stands for no selected effect, which
    // differs from an effect with 0 knobs.
    knobScroll = juce::jlimit (0, geo.maxKnobScroll (numEffects, fx == nullptr ? -1 : (int) knobs.size(), numTiles()), knobScroll);
    listScroll = juce::jlimit (0, geo.maxListScroll (numEffects), listScroll);
    knobHost.setVisible (fx != nullptr);
    knobHost.setBounds (geo.knobHost());
    // Knob positions are relative to knobHost, which clips those scrolled out of it.
    for (size_t k = 0; k < knobs.size(); ++k)
        knobs[k]->setBounds (geo.knob ((int) k, knobScroll));
}

void FxWindow::fitToParent()
{
    if (auto* parent = getParentComponent())
        setBounds (fw::fitToParent (getBounds(), parent->getWidth(), parent->getHeight()));
}

void FxWindow::doClose()
{
    // The timer may find the track missing on several ticks before the window goes, so the flag
    // lets the callback be posted once.
    if (closing || ! onClose)
        return;
    closing = true;
    // Runs after the current mouse or timer handler has returned, since the callback may delete
    // this window. It holds its own copy of onClose and does not capture this.
    juce::MessageManager::callAsync ([close = onClose] { if (close) close(); });
}

void FxWindow::toggleAB()
{
    static const EffectChain none;
    const auto* t = shownTrack();
    compare.toggle (t == nullptr ? none : t->effects);
    // The toggle may have written a stored snapshot into the live parameters, so the project is
    // told.
    actions->fxChanged();
}

void FxWindow::toggleOn (const Effect& fx)
{
    // params is reached through a pointer, so the switch changes the live effect although fx is
    // const.
    fx.params->on.exchange (! fx.params->on.load());
    actions->fxChanged();
    repaint();
}

// Turns a point into one code: a negative Element for a button, the row index for a row, firstTile
// + j for a tile. The scrolled parts are tested last.
int FxWindow::elementAt (juce::Point<int> p) const
{
    const fw::Geometry geo (getWidth(), getHeight());
    // Index 0 to 3 becomes -1 to -4, matching saveButton to dockButton; index 2 gives -3,
    // compareButton.
    for (int i = 0; i < 4; ++i)
        if (geo.headerButton (i).contains (p))
            return -1 - i;
    if (geo.close().contains (p))
        return fw::closeButton;
    if (geo.add().contains (p))
        return fw::addButton;
    if (geo.copy().contains (p))
        return fw::copyButton;

    const auto* t = shownTrack();
    if (t == nullptr)
        return fw::none;
    const int row = geo.rowAt (p, listScroll, (int) t->effects.size());
    if (row >= 0)
        return row;

    if (const auto* fx = selectedEffect())
    {
        if (geo.power().contains (p))
            return fw::powerButton;
        if (geo.more().contains (p))
            return fw::moreButton;
        // The button scrolls with the preview, so the host must contain the point too; otherwise a
        // part scrolled up under the effect's title would still react.
        if (hasOwnEditor (fx->type) && fw::isLoaded (*fx) && geo.knobHost().contains (p) && geo.open (knobScroll).contains (p))
            return fw::openButton;
    }
    else if (t->effects.empty() && geo.tileArea().contains (p))
    {
        for (int j = 0; j < numTiles(); ++j)
            if (geo.tile (j, knobScroll).contains (p))
                return fw::firstTile + j;
    }
    return fw::none;
}

void FxWindow::mouseMove (const juce::MouseEvent& e)
{
    const fw::Geometry geo (getWidth(), getHeight());
    if (geo.resizeCorner().contains (e.getPosition()))
    {
        setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor);
        return;
    }
    const int code = elementAt (e.getPosition());
    if (code != hover)
    {
        hover = code;
        // Rows keep the normal cursor although they have a code, buttons and tiles get the hand.
        setMouseCursor (code == fw::none || (code >= 0 && code < fw::firstTile) ? juce::MouseCursor::NormalCursor
                                                                              : juce::MouseCursor::PointingHandCursor);
        repaint();
    }
}

void FxWindow::mouseExit (const juce::MouseEvent&)
{
    hover = fw::none;
    repaint();
}

void FxWindow::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    downPos = p;
    // Cleared first, so a press that ends in one of the early returns starts no drag.
    gesture = 0;
    dragging = false;
    toFront (false);
    const auto* t = shownTrack();
    if (t == nullptr)
        return;

    const fw::Geometry geo (getWidth(), getHeight());
    const auto screen = [this] (juce::Rectangle<int> r) { return localAreaToGlobal (r); };

    // The header buttons lie inside the title bar, so they are tested before the p.y < 50 check
    // that starts a move.
    if (geo.close().contains (p))
        return doClose();
    if (geo.headerButton (0).contains (p))
        return actions->fxAskPresetName (track);
    if (geo.headerButton (1).contains (p))
        return actions->fxShowPresetMenu (track, screen (geo.headerButton (1)));
    if (geo.headerButton (2).contains (p))
    {
        toggleAB();
        repaint();
        return;
    }
    if (geo.headerButton (3).contains (p))
    {
        actions->fxDockToBottom();
        return doClose();
    }
    if (geo.resizeCorner().contains (p))
    {
        gesture = 2;
        // Kept for the whole drag, because mouseDrag applies the total offset to the starting
        // bounds rather than adding up steps.
        gestureStartBounds = getBounds();
        return;
    }
    if (p.y < 50)
    {
        gesture = 1;
        gestureStartPos = getPosition();
        return;
    }
    if (geo.add().contains (p))
        return actions->fxShowAddMenu (track, screen (geo.add()));
    if (geo.copy().contains (p))
        return actions->fxShowCopyMenu (track, screen (geo.copy()));

    const auto& chain = t->effects;
    if (chain.empty())
    {
        const int code = elementAt (p);
        if (code < fw::firstTile)
            return;
        const int j = code - fw::firstTile, presets = (int) builtinChainPresets().size();
        const auto area = screen (geo.tile (j, knobScroll));
        if (j < presets)
            actions->fxApplyBuiltinPreset (track, j);
        else if (j == presets)
            actions->fxShowPresetMenu (track, area);
        else if (j == presets + 1)
            actions->fxShowAddMenu (track, area);
        else
            actions->fxShowCopyMenu (track, area);
        return;
    }

    const int row = geo.rowAt (p, listScroll, (int) chain.size());
    if (row >= 0)
    {
        const auto& fx = chain[(size_t) row];
        // The row's power button switches the effect without selecting it, so the knobs on the
        // right stay as they are.
        if (geo.rowPower (row, listScroll).contains (p))
            return toggleOn (fx);
        selectedId = fx.id;
        // The menu zone starts 3 px before the dots and runs to the row's end. At a width of 940
        // left is 282, so it begins past x = 238.
        if (p.x > geo.left - 44 || e.mods.isRightButtonDown())
            actions->fxShowEffectMenu (track, fx.id, screen (geo.rowMore (row, listScroll)));
        else
        {
            dragIndex = dropIndex = row;
            dragId = fx.id;
            gesture = 3;
        }
        repaint();
        return;
    }

    if (const auto* fx = selectedEffect())
    {
        if (geo.power().contains (p))
            toggleOn (*fx);
        else if (geo.more().contains (p))
            actions->fxShowEffectMenu (track, fx->id, screen (geo.more()));
        else if (hasOwnEditor (fx->type) && fw::isLoaded (*fx) && geo.knobHost().contains (p) && geo.open (knobScroll).contains (p))
            actions->fxOpenPluginEditor (track, fx->id);
    }
}

void FxWindow::mouseDrag (const juce::MouseEvent& e)
{
    // Measured in the window's present place: the window moves under the mouse while it is dragged,
    // so the press position stored in its old place would halve every step.
    const auto delta = e.getOffsetFromDragStart();
    auto* parent = getParentComponent();
    const int pw = parent != nullptr ? parent->getWidth() : getRight(), ph = parent != nullptr ? parent->getHeight() : getBottom();
    if (gesture == 1)
        setTopLeftPosition (fw::movedTo (gestureStartPos, delta, getWidth(), pw, ph));
    else if (gesture == 2)
        setBounds (fw::resizedTo (gestureStartBounds, delta, pw, ph));
    else if (gesture == 3)
    {
        if (! dragging)
        {
            // Under 8 px of movement the press stays a plain selection; once passed, the drag goes
            // on even if the pointer returns.
            if ((int) e.getPosition().getDistanceFrom (downPos) < 8)
                return;
            dragging = true;
        }
        const auto* t = shownTrack();
        dragY = e.getPosition().y;
        dropIndex = fw::Geometry (getWidth(), getHeight()).dropRowAt (dragY, listScroll, t == nullptr ? 0 : (int) t->effects.size());
        repaint();
    }
}

void FxWindow::mouseUp (const juce::MouseEvent&)
{
    // The pressed effect moves, found again by id: the rows may have changed under the drag.
    if (gesture == 3 && dragging && dragIndex >= 0 && dropIndex >= 0 && dropIndex != dragIndex)
    {
        // dragIndex is from the time of the press. If the chain changed since, the effect may
        // already stand at the target, and then no edit is made.
        const int from = chainpanel::effectIndex (actions->fxProject().tracks, track, dragId);
        if (from >= 0 && from != dropIndex)
        {
            // Copied into locals so the edit captures values instead of this; the fields are reset
            // just below.
            const int trackIndex = track, effectId = dragId, target = dropIndex;
            actions->fxEditTracks ([=] (std::vector<Track>& tracks) { chainpanel::moveEffect (tracks, trackIndex, effectId, target); });
        }
    }
    gesture = 0;
    dragging = false;
    dragIndex = dropIndex = -1;
    dragId = 0;
    repaint();
}

void FxWindow::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Scrolling up has a positive deltaY and must lower the offset: 0.25 gives -125 px.
    const int d = (int) (wheel.deltaY * -500.0f);
    if (e.getPosition().x < fw::Geometry (getWidth(), getHeight()).left)
        listScroll += d;
    else
        knobScroll += d;
    resized();
    repaint();
}
