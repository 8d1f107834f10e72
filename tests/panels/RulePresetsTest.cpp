// Bar-rule presets on disk and the panel's save, apply and conversion paths.
#include "panels/PatternPanel.h"
#include "panels/RulePresets.h"
#include "PanelTestKit.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include "platform/GuardedReader.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace brenvo;
using namespace brenvo::test;
namespace pt = brenvo::pattern;

namespace
{
// Czech text in the source is UTF-8, which has to be named when a juce::String is made from it;
// the plain constructor expects ASCII.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// A fresh program data folder for the scope.
struct FreshConfig
{
    // The folder and the old value are set up before the constructor's body changes the variable,
    // so the value kept is the one from before. An unset variable comes back as an empty one,
    // which the XDG rules treat as unset. Declare this ahead of whatever looks up the preset
    // folder.
    juce::File config = freshFolder ("rulepresets");
    std::string old = std::getenv ("XDG_CONFIG_HOME") != nullptr ? std::getenv ("XDG_CONFIG_HOME") : "";

    FreshConfig() { ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1); }
    ~FreshConfig() { ::setenv ("XDG_CONFIG_HOME", old.c_str(), 1); }
};

// Records messages with their texts, and answers prompts with a set name.
struct Actions : RecordingFxActions
{
    // Entries at the same index in the two lists belong to one message.
    juce::StringArray titles, texts;
    juce::String answer;

    void fxShowMessage (juce::String title, juce::String text) override
    {
        titles.add (title);
        texts.add (text);
    }
    // Replies at once, within the call, so savePreset has finished by the time it returns. An
    // empty answer stands for a cancelled prompt: the callback is not called.
    void fxAskText (juce::String, juce::String, juce::String initial, TextCallback onText) override
    {
        calls.push_back (("ask " + initial).toStdString());
        if (answer.isNotEmpty())
            onText (answer);
    }
};

// The defaults describe a rule that acts in every fourth bar. With the default tempo's two-second
// bars the first window is 7.5 to 8 s, the end of bar 3 counted from zero.
BarRule rule (int id, int effect, int every = 4, int when = -1, int target = 2, float value = 0.8f, int ramp = 0)
{
    BarRule r;
    r.id = id;
    r.effect = effect;
    r.every = every;
    r.when = when;
    r.target = target;
    r.value = value;
    r.ramp = ramp;
    return r;
}
} // namespace

TEST (RulePresets, SavedByTypeAndPositionAndAppliedWhereTheEffectExists)
{
    BRENVO_REQUIRE_TOOL ("jq");
    FreshConfig home;
    Actions a;
    auto& source = a.addTrack ({ compressor, eq, compressor });
    source.effects.push_back (makeEffect (plugin, ++a.project.nextId));
    // The first rule belongs to the second compressor, the next to the plug-in and the last to the
    // equaliser. Between them they cover a repeated type, an effect that cannot be stored and a
    // plain case.
    source.barRules = { rule (++a.project.nextId, source.effects[2].id, 8, 2, 3, 0.25f, 1),
                        rule (++a.project.nextId, source.effects[3].id),
                        rule (++a.project.nextId, source.effects[1].id, 1, 0, 5, 0.5f, 2) };
    // Adding a track may move the others in memory, so the source reference is not used from here
    // on.
    a.addTrack ({ eq, compressor });

    PatternPanel panel (&a);
    panel.setTrack (0, 1);
    a.answer = cz ("Můj vzor");
    panel.savePreset();
    // The recorded call holds the name the panel offered in the prompt, not the answer that was
    // given.
    EXPECT_EQ (a.calls, std::vector<std::string> { juce::String (cz ("ask Můj vzor")).toStdString() });
    EXPECT_TRUE (a.titles.isEmpty()) << a.texts.joinIntoString ("|");

    const auto file = pt::rulePresetFolder().getChildFile (cz ("Můj vzor.json"));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (pt::rulePresetFolder(), home.config.getChildFile ("Brenvo/vzory"));
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));

    // An independent reader sees the plug-in's rule left out and the second compressor as nth 1.
    const auto jq = runTool ({ "jq", "-c", "[.[] | [.effect, .nth, .every, .when, .target, .ramp]]", file.getFullPathName() });
    // The position counts from zero among effects of the same type. Ids would be useless here,
    // since another track's effects have different ones.
    ASSERT_EQ (jq.exitCode, 0) << jq.output;
    EXPECT_EQ (jq.output.trim(), "[[\"compressor\",1,8,2,3,1],[\"eq\",0,1,0,5,2]]");
    juce::String out;

    // On a track with one compressor the first rule has no effect: skipped and reported, one undo.
    panel.setTrack (1, 1);
    const int edits = a.edits;
    panel.applyPreset (file);
    EXPECT_EQ (a.edits, edits + 1);
    const auto& target = a.project.tracks[1];
    ASSERT_EQ (target.barRules.size(), 1u);
    // The equaliser was second on the source track and is first here. It is found because it is
    // the first of its type, whatever stands before it in the chain.
    EXPECT_EQ (target.barRules[0].effect, target.effects[0].id);
    EXPECT_EQ (target.barRules[0].target, 5);
    EXPECT_FLOAT_EQ (target.barRules[0].value, 0.5f);
    // The panel selects the rule it has just added, ready for editing.
    EXPECT_EQ (panel.getSelectedRuleId(), target.barRules[0].id);
    EXPECT_EQ (a.titles, juce::StringArray ({ cz ("Část vzoru se nepoužila") }));
    EXPECT_EQ (a.texts[0], cz ("1 pravidel jsem přeskočil, protože na téhle stopě chybí příslušný efekt."));

    // A track with none of the effects: everything skipped, still one undo step.
    a.addTrack ({ reverb });
    panel.setTrack (2, 1);
    panel.applyPreset (file);
    EXPECT_EQ (a.edits, edits + 2);
    EXPECT_TRUE (a.project.tracks[2].barRules.empty());
    EXPECT_EQ (a.texts[1], cz ("2 pravidel jsem přeskočil, protože na téhle stopě chybí příslušný efekt."));

    // The menu lists the folder anew, sorted ignoring case, and applies the chosen file.
    pt::writeRulePreset (pt::rulePresetFolder(), "a/b:c", a.project.tracks[0], out);
    EXPECT_TRUE (pt::rulePresetFolder().getChildFile ("abc.json").existsAsFile()) << "slash and colon are dropped";
    pt::RuleMenu shown;
    std::function<void (int)> choose;
    // The menu is caught instead of opened: the test keeps its entries and the callback, and can
    // then choose as a user would.
    panel.presentMenu = [&] (const pt::RuleMenu& m, juce::Rectangle<int>, std::function<void (int)> c) { shown = m; choose = c; };
    panel.setTrack (0, 1);
    panel.showPresetMenu ({});
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[0].text, "abc");
    EXPECT_EQ (shown[1].text, cz ("Můj vzor"));
    const auto before = a.project.tracks[0].barRules.size();
    // Choices count from one, since 0 means a dismissed menu in JUCE, so 2 is the entry at index
    // 1.
    choose (2);
    // Both stored rules find their effects on this track, and they join the rules already there
    // instead of replacing them: three become five.
    EXPECT_EQ (a.project.tracks[0].barRules.size(), before + 2);
}

TEST (RulePresets, ValuesAreClampedAndHostileFilesChangeNothing)
{
    FreshConfig home;
    RecordingFxActions a;
    auto& track = a.addTrack ({ gate });
    const auto folder = freshFolder ("hostile");

    struct Case { const char* name; std::string text; };
    // The deep nesting would exhaust the stack of a parser that recurses without a limit. The long
    // number is valid JSON but far beyond a double's range, near 1.8e308. The others are an object
    // where a list belongs, a text that breaks off and an empty file.
    const Case hostile[] = {
        { "deep", std::string (100000, '[') + std::string (100000, ']') },
        { "long", "[{\"effect\":\"gate\",\"every\":1" + std::string (5000, '0') + "}]" },
        { "object", "{\"effect\":\"gate\"}" },
        { "broken", "[{\"effect\":" },
        { "empty", "" },
    };
    for (const auto& c : hostile)
    {
        const auto file = folder.getChildFile (juce::String (c.name) + ".json");
        file.replaceWithText (c.text);
        std::vector<BarRule> rules;
        int skipped = 0, nextId = 7;
        const bool read = pt::rulesFromPreset (file, track, nextId, rules, skipped);
        if (juce::String (c.name) == "long")
        {
            ASSERT_TRUE (read) << "an overlong number is read as a double";
            ASSERT_EQ (rules.size(), 1u);
            EXPECT_EQ (rules[0].every, 64) << "beyond any double: the largest, clamped";
        }
        else
        {
            // A refused file must leave the list empty as well, so a caller has no half-read rules
            // to apply.
            EXPECT_FALSE (read) << c.name;
            EXPECT_TRUE (rules.empty()) << c.name;
        }
    }

    juce::var value;
    juce::String error;
    // The first entry passes a limit in each field, the second and third mix huge numbers, a
    // number as text and a switched-off rule, and the last four cannot be matched to an effect on
    // this track.
    ASSERT_TRUE (parseJsonChecked (R"([{"effect": "gate", "every": 100, "when": -5, "target": 40, "value": 2, "ramp": 9},
                                        {"effect": "gate", "every": 1e999, "when": "3", "nth": 0},
                                        {"effect": "gate", "every": -1e999, "value": -1e999, "on": false},
                                        {"effect": "gate", "nth": 1}, {"effect": "Gate"}, {"effect": "plugin"}, 17])",
                                   value, error)) << error;
    std::vector<BarRule> rules;
    int skipped = 0, nextId = 10;
    ASSERT_TRUE (pt::rulesFromPresetValue (value, track, nextId, rules, skipped));
    // A bad entry costs only itself: three of the seven are kept, in the order of the file.
    ASSERT_EQ (rules.size(), 3u);
    EXPECT_EQ (skipped, 4) << "no second gate, Gate (case), plugin (not on the track) and 17";
    EXPECT_EQ (rules[0].every, 64);
    // Each field is clamped to its own range: -5 rises to -1, a target of 40 drops to 27, a value
    // of 2 to 1 and a ramp of 9 to 2.
    EXPECT_EQ (rules[0].when, -1);
    EXPECT_EQ (rules[0].target, 27);
    EXPECT_EQ (rules[0].value, 1.0f);
    EXPECT_EQ (rules[0].ramp, 2);
    // The entry does not say whether it is on, and a rule without that field counts as on.
    EXPECT_TRUE (rules[0].on);
    // The id counter holds the last id used and is raised before each use. From 10 the three rules
    // get 11, 12 and 13; skipped entries use up none.
    EXPECT_EQ (rules[0].id, 11);
    EXPECT_EQ (rules[1].every, 64) << "a number beyond any double reads as the largest and is clamped";
    EXPECT_EQ (rules[1].when, 3) << "a number as text";
    EXPECT_EQ (rules[2].every, 1);
    EXPECT_FLOAT_EQ (rules[2].value, 0.0f);
    EXPECT_FALSE (rules[2].on);
    EXPECT_EQ (nextId, 13);
}

TEST (RulePresets, AnUnwritableFolderIsReportedInCzech)
{
    FreshConfig home;
    Actions a;
    auto& track = a.addTrack ({ compressor });
    track.barRules = { rule (++a.project.nextId, track.effects[0].id) };
    // A file where the folder belongs: it cannot be made.
    pt::rulePresetFolder().getParentDirectory().createDirectory();
    pt::rulePresetFolder().replaceWithText ("x");

    PatternPanel panel (&a);
    panel.setTrack (0, 1);
    // writePreset takes the name directly, without the prompt that savePreset shows.
    panel.writePreset (cz ("Můj vzor"));
    EXPECT_EQ (a.titles, juce::StringArray ({ cz ("Vzor se nepodařilo uložit") }));
    EXPECT_TRUE (a.texts[0].isNotEmpty());

    panel.writePreset ("   ");
    panel.writePreset ("..");
    EXPECT_EQ (a.titles.size(), 2) << "a blank name does nothing; a name of dots says why";

    // No effect on the track has this id, so the only rule cannot be stored. The preset would be
    // empty, and the user gets the same explanation as for plug-ins.
    track.barRules[0].effect = 999;
    panel.writePreset ("x");
    EXPECT_EQ (a.texts[2], cz ("Vzory jdou ukládat jen pro vestavěné efekty Brenvo, ne pro pluginy."));
}

TEST (RuleConversion, TheRuleBecomesPointsOfItsLaneAndSwitchesOff)
{
    Actions a;
    auto& track = a.addTrack ({ compressor });
    // The effect's own setting is the level the curve rests at outside the rule's windows.
    track.effects[0].params->strength.store (0.25f);
    track.barRules = { rule (++a.project.nextId, track.effects[0].id, 4, -1, 2, 1.0f, 0) };

    PatternPanel panel (&a);
    panel.setTrack (0, 1);
    panel.makeManualCurve();
    EXPECT_EQ (a.edits, 1);
    // The rule stays in the list but is off, so it does not act on the parameter along with the
    // new lane.
    EXPECT_FALSE (a.project.tracks[0].barRules[0].on);
    EXPECT_EQ (a.titles, juce::StringArray ({ cz ("Křivka je připravená k úpravě") }));
    const auto* points = a.project.tracks[0].lanePoints (2, track.effects[0].id, false);
    ASSERT_NE (points, nullptr);
    // One point at the start, then five for each of the four windows: 1 + 4 × 5 = 21.
    ASSERT_EQ (points->size(), 21u) << "bars 3, 7, 11 and 15 of an empty song";
    EXPECT_EQ ((*points)[0].time, 0.0);
    EXPECT_EQ ((*points)[0].value, 0.25f);
    // The first window runs from 7.5 to 8 s. The curve holds the resting value from 5 ms before
    // it, rises within 40 ms, stays up until 5 ms before the end and then drops back.
    const double times[] = { 7.495, 7.5, 7.54, 7.995, 8.0 };
    const float values[] = { 0.25f, 0.25f, 1.0f, 1.0f, 0.25f };
    for (int i = 0; i < 5; ++i)
    {
        // The index is shifted by one to pass over the point at time 0.
        EXPECT_NEAR ((*points)[(size_t) (1 + i)].time, times[i], 1e-9) << i;
        EXPECT_EQ ((*points)[(size_t) (1 + i)].value, values[i]) << i;
        EXPECT_EQ ((*points)[(size_t) (1 + i)].curve, 0);
    }
}

TEST (RuleConversion, TouchingWindowsKeepTheirOrderAndTheCurveFollowsTheLaw)
{
    const auto map = defaultTempoMap();
    // A rule for each bar makes the windows touch, so the end of one and the lead-in of the next
    // fall on the same times.
    auto r = rule (1, 5, 1, 0, 2, 0.9f, 1);
    const auto points = barRulePoints (r, map, 0.2f, 3);
    // The last argument is the last bar to cover, counted from zero: 3 gives the four bars 0 to 3.
    ASSERT_EQ (points.size(), 1u + 4 * 5);
    // The first window's first two points coincide with the start point at 0.
    EXPECT_EQ (points[0].time, 0.0);
    // The lead-in point would lie 5 ms before the window, at -0.005 s, and is held at 0 instead.
    EXPECT_EQ (points[1].time, 0.0);
    // Bar 0 ends with (1.995, v), (2.0, base); bar 1 starts with (1.995, base), (2.0, base).
    EXPECT_NEAR (points[4].time, 1.995, 1e-12);
    EXPECT_EQ (points[4].value, 0.9f);
    EXPECT_NEAR (points[5].time, 1.995, 1e-12);
    EXPECT_EQ (points[5].value, 0.2f) << "equal times stay in the order they were made";
    EXPECT_EQ (points[6].time, 2.0);
    EXPECT_EQ (points[6].value, 0.2f);

    // Between the drops, the points give the same values as the rule itself.
    for (double t = 0.0; t < 8.0; t += 0.0371)
    {
        const double inBar = std::fmod (t, 2.0);
        // Left out are the last 5 ms of a bar, where the points drop to the resting value, and the
        // first 0.1 ms, where points with equal times meet.
        if (inBar > 1.995 || inBar < 0.0001)
            continue;
        EXPECT_NEAR (automationValueAt (points, t), barRuleValueAt (r, map, t, 0.2f), 1e-5) << t;
    }
}
