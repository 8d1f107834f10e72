// The bar-rule panel against a recording FxActions: sentence words and texts, the list, the word
// menus as data and their choices, the value and lane drags, and the timeline arithmetic.
#include "panels/PatternMath.h"
#include "panels/PatternPanel.h"
#include "PanelTestKit.h"

#include "look/Palette.h"
#include "effects/EffectTypes.h"
#include "effects/ParamValues.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::test;
namespace pt = brenvo::pattern;

namespace
{
// The expected texts hold Czech letters, and juce::String takes a plain char literal as ASCII, so
// they have to be decoded as UTF-8 explicitly.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::String joined (const std::vector<pt::SentenceWord>& words)
{
    juce::StringArray texts;
    for (const auto& w : words)
        texts.add (w.text);
    return texts.joinIntoString (" ");
}

juce::StringArray strings (std::initializer_list<juce::String> items)
{
    juce::StringArray out;
    for (const auto& s : items)
        out.add (s);
    return out;
}

// Separators become a dash, so one comparison checks both the texts and where the menu is divided.
juce::StringArray texts (const pt::RuleMenu& menu)
{
    juce::StringArray out;
    for (const auto& i : menu)
        out.add (i.separator ? cz ("—") : i.text);
    return out;
}

// A ticked entry of a submenu is written as "parent/child", after its parent if that is ticked
// too. One level of submenus is searched.
juce::StringArray tickedTexts (const pt::RuleMenu& menu)
{
    juce::StringArray out;
    for (const auto& i : menu)
    {
        if (i.ticked)
            out.add (i.text);
        for (const auto& s : i.sub)
            if (s.ticked)
                out.add (i.text + "/" + s.text);
    }
    return out;
}

// A track with a compressor and an EQ, a panel over it painted once, and menus caught as data.
struct Fixture
{
    // The panel holds a pointer to the actions, so they must be declared before it.
    RecordingFxActions a;
    PatternPanel panel { &a };
    pt::RuleMenu menu;
    std::function<void (int)> chooseItem;
    int menusShown = 0;

    explicit Fixture (std::initializer_list<int> effects = { compressor, eq }, int width = 1600, int height = 330)
    {
        a.addTrack (effects);
        // Replaces the popup: the menu is kept as data, and chooseItem later plays the user's
        // choice. No window opens and no message loop is needed.
        panel.presentMenu = [this] (const pt::RuleMenu& m, juce::Rectangle<int>, std::function<void (int)> chosen)
        {
            menu = m;
            chooseItem = std::move (chosen);
            ++menusShown;
        };
        panel.setBounds (0, 0, width, height);
        panel.setTrack (0, 1);
    }

    Track& track() { return a.project.tracks[0]; }

    // Writes the rule straight into the project, so it does not count as an edit. It needs a first
    // effect to point at, and the returned reference ends with the next change to the list; tests
    // that need the rule longer keep a copy.
    BarRule& addRule (int every = 4, int when = -1, int target = 2, float value = 0.8f)
    {
        BarRule r;
        r.id = ++a.project.nextId;
        r.effect = track().effects[0].id;
        r.every = every;
        r.when = when;
        r.target = target;
        r.value = value;
        track().barRules.push_back (r);
        return track().barRules.back();
    }

    // The image is thrown away. Painting matters for its effect on the panel: tests paint after
    // adding rules, before they ask hitArea where a word or button is.
    void paint()
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        panel.paint (g);
    }

    // Press and release at the same point, so the distance is 0 and the panel sees a click and not
    // a drag.
    void clickAt (juce::Point<int> p)
    {
        panel.mouseDown (mouseEvent (panel, p, p));
        panel.mouseUp (mouseEvent (panel, p, p, {}));
    }
};
} // namespace

// The number in when selects the wording: 0 is the whole bar, -1 the last beat, and a positive
// number that beat. The number is not checked against the length of a bar here, so 7 reads as the
// seventh beat.
TEST (PatternWords, SentencesReadAsTheRuleSays)
{
    BarRule r;
    r.every = 1;
    r.when = 0;
    EXPECT_EQ (joined (pt::firstLine (r)), cz ("Zapnuto Každý takt po celý takt"));

    struct Case { int every, when; const char* text; };
    for (const auto& c : { Case { 5, -1, "Zapnuto Každý 5. takt na poslední době" },
                           Case { 4, 3, "Zapnuto Každý 4. takt na 3. době" },
                           Case { 2, 7, "Zapnuto Každý 2. takt na 7. době" } })
    {
        r.every = c.every;
        r.when = c.when;
        EXPECT_EQ (joined (pt::firstLine (r)), cz (c.text)) << c.text;
    }

    r.on = false;
    const auto off = pt::firstLine (r);
    EXPECT_EQ (off[0].text, "Vypnuto");
    EXPECT_FALSE (off[0].accent) << "only a rule that is on accents its switch";
    EXPECT_TRUE (pt::firstLine (BarRule {})[0].accent);

    RecordingFxActions a;
    auto& t = a.addTrack ({ compressor, eq, tune });
    // The plug-in ends up at index 3, behind the three built-in effects.
    t.effects.push_back (makeEffect (plugin, ++a.project.nextId));
    // A new rule starts with the strength as its target, the value 0.8 and the fastest ramp, as
    // the sentence below shows.
    BarRule s;
    s.effect = t.effects[0].id;
    EXPECT_EQ (joined (pt::secondLine (&t, s)), cz ("nastav Kompresor · Síla na 80 % náběh rychle"));
    s.ramp = 1;
    EXPECT_EQ (pt::secondLine (&t, s).back().text, cz ("středně"));
    // A ramp past the last step reads as the slowest one.
    s.ramp = 7;
    EXPECT_EQ (pt::secondLine (&t, s).back().text, "pomalu");

    // Targets are numbered with 2 for the strength, 3 for the level and 4 + p for parameter p, so
    // 4 is the compressor's first parameter and 4 + paramCount is the first number past its last.
    s.target = 4;
    EXPECT_EQ (pt::targetText (&t, s), cz ("Kompresor · Práh"));
    s.target = 4 + effectTypeInfo (compressor).paramCount;
    EXPECT_EQ (pt::targetText (&t, s), cz ("Kompresor · ?")) << "past the type's parameters";
    s.effect = t.effects[3].id;
    s.target = 5;
    EXPECT_EQ (pt::targetText (&t, s), t.effects[3].name + cz (" · ?")) << "plug-in parameters";
    EXPECT_EQ (pt::valueText (&t, s, 0.25f), "25 %") << "a plug-in parameter in per cent";
    // No effect has this id, as when a rule outlives its effect; the text falls back to a question
    // mark.
    s.effect = 999;
    EXPECT_EQ (pt::targetText (&t, s), "?") << "a missing effect";
    EXPECT_EQ (pt::targetText (nullptr, s), "?");

    // The level is value · 36 - 24 dB: 24/36 gives 0, 26/36 gives +2 and 0.1 gives 3.6 - 24 =
    // -20.4. Near 0 the formula is left: 0.004 would be about -23.9 but shows the floor of -120.
    // The effect id is still 999 here, so the text of a level does not depend on the effect.
    s.target = 3;
    EXPECT_EQ (pt::valueText (&t, s, 0.0f), "-120.0 dB");
    EXPECT_EQ (pt::valueText (&t, s, 0.004f), "-120.0 dB");
    EXPECT_EQ (pt::valueText (&t, s, 24.0f / 36.0f), "0.0 dB");
    EXPECT_EQ (pt::valueText (&t, s, 26.0f / 36.0f), "+2.0 dB");
    EXPECT_EQ (pt::valueText (&t, s, 0.1f), "-20.4 dB");

    s.effect = t.effects[2].id;
    s.target = 4 + 14; // the transpose of the pitch correction
    // The panel has to show the same text as the effect's own parameter, so the expected value
    // comes from paramValueText.
    EXPECT_EQ (pt::valueText (&t, s, 0.75f), paramValueText (tune, 14, 0.75f));
    EXPECT_TRUE (pt::valueText (&t, s, 0.75f).contains (cz ("půltónů")));
}

TEST (PatternWords, MenusTickTheCurrentValueAndOfferOnlyDrivableTargets)
{
    RecordingFxActions a;
    auto& t = a.addTrack ({ eq, compressor, tune });
    t.effects.push_back (makeEffect (plugin, ++a.project.nextId));
    BarRule r;
    r.effect = t.effects[1].id;
    // A rule can hold a value that its menu does not offer, as a lane drag can set it; then no
    // item is ticked.
    r.every = 5;
    r.target = 3;

    const auto every = pt::everyMenu (r);
    EXPECT_EQ (texts (every), strings ({ cz ("Každý takt"), cz ("Každý 2. takt"), cz ("Každý 3. takt"), cz ("Každý 4. takt"),
                                                   cz ("Každý 6. takt"), cz ("Každý 8. takt"), cz ("Každý 12. takt"), cz ("Každý 16. takt") }));
    EXPECT_TRUE (tickedTexts (every).isEmpty()) << "every 5 is on no item";
    r.every = 4;
    EXPECT_EQ (tickedTexts (pt::everyMenu (r)), strings ({ cz ("Každý 4. takt") }));

    const auto when = pt::whenMenu (r);
    EXPECT_EQ (texts (when), strings ({ cz ("Celý takt"), cz ("Poslední doba taktu"), cz ("—"), "1. doba", "2. doba", "3. doba", "4. doba" }));
    // The choices leave the separator out, so the third one is the first beat. Its number is what
    // the rule stores in when, not its place in the menu.
    EXPECT_EQ (pt::menuChoices (when)[2].number, 1) << "the separator has no number";

    const auto level = pt::valueMenu (&t, r);
    // Eleven items are the values 0 to 1 in steps of 0.1, here written as levels from -120 to +12
    // dB.
    ASSERT_EQ (level.size(), 11u);
    EXPECT_EQ (level.front().text, "-120.0 dB");
    EXPECT_EQ (level[1].text, "-20.4 dB");
    EXPECT_EQ (level.back().text, "+12.0 dB");
    r.target = 2;
    // The tick allows a small difference: 0.81 still counts as 80 %, while 0.85 lies between two
    // items and ticks neither.
    r.value = 0.81f;
    const auto strength = pt::valueMenu (&t, r);
    EXPECT_EQ (strength.front().text, "0 %");
    EXPECT_EQ (strength.back().text, "100 %");
    EXPECT_EQ (tickedTexts (strength), strings ({ "80 %" }));
    r.value = 0.85f;
    EXPECT_TRUE (tickedTexts (pt::valueMenu (&t, r)).isEmpty());

    // Target 5 is parameter 1 of the compressor, the ratio, so both the effect and the entry in
    // its submenu are ticked.
    r.target = 5;
    const auto target = pt::targetMenu (t, r);
    ASSERT_EQ (target.size(), 4u);
    EXPECT_EQ (tickedTexts (target), strings ({ t.effects[1].name, t.effects[1].name + cz ("/Poměr") }));
    EXPECT_EQ (texts (target[3].sub), strings ({ cz ("Síla"), "Hlasitost" })) << "plug-ins: strength and level only";
    const auto tuneItems = target[2].sub;
    // The expected size is counted from the effect's own table: strength and level plus the
    // parameters that can be automated. A parameter added there later does not break the test.
    int automatable = 0;
    for (int p = 0; p < effectTypeInfo (tune).paramCount; ++p)
        automatable += isParamAutomatable (tune, p) ? 1 : 0;
    EXPECT_EQ ((int) tuneItems.size(), 2 + automatable);
    EXPECT_TRUE (texts (tuneItems).contains ("Posun")) << "the transpose";
    EXPECT_FALSE (texts (tuneItems).contains ("Stupnice")) << "a choice parameter";

    const auto choices = pt::menuChoices (target);
    const auto& last = choices.back();
    EXPECT_EQ (last.effectId, t.effects[3].id);
    EXPECT_EQ (last.number, 3) << "items are numbered across the submenus";
    // The first choice is the strength of the first effect. It sets the effect and the target
    // together, since a target number means nothing without its effect.
    pt::applyChoice (r, choices[0]);
    EXPECT_EQ (r.effect, t.effects[0].id);
    EXPECT_EQ (r.target, 2);
}

TEST (PatternPanel, ListScrollsAtMostPastItsLastCard)
{
    // Three cards take 234 pixels with their gaps, so a view of 200 can scroll by 34. Two cards
    // fit and leave nothing to scroll.
    EXPECT_EQ (pt::clampListScroll (500, 3, 200), 34);
    EXPECT_EQ (pt::clampListScroll (-5, 3, 200), 0);
    EXPECT_EQ (pt::clampListScroll (50, 2, 200), 0);

    const auto areas = pt::areasFor (1600, 330);
    // The list ends at x 674 and the timeline starts 14 pixels further at 688. On the right the
    // timeline ends at 1586, which leaves the same margin of 14.
    EXPECT_EQ (areas.list, juce::Rectangle<int> (14, 56, 660, 270));
    EXPECT_EQ (areas.timeline, juce::Rectangle<int> (688, 56, 898, 174));
    EXPECT_EQ (areas.preview, juce::Rectangle<int> (688, 240, 898, 86));
    EXPECT_EQ (pt::areasFor (600, 200).list.getWidth(), 420) << "the list keeps 420 pixels";
    // After 14 + 420 + 14 pixels for the list and its margins, and 14 at the right edge, 600
    // leaves 138 for the timeline.
    EXPECT_EQ (pt::areasFor (600, 200).timeline.getWidth(), 138);
    const auto rows = pt::listRows (areas.list);
    // The header row, the button row and a gap of 6 are taken off the list's height.
    EXPECT_EQ (rows.viewport.getHeight(), 270 - 28 - 34 - 6);

    // The panel: three rules in a 200-pixel viewport (height 60 + 28 + 200 + 6 + 34).
    Fixture f ({ compressor }, 1600, 328);
    for (int i = 0; i < 3; ++i)
        f.addRule();
    f.paint();
    // A turn this large would go far past the end, so the result shows the limit of 34 and not the
    // step of the wheel.
    f.panel.mouseWheelMove (mouseEvent (f.panel, { 100, 150 }, { 100, 150 }), { 0.0f, -5.0f, false, false, false });
    f.paint();
    EXPECT_EQ (f.panel.getListScroll(), 34);
}

TEST (PatternPanel, CardsOutsideTheListViewTakeNoPressesAndTheBackgroundStaysUnpainted)
{
    // Five rules in a 200-pixel viewport: at the top of the list the third card reaches into the
    // button row; scrolled to the end the third card's first line lies under the header strip.
    Fixture f ({ compressor }, 1600, 328);
    for (int i = 0; i < 5; ++i)
        f.addRule();
    const auto rows = pt::listRows (pt::areasFor (1600, 328).list);

    // Nothing under the cards is filled: above the list and between two cards the image stays
    // clear, and an unselected card shows its own colour.
    juce::Image image (juce::Image::ARGB, 1600, 328, true);
    {
        juce::Graphics g (image);
        f.panel.paint (g);
    }
    // A point above the list; alpha 0 means that the panel painted nothing there.
    EXPECT_EQ (image.getPixelAt (700, 30).getAlpha(), 0);
    // Without a selection the first rule counts as selected, so the second card is the one to show
    // the plain colour.
    const auto second = f.panel.hitArea (pt::ruleRow, f.track().barRules[1].id);
    ASSERT_EQ (second.getHeight(), 70);
    EXPECT_EQ (image.getPixelAt (second.getX() + 200, second.getY() - 4).getAlpha(), 0) << "the gap above the second card";
    EXPECT_EQ (image.getPixelAt (second.getX() + 200, second.getY() + 68), Palette::panel.colour());

    // The first pass leaves the list at its top and the second scrolls it to its end, so cards are
    // cut off below in one and above in the other.
    for (float wheel : { 0.0f, -5.0f })
    {
        SCOPED_TRACE (wheel);
        f.paint();
        f.panel.mouseWheelMove (mouseEvent (f.panel, { 100, 150 }, { 100, 150 }), { 0.0f, wheel, false, false, false });
        f.paint();
        // The three real buttons may react to a press, so their areas are left out of the sweep.
        const auto buttons = { f.panel.hitArea (pt::addButton), f.panel.hitArea (pt::presetButton), f.panel.hitArea (pt::saveButton) };
        const int selected = f.panel.getSelectedRuleId();
        // The lower strip starts at the end of the viewport and not at the buttons, so the gap
        // between them is swept too.
        for (const auto& strip : { rows.header, rows.buttons.withTop (rows.viewport.getBottom()) })
            for (int y = strip.getY(); y < strip.getBottom(); y += 3)
                for (int x = strip.getX(); x < strip.getRight(); x += 6)
                {
                    const juce::Point<int> p (x, y);
                    if (std::any_of (buttons.begin(), buttons.end(), [p] (const auto& b) { return b.contains (p); }))
                        continue;
                    f.clickAt (p);
                }
        EXPECT_EQ (f.a.edits, 0) << "no hidden rule switched or changed";
        EXPECT_EQ (f.menusShown, 0);
        EXPECT_EQ (f.panel.getSelectedRuleId(), selected);
    }
}

TEST (PatternPanel, AValueWordClicksOpenItsMenuAndDragsTakeOneUndo)
{
    Fixture f;
    // A copy, so its id stays readable whatever the panel does with the list.
    const auto rule = f.addRule();
    f.paint();
    const auto word = f.panel.hitArea (pt::valueWord, rule.id);
    ASSERT_FALSE (word.isEmpty());

    f.clickAt (word.getCentre());
    EXPECT_EQ (f.menusShown, 1) << "press and release open the value menu";
    EXPECT_EQ (f.a.edits, 0);
    EXPECT_EQ (f.menu.size(), 11u);
    // Items are counted from 1, so the fourth of 0, 0.1, 0.2, 0.3 is 0.3.
    f.chooseItem (4); // 0.3
    EXPECT_FLOAT_EQ (f.track().barRules[0].value, 0.3f);
    EXPECT_EQ (f.a.edits, 1) << "a choice is one edit";
    f.chooseItem (4);
    EXPECT_EQ (f.a.edits, 2) << "even a choice of the same value";

    f.paint();
    const auto from = f.panel.hitArea (pt::valueWord, rule.id).getCentre();
    f.panel.mouseDown (mouseEvent (f.panel, from, from));
    // Three pixels are below the threshold that turns a press into a drag, so neither the value
    // nor the edit count may move.
    f.panel.mouseDrag (mouseEvent (f.panel, from + juce::Point<int> (0, -3), from));
    EXPECT_EQ (f.a.edits, 2) << "under 4 pixels nothing happens";
    // Twenty drag events in one gesture; the snapshot is taken when the threshold is passed, and
    // later events change the value without another edit.
    for (int dy = 4; dy <= 80; dy += 4)
        f.panel.mouseDrag (mouseEvent (f.panel, from - juce::Point<int> (0, dy), from));
    f.panel.mouseUp (mouseEvent (f.panel, from - juce::Point<int> (0, 80), from, {}));
    EXPECT_EQ (f.a.edits, 3) << "one undo snapshot for the whole drag";
    // The full range takes 160 pixels, so 80 upwards add 0.5 to the value at the press: 0.3
    // becomes 0.8.
    EXPECT_NEAR (f.track().barRules[0].value, 0.3f + 80.0f / 160.0f, 1e-6f);
    EXPECT_EQ (f.menusShown, 1) << "a drag never opens the menu";

    // A 4-pixel drag that comes back to where it started is still a drag.
    f.paint();
    const auto again = f.panel.hitArea (pt::valueWord, rule.id).getCentre();
    f.panel.mouseDown (mouseEvent (f.panel, again, again));
    // The move is sideways, so the value does not change, but the distance still reaches the
    // threshold and rules out a click at the release.
    f.panel.mouseDrag (mouseEvent (f.panel, again + juce::Point<int> (4, 0), again));
    f.panel.mouseUp (mouseEvent (f.panel, again, again, {}));
    EXPECT_EQ (f.menusShown, 1);
}

TEST (PatternPanel, ListEditsAreOneUndoEachAndKeepTheSelectionRight)
{
    Fixture f;
    f.paint();
    f.clickAt (f.panel.hitArea (pt::addButton).getCentre());
    ASSERT_EQ (f.track().barRules.size(), 1u);
    // A copy, because the list grows below and would leave a reference hanging.
    const auto added = f.track().barRules[0];
    EXPECT_EQ (added.effect, f.track().effects[0].id);
    EXPECT_EQ (added.every, 4);
    EXPECT_EQ (added.when, -1);
    EXPECT_EQ (f.panel.getSelectedRuleId(), added.id);
    EXPECT_EQ (f.a.edits, 1);

    f.paint();
    EXPECT_EQ (joined (pt::firstLine (added)) + " / " + joined (pt::secondLine (&f.track(), added)),
               cz ("Zapnuto Každý 4. takt na poslední době / nastav Kompresor · Síla na 80 % náběh rychle"));

    auto second = f.addRule (2, 0);
    f.paint();
    f.panel.setSelectedRuleId (added.id);
    f.clickAt (f.panel.hitArea (pt::moreButton, second.id).getCentre());
    EXPECT_EQ (f.panel.getSelectedRuleId(), added.id) << "the more button keeps the selection";
    EXPECT_EQ (texts (f.menu), strings ({ "Duplikovat", cz ("Smazat pravidlo") }));
    // Item 1 duplicates and item 2 deletes. The copy gets a new id and becomes the selected rule.
    f.chooseItem (1);
    ASSERT_EQ (f.track().barRules.size(), 3u);
    EXPECT_EQ (f.track().barRules[2].every, 2) << "the copy lands below its rule";
    EXPECT_EQ (f.panel.getSelectedRuleId(), f.track().barRules[2].id);
    EXPECT_NE (f.track().barRules[2].id, second.id);

    f.paint();
    // The switch changes the rule directly by a click, without a menu.
    f.clickAt (f.panel.hitArea (pt::switchWord, added.id).getCentre());
    EXPECT_FALSE (f.track().barRules[0].on);
    f.clickAt (f.panel.hitArea (pt::rampWord, added.id).getCentre());
    // Menu items count from 1 and ramps from 0, so the third item stores 2.
    f.chooseItem (3);
    EXPECT_EQ (f.track().barRules[0].ramp, 2);

    const int before = f.a.edits;
    f.paint();
    f.clickAt (f.panel.hitArea (pt::moreButton, added.id).getCentre());
    // This removes the rule whose words were clicked last. Its id is gone from the list, so
    // currentRuleId falls back to the first rule that remains.
    f.chooseItem (2);
    EXPECT_EQ (f.a.edits, before + 1);
    ASSERT_EQ (f.track().barRules.size(), 2u);
    EXPECT_EQ (f.panel.currentRuleId(), f.track().barRules[0].id) << "the first visible rule counts as selected";

    // Without effects: a message, no rule.
    Fixture bare (std::initializer_list<int> {});
    bare.panel.addRule();
    EXPECT_TRUE (bare.track().barRules.empty());
    EXPECT_EQ (bare.a.calls, std::vector<std::string> { "message" });
}

TEST (PatternPanel, TimelineBlocksPlayheadAndPreviewRange)
{
    const auto map = defaultTempoMap(); // 120 BPM 4/4: bars of 2 s
    const juce::Rectangle<float> plot (100.0f, 0.0f, 800.0f, 100.0f); // 50 pixels a bar
    BarRule r;
    r.every = 4;
    r.when = -1;
    std::vector<std::pair<int, float>> blocks;
    for (const auto& b : pt::timelineBlocks (r, map, 0, plot))
        blocks.push_back ({ b.bar, b.x });
    // Bars count from 0, so every fourth bar is 3, 7, 11 and 15. The last of four beats starts at
    // 3/4 of the bar: 100 + 3 · 50 + 37.5 = 287.5.
    EXPECT_EQ (blocks, (std::vector<std::pair<int, float>> { { 3, 287.5f }, { 7, 487.5f }, { 11, 687.5f }, { 15, 887.5f } }));
    // A beat is 12.5 pixels wide, and one pixel is left free before the next.
    EXPECT_FLOAT_EQ (pt::timelineBlocks (r, map, 0, plot).back().width, 11.5f);
    // At 10 pixels a bar a beat would be 2.5 wide, too thin to see or grab.
    EXPECT_FLOAT_EQ (pt::timelineBlocks (r, map, 0, { 100.0f, 0.0f, 160.0f, 10.0f })[0].width, 6.0f) << "never thinner than 6";

    r.when = 7;
    EXPECT_FLOAT_EQ (pt::timelineBlocks (r, map, 0, plot)[0].x, 287.5f) << "beat 7 of a 4-beat bar is beat 4";
    // Bar 3 starts at 6 s and its fourth beat at 7.5 s. At 7.4 s the rule is not active, so the
    // given base value 0.2 comes back unchanged.
    EXPECT_EQ (barRuleValueAt (r, map, 7.4, 0.2f), 0.2f) << "the preview's law agrees: not on beat 3";
    EXPECT_EQ (barRuleValueAt (r, map, 7.6, 0.2f), 0.8f);
    // 7.52 s is 0.02 s into the beat, so the fast ramp takes 0.04 s to get from 0.2 to 0.8.
    EXPECT_NEAR (barRuleValueAt (r, map, 7.52, 0.2f), 0.2f + 0.6f * 0.5f, 1e-5f) << "half way up the fast ramp";
    r.when = 0;
    EXPECT_FLOAT_EQ (pt::timelineBlocks (r, map, 0, plot)[0].x, 250.0f);
    EXPECT_FLOAT_EQ (pt::timelineBlocks (r, map, 0, plot)[0].width, 49.0f);

    // 5 s is bar 2.5, and 100 + 2.5 · 50 = 225. A negative result means that there is no playhead
    // to draw.
    EXPECT_FLOAT_EQ (pt::playheadX (5.0, map, 0, plot), 225.0f);
    EXPECT_LT (pt::playheadX (5.0, map, 4, plot), 0.0f) << "before the shown bars";
    EXPECT_LT (pt::playheadX (-1.0, map, 0, plot), 0.0f);

    // The preview shows four bars that end on a bar of the rule: every 8 acts on index 7, so it
    // starts at 4. With every 4 and bar 5, the next such bar is again 7.
    EXPECT_EQ (pt::previewStartBar (8, 0), 4) << "takty 5 až 8";
    EXPECT_EQ (pt::previewStartBar (1, 0), 0);
    EXPECT_EQ (pt::previewStartBar (4, 5), 4);
    // The wheel moves by four bars and stops at bar 0.
    EXPECT_EQ (pt::wheelFirstBar (0, 0.0f, 1.0f), 0);
    EXPECT_EQ (pt::wheelFirstBar (0, 0.0f, -1.0f), 4);
    // The vertical delta alone would scroll back from 8; the horizontal one is larger, so it
    // decides.
    EXPECT_EQ (pt::wheelFirstBar (8, 0.5f, 0.1f), 12) << "the larger horizontal delta, negated";
}

TEST (PatternPanel, LaneDragPicksBarAndBeatInOneUndo)
{
    const auto map = defaultTempoMap();
    const juce::Rectangle<int> plot (100, 0, 800, 100);
    struct Case { int x, when, every, newWhen; };
    // Bars are 50 pixels wide and the drop's bar number becomes every. In the third bar, 19 of 50
    // pixels is inside the second beat. A drop on the last beat is stored as -1 and not as 4, and
    // x 5000 is held at the last bar shown.
    for (const auto& c : { Case { 100 + 2 * 50 + 19, -1, 3, 2 },   // 3/8 into the third bar
                           Case { 100 + 2 * 50 + 40, 2, 3, -1 },   // the last quarter
                           Case { 100 + 2 * 50 + 40, 0, 3, 0 },    // whole-bar rules keep 0
                           Case { 100, 3, 1, 1 },
                           Case { 5000, 1, 16, -1 } })
    {
        const auto d = pt::laneDrop (c.x, plot, 0, c.when, map);
        EXPECT_EQ (d.every, c.every) << c.x;
        EXPECT_EQ (d.when, c.newWhen) << c.x;
    }
    EXPECT_EQ (pt::laneDrop (100, plot, 40, -1, map).every, 16) << "every never exceeds 16";

    Fixture f;
    const auto rule = f.addRule (4, -1);
    const auto other = f.addRule (2, -1);
    f.paint();
    const auto plotArea = f.panel.getTimelinePlot();
    const auto lane = f.panel.hitArea (pt::timelineLane, other.id);
    ASSERT_FALSE (lane.isEmpty());
    // The press is near the left edge of the second rule's lane, away from the place of the drop.
    const juce::Point<int> from (plotArea.getX() + 5, lane.getCentreY());
    const int barWidth = plotArea.getWidth() / 16;
    // Three eighths is the middle of the second beat, so the pixels lost by rounding the bar width
    // do not push the drop into a neighbouring beat.
    const juce::Point<int> to (plotArea.getX() + 2 * barWidth + barWidth * 3 / 8 + 1, lane.getCentreY());
    dragGesture (f.panel, from, to);
    EXPECT_EQ (f.track().barRules[1].every, 3);
    EXPECT_EQ (f.track().barRules[1].when, 2);
    EXPECT_EQ (f.track().barRules[0].every, rule.every) << "only the pressed lane's rule";
    // The bar and the beat change together in this one gesture, so they are undone together.
    EXPECT_EQ (f.a.edits, 1);
    EXPECT_EQ (f.panel.getSelectedRuleId(), other.id);
    EXPECT_EQ (f.menusShown, 0);
}
