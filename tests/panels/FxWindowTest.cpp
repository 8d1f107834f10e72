// The floating effect window: its arithmetic, A/B compare, following its track by id, the
// press dispatch against a recording FxActions, and painting on pixels.
#include "panels/FxWindow.h"
#include "PanelTestKit.h"

#include "effects/EffectTypes.h"
#include "effects/presets/BuiltinChainPresets.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::test;
namespace fw = brenvo::fxwindow;

TEST (FxWindowLayout, GeometryForTheDefaultAndASmallWindow)
{
    // The right side is 940 - 282 = 658 px wide, enough for two tile columns. Two tiles of 307
    // with a 12 px gap and 16 px margins fill it: 16 + 307 + 12 + 307 + 16 = 658.
    const fw::Geometry big (940, 600);
    EXPECT_EQ (big.left, 282);
    EXPECT_EQ (big.preview, 176);
    EXPECT_EQ (big.knobColumns, 6);
    EXPECT_EQ (big.tileColumns, 2) << "a right side wider than 620 px has two tile columns";
    EXPECT_EQ (big.tileWidth, 307);
    EXPECT_EQ (big.headerButton (0), juce::Rectangle<int> (472, 11, 78, 28));
    // With six columns, knob 7 is in the second row and second column. Its x of 98 is one column
    // width, and its y is the 176 px preview, a 16 px gap and one row step of 92.
    EXPECT_EQ (big.knob (7, 0), juce::Rectangle<int> (98, 92 + 176 + 16, 98, 88));
    // Tile 3 of two columns is in row 1, column 1: one tile and gap (307 + 12 = 319) to the right
    // and one row step of 82 down.
    EXPECT_EQ (big.tile (3, 0), juce::Rectangle<int> (282 + 16 + 319, 156 + 82, 307, 70));

    // Here the right side is only 640 - 230 = 410 px wide, so the tiles fall back to one column.
    const fw::Geometry small (640, 420);
    EXPECT_EQ (small.left, 230);
    EXPECT_EQ (small.preview, 130);
    EXPECT_EQ (small.tileColumns, 1);
    EXPECT_EQ (small.maxListScroll (2), 0);
    // Ten rows at a step of 68 make 680 px. The list shows 236 of them, and the last 6 px need no
    // scrolling to, which leaves 438.
    EXPECT_EQ (small.maxListScroll (10), 680 - 236 - 6);

    // A drop far below the list goes to the last row and one above it to the first. The third case
    // is 5 px into the second row, as the list starts at 60 and a row step is 68.
    EXPECT_EQ (big.dropRowAt (5000, 0, 3), 2);
    EXPECT_EQ (big.dropRowAt (10, 0, 3), 0);
    EXPECT_EQ (big.dropRowAt (60 + 68 + 5, 0, 3), 1);
}

TEST (FxWindowLayout, TheWindowStaysReachableInItsParent)
{
    EXPECT_EQ (fw::fitToParent ({ 330, 130, 940, 600 }, 1600, 860), juce::Rectangle<int> (330, 130, 940, 600));
    // To the left the limit is 140 - 940 = -800, which keeps 140 px inside the parent, and the top
    // edge never goes above 0 because the window is moved by its title bar.
    EXPECT_EQ (fw::fitToParent ({ -3000, -50, 940, 600 }, 1600, 860), juce::Rectangle<int> (140 - 940, 0, 940, 600));
    // The right limit is 1600 - 140 = 1460 and the lower one 860 - 60 = 800, so a strip of the
    // title bar remains to grab.
    EXPECT_EQ (fw::fitToParent ({ 3000, 3000, 940, 600 }, 1600, 860), juce::Rectangle<int> (1460, 800, 940, 600));
    EXPECT_EQ (fw::fitToParent ({ 0, 0, 300, 200 }, 1000, 600), juce::Rectangle<int> (0, 0, 640, 420)) << "never below 640 × 420";
    // A window larger than its parent shrinks to 20 px less than the parent each way: 980 x 580 in
    // 1000 x 600.
    EXPECT_EQ (fw::fitToParent ({ 0, 0, 2000, 2000 }, 1000, 600), juce::Rectangle<int> (0, 0, 980, 580));

    EXPECT_EQ (fw::movedTo ({ 100, 100 }, { -5000, -500 }, 940, 1600, 860), juce::Point<int> (140 - 940, 0)) << "140 px stay visible";
    EXPECT_EQ (fw::movedTo ({ 100, 100 }, { 5000, 5000 }, 940, 1600, 860), juce::Point<int> (1460, 800));

    const juce::Rectangle<int> start (10, 10, 700, 500);
    // 700 - 400 = 300 and 500 - 400 = 100 are below the minimum, so both sides stop there. The
    // parent has 650 x 430 px left from the start corner, just enough for it.
    EXPECT_EQ (fw::resizedTo (start, { -400, -400 }, 660, 440).getWidth(), 640) << "resizing below 640 × 420 is not possible";
    EXPECT_EQ (fw::resizedTo (start, { -400, -400 }, 660, 440).getHeight(), 420);
    // Growth ends at the parent's edge, measured from the fixed top left corner: 1600 - 10 = 1590
    // and 860 - 10 = 850.
    EXPECT_EQ (fw::resizedTo (start, { 4000, 4000 }, 1600, 860), juce::Rectangle<int> (10, 10, 1590, 850));
}

TEST (FxWindowLayout, StatusLineCountsEffectsAndLoadedPlugins)
{
    struct Case { std::vector<int> types; int failedPlugins; const char* text; bool warning; };
    // The first five rows cover the Czech plural forms: one for 1, another for 2 to 4, a third for
    // 0 and from 5 on. As soon as the chain holds a plug-in the text counts loaded effects
    // instead, built-in ones included: one failed plug-in out of three effects gives 2 of 3.
    const Case cases[] = {
        { {}, 0, "0 efektů", false }, { { eq }, 0, "1 efekt", false }, { { eq, delay }, 0, "2 efekty", false },
        { { eq, eq, eq, eq }, 0, "4 efekty", false }, { { eq, eq, eq, eq, eq }, 0, "5 efektů", false },
        { { plugin, plugin, eq }, 1, "Načteno 2 z 3", true }, { { plugin, eq }, 0, "Načteno 2 z 2", false },
    };
    for (const auto& c : cases)
    {
        EffectChain chain;
        int failed = c.failedPlugins;
        for (int type : c.types)
        {
            auto fx = makeEffect (type, (int) chain.size() + 1);
            // The decrement runs only for plug-ins, because `&&` stops before it for other types.
            // With one failure the first plug-in sees 1 and stays without a processor, and the
            // second sees 0 and gets one.
            if (type == plugin && failed-- <= 0)
                fx.processor = makeEffect (eq, 99).processor; // stands in for a loaded plug-in
            chain.push_back (fx);
        }
        const auto status = fw::statusLine (chain);
        EXPECT_EQ (status.text, juce::String::fromUTF8 (c.text));
        EXPECT_EQ (status.warning, c.warning) << c.text;
    }
}

TEST (FxWindowLayout, CompareSwapsTwoSettingsOfTheWholeChain)
{
    EffectChain chain { makeEffect (eq, 1), makeEffect (delay, 2) };
    fw::Compare compare;
    EXPECT_EQ (compare.label(), "Porovnat A/B");

    chain[0].params->params[0] = 0.2f;
    // The first toggle keeps the present settings as A and goes on playing them as B, so nothing
    // audible changes yet.
    compare.toggle (chain);
    EXPECT_EQ (compare.label(), juce::String::fromUTF8 ("Hraje B (→ A)"));
    EXPECT_FLOAT_EQ (chain[0].params->params[0].load(), 0.2f) << "A and B start equal";

    // These edits belong to B. The next toggle has to store them before it brings A back, or the
    // third one could not return 0.9. The on switch is swapped along with the parameters.
    chain[0].params->params[0] = 0.9f;
    chain[1].params->on = false;
    compare.toggle (chain);
    EXPECT_EQ (compare.label(), juce::String::fromUTF8 ("Hraje A (→ B)"));
    EXPECT_FLOAT_EQ (chain[0].params->params[0].load(), 0.2f);
    EXPECT_TRUE (chain[1].params->on.load());

    compare.toggle (chain);
    EXPECT_FLOAT_EQ (chain[0].params->params[0].load(), 0.9f) << "the changed settings come back";
    EXPECT_FALSE (chain[1].params->on.load());

    // An effect added meanwhile keeps its own values.
    chain.push_back (makeEffect (reverb, 3));
    // The stored settings were taken when the chain had two effects, so there is nothing to put
    // into the third, and the toggle must leave its 0.77 alone.
    chain[2].params->strength = 0.77f;
    compare.toggle (chain);
    EXPECT_FLOAT_EQ (chain[2].params->strength.load(), 0.77f);
}

namespace
{
// Three tracks: one above the window's own, the window's own with three effects, and an empty one.
// The window keeps a pointer to `actions` and is declared after it, so it is destroyed first.
struct WindowFixture
{
    RecordingFxActions actions;
    int closes = 0;
    std::unique_ptr<FxWindow> window;

    WindowFixture()
    {
        actions.addTrack ({ eq });
        actions.addTrack ({ compressor, reverb, tune });
        actions.addTrack ({});
        window = std::make_unique<FxWindow> (&actions, 1, [this] { ++closes; });
        window->setTrack (1);
    }

    void press (juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        window->mouseDown (mouseEvent (*window, p, p, mods));
        // The release carries no modifiers, as the button is already up by then.
        window->mouseUp (mouseEvent (*window, p, p, {}));
    }

    // Computed anew from the window's present size, so presses hit the right spots after a resize
    // too.
    fw::Geometry geo() const { return fw::Geometry (window->getWidth(), window->getHeight()); }
};
} // namespace

TEST (FxWindow, SelectsTheFirstEffectAndAgainWhenItIsRemoved)
{
    WindowFixture f;
    const auto ids = f.actions.effectIds (1);
    EXPECT_EQ (f.window->getSelectedId(), ids[0]);
    EXPECT_EQ (f.window->numKnobs(), 2 + 5) << "strength, level and the compressor's five";

    // The effect is removed straight from the project, without telling the window. The next timer
    // tick has to notice that the selected id is gone and choose the first remaining effect.
    f.actions.project.tracks[1].effects.erase (f.actions.project.tracks[1].effects.begin());
    f.window->timerCallback();
    EXPECT_EQ (f.window->getSelectedId(), ids[1]);
    EXPECT_EQ (f.window->numKnobs(), 2 + 5) << "the reverb's";

    // After the removal row 1 holds what used to be the third effect, hence `ids[2]`.
    f.press (f.geo().row (1, 0).getCentre());
    f.window->timerCallback();
    EXPECT_EQ (f.window->getSelectedId(), ids[2]);
    EXPECT_EQ (f.window->numKnobs(), 2 + 3) << "the pitch correction shows three of its parameters";
}

TEST (FxWindow, CompareEndsWhenTheChainChanges)
{
    WindowFixture f;
    // Header button 2 is the A/B compare. The state is 0 without a comparison, 1 while A plays and
    // 2 while B plays, and the first press goes to B.
    f.press (f.geo().headerButton (2).getCentre());
    EXPECT_EQ (f.window->getABState(), 2);
    // Knobs 0 and 1 are strength and level, so knob 2 is the effect's first parameter, the one
    // read back below.
    f.window->knob (2)->setValue (0.95f);
    f.press (f.geo().headerButton (2).getCentre());
    EXPECT_EQ (f.window->getABState(), 1);
    EXPECT_NE (f.actions.project.tracks[1].effects[0].params->params[0].load(), 0.95f) << "A restored";

    // `Compare` on its own tolerates an added effect, but the window drops the whole comparison
    // once its timer sees a different chain.
    f.actions.project.tracks[1].effects.push_back (makeEffect (delay, 500));
    f.window->timerCallback();
    EXPECT_EQ (f.window->getABState(), 0);
    EXPECT_EQ (f.window->compareLabel(), "Porovnat A/B");
}

TEST (FxWindow, FollowsItsTrackByIdAndClosesWhenItIsDeleted)
{
    WindowFixture f;
    auto& tracks = f.actions.project.tracks;
    const int selected = f.window->getSelectedId();
    // Starts a comparison, so the test can tell whether it survives the change of the track's
    // index.
    f.press (f.geo().headerButton (2).getCentre());

    // A track above is deleted: the window follows, keeping its selection and comparison.
    tracks.erase (tracks.begin());
    f.window->timerCallback();
    EXPECT_EQ (f.window->getTrack(), 0);
    EXPECT_EQ (f.window->getSelectedId(), selected);
    EXPECT_EQ (f.window->getABState(), 2);
    // The close callback may still be waiting in the message queue. Running the queue first makes
    // the count of 0 mean that no close was asked for.
    runPostedMessages();
    EXPECT_EQ (f.closes, 0);

    // Its own track is deleted: it closes, even though index 0 is still a valid track.
    tracks.erase (tracks.begin());
    f.window->timerCallback();
    runPostedMessages();
    EXPECT_EQ (f.closes, 1);
    // The track is still missing on this tick, so a window without a memory of its request would
    // ask to close again.
    f.window->timerCallback();
    runPostedMessages();
    EXPECT_EQ (f.closes, 1) << "closed once";
}

TEST (FxWindow, MovesAndResizesWithTheMouseInItsParent)
{
    // Events as the mouse sends them: positions in the window's coordinates of that moment, the
    // press converted into them too, so a moving window sees the same screen point shift.
    WindowFixture f;
    juce::Component parent;
    parent.setSize (1600, 860);
    parent.addAndMakeVisible (*f.window);
    f.window->setBounds (330, 130, 940, 600);
    auto drag = [&] (juce::Point<int> from, juce::Point<int> to)
    {
        // Reads the window's position at each call. After a step has moved the window, both the
        // current point and the press point convert differently, though on screen the press stays
        // put.
        const auto local = [&] (juce::Point<int> p) { return p - f.window->getPosition(); };
        f.window->mouseDown (mouseEvent (*f.window, local (from), local (from)));
        for (int step = 1; step <= 10; ++step)
        {
            // Multiplies before dividing, so whole-number rounding cannot build up and step 10
            // lands exactly on `to`.
            const auto at = from + (to - from) * step / 10;
            f.window->mouseDrag (mouseEvent (*f.window, local (at), local (from)));
        }
        f.window->mouseUp (mouseEvent (*f.window, local (to), local (from), {}));
    };

    // The mouse moves by (-900, -75), which takes the window from (330, 130) to (-570, 55).
    drag ({ 930, 135 }, { 30, 60 });
    EXPECT_EQ (f.window->getBounds(), juce::Rectangle<int> (-570, 55, 940, 600)) << "the title bar follows the mouse";
    // The press is at (870, 5) inside the moved window, again on the title bar. Unlimited, the
    // move would end at (-1770, -305).
    drag ({ 300, 60 }, { -900, -300 });
    EXPECT_EQ (f.window->getPosition(), juce::Point<int> (140 - 940, 0)) << "140 px stay reachable";
    drag ({ 100, 5 }, { 3000, 3000 });
    EXPECT_EQ (f.window->getPosition(), juce::Point<int> (1460, 800));

    f.window->setBounds (330, 130, 940, 600);
    // The press is 10 px from the bottom right corner, so it resizes. 940 - 600 = 340 and 600 -
    // 400 = 200 are both under the minimum.
    drag ({ 330 + 930, 130 + 590 }, { 330 + 330, 130 + 190 });
    EXPECT_EQ (f.window->getBounds(), juce::Rectangle<int> (330, 130, 640, 420)) << "not below 640 x 420";
    // The window keeps its top left corner at (330, 130), so it can grow to 1600 - 330 = 1270 by
    // 860 - 130 = 730.
    drag ({ 330 + 630, 130 + 410 }, { 2000, 2000 });
    EXPECT_EQ (f.window->getBounds(), juce::Rectangle<int> (330, 130, 1270, 730)) << "not past the parent";
    // The parent is declared after the fixture and so is destroyed before the window; detaching
    // the window first ends their tie while both exist.
    parent.removeChildComponent (f.window.get());
}

TEST (FxWindow, PressesReachTheirActions)
{
    WindowFixture f;
    const auto g = f.geo();
    const auto ids = f.actions.effectIds (1);
    f.press (g.headerButton (0).getCentre());
    f.press (g.headerButton (1).getCentre());
    f.press (g.add().getCentre());
    f.press (g.copy().getCentre());
    f.press (g.row (1, 0).translated (0, 0).getCentre().withX (g.left - 30));                 // a row's "…"
    f.press (g.row (0, 0).getCentre(), juce::ModifierKeys::rightButtonModifier);             // a right click on a row
    f.press (g.more().getCentre());
    // The last entry comes from the button for the selected effect and still names `ids[0]`, so
    // opening the menu of row 1 did not select that row.
    EXPECT_EQ (f.actions.calls, (std::vector<std::string> {
        "name @1", "presets @1", "add @1", "copy @1", "menu " + std::to_string (ids[1]) + " @1",
        "menu " + std::to_string (ids[0]) + " @1", "menu " + std::to_string (ids[0]) + " @1" }));

    // The row's power circle toggles without selecting; the selected effect's button toggles it.
    const int selected = f.window->getSelectedId();
    f.press (g.rowPower (2, 0).getCentre());
    EXPECT_FALSE (f.actions.project.tracks[1].effects[2].params->on.load());
    EXPECT_EQ (f.window->getSelectedId(), selected);
    f.press (g.power().getCentre());
    EXPECT_FALSE (f.actions.project.tracks[1].effects[0].params->on.load());

    // The pitch correction's open button.
    f.press (g.row (2, 0).getCentre());
    f.window->timerCallback();
    // Forgets the earlier calls, so the comparison below holds nothing but the editor request.
    f.actions.calls.clear();
    f.press (g.open (0).getCentre());
    EXPECT_EQ (f.actions.calls, (std::vector<std::string> { "editor " + std::to_string (ids[2]) + " @1" }));

    f.press (g.headerButton (3).getCentre());
    // The close reaches its callback through the message queue, so the queue has to run before
    // `closes` is checked.
    runPostedMessages();
    EXPECT_EQ (f.actions.calls.back(), "dock");
    EXPECT_EQ (f.closes, 1) << "docking closes the window";
}

TEST (FxWindow, EmptyChainOffersTheVoiceChainsAndThreeShortcuts)
{
    WindowFixture f;
    f.window->setTrack (2);
    const auto g = f.geo();
    // Taken from the preset list itself, so the test follows when presets are added or removed.
    const int m = (int) builtinChainPresets().size();
    // The tiles come in one run: first a tile for each built-in preset, then the three shortcuts
    // for presets, add and copy.
    for (int j = 0; j < m + 3; ++j)
        f.press (g.tile (j, 0).getCentre());
    std::vector<std::string> expected;
    for (int j = 0; j < m; ++j)
        expected.push_back ("preset " + std::to_string (j) + " @2");
    expected.insert (expected.end(), { "presets @2", "add @2", "copy @2" });
    EXPECT_EQ (f.actions.calls, expected);
}

TEST (FxWindow, RowsReorderByThePressedEffect)
{
    WindowFixture f;
    const auto g = f.geo();
    const auto ids = f.actions.effectIds (1);

    // A move of 5 px stays under the threshold, so the gesture ends as a plain click and the
    // project records no edit.
    dragGesture (*f.window, g.row (0, 0).getCentre(), g.row (0, 0).getCentre().translated (0, 5));
    EXPECT_EQ (f.actions.edits, 0) << "under 8 px only selects";

    const auto from = g.row (0, 0).getCentre();
    f.window->mouseDown (mouseEvent (*f.window, from, from));
    f.window->mouseDrag (mouseEvent (*f.window, g.row (2, 0).getCentre(), from));
    // An undo during the drag swaps the first two effects: the pressed one still moves.
    std::swap (f.actions.project.tracks[1].effects[0], f.actions.project.tracks[1].effects[1]);
    f.window->timerCallback();
    f.window->mouseUp (mouseEvent (*f.window, g.row (2, 0).getCentre(), from, {}));
    EXPECT_EQ (f.actions.edits, 1);
    // After the swap the order is 1, 0, 2, and moving the pressed `ids[0]` to the last row gives
    // 1, 2, 0. A drag that remembered row 0 instead of the id would move `ids[1]` and give 0, 2,
    // 1.
    EXPECT_EQ (f.actions.effectIds (1), (std::vector<int> { ids[1], ids[2], ids[0] }));
}

TEST (FxWindow, ARowDragHeldAtTheListsEdgeScrollsToTheEndOfALongChain)
{
    // Used for the presses on the fixture's window as well, so it has to match the size the window
    // opens with.
    const fw::Geometry g (940, 600);
    struct Case { int y, step; };
    // Between y 84 and 452 the list stays still. Beyond that the step is the distance past the
    // limit, 84 - 70 = 14 up or 470 - 452 = 18 down, and it is capped at 34 however far the mouse
    // goes.
    for (const auto& c : { Case { 300, 0 }, Case { 84, 0 }, Case { 452, 0 }, Case { 70, -14 }, Case { 0, -34 },
                           Case { 470, 18 }, Case { 900, 34 } })
        EXPECT_EQ (g.listAutoScroll (c.y), c.step) << c.y;

    // Nine rows need 612 px; the list shows 416, so the last slot is out of reach until it scrolls.
    WindowFixture f;
    f.actions.addTrack ({ eq, compressor, limiter, reverb, delay, saturation, chorus, gate, deesser });
    f.window->setTrack (3);
    const auto ids = f.actions.effectIds (3);
    const auto from = g.row (0, 0).getCentre();
    f.window->mouseDown (mouseEvent (*f.window, from, from));
    // 471 is 19 px past the lower limit of 452, so the list moves 19 px a tick. The full scroll of
    // 612 - 416 - 6 = 190 px takes ten ticks, and the other ten show that it stops there.
    f.window->mouseDrag (mouseEvent (*f.window, { from.x, 471 }, from));
    for (int tick = 0; tick < 20; ++tick)
        f.window->timerCallback();
    EXPECT_EQ (f.window->getListScroll(), g.maxListScroll (9));
    // With the list scrolled by 190, this y falls in the ninth row: (471 - 60 + 190) / 68 is 8.8.
    // Unscrolled, it would be the seventh.
    f.window->mouseUp (mouseEvent (*f.window, { from.x, 471 }, from, {}));
    auto expected = std::vector<int> (ids.begin() + 1, ids.end());
    expected.push_back (ids[0]);
    EXPECT_EQ (f.actions.effectIds (3), expected);

    f.window->timerCallback();
    const int scroll = f.window->getListScroll();
    f.window->timerCallback();
    EXPECT_EQ (f.window->getListScroll(), scroll) << "no scrolling once the mouse is up";
}

TEST (FxWindow, PaintsTheSelectionAndAGoneTrackOnlyAsAFrame)
{
    WindowFixture f;
    const auto g = f.geo();
    // The snapshot includes the child components, so the knobs are painted as well.
    auto image = f.window->createComponentSnapshot (f.window->getLocalBounds(), true);
    const auto rowOutline = image.getPixelAt (g.row (0, 0).getCentreX(), g.row (0, 0).getY());
    EXPECT_GT (rowOutline.getBlue(), 200) << "the selected row has an accent outline";
    // This point is just inside an unselected row, under its top edge, where only the row's plain
    // background shows.
    EXPECT_EQ (image.getPixelAt (g.row (1, 0).getX() + 40, g.row (1, 0).getY() + 3), juce::Colour (0xff121216));

    // No timer tick follows, so the window still believes in its track, and painting itself has to
    // cope with the missing one.
    f.actions.project.tracks.clear();
    image = f.window->createComponentSnapshot (f.window->getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (g.add().getCentreX(), g.add().getCentreY()), juce::Colour (0xff1a1a20)) << "frame only";
}
