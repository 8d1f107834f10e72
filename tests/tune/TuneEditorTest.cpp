#include "effects/EffectTypes.h"
#include "effects/TuneFx.h"
#include "effects/TuneParams.h"
#include "support/TestEnvironment.h"
#include "tune/TuneEditor.h"
#include "tune/TuneEditorModel.h"
#include "tune/TunePresetFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace te = brenvo::tuneeditor;

namespace
{
juce::String cz (const char* s)
{
    return juce::String::fromUTF8 (s);
}

// An editor at the low orb quality (no OpenGL), on a fresh effect with its defaults.
struct TuneEditorFixture : ::testing::Test
{
    TuneEditorFixture()
    {
        juce::String error;
        brenvo::setOrbQuality (2, error);
        brenvo::tunePresetsFolder().deleteRecursively();
        brenvo::resetTuneParams (*params);
        editor = std::make_unique<TuneEditor> (fx, params, [this] { ++changes; },
                                               [this] { return tracks; },
                                               [this] { return members; });
        editor->setSize (1180, 762);
    }

    float param (int i) const { return params->params[(size_t) i].load(); }
    int choice (int i) const { return te::choiceOf (*params, i); }
    juce::Point<float> knobCentre (int param) const
    {
        for (const auto& k : te::knobs)
            if (k.param == param)
                return { k.cx, k.cy };
        return {};
    }
    void pressAt (juce::Point<float> p, bool shift = false)
    {
        editor->pressControl (te::controlAt (p, editor->isMidiEnabled(), editor->showAdvanced), p, shift);
    }

    std::shared_ptr<brenvo::TuneFx> fx = std::make_shared<brenvo::TuneFx>();
    std::shared_ptr<brenvo::EffectParams> params = std::make_shared<brenvo::EffectParams>();
    std::vector<std::pair<int, juce::String>> tracks;
    std::array<juce::StringArray, 5> members;
    int changes = 0;
    std::unique_ptr<TuneEditor> editor;
};
} // namespace

TEST_F (TuneEditorFixture, StartsWithTheStyleNameAndNoOpenGLAtLowQuality)
{
    EXPECT_EQ (editor->presetName, cz ("Moderní"));
    EXPECT_FALSE (editor->glReady.load());
    editor->tick();
    EXPECT_FALSE (editor->glReady.load());
    // Without OpenGL the orb and strips are repainted by the timer.
    EXPECT_NE (std::find (editor->lastTickRepaints.begin(), editor->lastTickRepaints.end(), juce::Rectangle<float> (553, 112, 240, 240)),
               editor->lastTickRepaints.end());
}

TEST_F (TuneEditorFixture, KnobEditsTurnTheStyleCustomOthersDoNot)
{
    editor->setParam (0, brenvo::retuneMsToNormalised (12.34f), true);
    EXPECT_NEAR (brenvo::normalisedToRetuneMs (param (0)), 12.3f, 1.0e-3f);
    EXPECT_EQ (choice (9), 0);
    EXPECT_EQ (editor->presetName, cz ("Vlastní"));
    EXPECT_EQ (changes, 1);

    editor->applyStyle (3);
    EXPECT_EQ (choice (9), 3);
    EXPECT_EQ (editor->presetName, cz ("Tvrdý"));
    editor->setChoice (12, 2);  // voice
    editor->setChoice (6, 2);   // scale type
    editor->setParam (13, 0.7f, true);
    EXPECT_EQ (choice (9), 3);
    pressAt (te::selectorCell ({ 320, 74, 344, 30 }, 2, 4).getCentre()); // stabiliser "Střední"
    EXPECT_EQ (choice (8), 2);
    EXPECT_EQ (choice (9), 0);
    // The MIDI track choice is no user edit.
    editor->applyStyle (1);
    editor->setParam (19, 5.0f / 4096.0f, false);
    EXPECT_EQ (choice (9), 1);
}

TEST_F (TuneEditorFixture, GesturesOnKnobs)
{
    // Drag "Míra" up 200 units from 0: full; with Shift a fifth.
    editor->setParam (1, 0.0f, true);
    const auto mira = knobCentre (1);
    pressAt (mira);
    editor->dragTo (mira.translated (0, -200), false);
    EXPECT_FLOAT_EQ (param (1), 1.0f);
    editor->release();
    editor->setParam (1, 0.0f, true);
    pressAt (mira, true);
    editor->dragTo (mira.translated (0, -200), true);
    EXPECT_NEAR (param (1), 0.2f, 1.0e-6f);
    editor->release();

    // "Vibrato" steps cyclically on clicks, ignores drags, wheel steps without wrapping.
    const auto vibrato = knobCentre (11);
    for (int expected : { 1, 2, 0 })
    {
        pressAt (vibrato);
        EXPECT_EQ (choice (11), expected);
        editor->dragTo (vibrato.translated (0, -150), false);
        EXPECT_EQ (choice (11), expected);
        editor->release();
    }
    editor->wheelAt (vibrato, 0, -0.5f, false);
    EXPECT_EQ (choice (11), 0);
    editor->wheelAt (vibrato, 0, 0.5f, false);
    editor->wheelAt (vibrato, 0, 0.5f, false);
    editor->wheelAt (vibrato, 0, 0.5f, false);
    EXPECT_EQ (choice (11), 2);

    // Wheel on the speed: a millisecond a step, a tenth with Shift.
    editor->setParam (0, brenvo::retuneMsToNormalised (18.0f), true);
    editor->wheelAt (knobCentre (0), 0, 0.3f, false);
    EXPECT_NEAR (brenvo::normalisedToRetuneMs (param (0)), 19.0f, 1.0e-3f);
    editor->wheelAt (knobCentre (0), 0, -0.3f, true);
    EXPECT_NEAR (brenvo::normalisedToRetuneMs (param (0)), 18.9f, 1.0e-3f);

    // Double-click: "Výdrž" back to its default and the style custom; "Formanty" keeps the style.
    editor->applyStyle (4);
    editor->doubleClickAt (knobCentre (2));
    EXPECT_FLOAT_EQ (param (2), 0.5f);
    EXPECT_EQ (choice (9), 0);
    editor->applyStyle (4);
    editor->setChoice (16, 1);
    editor->doubleClickAt (knobCentre (16));
    EXPECT_EQ (choice (16), 0);
    EXPECT_EQ (choice (9), 4);
}

TEST_F (TuneEditorFixture, ScaleKeysToggleTheirPitchClassInEveryOctave)
{
    // The defaults: root A (9), minor. Make it C major first.
    editor->setChoice (5, 0);
    editor->setChoice (6, 2);
    const int major = brenvo::scaleMask (0, 2, 0);
    for (int octave = 0; octave < 3; ++octave)
    {
        editor->setChoice (6, 2);
        const int fSharpKey = octave * 5 + 2; // pitch classes 1, 3, 6 ...
        pressAt (te::blackKeyRect (fSharpKey).getCentre());
        EXPECT_EQ (choice (6), 3);
        EXPECT_EQ (juce::roundToInt (param (7) * 4095.0f), major | (1 << 6)) << octave;
    }
    // Chromatic: a white key removes its class.
    editor->setChoice (6, 0);
    pressAt (te::whiteKeyRect (1).getCentre().translated (0, 40));
    EXPECT_EQ (juce::roundToInt (param (7) * 4095.0f), 4095 & ~(1 << 2));
    // With MIDI as the source the keyboard does not react.
    editor->setMidiOptions (true, -1, -1);
    const float before = param (7);
    pressAt (te::whiteKeyRect (3).getCentre().translated (0, 40));
    EXPECT_FLOAT_EQ (param (7), before);
}

TEST_F (TuneEditorFixture, NoteSourceSwitchKeepsTheOptionsAndClearsTheHistory)
{
    editor->setMidiOptions (true, 1, 1);
    EXPECT_EQ (choice (18), 7);
    fx->voiced.store (true);
    fx->sungPitch.store (64.0f);
    editor->tick();
    EXPECT_TRUE (editor->history[(size_t) editor->historyPos].voiced);
    editor->setMidiOptions (false, -1, -1);
    editor->setMidiOptions (true, -1, -1);
    EXPECT_EQ (choice (18), 7);
    EXPECT_EQ (editor->historyPos, 0);
    for (const auto& h : editor->history)
        EXPECT_FALSE (h.voiced);
}

TEST_F (TuneEditorFixture, TimerRenamesForStyleChangesMadeElsewhere)
{
    editor->tick(); // the first tick repaints without renaming
    EXPECT_EQ (editor->presetName, cz ("Moderní"));
    brenvo::applyTuneStyle (*params, 3); // a group sync, say
    editor->tick();
    EXPECT_EQ (editor->presetName, cz ("Tvrdý"));
    params->params[9].store (0.0f);
    params->params[1].store (0.5f);
    editor->tick();
    EXPECT_EQ (editor->presetName, cz ("Tvrdý"));
    EXPECT_EQ (changes, 0); // the timer never reports edits
}

// What a tick repaints after the voice moves, painted over the last full frame, must look exactly
// like a full repaint of the new state: the keyboard's marked keys, the strips' bars, the orb and
// the note's texts.
TEST_F (TuneEditorFixture, TickRepaintsLookAsAFullPaintWould)
{
    const auto fullPaint = [this] {
        juce::Image image (juce::Image::ARGB, 1180, 762, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    };
    // The renderer's antialiasing differs along a clip's edge, so the outermost pixels of each
    // repainted area are left out.
    const auto differs = [] (const juce::Image& a, const juce::Image& b, const juce::RectangleList<int>& areas) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                bool onRim = false;
                for (const auto& r : areas)
                    onRim = onRim || (r.contains (x, y) && ! r.reduced (1).contains (x, y));
                if (! onRim && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
            }
        return false;
    };

    // (voiced, sung, corrected) steps: a white key, a black key, the same note with other cents,
    // silence, and a note off the keyboard.
    const std::tuple<bool, float, float> steps[] = {
        { true, 60.2f, 60.0f }, { true, 61.4f, 61.1f }, { true, 60.8f, 61.3f }, { false, 61.0f, 61.0f },
        { true, 62.0f, 62.0f }, { true, 100.0f, 100.0f }, { true, 55.0f, 54.7f },
    };
    editor->tick();
    auto shown = fullPaint();
    size_t repainted = 0;
    for (const auto& [voiced, sung, corrected] : steps)
    {
        fx->voiced.store (voiced);
        fx->sungPitch.store (sung);
        fx->correctedPitch.store (corrected);
        editor->tick();
        juce::RectangleList<int> areas;
        for (const auto& r : editor->lastTickRepaints)
        {
            areas.add (r.getSmallestIntegerContainer());
            repainted += (size_t) (r.getWidth() * r.getHeight());
        }
        {
            juce::Graphics g (shown);
            g.reduceClipRegion (areas);
            editor->paint (g);
        }
        EXPECT_FALSE (differs (shown, fullPaint(), areas)) << "after sung " << sung << ", corrected " << corrected;
        // The name sits on the orb, which OpenGL draws underneath: it is repainted on its own.
        if (corrected != 61.3f)
            EXPECT_TRUE (std::any_of (editor->lastTickRepaints.begin(), editor->lastTickRepaints.end(),
                                      [] (juce::Rectangle<float> r) { return r.contains (te::noteTextArea) && r.getWidth() < 240.0f; }));
        shown = fullPaint();
    }
    // The keys and the strips stay: the orb and a few small areas a tick.
    EXPECT_LT (repainted / std::size (steps), (size_t) (240 * 240 + 20000));
}

TEST_F (TuneEditorFixture, ResetSetsDefaultsMixAndLevelButNotTheStyleValues)
{
    editor->applyStyle (4);
    params->strength.store (0.3f);
    params->level.store (0.9f);
    pressAt ({ 610, 23 });
    EXPECT_FLOAT_EQ (params->strength.load(), 1.0f);
    EXPECT_FLOAT_EQ (params->level.load(), 0.6667f);
    EXPECT_EQ (editor->presetName, cz ("Moderní"));
    EXPECT_FLOAT_EQ (param (0), brenvo::effectTypeInfo (brenvo::EffectType::tune).params[0].defaultValue);
    pressAt ({ 1116, 732 });
    EXPECT_FALSE (params->on.load());
}

TEST_F (TuneEditorFixture, ABSlotsKeepEachSidesEditsAndNeverTheGroup)
{
    params->params[20].store (0.5f);
    editor->setParam (1, 0.3f, true);
    editor->switchSlot (1); // the first switch copies A into B
    EXPECT_FLOAT_EQ (param (1), 0.3f);
    editor->setParam (1, 0.8f, true);
    editor->switchSlot (0);
    EXPECT_FLOAT_EQ (param (1), 0.3f);
    editor->switchSlot (1);
    EXPECT_FLOAT_EQ (param (1), 0.8f);
    EXPECT_FLOAT_EQ (param (20), 0.5f);

    // "Kopírovat do A" on B overwrites A only.
    editor->setParam (1, 0.6f, true);
    editor->copyToOtherSlot();
    EXPECT_FLOAT_EQ (param (1), 0.6f);
    editor->switchSlot (0);
    EXPECT_FLOAT_EQ (param (1), 0.6f);
    params->params[20].store (0.25f);
    editor->switchSlot (1);
    EXPECT_FLOAT_EQ (param (20), 0.25f);
}

TEST_F (TuneEditorFixture, PresetsSaveAsCrLfJsonAndLoadBack)
{
    editor->setParam (1, 0.4f, true); // style "Vlastní": the name editor offers the shown name
    editor->beginSave();
    ASSERT_NE (editor->nameEditor, nullptr);
    EXPECT_EQ (editor->nameEditor->getText(), cz ("Vlastní"));
    editor->nameEditor->setText ("A/B: test?");
    editor->finishSave (true);
    EXPECT_EQ (editor->nameEditor, nullptr);
    EXPECT_EQ (editor->presetName, "AB test");
    const auto file = brenvo::tunePresetsFolder().getChildFile ("AB test.json");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    // jq reads it as a preset of 24 values.
    juce::ChildProcess jq;
    if (jq.start (juce::StringArray { "jq", "-r", ".values | length", file.getFullPathName() }))
        EXPECT_EQ (jq.readAllProcessOutput().trim(), "24");

    editor->setParam (1, 0.9f, true);
    ASSERT_TRUE (editor->loadPresetFile (file));
    EXPECT_FLOAT_EQ (param (1), 0.4f);
    EXPECT_EQ (editor->presetName, "AB test");

    // A preset that carries a style keeps its own name past the next timer tick.
    editor->applyStyle (4);
    juce::String saved, error;
    ASSERT_TRUE (brenvo::saveTunePreset (brenvo::tunePresetsFolder(), "Robo", editor->presetToVar(), saved, error));
    editor->applyStyle (2);
    editor->tick();
    ASSERT_TRUE (editor->loadPresetFile (brenvo::tunePresetsFolder().getChildFile ("Robo.json")));
    editor->tick();
    EXPECT_EQ (editor->presetName, "Robo");
    brenvo::tunePresetsFolder().getChildFile ("Robo.json").deleteFile();

    // A style's name is not offered; an empty or all-dropped name writes nothing.
    editor->applyStyle (2);
    editor->beginSave();
    EXPECT_TRUE (editor->nameEditor->getText().isEmpty());
    editor->nameEditor->setText ("/:?");
    editor->finishSave (true);
    EXPECT_EQ (brenvo::tunePresetFiles (brenvo::tunePresetsFolder()).size(), 1);
    editor->finishSave (true); // a late second event finds no editor
    EXPECT_EQ (editor->presetName, cz ("Moderní"));
}

TEST_F (TuneEditorFixture, AFailedSaveOrUnreadablePresetChangesNothingAndSaysWhy)
{
    // The presets folder is a file, so nothing can be written into it.
    auto folder = brenvo::tunePresetsFolder();
    folder.getParentDirectory().createDirectory();
    ASSERT_TRUE (folder.replaceWithText ("x"));
    editor->beginSave();
    editor->nameEditor->setText (cz ("Nová"));
    editor->finishSave (true);
    EXPECT_EQ (editor->presetName, cz ("Moderní"));
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0); // said in the editor, no window of its own
    folder.deleteFile();

    auto broken = brenvo::test::freshFolder ("preset").getChildFile ("Rozbitá.json");
    broken.replaceWithText ("{\"values\": [0.1, ");
    const float before = param (0);
    EXPECT_FALSE (editor->loadPresetFile (broken));
    EXPECT_EQ (editor->presetName, cz ("Moderní"));
    EXPECT_FLOAT_EQ (param (0), before);
}

TEST_F (TuneEditorFixture, PresetListIsSortedIgnoringCase)
{
    const auto folder = brenvo::tunePresetsFolder();
    folder.createDirectory();
    for (const char* name : { "beta.json", "Alfa.json", "gama.JSON", "delta.txt" })
        folder.getChildFile (name).replaceWithText ("{}");
    folder.getChildFile ("sub").createDirectory();
    juce::StringArray names;
    for (const auto& f : brenvo::tunePresetFiles (folder))
        names.add (f.getFileNameWithoutExtension());
    EXPECT_EQ (names.joinIntoString ("|"), "Alfa|beta|gama");
}

TEST_F (TuneEditorFixture, GroupsAreRecordedWithoutAStyleChange)
{
    editor->applyStyle (1);
    editor->setGroup (3);
    EXPECT_EQ (choice (20), 3);
    EXPECT_EQ (choice (9), 1);
    editor->setGroup (0);
    EXPECT_EQ (choice (20), 0);
}

TEST_F (TuneEditorFixture, AdvancedColumnWidensAndSlidersWriteMixAndLevel)
{
    editor->toggleAdvanced();
    EXPECT_TRUE (editor->showAdvanced);
    const float s = editor->scale.load();
    EXPECT_NEAR ((float) editor->getWidth(), 1560.0f * s, 1.0f);
    const auto mix = te::sliderTrack (5);
    pressAt ({ mix.getX() + mix.getWidth() * 0.25f, mix.getCentreY() });
    EXPECT_NEAR (params->strength.load(), 0.25f, 1.0e-5f);
    editor->dragTo ({ mix.getRight() + 50.0f, mix.getCentreY() }, false);
    EXPECT_FLOAT_EQ (params->strength.load(), 1.0f);
    editor->release();
    editor->toggleAdvanced();
    EXPECT_NEAR (editor->scale.load(), s, 1.0e-3f);
}

TEST (TuneOrbQuality, FileDigitsAndDefaults)
{
    EXPECT_EQ (brenvo::orbQualityFromText ("7"), 2);
    EXPECT_EQ (brenvo::orbQualityFromText ("x"), 0);
    EXPECT_EQ (brenvo::orbQualityFromText (""), 0);
    EXPECT_EQ (brenvo::orbQualityFromText (" 1\n"), 1);

    const auto file = brenvo::orbQualityFile();
    file.deleteFile();
    brenvo::forgetOrbQuality();
    EXPECT_EQ (brenvo::orbQuality(), 0);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("7");
    EXPECT_EQ (brenvo::orbQuality(), 0); // read once per process
    brenvo::forgetOrbQuality();
    EXPECT_EQ (brenvo::orbQuality(), 2);
    juce::String error;
    ASSERT_TRUE (brenvo::setOrbQuality (1, error));
    EXPECT_EQ (file.loadFileAsString(), "1");
}

TEST (TunePresetFiles, LongCzechNamesStayWithinTheFileNameLimit)
{
    const auto folder = brenvo::test::freshFolder ("presets");
    juce::String typed;
    for (int i = 0; i < 150; ++i)
        typed << juce::String::fromUTF8 ("ř");
    juce::String saved, error;
    ASSERT_TRUE (brenvo::saveTunePreset (folder, typed, juce::var (new juce::DynamicObject()), saved, error)) << error;
    const auto files = brenvo::tunePresetFiles (folder);
    ASSERT_EQ (files.size(), 1);
    EXPECT_LE (files[0].getFileName().getNumBytesAsUTF8(), 205u);
    EXPECT_EQ (files[0].getFileNameWithoutExtension(), saved);
    EXPECT_LE (saved.getNumBytesAsUTF8(), 200u);
}
