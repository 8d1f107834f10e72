/*
 * Shows one track's effects as a row of cards and turns mouse input into calls on FxActions.
 * setTrack and rebuild make the cards and knobs from the project, and resized places them through
 * the layout functions, shifted by scrollX. A drag runs from mouseDown, which notes the pressed
 * effect, through mouseDrag and the timer, which keep dropIndex current, to mouseUp, which hands
 * the move to fxEditTracks.
 */
#include "panels/ChainPanel.h"

#include "look/Palette.h"
#include "effects/EffectTypes.h"
#include "panels/BottomPanelInset.h"
#include "panels/ChainPanelLayout.h"
#include "panels/EffectDrawing.h"

using namespace brenvo;
namespace layout = brenvo::chainpanel;

ChainPanel::ChainPanel (FxActions* a) : actions (a)
{
    // Ten repaints a second while idle; a drag switches to its own interval and mouseUp comes back
    // to this one.
    startTimer (100);
}

ChainPanel::~ChainPanel()
{
    stopTimer();
    // The knobs' callbacks capture this, so they go while the panel's members still exist.
    cards.clear();
}

void ChainPanel::setTrack (int trackIndex, int key)
{
    // An unchanged track and key keep the existing knobs, since rebuild would destroy them, even
    // one in use.
    if (trackIndex == track && key == chainKey)
        return;
    track = trackIndex;
    chainKey = key;
    rebuild();
}

bool ChainPanel::hasTrack() const
{
    return track >= 0 && track < (int) actions->fxProject().tracks.size();
}

const Effect* ChainPanel::findEffect (int effectId) const
{
    const int index = layout::effectIndex (actions->fxProject().tracks, track, effectId);
    return index < 0 ? nullptr : &actions->fxProject().tracks[(size_t) track].effects[(size_t) index];
}

void ChainPanel::rebuild()
{
    cards.clear();
    removeAllChildren();
    if (hasTrack())
    {
        for (const auto& fx : actions->fxProject().tracks[(size_t) track].effects)
        {
            Card card;
            card.effectId = fx.id;
            for (int value : layout::knobValues (fx.type))
            {
                const int id = fx.id;
                // The callback holds the id, not a reference to fx, because edits to the project
                // can move or remove effects. It looks the params up at each call and yields null
                // once the effect is gone.
                card.knobs.push_back (std::make_unique<FxKnob> ([this, id] { return layout::effectParams (actions->fxProject().tracks, track, id); },
                                                                fx.type, value, [this] { actions->fxChanged(); }));
                addAndMakeVisible (*card.knobs.back());
            }
            cards.push_back (std::move (card));
        }
    }
    resized();
    repaint();
}

void ChainPanel::resized()
{
    const int n = (int) cards.size();
    contentWidth = layout::contentWidth (n);
    // Fewer cards or a wider panel can leave the old scroll past the end, so it is clamped before
    // anything is placed.
    scrollX = layout::clampScroll (scrollX, n, getWidth());
    for (int i = 0; i < n; ++i)
    {
        auto& card = cards[(size_t) i];
        card.bounds = layout::cardBounds (i, getHeight());
        // Whether the effect is linked changes only the width of the text areas, so false gives
        // the right knob positions for every card.
        const auto geometry = layout::cardGeometry (card.bounds, scrollX, false);
        for (size_t j = 0; j < card.knobs.size(); ++j)
            card.knobs[j]->setBounds (geometry.knob ((int) j));
    }
}

void ChainPanel::timerCallback()
{
    if (dragging)
    {
        const int n = (int) cards.size();
        const int scrolled = layout::clampScroll (scrollX + layout::dragAutoScroll (dragX, getWidth()), n, getWidth());
        if (scrolled != scrollX)
        {
            scrollX = scrolled;
            resized();
            // The mouse has not moved, but the row has slid under it, so another slot may now lie
            // at dragX.
            dropIndex = layout::dropIndexAt (dragX, scrollX, n);
        }
    }
    if (isShowing())
        repaint();
}

int ChainPanel::cardAt (juce::Point<int> p) const
{
    // Card bounds are kept in row coordinates; the shift brings them to where the panel shows
    // them.
    for (size_t i = 0; i < cards.size(); ++i)
        if (cards[i].bounds.translated (-scrollX, 0).contains (p))
            return (int) i;
    return -1;
}

void ChainPanel::mouseMove (const juce::MouseEvent& e)
{
    const int over = layout::headerButtonAt (getWidth(), e.getPosition());
    if (over == hoverButton)
        return;
    hoverButton = over;
    setMouseCursor (over >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ChainPanel::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before any early return, so that a press that starts no drag leaves dragIndex at -1
    // and mouseDrag ignores it.
    dragIndex = -1;
    dragEffectId = 0;
    dragging = false;
    downPos = e.getPosition();
    if (! hasTrack())
        return;

    const int button = layout::headerButtonAt (getWidth(), downPos);
    if (button >= 0)
    {
        const auto screen = localAreaToGlobal (layout::headerButton (getWidth(), button));
        switch (button)
        {
            case 0: actions->fxShowAddMenu (track, screen); break;
            case 1: actions->fxOpenTable (track); break;
            case 2: actions->fxShowCopyMenu (track, screen); break;
            default: actions->fxShowPresetMenu (track, screen); break;
        }
        return;
    }

    const int index = cardAt (downPos);
    if (index < 0)
        return;
    // The effect may have left the project since the cards were built; the press then does
    // nothing.
    const auto* fx = findEffect (cards[(size_t) index].effectId);
    if (fx == nullptr)
        return;
    const auto geometry = layout::cardGeometry (cards[(size_t) index].bounds, scrollX, fx->link != 0);

    // The order of the tests matters: the power and menu buttons lie inside the header, which
    // would otherwise take their presses as the start of a drag. A right press anywhere else on
    // the card opens the effect menu.
    if (geometry.powerHit.contains (downPos))
    {
        fx->params->on.exchange (! fx->params->on.load());
        actions->fxChanged();
        repaint();
    }
    else if (geometry.more.contains (downPos) || e.mods.isRightButtonDown())
    {
        actions->fxShowEffectMenu (track, fx->id, localAreaToGlobal (geometry.more));
    }
    else if (hasOwnEditor (fx->type) && geometry.openButton.contains (downPos))
    {
        actions->fxOpenPluginEditor (track, fx->id);
    }
    else if (geometry.header.contains (downPos))
    {
        // Both indices start at the pressed card, so a release without a change of slot moves
        // nothing.
        dragIndex = dropIndex = index;
        dragEffectId = fx->id;
    }
}

void ChainPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0)
        return;
    if (! dragging)
    {
        // A press that wavers by less than the threshold stays a click.
        if ((int) e.getPosition().getDistanceFrom (downPos) < layout::dragThreshold)
            return;
        dragging = true;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        startTimer (layout::dragTickMs);
    }
    dragX = e.getPosition().x;
    dropIndex = layout::dropIndexAt (dragX, scrollX, (int) cards.size());
    repaint();
}

void ChainPanel::mouseUp (const juce::MouseEvent&)
{
    const bool moved = dragging && dragIndex >= 0 && dropIndex >= 0 && dropIndex != dragIndex;
    // Copied out because the drag state is reset before the project is edited.
    const int effectId = dragEffectId, target = dropIndex, trackIndex = track;
    dragIndex = -1;
    dragEffectId = 0;
    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    startTimer (100);

    // The effect pressed is the one moved, found again by id: an undo or a delete during the
    // drag may have rebuilt the cards, and then nothing moves.
    const int from = moved ? layout::effectIndex (actions->fxProject().tracks, trackIndex, effectId) : -1;
    // The chain may have changed during the drag so that the effect already stands at the target;
    // then no edit is made.
    if (from >= 0 && from != target)
        actions->fxEditTracks ([=] (std::vector<Track>& tracks) { layout::moveEffect (tracks, trackIndex, effectId, target); });
    repaint();
}

void ChainPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    scrollX = layout::wheelScroll (scrollX, wheel.deltaX, wheel.deltaY, (int) cards.size(), getWidth());
    // The knobs are child components with bounds of their own, so a repaint alone would leave them
    // behind.
    resized();
    repaint();
}
