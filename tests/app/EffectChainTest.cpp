// The main component's chain operations: one undo step each, effects prepared before the audio
// thread can reach them, plug-ins copied with their own instances, and a linked equaliser heard
// on both of its tracks.
#include "CommandsTestKit.h"

#include "effects/EffectSlots.h"
#include "effects/plugins/PluginEffect.h"
#include "effects/plugins/PluginRegistry.h"
#include "panels/FxWindowLayout.h"
#include "project/Autosave.h"
#include "support/Tools.h"

using namespace brenvo::test;

namespace
{
juce::String chainText (const std::vector<brenvo::Track>& tracks)
{
    juce::StringArray rows;
    for (const auto& t : tracks)
    {
        juce::StringArray ids;
        for (const auto& e : t.effects)
            ids.add (juce::String (e.id) + (e.link != 0 ? "~" + juce::String (e.link) : juce::String()));
        rows.add (ids.joinIntoString (","));
    }
    return rows.joinIntoString ("|");
}

juce::PluginDescription scannedTestPlugin (const juce::String& bundle)
{
    auto& registry = PluginRegistry::instance();
    juce::OwnedArray<juce::PluginDescription> found;
    registry.knownPlugins.scanAndAddFile (juce::File (BRENVO_TEST_PLUGIN_DIR).getChildFile (bundle + ".vst3").getFullPathName(),
                                          true, found, *registry.formatManager.getFormat (0));
    EXPECT_EQ (found.size(), 1) << bundle;
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

class EffectChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        brenvo::recovery::folder().deleteRecursively();
        main = makeMainComponent();
        auto& p = main->project;
        p.tracks.push_back (p.createTrack (2));
        p.processingRate = 48000.0;
        main->addBuiltinEffect (0, brenvo::EffectType::eq);       // id nextId+1
        main->addBuiltinEffect (0, brenvo::EffectType::compressor);
        main->addBuiltinEffect (1, brenvo::EffectType::reverb);
        first = p.tracks[0].effects[0].id;
        main->undoHistory.clear();
        main->unsavedChanges = false;
    }

    void TearDown() override
    {
        main.reset();
        brenvo::pluginEffectFactory() = nullptr;
        PluginRegistry::instance().knownPlugins.clear();
        brenvo::recovery::folder().deleteRecursively();
    }

    // Ids relative to the first effect, "~" and the link group: "0,1|2" are the chains as set up.
    juce::String chains() const
    {
        juce::StringArray rows;
        for (const auto& t : main->project.tracks)
        {
            juce::StringArray ids;
            for (const auto& e : t.effects)
                ids.add (juce::String (e.id - first) + (e.link != 0 ? "~" + juce::String (e.link) : juce::String()));
            rows.add (ids.joinIntoString (","));
        }
        return rows.joinIntoString ("|");
    }

    std::unique_ptr<MainComponent> main;
    int first = 0;
};
} // namespace

TEST_F (EffectChain, EveryOperationIsOneUndoStepAndUndoRestoresTheChains)
{
    auto& p = main->project;
    struct Case
    {
        const char* what;
        std::function<void()> run;
        const char* after;
    };
    const Case cases[] = {
        { "add", [&] { main->addBuiltinEffect (1, brenvo::EffectType::gate); }, "0,1|2,3" },
        { "add to no track", [&] { main->addBuiltinEffect (5, brenvo::EffectType::gate); }, "0,1|2" },
        { "copy all", [&] { main->copyEffectsToTrack (1, 0, -1, false); }, "0,1|2,3,4" },
        { "link one", [&] { main->copyEffectsToTrack (1, 0, first + 1, true); }, "0,1~1|2,3~1" },
        { "copy onto itself", [&] { main->copyEffectsToTrack (0, 0, -1, false); }, "0,1,3,4|2" },
        { "duplicate", [&] { main->duplicateTrackEffect (0, first); }, "0,3,1|2" },
        { "move later", [&] { main->moveEffect (0, first, +1); }, "1,0|2" },
        { "move first earlier", [&] { main->moveEffect (0, first, -1); }, "0,1|2" },
        { "move last later", [&] { main->moveEffect (0, first + 1, +1); }, "0,1|2" },
        { "remove", [&] { main->removeEffect (0, first); }, "1|2" },
        { "remove what is not there", [&] { main->removeEffect (0, 999); }, "0,1|2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = chains();
        const int lastLink = p.lastLink;
        c.run();
        EXPECT_EQ (chains(), c.after);
        EXPECT_EQ (main->undoHistory.undoCount(), 1u);
        EXPECT_TRUE (main->unsavedChanges);
        main->undo();
        EXPECT_EQ (chains(), before);
        // Undo brings back the chains; the counters go on, so no id or group is given twice.
        p.nextId = first + 2;
        p.lastLink = lastLink;
        main->undoHistory.clear();
        main->unsavedChanges = false;
    }
}

TEST_F (EffectChain, LinkingSharesOneBlockAndUnlinkingKeepsTheValues)
{
    auto& p = main->project;
    main->copyEffectsToTrack (1, 0, first, true);
    const auto eq = [&]() -> brenvo::Effect& { return p.tracks[0].effects[0]; };
    const auto copy = [&]() -> brenvo::Effect& { return p.tracks[1].effects[1]; };
    EXPECT_EQ (eq().params, copy().params);
    EXPECT_EQ (eq().link, 1);
    EXPECT_EQ (copy().link, 1);

    // Linking the linked effect again joins its group: no new group.
    main->copyEffectsToTrack (1, 0, first, true);
    EXPECT_EQ (p.lastLink, 1);
    EXPECT_EQ (p.tracks[1].effects[2].link, 1);

    // On/off is shared too, without an undo step.
    main->undoHistory.clear();
    main->toggleEffect (copy().params);
    EXPECT_FALSE (eq().params->on.load());
    EXPECT_EQ (main->undoHistory.undoCount(), 0u);

    copy().params->params[0].store (0.8f);
    main->unlinkEffect (1, copy().id);
    EXPECT_EQ (copy().link, 0);
    EXPECT_NE (copy().params, eq().params);
    EXPECT_EQ (copy().params->params[0].load(), 0.8f);
    EXPECT_FALSE (copy().params->on.load());
    EXPECT_EQ (eq().link, 1);
    EXPECT_EQ (p.tracks[1].effects[2].params, eq().params); // the rest of the group keeps the block
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);
}

namespace
{
// A knob turned as a hand turns it: pressed in its middle and dragged up by dy pixels.
void turnKnob (FxKnob& knob, int dy)
{
    const juce::Point<float> from (38.0f, 30.0f), to (38.0f, 30.0f - (float) dy);
    const auto now = juce::Time::getCurrentTime();
    const auto event = [&] (juce::Point<float> at) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &knob, &knob, now, from, now, 1, false);
    };
    knob.mouseDown (event (from));
    knob.mouseDrag (event (to));
    knob.mouseUp (event (to));
}
} // namespace

// The eq of the first track linked onto the second, then unlinked there: the knobs of its card
// and of its effect window row turn the second track's eq alone; after Ctrl+Z they turn the block
// the effect holds again.
TEST_F (EffectChain, KnobsTurnTheBlockTheirEffectHoldsAfterUnlinkAndItsUndo)
{
    auto& p = main->project;
    main->copyEffectsToTrack (1, 0, first, true);
    const int copyId = p.tracks[1].effects[1].id;
    main->timeline.view.selectedTrack = 1;
    main->runTimerTick();
    main->fxOpenTable (1);
    ASSERT_NE (main->fxWindow, nullptr);
    auto& window = *main->fxWindow;
    const brenvo::fxwindow::Geometry geo (window.getWidth(), window.getHeight());
    window.mouseDown (mouseAt (window, geo.row (1, 0).getCentre()));
    window.mouseUp (mouseAt (window, geo.row (1, 0).getCentre()));
    ASSERT_EQ (window.getSelectedId(), copyId);
    ASSERT_EQ (main->chainPanel.cardEffectId (1), copyId);

    const auto bass = [&] (int track) { return p.tracks[(size_t) track].effects[track == 0 ? 0 : 1].params->params[0].load(); };
    const auto tick = [&] { main->runTimerTick(); window.timerCallback(); };
    struct Knob
    {
        const char* where;
        std::function<FxKnob*()> knob;
    };
    const Knob knobs[] = {
        { "card", [&] { return main->chainPanel.knob (1, 2); } },
        { "window", [&] { return window.knob (2); } },
    };

    main->unlinkEffect (1, copyId);
    tick();
    const auto steps = main->undoHistory.undoCount();
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.where);
        const float source = bass (0), copy = bass (1);
        turnKnob (*k.knob(), 40);
        EXPECT_EQ (bass (0), source) << "the other track's eq stays";
        EXPECT_NEAR (bass (1), copy + 0.2f, 1e-5f);
        EXPECT_NEAR (k.knob()->getValue(), bass (1), 1e-6f) << "the knob shows what it turned";
    }

    main->undo();
    tick();
    ASSERT_EQ (p.tracks[1].effects[1].id, copyId);
    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.where);
        const float copy = bass (1);
        turnKnob (*k.knob(), -40);
        EXPECT_NEAR (bass (1), copy - 0.2f, 1e-5f) << "the block the effect holds again";
        if (p.tracks[1].effects[1].params == p.tracks[0].effects[0].params)
        {
            EXPECT_EQ (bass (0), bass (1));
        }
    }
    EXPECT_EQ (main->undoHistory.undoCount(), steps - 1) << "knob turns are no undo steps";
}

TEST_F (EffectChain, EffectsArePreparedAtTheEngineRateBeforeTheyArePublished)
{
    auto& p = main->project;
    main->copyEffectsToTrack (1, 0, -1, true);
    main->duplicateTrackEffect (1, p.tracks[1].effects[0].id);
    main->addBuiltinEffect (1, brenvo::EffectType::tune);
    for (const auto& t : p.tracks)
        for (const auto& e : t.effects)
            EXPECT_EQ (e.processor->preparedRate, 48000.0) << "effect " << e.id;
}

TEST_F (EffectChain, PlugInsAreAddedAndCopiedWithTheirOwnInstances)
{
    auto& p = main->project;
    brenvo::pluginEffectFactory() = brenvo::createPluginEffectProcessor;
    PluginRegistry::instance().sampleRate = 44100.0; // the instance is made at another rate than the engine's
    const auto gain = scannedTestPlugin ("BrenvoTestGain");

    main->addPluginEffect (0, gain);
    ASSERT_EQ (p.tracks[0].effects.size(), 3u);
    const auto added = p.tracks[0].effects[2];
    EXPECT_EQ (added.name, gain.name);
    auto fx = std::dynamic_pointer_cast<brenvo::PluginEffect> (added.processor);
    ASSERT_NE (fx, nullptr);
    EXPECT_TRUE (fx->isPrepared());
    EXPECT_EQ (fx->getPreparedRate(), 48000.0);
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);

    main->copyEffectsToTrack (1, 0, added.id, true);
    const auto copy = p.tracks[1].effects.back();
    auto copyFx = std::dynamic_pointer_cast<brenvo::PluginEffect> (copy.processor);
    ASSERT_NE (copyFx, nullptr);
    EXPECT_NE (copyFx, fx);
    EXPECT_EQ (copy.params, added.params);
    EXPECT_EQ (copyFx->getPreparedRate(), 48000.0);

    // Gone from this computer: the copy is left out without a word, the add gets a message.
    PluginRegistry::instance().knownPlugins.clear();
    const auto before = chainText (p.tracks);
    main->copyEffectsToTrack (1, 0, added.id, false);
    EXPECT_EQ (chainText (p.tracks), before);
    main->duplicateTrackEffect (0, added.id);
    EXPECT_EQ (chainText (p.tracks), before);
    EXPECT_EQ (main->getOverlay(), nullptr);

    const auto steps = main->undoHistory.undoCount();
    main->addPluginEffect (0, gain);
    auto* message = dynamic_cast<MessageOverlay*> (main->getOverlay());
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), cz ("Plugin se nepodařilo načíst"));
    EXPECT_TRUE (message->getText().startsWith (gain.name + ": ")) << message->getText();
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
    EXPECT_EQ (chainText (p.tracks), before);
}

// Two tracks play the same low and high tone; the first track's equaliser is linked onto the
// second. Raising "Basy" on the first raises the low band of both renders, measured by sox.
TEST_F (EffectChain, ALinkedEqualiserRaisesTheBassOfBothTracks)
{
    BRENVO_REQUIRE_TOOL ("sox");
    auto& p = main->project;
    const double rate = 48000.0;
    auto tone = std::make_shared<brenvo::Source>();
    tone->sampleRate = rate;
    tone->buffer.setSize (2, (int) rate);
    const auto low = sine (80.0, rate, (int) rate, 0.2f), high = sine (3000.0, rate, (int) rate, 0.2f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < (int) rate; ++i)
            tone->buffer.setSample (ch, i, low[(size_t) i] + high[(size_t) i]);
    tone->peaks = brenvo::computePeaks (tone->buffer);
    for (auto& t : p.tracks)
    {
        t.effects.clear();
        auto clip = silentClip (p, 0.0, 1.0);
        clip.source = tone;
        t.clips.push_back (clip);
    }
    main->addBuiltinEffect (0, brenvo::EffectType::eq);
    main->copyEffectsToTrack (1, 0, p.tracks[0].effects[0].id, true);

    const auto folder = freshFolder ("linked-eq");
    // The low band's level in dB of each track's render.
    const auto lowBand = [&] (int track) {
        juce::AudioBuffer<float> out (2, 0);
        main->engine.renderTrackOffline (track, rate, [&] (const float* l, const float* r, int n, double) {
            const int at = out.getNumSamples();
            out.setSize (2, at + n, true);
            out.copyFrom (0, at, l, n);
            out.copyFrom (1, at, r, n);
            return true;
        });
        const auto wide = folder.getChildFile ("wide.wav"), band = folder.getChildFile ("low.wav");
        EXPECT_TRUE (writeWav (wide, out, rate));
        EXPECT_EQ (runTool ({ "sox", wide.getFullPathName(), band.getFullPathName(), "sinc", "-200" }).exitCode, 0);
        juce::AudioBuffer<float> banded;
        double bandRate = 0.0;
        EXPECT_TRUE (readWav (band, banded, bandRate));
        const int skip = (int) (0.2 * rate);
        return toDb (rmsOf (banded.getReadPointer (0) + skip, banded.getNumSamples() - 2 * skip));
    };

    const double flat0 = lowBand (0), flat1 = lowBand (1);
    p.tracks[0].effects[0].params->params[0].store (1.0f); // "Basy" at +12 dB, on the first track only
    const double raised0 = lowBand (0), raised1 = lowBand (1);
    std::printf ("[ figure ] linked EQ low band: track 1 %+.1f dB, track 2 %+.1f dB\n", raised0 - flat0, raised1 - flat1);
    EXPECT_GT (raised0 - flat0, 6.0);
    EXPECT_NEAR (raised1 - flat1, raised0 - flat0, 0.1);

    main->unlinkEffect (1, p.tracks[1].effects[0].id);
    p.tracks[0].effects[0].params->params[0].store (0.5f);
    EXPECT_NEAR (lowBand (1), raised1, 0.1); // unlinked: the second keeps its raised bass
}

// The main timer keeps pitch corrections of one group in step: a change on one card reaches the
// other within a tick, and the chain panel's knob shows it.
TEST_F (EffectChain, TheTimerKeepsPitchCorrectionGroupsInStep)
{
    auto& p = main->project;
    main->addBuiltinEffect (0, brenvo::EffectType::tune);
    main->addBuiltinEffect (1, brenvo::EffectType::tune);
    auto& first = *p.tracks[0].effects.back().params;
    auto& second = *p.tracks[1].effects.back().params;
    first.params[20].store (0.25f);
    second.params[20].store (0.25f);
    main->runTimerTick();

    second.params[1].store (0.123f); // "Míra"
    second.params[14].store (0.9f);  // "Posun" stays on its own track
    main->runTimerTick();
    EXPECT_EQ (first.params[1].load(), 0.123f);
    EXPECT_NE (first.params[14].load(), 0.9f);
}

// The "+ Přidat efekt" menu reaches the test instead of the screen; a chosen item adds its effect
// as one undo step, a dismissed menu changes nothing.
TEST_F (EffectChain, AShownMenuActsOnTheChosenItemOnly)
{
    auto& shown = shownMenus();
    shown.clear();
    main->fxShowAddMenu (1, {});
    ASSERT_EQ (shown.size(), 1u);
    shown[0].choose (0);
    EXPECT_EQ (chains(), "0,1|2");

    int chorus = 0;
    for (int id : shown[0].menu.ids())
        if (shown[0].menu.find (id)->text.startsWith ("Chorus"))
            chorus = id;
    ASSERT_NE (chorus, 0) << shown[0].menu.texts().joinIntoString (", ");
    shown[0].choose (chorus);
    ASSERT_EQ (main->project.tracks[1].effects.size(), 2u);
    EXPECT_EQ (main->project.tracks[1].effects[1].type, brenvo::EffectType::chorus);
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);
}
