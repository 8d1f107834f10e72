// Automation lanes in the main component: the lane menu, the exact value of a point, the envelope
// tool on the chosen target and touch recording through the timer.
#include "MouseTestKit.h"

#include "app/ContextMenus.h"
#include "app/LaneMenu.h"
#include "app/TextPromptOverlay.h"
#include "effects/EffectTypes.h"

using namespace brenvo::test;

namespace
{
brenvo::Effect effectOf (int id, int type)
{
    brenvo::Effect e;
    e.id = id;
    e.type = type;
    e.params = std::make_shared<brenvo::EffectParams>();
    return e;
}

// The parameter targets (4 + n) of a submenu, as parameter numbers.
std::vector<int> paramsOf (const std::vector<brenvo::AutomationTarget>& targets, int effectId)
{
    std::vector<int> n;
    for (auto& t : targets)
        if (t.effectId == effectId && t.target >= 4)
            n.push_back (t.target - 4);
    return n;
}
} // namespace

TEST (LaneMenu, OffersVolumePanAndEachEffectsAutomatableValues)
{
    brenvo::Track track;
    track.effects = { effectOf (7, brenvo::EffectType::plugin), effectOf (8, brenvo::EffectType::tune),
                      effectOf (9, brenvo::EffectType::delay) };
    track.effects[0].name = "Synth";
    std::vector<brenvo::AutomationTarget> targets;
    const auto menu = buildLaneMenu (track, { 5, 9 }, targets);

    EXPECT_EQ (menu.items[0].text, "Hlasitost");
    EXPECT_EQ (menu.items[1].text, "Panorama");
    EXPECT_FALSE (menu.items[0].ticked);
    EXPECT_EQ (menu.items[2].kind, MenuItem::separator);

    // A plug-in offers only its strength and level.
    const auto* plugin = menu.subMenu ("Synth");
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->texts(), juce::StringArray (cz ("Síla"), "Hlasitost"));
    EXPECT_EQ (plugin->ids(), (std::vector<int> { 100, 101 }));

    // The pitch correction: its continuous parameters and the one choice that may be automated.
    const auto* tune = menu.subMenu (brenvo::effectTypeInfo (brenvo::EffectType::tune).name);
    ASSERT_NE (tune, nullptr);
    EXPECT_EQ (paramsOf (targets, 8), (std::vector<int> { 0, 1, 2, 3, 4, 10, 13, 14, 15 }));
    EXPECT_EQ (tune->ids().front(), 102);

    // Every delay parameter, the ticked one being the resolved target.
    const auto& delay = brenvo::effectTypeInfo (brenvo::EffectType::delay);
    const auto* delayMenu = menu.subMenu (delay.name);
    ASSERT_NE (delayMenu, nullptr);
    EXPECT_EQ ((int) paramsOf (targets, 9).size(), delay.paramCount);
    int ticked = 0;
    for (auto& item : delayMenu->items)
        if (item.ticked)
        {
            ++ticked;
            EXPECT_EQ (item.text, delay.params[1].name);
        }
    EXPECT_EQ (ticked, 1);

    // Results: the list's entry, volume for an id the menu never had, nothing when dismissed.
    struct Case { int result; std::optional<brenvo::AutomationTarget> chosen; };
    const Case cases[] = {
        { 0, std::nullopt },
        { 1, brenvo::AutomationTarget { 0, 0 } },
        { 2, brenvo::AutomationTarget { 1, 0 } },
        { 100, brenvo::AutomationTarget { 2, 7 } },
        { 101, brenvo::AutomationTarget { 3, 7 } },
        { 102, brenvo::AutomationTarget { 2, 8 } },
        { 100 + (int) targets.size() - 3, targets.back() },
        { 100 + (int) targets.size() - 2, brenvo::AutomationTarget { 0, 0 } },
        { 50, brenvo::AutomationTarget { 0, 0 } },
    };
    for (auto& c : cases)
        EXPECT_EQ (laneMenuChoice (c.result, targets), c.chosen) << c.result;

    brenvo::Track plain;
    const auto bare = buildLaneMenu (plain, { 1, 0 }, targets);
    EXPECT_EQ (bare.texts(), juce::StringArray ("Hlasitost", "Panorama"));
    EXPECT_TRUE (bare.items[1].ticked);
}

TEST (LaneMenu, ExactValueReadsPercentWithACommaAndCountsNonNumbersAsZero)
{
    struct Case { const char* text; std::optional<float> value; };
    const Case cases[] = {
        { "50", 0.5f },  { "12,5", 0.125f }, { "12.5", 0.125f }, { "150", 1.0f },
        { "-3", 0.0f },  { "\xe2\x88\x92" "3", 0.0f },           { "abc", 0.0f },
        { "nan", 0.0f }, { "inf", 0.0f },    { "-inf", 0.0f },   { "1e400", 0.0f },
        { " 33 ", 0.33f }, { "   ", std::nullopt }, { "", std::nullopt },
    };
    for (auto& c : cases)
    {
        const auto got = contextmenus::readPointValue (juce::String::fromUTF8 (c.text));
        ASSERT_EQ (got.has_value(), c.value.has_value()) << c.text;
        if (got)
        {
            EXPECT_FLOAT_EQ (*got, *c.value) << c.text;
        }
    }
}

//==============================================================================
// On the main component

namespace
{
class Lanes : public MouseFixture
{
protected:
    void SetUp() override
    {
        MouseFixture::SetUp();
        // Tracks: audio with an EQ (id 500), MIDI, audio without effects.
        auto& t0 = main->project.tracks[0];
        t0.effects.push_back (effectOf (500, brenvo::EffectType::eq));
        main->timeline.view.tool = brenvo::toolEnvelope;
    }

    TextPromptOverlay* prompt() { return dynamic_cast<TextPromptOverlay*> (main->getOverlay()); }

    // Answers the open prompt with the text, as typing and Return would.
    void answer (const juce::String& text)
    {
        ASSERT_NE (prompt(), nullptr);
        prompt()->getEditor().setText (text, false);
        prompt()->finish (true);
        pumpMessages (40);
    }
};
} // namespace

TEST_F (Lanes, EnvelopeToolEditsTheChosenTargetAndVolumeWhereTheTrackLacksIt)
{
    main->laneTarget = { 3, 500 }; // the EQ's level
    const float top0 = main->timeline.trackTop (0), top2 = main->timeline.trackTop (2);

    press ({ at (1.0, 0).x, top0 + 38.0f });
    release ({ at (1.0, 0).x, top0 + 38.0f });
    auto* level = main->project.tracks[0].lanePoints (3, 500, false);
    ASSERT_NE (level, nullptr);
    ASSERT_EQ (level->size(), 1u);
    EXPECT_FLOAT_EQ ((*level)[0].value, 0.5f);
    EXPECT_TRUE (main->project.tracks[0].autoVolume.empty());
    EXPECT_EQ (main->laneTitle (0), brenvo::effectTypeInfo (0).name + cz (" – hlasitost"));

    // Dragging the new point moves it on the level lane.
    press ({ at (1.0, 0).x + 2.0f, top0 + 38.0f });
    dragTo ({ at (2.0, 0).x, top0 + 8.0f });
    release ({ at (2.0, 0).x, top0 + 8.0f });
    EXPECT_NEAR ((*main->project.tracks[0].lanePoints (3, 500, false))[0].time, 2.0, 1e-6);
    EXPECT_FLOAT_EQ ((*main->project.tracks[0].lanePoints (3, 500, false))[0].value, 1.0f);
    EXPECT_EQ (main->envelopePointAt (0, { at (2.0, 0).x, top0 + 12.0f }), 0);

    // The third track has no EQ: the same tool writes its volume, and the target stays the EQ's.
    press ({ at (3.0, 2).x, top2 + 68.0f });
    release ({ at (3.0, 2).x, top2 + 68.0f });
    ASSERT_EQ (main->project.tracks[2].autoVolume.size(), 1u);
    EXPECT_TRUE (main->project.tracks[2].autoLanes.empty());
    EXPECT_EQ (main->laneTitle (2), "Hlasitost");
    EXPECT_EQ (main->laneTarget, (brenvo::AutomationTarget { 3, 500 }));
    EXPECT_EQ (main->envelopePointAt (2, { at (3.0, 2).x, top2 + 68.0f }), 0);
}

TEST_F (Lanes, LaneMenuChoicesSetTheOneTargetOfTheArrangement)
{
    main->timeline.view.selectedTrack = 0;
    std::vector<brenvo::AutomationTarget> targets;
    EXPECT_EQ (main->laneMenu (targets).ids(), (std::vector<int> { 1, 2 }));
    main->applyLaneChoice (101, targets);
    EXPECT_EQ (main->laneTarget, (brenvo::AutomationTarget { 3, 500 }));
    main->applyLaneChoice (0, targets); // dismissed
    EXPECT_EQ (main->laneTarget, (brenvo::AutomationTarget { 3, 500 }));
    main->applyLaneChoice (2, targets);
    EXPECT_EQ (main->laneTarget, (brenvo::AutomationTarget { 1, 0 }));

    // No valid track selected: no menu.
    main->timeline.view.selectedTrack = 7;
    EXPECT_TRUE (main->laneMenu (targets).items.empty());
}

TEST_F (Lanes, ExactValuePromptSetsThePointInOneUndoStep)
{
    auto& volume = main->project.tracks[0].autoVolume;
    volume = { { 1.0, 0.333f, 0 }, { 2.0, 0.125f, 0 } };

    main->askPointValue (contextmenus::pointRefOf (main->project, 0, 0, 0, 0), volume[0].value);
    pumpMessages (40);
    ASSERT_NE (prompt(), nullptr);
    EXPECT_EQ (prompt()->getEditor().getText(), "33");
    answer ("12,5");
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_FLOAT_EQ (volume[0].value, 0.125f);
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);
    main->undo();
    EXPECT_FLOAT_EQ (main->project.tracks[0].autoVolume[0].value, 0.333f);

    main->askPointValue (contextmenus::pointRefOf (main->project, 0, 1, 0, 0), 0.125f);
    pumpMessages (40);
    EXPECT_EQ (prompt()->getEditor().getText(), "12"); // 12.5 rounds to the even neighbour
    answer ("nan");
    EXPECT_FLOAT_EQ (main->project.tracks[0].autoVolume[1].value, 0.0f);

    // Blank text changes nothing; a point deleted meanwhile changes nothing either.
    const auto steps = main->undoHistory.undoCount();
    main->askPointValue (contextmenus::pointRefOf (main->project, 0, 1, 0, 0), 0.0f);
    pumpMessages (40);
    answer ("   ");
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
    main->askPointValue (contextmenus::pointRefOf (main->project, 0, 1, 0, 0), 0.0f);
    pumpMessages (40);
    main->project.tracks[0].autoVolume.pop_back();
    answer ("80");
    EXPECT_EQ (main->project.tracks[0].autoVolume.size(), 1u);
    EXPECT_FLOAT_EQ (main->project.tracks[0].autoVolume[0].value, 0.333f);
}

TEST_F (Lanes, TouchRecordingBeforeAHeldPointLeavesTheDragThePromptAndTheMenuOnIt)
{
    main->laneTarget = { 2, 500 }; // the EQ's strength, which touch recording writes
    main->timeline.view.selectedTrack = 0;
    auto& params = *main->project.tracks[0].effects[0].params;
    const auto strength = [this] { return *main->project.tracks[0].lanePoints (2, 500, false); };
    const auto pointAt = [this] (double time, float value) {
        return juce::Point<float> (main->timeline.timeToX (time), main->laneValueToY (0, value));
    };
    // A touch of one tick: a point at the position, before the held point.
    const auto touch = [&] (double position, float value) {
        main->engine.position.store (position);
        params.strength.store (value);
        main->runTimerTick();
        main->runTimerTick(); // unchanged: the touch ends
    };
    main->project.tracks[0].lanePoints (2, 500, true)->assign ({ { 2.0, 0.25f, 0 }, { 4.0, 0.75f, 0 } });
    main->engine.playing.store (true);
    main->runCommand ("autoRecord");
    main->runTimerTick(); // samples

    press (pointAt (4.0, 0.75f));
    touch (1.0, 0.9f);
    dragTo (pointAt (5.0, 0.5f));
    touch (1.5, 0.1f);
    dragTo (pointAt (6.0, 0.625f));
    release (pointAt (6.0, 0.625f));
    auto points = strength();
    ASSERT_EQ (points.size(), 4u);
    EXPECT_NEAR (points[1].time, 1.5, 1e-9);
    EXPECT_NEAR (points[2].time, 2.0, 1e-9);
    EXPECT_FLOAT_EQ (points[2].value, 0.25f);
    EXPECT_NEAR (points[3].time, 6.0, 1e-6);
    EXPECT_FLOAT_EQ (points[3].value, 0.625f);

    // The prompt and the menu opened on the point at 2 s still set that point.
    main->askPointValue (contextmenus::pointRefOf (main->project, 0, 2, 2, 500), 0.25f);
    pumpMessages (40);
    touch (0.5, 0.8f);
    answer ("40");
    points = strength();
    ASSERT_EQ (points.size(), 5u);
    EXPECT_FLOAT_EQ (points[3].value, 0.4f);
    EXPECT_FLOAT_EQ (points[2].value, 0.1f);
    const auto ref = contextmenus::pointRefOf (main->project, 0, 3, 2, 500);
    touch (0.2, 0.3f);
    main->contextMenuActions().setCurve (ref, 1);
    EXPECT_EQ (strength()[4].curve, 1);
    EXPECT_EQ (strength()[3].curve, 0);

    // A pass over the held point ends the drag: later drag events move nothing.
    press (pointAt (6.0, 0.625f));
    main->engine.position.store (3.0);
    params.strength.store (0.6f);
    main->runTimerTick();
    main->engine.position.store (7.0);
    params.strength.store (0.7f);
    main->runTimerTick(); // the touch from 3 s to 7 s took the point at 6 s
    const auto afterPass = strength();
    dragTo (pointAt (1.0, 0.0f));
    release (pointAt (1.0, 0.0f));
    ASSERT_EQ (strength().size(), afterPass.size());
    for (size_t i = 0; i < afterPass.size(); ++i)
        EXPECT_EQ (strength()[i].time, afterPass[i].time);
    main->engine.playing.store (false);
}

TEST_F (Lanes, TimerRecordsKnobMovementsOnlyWhilePlayingWithRecordingOn)
{
    auto& params = *main->project.tracks[0].effects[0].params;
    main->timeline.view.selectedTrack = 0;
    main->engine.playing.store (true);
    main->engine.position.store (1.0);

    params.strength.store (0.4f);
    main->runTimerTick();
    params.strength.store (0.9f);
    main->runTimerTick();
    EXPECT_TRUE (main->project.tracks[0].autoLanes.empty()); // recording is off
    EXPECT_FALSE (main->unsavedChanges);

    main->runCommand ("autoRecord");
    const auto steps = main->undoHistory.undoCount();
    main->runTimerTick(); // samples
    main->engine.position.store (1.5);
    params.strength.store (0.2f);
    main->runTimerTick();
    auto* strength = main->project.tracks[0].lanePoints (2, 500, false);
    ASSERT_NE (strength, nullptr);
    ASSERT_EQ (strength->size(), 2u);
    EXPECT_EQ ((*strength)[0].curve, 1);
    EXPECT_FLOAT_EQ ((*strength)[0].value, 0.9f);
    EXPECT_FLOAT_EQ ((*strength)[1].value, 0.2f);
    EXPECT_TRUE (main->unsavedChanges);

    // A save made while it records took only the points written so far: the next marks the song again.
    main->unsavedChanges = false;
    main->engine.position.store (1.8);
    params.strength.store (0.5f);
    main->runTimerTick();
    EXPECT_FLOAT_EQ (strength->back().value, 0.5f);
    EXPECT_TRUE (main->unsavedChanges);

    // Stopping forgets the samples: the first tick after playing again only samples.
    main->engine.playing.store (false);
    main->runTimerTick();
    EXPECT_TRUE (main->autoRecordLastValues.empty());
    main->engine.playing.store (true);
    main->engine.position.store (3.0);
    params.strength.store (0.7f);
    main->runTimerTick();
    EXPECT_EQ (main->project.tracks[0].lanePoints (2, 500, false)->size(), 2u);

    // The whole pass is one undo step, taken when recording was switched on.
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
    main->undo();
    EXPECT_TRUE (main->project.tracks[0].autoLanes.empty());
    main->engine.playing.store (false);
}
