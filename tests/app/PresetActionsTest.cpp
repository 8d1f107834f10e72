// The main component's preset entries: built-in chains with undo, the browser's host, saving a
// track's chain as a preset, and ".vstpreset" files on a track without a plug-in.
#include "CommandsTestKit.h"

#include "app/PresetBrowserOverlay.h"
#include "app/TextPromptOverlay.h"
#include "effects/EffectSlots.h"
#include "effects/presets/BuiltinChainPresets.h"
#include "PresetTestKit.h"

using namespace brenvo::test;

namespace
{
class PresetActions : public ::testing::Test
{
protected:
    juce::File home = freshFolder ("actionshome");
    // The fixture's members are built in the order they are declared, so the private preset home
    // is in place before the main component is made. They go in reverse order, so the main
    // component is destroyed while that home still holds. Keep main last.
    ScopedPresetHome scopedHome { home };
    juce::File presets = home.getChildFile (".config/Brenvo/presets");
    std::unique_ptr<MainComponent> main = makeMainComponent();

    // The ids come in chain order, so comparing two results checks both which slots are there and
    // how they are ordered.
    std::vector<int> idsOf (int track) const
    {
        std::vector<int> ids;
        for (const auto& slot : main->project.tracks[(size_t) track].effects)
            ids.push_back (slot.id);
        return ids;
    }

    // The types are pushed in one fxEditTracks call. nextId holds the last id handed out, so it is
    // raised before each use and no slot repeats an id.
    void addEffects (int track, std::initializer_list<int> types)
    {
        main->fxEditTracks ([&] (std::vector<brenvo::Track>& tracks) {
            for (int type : types)
                tracks[(size_t) track].effects.push_back (brenvo::makeEffect (type, ++main->project.nextId));
        });
    }

    // Null when no overlay is open or when the open one is of another kind.
    brenvo::PresetBrowserOverlay* browser() { return dynamic_cast<brenvo::PresetBrowserOverlay*> (main->getOverlay()); }
};
} // namespace

TEST_F (PresetActions, ABuiltinChainReplacesTheChainAndUndoBringsItBack)
{
    addEffects (0, { brenvo::EffectType::delay });
    const auto before = idsOf (0);
    // Counted after addEffects, so the step expected below belongs to the preset alone.
    const auto undoSteps = main->undoHistory.undoCount();

    main->fxApplyBuiltinPreset (0, 0);
    const auto first = idsOf (0);
    // Five effects, not six: the delay is replaced, not kept in front of the preset.
    ASSERT_EQ (first.size(), 5u);
    EXPECT_EQ (main->project.tracks[0].effects[0].type, brenvo::EffectType::gate);
    EXPECT_EQ (main->undoHistory.undoCount(), undoSteps + 1);
    EXPECT_TRUE (main->unsavedChanges);

    // Applying the same preset twice gives equal types but new ids. Only the ids can show that the
    // first undo returns to the first application and the second to the delay.
    main->fxApplyBuiltinPreset (0, 0);
    EXPECT_NE (idsOf (0), first) << "new ids every time";
    main->undo();
    EXPECT_EQ (idsOf (0), first);
    main->undo();
    EXPECT_EQ (idsOf (0), before);

    // One step outside each range: preset -1 and 4, with 0 to 3 valid, and track -1 and 99. A
    // refused call must not leave an undo step that would undo nothing.
    for (auto [track, preset] : { std::pair (0, -1), std::pair (0, 4), std::pair (-1, 0), std::pair (99, 0) })
    {
        const auto steps = main->undoHistory.undoCount();
        main->fxApplyBuiltinPreset (track, preset);
        EXPECT_EQ (main->undoHistory.undoCount(), steps) << track << " " << preset;
    }
    EXPECT_EQ (idsOf (0), before);
}

TEST_F (PresetActions, PresetChainsReplaceOrAppend)
{
    addEffects (0, { brenvo::EffectType::eq });
    const auto eqId = idsOf (0)[0];
    // The chain takes its ids from this local counter, which is copied back to the project so that
    // later effects do not reuse them.
    int ids = main->project.nextId;
    main->applyPresetChain (0, brenvo::makePresetChain (3, ids), true);
    main->project.nextId = ids;
    // The equaliser plus the four effects of preset 3; the kept id shows that appending leaves the
    // old slot alone.
    ASSERT_EQ (idsOf (0).size(), 5u);
    EXPECT_EQ (idsOf (0)[0], eqId);
    main->applyPresetChain (0, brenvo::makePresetChain (2, ids), false);
    EXPECT_EQ (idsOf (0).size(), 5u);
    EXPECT_EQ (main->project.tracks[0].effects[0].type, brenvo::EffectType::eq);
    // Preset 2 also gives five slots starting with an equaliser, so neither size nor type tells
    // replacing from appending. The changed id does.
    EXPECT_NE (idsOf (0)[0], eqId);

    const auto steps = main->undoHistory.undoCount();
    main->applyPresetChain (42, brenvo::makePresetChain (2, ids), false);
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
}

// Through "Efekty → Předvolby efektů…" the browser opens for the selected track; its host reaches
// the track, and a double-clicked preset lands there and closes the browser.
TEST_F (PresetActions, TheBrowsersHostWorksOnItsTrack)
{
    main->fxShowPresetMenu (99, {});
    EXPECT_EQ (main->getOverlay(), nullptr);

    // The menu command names no track; it works on the selected one.
    main->timeline.view.selectedTrack = 0;
    addEffects (0, { brenvo::EffectType::chorus });
    main->runMenuCommand (503);
    auto* b = browser();
    ASSERT_NE (b, nullptr);
    b->getNameEditor().setText ("Chorus sam", false);
    b->saveChain();
    EXPECT_TRUE (presets.getChildFile ("Chorus sam.bvfx").existsAsFile()) << b->getStatus();

    const auto list = b->getLayout().list;
    // Rows are 62 px high, so y = 2 * 62 + 20 = 144 falls in the third row (124 to 186), index 2.
    b->mouseUp (mouseAt (*b, list.getPosition() + juce::Point<int> (40, 2 * 62 + 20))); // "Streamovací mikrofon"
    ASSERT_EQ (b->getSelected(), 2);
    b->loadSelected (false);
    // The load is posted, so the chain arrives and the browser closes only once messages are
    // pumped.
    pumpMessages();
    EXPECT_EQ (main->getOverlay(), nullptr) << "loading closes the browser";
    ASSERT_EQ (main->project.tracks[0].effects.size(), 5u);
    EXPECT_EQ (main->project.tracks[0].effects[4].type, brenvo::EffectType::limiter);
    main->undo();
    EXPECT_EQ (main->project.tracks[0].effects.size(), 1u);

    main->fxShowPresetMenu (0, {});
    browser()->importFiles ({ home.getChildFile ("Zpev.vstpreset") });
    // The track holds only the built-in chorus here, so the host answers at once and there is no
    // job to wait for.
    EXPECT_EQ (browser()->getStatus(), cz ("Na vybrané stopě není žádný plugin VST3. Přidej plugin (třeba z Waves) a import zopakuj."));
    browser()->close();
    pumpMessages();
    EXPECT_EQ (main->getOverlay(), nullptr);
}

TEST_F (PresetActions, SavingTheChainAsAPresetWritesIntoMojeAndReports)
{
    main->saveChainPreset (0, "Nic");
    ASSERT_NE (messageOf (*main), nullptr);
    EXPECT_EQ (messageOf (*main)->getTitle(), cz ("Není co uložit"));
    EXPECT_FALSE (presets.exists());

    addEffects (0, { brenvo::EffectType::tune, brenvo::EffectType::eq });
    // A link belongs to the track, not to the preset: it has to be absent from the saved file and
    // still be 2 on the track afterwards.
    main->project.tracks[0].effects[0].link = 2;
    main->fxAskPresetName (0);
    pumpMessages();
    auto* prompt = dynamic_cast<TextPromptOverlay*> (main->getOverlay());
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getEditor().getText(), cz ("Můj řetězec"));
    prompt->getEditor().setText (cz ("Vokál: 2/b"), false);
    prompt->finish (true);
    pumpMessages();

    // The colon and the slash are dropped from the file name only; the name stored inside the file
    // and shown in the message keeps them.
    const auto file = presets.getChildFile (cz ("Vokál 2b.bvfx"));
    ASSERT_TRUE (file.existsAsFile());
    const auto saved = juce::JSON::parse (file.loadFileAsString());
    EXPECT_EQ (saved["name"].toString(), cz ("Vokál: 2/b"));
    EXPECT_FALSE (saved["effects"][0].hasProperty ("link"));
    ASSERT_NE (messageOf (*main), nullptr);
    EXPECT_EQ (messageOf (*main)->getTitle(), cz ("Předvolba uložena"));
    EXPECT_EQ (messageOf (*main)->getText(), cz ("Najdeš ji v nabídce Předvolby pod názvem „Vokál: 2/b“."));
    EXPECT_EQ (main->project.tracks[0].effects[0].link, 2) << "the track keeps its link";

    // The earlier message is closed first, so the one read below can only come from this save. The
    // name ".." leaves nothing usable as a file name, and the save reports failure.
    main->closeOverlay();
    main->saveChainPreset (0, "..");
    ASSERT_NE (messageOf (*main), nullptr);
    EXPECT_EQ (messageOf (*main)->getTitle(), cz ("Předvolbu se nepodařilo uložit"));
}
