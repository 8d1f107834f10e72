// The effect chain panel against a recording FxActions: its arithmetic, the press dispatch,
// reordering by the pressed effect's id, scrolling and the cards it builds.
#include "panels/ChainPanel.h"
#include "panels/ChainPanelLayout.h"
#include "PanelTestKit.h"

#include "effects/EffectTypes.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::test;
namespace layout = brenvo::chainpanel;

TEST (ChainPanelLayout, HeaderButtonsCardsAndScrollLimits)
{
    // Buttons are laid out from the right edge inwards, so index 0 is the rightmost: 856 + 128 =
    // 984 leaves a 16 px margin in a 1000 px panel. Each next one ends 8 px before its neighbour,
    // as in 724 + 124 = 848.
    const int expectedX[] = { 856, 724, 528, 416 };
    const int expectedW[] = { 128, 124, 188, 104 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (layout::headerButton (1000, i), juce::Rectangle<int> (expectedX[i], 8, expectedW[i], 30)) << i;
        EXPECT_EQ (layout::headerButtonAt (1000, layout::headerButton (1000, i).getCentre()), i);
    }
    // The leftmost button starts at 416, so x 200 hits none; a miss is -1 and must be tested for
    // before it is used as an index.
    EXPECT_EQ (layout::headerButtonAt (1000, { 200, 20 }), -1);

    EXPECT_EQ (layout::contentWidth (0), 32);
    // Five cards of 332 px, four gaps of 12 px and a 16 px margin at either end give 1660 + 48 +
    // 32 = 1740. Without cards the two margins remain.
    EXPECT_EQ (layout::contentWidth (5), 1740);
    EXPECT_EQ (layout::maxScroll (5, 1000), 740);
    EXPECT_EQ (layout::maxScroll (2, 1000), 0);
    // One unit of wheel delta is worth 500 px and the result is held between 0 and maxScroll: 700
    // + 50 stops at 740, 10 - 50 stops at 0. The axes have opposite signs: a negative vertical
    // delta and a positive horizontal one both move right.
    EXPECT_EQ (layout::wheelScroll (0, 0.0f, -0.1f, 5, 1000), 50) << "a wheel step down scrolls right";
    EXPECT_EQ (layout::wheelScroll (700, 0.0f, -0.1f, 5, 1000), 740);
    EXPECT_EQ (layout::wheelScroll (10, 0.0f, 0.1f, 5, 1000), 0);
    EXPECT_EQ (layout::wheelScroll (0, 0.2f, 0.1f, 5, 1000), 100) << "the larger horizontal delta wins";

    struct Height { int panel, card; };
    // The card takes the panel height less 62 px, held between 100 and 340: 330 gives 268, 500
    // would give 438 and is cut to 340, 120 would give 58 and is raised to 100.
    for (const auto& c : { Height { 330, 268 }, Height { 500, 340 }, Height { 120, 100 }, Height { 0, 100 } })
        EXPECT_EQ (layout::cardHeight (c.panel), c.card) << c.panel;
    EXPECT_EQ (layout::cardBounds (2, 330), juce::Rectangle<int> (704, 48, 332, 268));

    const auto plain = layout::cardGeometry (layout::cardBounds (0, 330), 0, false);
    const auto linked = layout::cardGeometry (layout::cardBounds (0, 330), 0, true);
    EXPECT_EQ (plain.name.getWidth() - linked.name.getWidth(), 78);
    // Knobs sit four to a row, 77 px apart across and 88 px down, so index 5 is the second knob of
    // the second row.
    EXPECT_EQ (plain.knob (5), juce::Rectangle<int> (16 + 12 + 77, 48 + 150 + 88, 77, 84));
    EXPECT_EQ (layout::cardGeometry (layout::cardBounds (1, 330), 100, false).card.getX(), 260) << "cards move with the scroll";

    // The answer is clamped to an existing card. Cards start 344 px apart from x 16, so 400 falls
    // into card 1, which spans 360 to 692.
    EXPECT_EQ (layout::dropIndexAt (5000, 0, 3), 2);
    EXPECT_EQ (layout::dropIndexAt (-50, 0, 3), 0);
    EXPECT_EQ (layout::dropIndexAt (400, 0, 3), 1);
    // The first argument is the dragged card, the second its target. Moving right puts the bar
    // behind the target and moving left puts it in front, because the effect ends up at the target
    // index and the cards between shift into its old place.
    EXPECT_EQ (layout::insertionBarX (0, 2, 0), 344 * 3 + 8) << "after the last card";
    EXPECT_EQ (layout::insertionBarX (2, 0, 0), 8) << "before the first card";
}

TEST (ChainPanelLayout, EdgesOfADragScrollAndTheEmptyHintStaysUnderItsTitle)
{
    struct Case { int x, step; };
    // The scrolling edge is 48 px wide on either side and the step is the depth into it, capped at
    // 48: x 40 gives 40 - 48 = -8, x 990 gives 990 - 952 = 38. The borders themselves, 48 and 952,
    // do not scroll.
    for (const auto& c : { Case { 500, 0 }, Case { 48, 0 }, Case { 952, 0 }, Case { 40, -8 }, Case { 0, -48 },
                           Case { -300, -48 }, Case { 990, 38 }, Case { 1400, 48 } })
        EXPECT_EQ (layout::dragAutoScroll (c.x, 1000), c.step) << c.x;
    EXPECT_EQ (layout::dragAutoScroll (0, 100), 0) << "too narrow to have edges";

    EXPECT_EQ (layout::emptyTitleArea (1000, 330), juce::Rectangle<int> (0, 48, 1000, 192));
    EXPECT_EQ (layout::emptyHintArea (1000, 330), juce::Rectangle<int> (0, 238, 1000, 30));
    for (int h : { 150, 330, 420, 600 })
    {
        EXPECT_EQ (layout::emptyHintArea (1000, h).getY(), layout::emptyTitleArea (1000, h).getBottom() - 2) << h;
        EXPECT_LE (layout::emptyHintArea (1000, h).getBottom(), h) << h;
    }
}

TEST (ChainPanelLayout, KnobsPerEffectType)
{
    // Entries from 0 up are indices into the effect's params, so params[0] belongs to the third
    // knob of a card. The two negative entries come first for these types and are what remains for
    // a plug-in.
    EXPECT_EQ (layout::knobValues (eq), (std::vector<int> { -1, -2, 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (layout::knobValues (tune), (std::vector<int> { -1, -2, 0, 1, 2 })) << "the pitch correction shows three";
    EXPECT_EQ (layout::knobValues (plugin), (std::vector<int> { -1, -2 }));
}

TEST (ChainPanelLayout, MoveTakesTheEffectByIdAndClampsTheTarget)
{
    RecordingFxActions a;
    a.addTrack ({ eq, compressor, reverb });
    const auto ids = a.effectIds (0);
    auto params = a.project.tracks[0].effects[0].params;

    // The target is the index the effect has after the move, clamped to the list: 99 becomes 2 and
    // -3 becomes 0. The return value tells whether the order changed.
    EXPECT_TRUE (layout::moveEffect (a.project.tracks, 0, ids[0], 99));
    EXPECT_EQ (a.effectIds (0), (std::vector<int> { ids[1], ids[2], ids[0] }));
    EXPECT_EQ (a.project.tracks[0].effects[2].params, params) << "the effect itself moves, not a copy";
    EXPECT_TRUE (layout::moveEffect (a.project.tracks, 0, ids[0], -3));
    EXPECT_EQ (a.effectIds (0), ids);

    EXPECT_FALSE (layout::moveEffect (a.project.tracks, 0, ids[1], 1)) << "its own slot";
    EXPECT_FALSE (layout::moveEffect (a.project.tracks, 0, 12345, 0)) << "a vanished id";
    EXPECT_FALSE (layout::moveEffect (a.project.tracks, 3, ids[0], 0)) << "a vanished track";
    EXPECT_EQ (a.effectIds (0), ids);
}

namespace
{
struct PanelFixture
{
    // Declared before the panel, which is given its address: members are destroyed in reverse
    // order, so the actions outlive the panel.
    RecordingFxActions actions;
    ChainPanel panel { &actions };

    // The default width holds four cards without scrolling, since they need 1396 px; the scrolling
    // tests pass 1000 instead.
    explicit PanelFixture (std::initializer_list<int> types, int width = 1560, int height = 330)
    {
        // The track must exist before setTrack, which builds the cards from the project. The 1 is
        // the key: a test that changes the project passes a new one to have the cards rebuilt.
        actions.addTrack (types);
        panel.setBounds (0, 0, width, height);
        panel.setTrack (0, 1);
    }

    juce::Point<int> inCard (int card, int dx, int dy) const
    {
        // Row coordinates ignore scrolling, so the offset is subtracted to get the point as the
        // panel sees it. A point taken before a scroll no longer matches its card afterwards.
        return panel.cardRowBounds (card).getPosition().translated (dx - panel.getScrollX(), dy);
    }

    void press (juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Down and up share one point, so the travel is zero and the gesture stays a click instead
        // of becoming a drag.
        panel.mouseDown (mouseEvent (panel, p, p, mods));
        panel.mouseUp (mouseEvent (panel, p, p, {}));
    }
};
} // namespace

TEST (ChainPanel, PressesReachTheirActions)
{
    PanelFixture f ({ eq, tune, plugin });
    const auto ids = f.actions.effectIds (0);
    for (int i = 0; i < 4; ++i)
        f.press (layout::headerButton (1560, i).getCentre());
    EXPECT_EQ (f.actions.calls, (std::vector<std::string> { "add @0", "table @0", "copy @0", "presets @0" }));
    EXPECT_EQ (f.actions.areas[0], f.panel.localAreaToGlobal (layout::headerButton (1560, 0)));

    f.actions.calls.clear();
    f.press (f.inCard (0, 300, 20));                                             // the "…" button
    f.press (f.inCard (0, 150, 100), juce::ModifierKeys::rightButtonModifier);    // right click on the card
    f.press (f.inCard (0, 166, 90));                                             // an equaliser has no open button
    f.press (f.inCard (1, 166, 90));                                             // the pitch correction's
    f.press (f.inCard (2, 166, 90));                                             // the plug-in's
    f.press (f.inCard (0, 200, 20));                                             // header strip: a drag handle only
    f.press ({ 5, 200 });                                                        // outside every card
    // Seven presses leave four entries: the equaliser's centre, the header strip and the point
    // outside the cards record nothing. The entries carry effect ids, not card positions.
    EXPECT_EQ (f.actions.calls, (std::vector<std::string> {
        "menu " + std::to_string (ids[0]) + " @0", "menu " + std::to_string (ids[0]) + " @0",
        "editor " + std::to_string (ids[1]) + " @0", "editor " + std::to_string (ids[2]) + " @0" }));

    auto& params = *f.actions.project.tracks[0].effects[0].params;
    f.press (f.inCard (0, 20, 20));
    EXPECT_FALSE (params.on.load());
    f.press (f.inCard (0, 20, 20), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (params.on.load()) << "a right click on the power button toggles it too";
    // The count runs from the fixture's construction, so 2 also shows that none of the earlier
    // presses reported a change.
    EXPECT_EQ (f.actions.changes, 2);
}

TEST (ChainPanel, NoTrackMeansButtonsOnlyAndNoActions)
{
    PanelFixture f ({ eq });
    // The project has one track, at index 0, so index 7 finds nothing to build cards from.
    f.panel.setTrack (7, 2);
    EXPECT_EQ (f.panel.numCards(), 0);
    for (int i = 0; i < 4; ++i)
        f.press (layout::headerButton (1560, i).getCentre());
    EXPECT_TRUE (f.actions.calls.empty());

    juce::Image image (juce::Image::ARGB, 1560, 330, true);
    juce::Graphics g (image);
    f.panel.paint (g);
    EXPECT_EQ (image.getPixelAt (layout::headerButton (1560, 0).getX() + 4, 23), juce::Colour (0xffa05cf2)) << "the add button is painted";
}

TEST (ChainPanel, CardsCarryTheirEffectsKnobs)
{
    PanelFixture f ({ eq, tune, plugin, delay });
    ASSERT_EQ (f.panel.numCards(), 4);
    EXPECT_EQ (f.panel.numKnobs (0), 8);
    EXPECT_EQ (f.panel.numKnobs (1), 5);
    EXPECT_EQ (f.panel.numKnobs (2), 2);
    EXPECT_EQ (f.panel.knob (3, 2)->getBounds(), juce::Rectangle<int> (16 + 3 * 344 + 12 + 77 * 2, 48 + 150, 77, 84));

    // Knob 2 is the first after the two negative entries, so its value lands in params[0].
    f.panel.knob (3, 2)->setValue (0.25f);
    EXPECT_FLOAT_EQ (f.actions.project.tracks[0].effects[3].params->params[0].load(), 0.25f);
    EXPECT_EQ (f.actions.changes, 1) << "a knob reports through fxChanged";

    f.panel.setTrack (0, 1);
    EXPECT_EQ (f.panel.knob (3, 2)->getValue(), 0.25f) << "the same key rebuilds nothing";
    f.actions.project.tracks[0].effects.pop_back();
    // The new key makes setTrack read the shortened list again.
    f.panel.setTrack (0, 2);
    EXPECT_EQ (f.panel.numCards(), 3);
}

TEST (ChainPanel, FiveCardsScrollWithTheWheel)
{
    PanelFixture f ({ eq, compressor, limiter, reverb, delay }, 1000);
    EXPECT_EQ (f.panel.getContentWidth(), 1740);
    // Value-initialised so that the horizontal delta is 0 and the vertical one decides the scroll.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.1f;
    f.panel.mouseWheelMove (mouseEvent (f.panel, {}, {}), wheel);
    EXPECT_EQ (f.panel.getScrollX(), 50);
    EXPECT_EQ (f.panel.knob (0, 0)->getX(), 16 + 12 - 50) << "knobs move with the row";
    // Thirty more steps ask for another 1500 px, far beyond the limit of 740.
    for (int i = 0; i < 30; ++i)
        f.panel.mouseWheelMove (mouseEvent (f.panel, {}, {}), wheel);
    EXPECT_EQ (f.panel.getScrollX(), 740);
}

TEST (ChainPanel, DraggingAHeaderReordersByTheEffectPressed)
{
    PanelFixture f ({ eq, compressor, reverb });
    const auto ids = f.actions.effectIds (0);

    // 5 px across and 2 px down is a travel of about 5.4 px.
    dragGesture (f.panel, f.inCard (0, 150, 20), f.inCard (0, 155, 22));
    EXPECT_EQ (f.actions.edits, 0) << "under 8 px is a click";

    // The 110 px of travel make this a real drag, but x 360 + 40 = 400 is still inside card 1.
    dragGesture (f.panel, f.inCard (1, 150, 20), f.inCard (1, 40, 25));
    EXPECT_EQ (f.actions.edits, 0) << "dropped on its own slot: no edit, no undo step";

    const auto from = f.inCard (0, 150, 20);
    f.panel.mouseDown (mouseEvent (f.panel, from, from));
    // x 1550 is to the right of the last card, so the drop index is clamped to 2.
    f.panel.mouseDrag (mouseEvent (f.panel, { 1550, 30 }, from));
    EXPECT_TRUE (f.panel.isDragging());
    EXPECT_EQ (f.panel.getDropIndex(), 2);
    f.panel.mouseUp (mouseEvent (f.panel, { 1550, 30 }, from, {}));
    EXPECT_EQ (f.actions.edits, 1);
    EXPECT_EQ (f.actions.effectIds (0), (std::vector<int> { ids[1], ids[2], ids[0] }));
}

TEST (ChainPanel, ADragSurvivesARebuildAndMovesOnlyTheEffectPressed)
{
    // An undo during the drag puts another effect into the pressed card's place: the pressed
    // effect is still the one that moves.
    PanelFixture f ({ eq, compressor, reverb });
    const auto ids = f.actions.effectIds (0);
    const auto from = f.inCard (0, 150, 20);
    f.panel.mouseDown (mouseEvent (f.panel, from, from));
    f.panel.mouseDrag (mouseEvent (f.panel, { 1550, 30 }, from));
    // The list is now 1, 0, 2 by original position. Moving the pressed id to the end gives 1, 2,
    // 0; moving whatever sits at the pressed position 0 would give 0, 2, 1.
    std::swap (f.actions.project.tracks[0].effects[0], f.actions.project.tracks[0].effects[1]);
    f.panel.setTrack (0, 2);
    f.panel.mouseUp (mouseEvent (f.panel, { 1550, 30 }, from, {}));
    EXPECT_EQ (f.actions.effectIds (0), (std::vector<int> { ids[1], ids[2], ids[0] }));

    // The pressed effect deleted during the drag: nothing moves.
    f.panel.setTrack (0, 3); // the owner's next tick after the move
    const auto before = f.actions.effectIds (0);
    const auto second = f.inCard (2, 150, 20);
    f.panel.mouseDown (mouseEvent (f.panel, second, second));
    f.panel.mouseDrag (mouseEvent (f.panel, { 20, 30 }, second));
    // The last effect is the one being dragged, so its id is gone by the time the mouse is
    // released.
    f.actions.project.tracks[0].effects.pop_back();
    f.panel.setTrack (0, 4);
    const int edits = f.actions.edits;
    f.panel.mouseUp (mouseEvent (f.panel, { 20, 30 }, second, {}));
    EXPECT_EQ (f.actions.edits, edits);
    EXPECT_EQ (f.actions.effectIds (0), (std::vector<int> (before.begin(), before.end() - 1)));
}

TEST (ChainPanel, ADragHeldAtAnEdgeScrollsSoTheEndOfALongChainIsReachable)
{
    // Five cards need 1740 px: the last slot lies beyond a 1000 px panel until the row scrolls.
    PanelFixture f ({ eq, compressor, limiter, reverb, delay }, 1000);
    const auto ids = f.actions.effectIds (0);
    const auto from = f.inCard (0, 150, 20);
    f.panel.mouseDown (mouseEvent (f.panel, from, from));
    // With no scroll yet, x 990 lies in card 2, which spans 704 to 1036.
    f.panel.mouseDrag (mouseEvent (f.panel, { 990, 30 }, from));
    EXPECT_EQ (f.panel.getDropIndex(), 2);
    // Ticks are called directly, so the result does not depend on real time. At 38 px each, 20 of
    // them reach 740. The mouse does not move meanwhile, so the tick itself has to update the drop
    // index: 990 + 740 = 1730 is in the last slot.
    for (int tick = 0; tick < 30; ++tick)
        f.panel.timerCallback();
    EXPECT_EQ (f.panel.getScrollX(), 740);
    EXPECT_EQ (f.panel.getDropIndex(), 4);
    f.panel.mouseUp (mouseEvent (f.panel, { 990, 30 }, from, {}));
    EXPECT_EQ (f.actions.effectIds (0), (std::vector<int> { ids[1], ids[2], ids[3], ids[4], ids[0] }));

    // Back at the left edge the row scrolls home; in the middle it stands still.
    f.panel.setTrack (0, 2);
    // Taken at the current scroll of 740, where the last card starts at 1392 - 740 = 652.
    const auto last = f.inCard (4, 150, 20);
    f.panel.mouseDown (mouseEvent (f.panel, last, last));
    f.panel.mouseDrag (mouseEvent (f.panel, { 500, 30 }, last));
    f.panel.timerCallback();
    EXPECT_EQ (f.panel.getScrollX(), 740);
    // x 5 is 43 px deep in the left edge, so 18 ticks bring 740 down to 0. The drop index is then
    // 0, which restores the original order.
    f.panel.mouseDrag (mouseEvent (f.panel, { 5, 30 }, last));
    for (int tick = 0; tick < 30; ++tick)
        f.panel.timerCallback();
    EXPECT_EQ (f.panel.getScrollX(), 0);
    f.panel.mouseUp (mouseEvent (f.panel, { 5, 30 }, last, {}));
    EXPECT_EQ (f.actions.effectIds (0), ids);

    f.panel.timerCallback();
    EXPECT_EQ (f.panel.getScrollX(), 0) << "no scrolling once the mouse is up";
}
