#include "PluginHostFixture.h"

#include "effects/EffectJson.h"
#include "platform/GuardedReader.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace brenvo::test
{
namespace
{
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }
} // namespace

TEST_F (PluginHostTest, BlocklistReadsIdentifierAndNameAtTheFirstBar)
{
    auto& registry = PluginRegistry::instance();
    blocklistFile().replaceWithText ("a.vst3|Alpha\r\n|no id\nno bar\rb.vst3|Be|ta\nc.vst3|");
    registry.loadBlocklist();

    EXPECT_EQ (registry.blockedIds, juce::StringArray ({ "a.vst3", "b.vst3", "c.vst3" }));
    EXPECT_EQ (registry.blockedNames, juce::StringArray ({ "Alpha", "Be|ta", "" }));
    EXPECT_TRUE (registry.takeCrashedPluginName().isEmpty());

    registry.saveBlocklist();
    EXPECT_EQ (blocklistFile().loadFileAsString(), "a.vst3|Alpha\nb.vst3|Be|ta\nc.vst3|");

    blocklistFile().deleteFile();
    registry.unblockAll();
    EXPECT_TRUE (registry.blockedIds.isEmpty());
    EXPECT_TRUE (registry.blockedNames.isEmpty());
}

TEST_F (PluginHostTest, SurvivingCrashFlagBlocksOnceAndIsRemoved)
{
    auto& registry = PluginRegistry::instance();

    struct Case
    {
        const char* blocklist;
        const char* flag;
        bool blocks;
    };
    const Case cases[] = {
        { "", "/x/Crashy.vst3\nCrashy", true },
        { "/x/Crashy.vst3|Crashy", "/x/Crashy.vst3\nCrashy", false }, // already blocked
        { "", "/x/Crashy.vst3", false },                              // one line only
        { "", "\nCrashy", false },                                    // no identifier
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flag);
        registry.unblockAll();
        if (*c.blocklist != 0)
            blocklistFile().replaceWithText (c.blocklist);
        crashFlagFile().replaceWithText (c.flag);

        registry.loadBlocklist();
        EXPECT_FALSE (crashFlagFile().exists());
        const bool listed = *c.blocklist != 0 || c.blocks;
        EXPECT_EQ (registry.blockedIds, listed ? juce::StringArray ("/x/Crashy.vst3") : juce::StringArray());
        EXPECT_EQ (registry.takeCrashedPluginName(), c.blocks ? "Crashy" : "");
        if (c.blocks)
        {
            EXPECT_EQ (blocklistFile().loadFileAsString(), "/x/Crashy.vst3|Crashy");
        }

        // The next start finds no flag: nothing more to say.
        registry.loadBlocklist();
        EXPECT_TRUE (registry.takeCrashedPluginName().isEmpty());
    }
}

// While the blocklist cannot be written, the flag is what blocks the plug-in at the next start:
// it stays, survives other instantiations, and goes only once the block is on disk.
TEST_F (PluginHostTest, CrashFlagStaysUntilTheBlockIsSaved)
{
    scanTestPlugins ({ "BrenvoTestGain" });
    auto& registry = PluginRegistry::instance();
    const auto crash = juce::String ("/x/Crashy.vst3\nCrashy");
    ASSERT_TRUE (blocklistFile().createDirectory().wasOk()); // a folder where the list belongs
    crashFlagFile().replaceWithText (crash, false, false, "\n");

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start + 1));
        registry.loadBlocklist();
        EXPECT_EQ (registry.blockedIds, juce::StringArray ("/x/Crashy.vst3"));
        EXPECT_TRUE (registry.blocklistError.isNotEmpty());
        const auto notice = registry.takeCrashNotice(); // told again at every start it stays unsaved
        EXPECT_EQ (notice.title, "Plugin shodil program");
        EXPECT_EQ (notice.text, utf8 ("Při minulém běhu spadl program při načítání pluginu „Crashy“. Příště se už nenačte."));
        EXPECT_TRUE (notice.detail.startsWith (utf8 ("Seznam zablokovaných pluginů se ale nepodařilo uložit"))) << notice.detail;
        EXPECT_TRUE (notice.detail.endsWith (registry.blocklistError));
        EXPECT_EQ (crashFlagFile().loadFileAsString(), crash);

        // Another plug-in made meanwhile leaves the kept flag as it is.
        const auto type = knownType ("Brenvo Test Gain");
        ASSERT_NE (type, nullptr);
        juce::String error;
        EXPECT_NE (registry.makePluginEffect (*type, 4, error).processor, nullptr) << error;
        EXPECT_EQ (crashFlagFile().loadFileAsString(), crash);
    }

    // The list can be written again: saved at the next start, then the flag goes.
    ASSERT_TRUE (blocklistFile().deleteRecursively());
    registry.loadBlocklist();
    EXPECT_TRUE (registry.blocklistError.isEmpty());
    EXPECT_EQ (registry.takeCrashNotice().detail, utf8 ("Povolit ho jde v nabídce Efekty."));
    EXPECT_TRUE (registry.takeCrashNotice().title.isEmpty()) << "told once";
    EXPECT_EQ (blocklistFile().loadFileAsString(), "/x/Crashy.vst3|Crashy");
    EXPECT_FALSE (crashFlagFile().exists());

    // Saved during the run, at the next instantiation, the flag is the normal guard again.
    ASSERT_TRUE (blocklistFile().deleteFile());
    ASSERT_TRUE (blocklistFile().createDirectory().wasOk());
    crashFlagFile().replaceWithText (crash, false, false, "\n");
    registry.loadBlocklist();
    ASSERT_TRUE (blocklistFile().deleteRecursively());
    juce::String error;
    EXPECT_NE (registry.makePluginEffect (*knownType ("Brenvo Test Gain"), 5, error).processor, nullptr) << error;
    EXPECT_EQ (blocklistFile().loadFileAsString(), "/x/Crashy.vst3|Crashy");
    EXPECT_FALSE (crashFlagFile().exists());

    // "Povolit vše" lets a plug-in of a kept flag run again too.
    ASSERT_TRUE (blocklistFile().deleteFile());
    ASSERT_TRUE (blocklistFile().createDirectory().wasOk());
    crashFlagFile().replaceWithText (crash, false, false, "\n");
    registry.loadBlocklist();
    ASSERT_TRUE (blocklistFile().deleteRecursively());
    registry.unblockAll();
    EXPECT_FALSE (crashFlagFile().exists());
    registry.loadBlocklist();
    EXPECT_TRUE (registry.blockedIds.isEmpty());
}

// The plug-in list and the descriptions that projects carry go through the checked XML reader.
// Elements nested past the stack, plainly or with "<" in an overlong UTF-8 form (C0 BC), which the
// framework's parser reads as "<" though no byte of it is one: in the plug-in list (kept aside, the
// program starts with an empty list), in a description and in a saved state from a song.
TEST_F (PluginHostTest, DeeplyNestedPluginXmlIsRefusedAndTheListKeptAside)
{
    scanTestPlugins ({ "BrenvoTestGain" });
    const auto type = knownType ("Brenvo Test Gain");
    ASSERT_NE (type, nullptr);
    const auto description = type->createXml()->toString();
    auto& registry = PluginRegistry::instance();

    for (const std::string level : { "<PLUGIN>", "\xc0\xbcPLUGIN>", "\xe0\x80\xbcPLUGIN>" })
    {
        SCOPED_TRACE (level);
        std::string deep;
        for (int i = 0; i < 300000; ++i)
            deep += level;
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KNOWNPLUGINS>" + deep + "</KNOWNPLUGINS>";
        ASSERT_TRUE (pluginListFile().replaceWithData (text.data(), text.size()));

        registry.knownPlugins.clear();
        registry.loadKnownList();
        EXPECT_EQ (registry.knownPlugins.getNumTypes(), 0);
        const auto aside = pluginListFile().getSiblingFile ("pluginy-poskozene.xml");
        EXPECT_EQ (aside.getSize(), (juce::int64) text.size());
        aside.deleteFile();
        registry.knownPlugins.addType (*type);

        const auto deepText = juce::String::createStringFromData (deep.data(), (int) deep.size());
        EXPECT_EQ (createPluginEffectProcessor (deepText, {}), nullptr);

        // A state as the framework's host writes it: a mark, the length, the XML text.
        const auto stateXml = "<VST3PluginState>" + deep + "</VST3PluginState>";
        juce::MemoryOutputStream state;
        state.writeInt (0x21324356);
        state.writeInt ((int) stateXml.size() + 1);
        state.write (stateXml.data(), stateXml.size());
        state.writeByte (0);
        EXPECT_EQ (createPluginEffectProcessor (description, state.getMemoryBlock()), nullptr);
    }
}

// Plug-ins in folders whose names are no UTF-8 (a lone surrogate's bytes, a Latin-1 byte) are kept
// in the list and the blocklist as they are: the next start reads both back, nothing is damaged.
TEST_F (PluginHostTest, OddFolderNamesReadBackFromTheListAndTheBlocklist)
{
    const std::vector<std::string> paths { "/opt/\xed\xa0\x80/A.vst3", "/opt/Caf\xe9/B.vst3", "/opt/\xf4\x90\x80\x80/C.vst3",
                                           "/opt/Zp\xc4\x9bv/D.vst3" };
    auto& registry = PluginRegistry::instance();
    takeKeptAsideSettings(); // what tests before told
    takeMarkedSettings();
    for (size_t i = 0; i < paths.size(); ++i)
    {
        juce::PluginDescription d;
        d.name = "P" + juce::String ((int) i);
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = juce::String (juce::CharPointer_UTF8 (paths[i].data()), juce::CharPointer_UTF8 (paths[i].data() + paths[i].size()));
        d.uniqueId = (int) i + 1;
        registry.knownPlugins.addType (d);
        registry.blockedIds.add (d.fileOrIdentifier);
        registry.blockedNames.add (d.name);
    }
    ASSERT_TRUE (registry.saveKnownList());
    ASSERT_TRUE (registry.saveBlocklist());

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start);
        registry.knownPlugins.clear();
        registry.loadKnownList();
        registry.loadBlocklist();
        ASSERT_EQ (registry.knownPlugins.getNumTypes(), (int) paths.size());
        for (const auto& type : registry.knownPlugins.getTypes())
        {
            const auto index = (size_t) type.name.getTrailingIntValue();
            EXPECT_EQ (std::string (type.fileOrIdentifier.toRawUTF8()), paths[index]) << type.name;
            EXPECT_TRUE (registry.isBlocked (type)) << type.name;
        }
        EXPECT_TRUE (takeKeptAsideSettings().isEmpty());
        EXPECT_TRUE (takeMarkedSettings().isEmpty());
        EXPECT_FALSE (pluginListFile().getSiblingFile ("pluginy-poskozene.xml").exists());
        ASSERT_TRUE (registry.saveKnownList());
    }
}

TEST_F (PluginHostTest, EffectListLeavesInstrumentsOutAndSortsIgnoringCase)
{
    auto& registry = PluginRegistry::instance();
    auto add = [&] (const char* name, bool instrument) {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = juce::String ("/p/") + name + ".vst3";
        d.uniqueId = (int) juce::String (name).hashCode();
        d.isInstrument = instrument;
        registry.knownPlugins.addType (d);
    };
    add ("beta", false);
    add ("Synth", true);
    add ("Alpha", false);
    add ("gamma", false);
    registry.blockedIds.add ("/p/gamma.vst3");
    registry.blockedNames.add ("gamma");

    juce::StringArray names;
    for (const auto& d : registry.getEffectPlugins())
        names.add (d.name);
    EXPECT_EQ (names, juce::StringArray ({ "Alpha", "beta", "gamma" })); // blocked ones stay listed
}

TEST_F (PluginHostTest, BlockedPluginIsRefusedWithoutTouchingTheFlag)
{
    scanTestPlugins ({ "BrenvoTestGain" });
    auto& registry = PluginRegistry::instance();
    const auto type = knownType ("Brenvo Test Gain");
    ASSERT_NE (type, nullptr);

    registry.blockedIds.add (type->fileOrIdentifier);
    registry.blockedNames.add (type->name);
    crashFlagFile().replaceWithText ("sentinel");

    juce::String error;
    const auto effect = registry.makePluginEffect (*type, 7, error);
    EXPECT_EQ (effect.processor, nullptr);
    EXPECT_EQ (effect.type, EffectType::plugin);
    EXPECT_EQ (error, utf8 ("Plugin „Brenvo Test Gain“ dříve shodil program, proto je vypnutý. Povolit ho jde v nabídce Efekty."));
    EXPECT_EQ (crashFlagFile().loadFileAsString(), "sentinel");

    registry.unblockAll();
    crashFlagFile().deleteFile();
    const auto created = registry.makePluginEffect (*type, 8, error);
    EXPECT_NE (created.processor, nullptr) << error;
    EXPECT_EQ (created.name, "Brenvo Test Gain");
    EXPECT_FALSE (crashFlagFile().exists());
}

// A project, preset or package names the binary to load; only scanned plug-ins may run.
TEST_F (PluginHostTest, DescriptionsOutsideTheKnownListAreNeverLoaded)
{
    scanTestPlugins ({ "BrenvoTestCrash" });
    const auto scanned = knownType ("Brenvo Test Crash");
    ASSERT_NE (scanned, nullptr);

    // The same binary in a folder the user never scanned: loading it would abort this process.
    const auto elsewhere = freshFolder ("received").getChildFile ("BrenvoTestCrash.vst3");
    ASSERT_TRUE (testPluginBundle ("BrenvoTestCrash").copyDirectoryTo (elsewhere));
    auto foreign = *scanned;
    foreign.fileOrIdentifier = elsewhere.getFullPathName();

    ::setenv ("BRENVO_TEST_PLUGIN_CRASH", "1", 1);
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("type", "plugin");
    object->setProperty ("name", utf8 ("Cizí plugin"));
    object->setProperty ("plugin", foreign.createXml()->toString());
    object->setProperty ("state", "8.abcdefghijk");
    const juce::var value (object.release());

    EffectLinkMap links;
    Effect slot;
    ASSERT_TRUE (effectFromVar (value, slot, 1, links));
    ::unsetenv ("BRENVO_TEST_PLUGIN_CRASH");

    EXPECT_EQ (slot.processor, nullptr);
    EXPECT_FALSE (slot.params->on.load());
    // The missing plug-in's settings go back out unchanged at the next save.
    EXPECT_EQ (effectToVar (slot)["state"].toString(), "8.abcdefghijk");
    EXPECT_EQ (effectToVar (slot)["plugin"].toString(), value["plugin"].toString());

    juce::String error;
    EXPECT_EQ (PluginRegistry::instance().createInstance (foreign, error), nullptr);
    EXPECT_TRUE (error.contains (utf8 ("není mezi nalezenými pluginy"))) << error;
}

// What projects and presets hand back: a description text and the saved state.
TEST_F (PluginHostTest, FactoryRebuildsOnlyFromAKnownDescriptionWithItsState)
{
    scanTestPlugins ({ "BrenvoTestGain" });
    const auto type = knownType ("Brenvo Test Gain");
    ASSERT_NE (type, nullptr);

    for (const char* text : { "", "not xml", "<x/>", "<PLUGIN/>" })
        EXPECT_EQ (createPluginEffectProcessor (text, {}), nullptr) << text;

    // The state a saved effect carries: this one's gain turned down to 0.25.
    const auto original = makeKnownPluginEffect ("Brenvo Test Gain");
    ASSERT_NE (original, nullptr);
    ASSERT_EQ (original->getInstance()->getParameters().size(), 1);
    original->getInstance()->getParameters()[0]->setValueNotifyingHost (0.25f);
    const auto state = original->getState();

    const auto processor = createPluginEffectProcessor (type->createXml()->toString(), state);
    const auto fx = std::dynamic_pointer_cast<PluginEffect> (processor);
    ASSERT_NE (fx, nullptr);
    EXPECT_TRUE (fx->isPrepared());

    float left[64], right[64];
    std::fill (std::begin (left), std::end (left), 0.5f);
    std::fill (std::begin (right), std::end (right), 0.5f);
    fx->process (left, right, 64, nullptr);
    EXPECT_FLOAT_EQ (left[63], 0.125f);
    EXPECT_FLOAT_EQ (right[63], 0.125f);

    // It joined the live list, so the timer's service reaches it.
    bool listed = false;
    {
        ScopedLock guard (livePluginEffectsLock());
        for (const auto& entry : livePluginEffects())
            listed = listed || entry.lock() == fx;
    }
    EXPECT_TRUE (listed);
}

// A plug-in whose file went away since the scan: JUCE's reason comes back and no flag is left,
// so the next start blocks nothing.
TEST_F (PluginHostTest, FailedInstantiationSaysWhyAndLeavesNoFlag)
{
    scanTestPlugins ({ "BrenvoTestGain" });
    const auto type = knownType ("Brenvo Test Gain");
    ASSERT_NE (type, nullptr);
    ASSERT_TRUE (juce::File (type->fileOrIdentifier).deleteRecursively());

    juce::String error;
    const auto effect = PluginRegistry::instance().makePluginEffect (*type, 3, error);
    EXPECT_EQ (effect.processor, nullptr);
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (crashFlagFile().exists());

    PluginRegistry::instance().loadBlocklist();
    EXPECT_TRUE (PluginRegistry::instance().blockedIds.isEmpty());
    EXPECT_TRUE (PluginRegistry::instance().takeCrashedPluginName().isEmpty());
}
} // namespace brenvo::test
