#include "PluginHostFixture.h"

#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace brenvo::test
{
namespace
{
const char* const gainClassId = "4272656E766F546573744761696E3031";
const char* const monoClassId = "4272656E766F546573744D6F6E6F3032";

// A ".vstpreset" as the VST3 SDK lays it out: header (magic, version, class id, offset of the
// chunk list), the component state, then the chunk list naming it.
juce::MemoryBlock vstPreset (const char* classId, float gain)
{
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId, 32);
    out.writeInt64 (48 + 8);
    out.write ("BRTP", 4);
    out.writeFloat (gain);
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (48);
    out.writeInt64 (8);
    return out.getMemoryBlock();
}

juce::File presetFile (const juce::MemoryBlock& data)
{
    static int counter = 0;
    auto file = freshFolder ("preset").getChildFile ("p" + juce::String (++counter) + ".vstpreset");
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

float outputGain (PluginEffect& fx)
{
    auto left = sine (440.0, 44100.0, 256, 0.5f);
    auto right = left;
    const auto in = left;
    fx.process (left.data(), right.data(), 256, nullptr);
    return left[10] / in[10];
}

juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }
} // namespace

TEST_F (PluginHostTest, VstPresetImportAcceptsOnlyWholePresetsForThisPlugin)
{
    scanTestPlugins ({ "BrenvoTestGain" });
    Effect slot;
    const auto fx = makeKnownPluginEffect ("Brenvo Test Gain", &slot);
    ASSERT_NE (fx, nullptr);
    ASSERT_NEAR (outputGain (*fx), 0.5f, 1.0e-6f);

    const auto unreadable = utf8 ("Soubor předvolby se nepodařilo přečíst.");
    const auto refused = utf8 ("Plugin tuhle předvolbu nepřijal. Je určená pro jiný plugin?");
    const auto valid = vstPreset (gainClassId, 0.25f);

    struct Case
    {
        const char* what;
        juce::File file;
        const juce::String& error;
    };
    const Case cases[] = {
        { "missing file", freshFolder ("none").getChildFile ("x.vstpreset"), unreadable },
        { "empty file", presetFile ({}), unreadable },
        { "47 bytes", presetFile (juce::MemoryBlock (valid.getData(), 47)), unreadable },
        { "48-byte header only", presetFile (juce::MemoryBlock (valid.getData(), 48)), refused },
        { "another plug-in's preset", presetFile (vstPreset (monoClassId, 0.25f)), refused },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        EXPECT_FALSE (PluginEffect::loadVstPreset (slot, c.file, error));
        EXPECT_EQ (error, c.error);
        EXPECT_NEAR (outputGain (*fx), 0.5f, 1.0e-6f);
    }

    juce::String error = "old";
    EXPECT_TRUE (PluginEffect::loadVstPreset (slot, presetFile (valid), error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_NEAR (outputGain (*fx), 0.25f, 1.0e-6f);

    // A slot whose plug-in is not running has nothing to take the preset.
    Effect missing = slot;
    missing.processor.reset();
    EXPECT_FALSE (PluginEffect::loadVstPreset (missing, presetFile (valid), error));
    EXPECT_TRUE (error.contains (utf8 ("není načtený"))) << error;
}

// Read whole on the message thread, a preset is capped like every other file the program reads.
TEST_F (PluginHostTest, VstPresetLargerThanTheCapIsNotRead)
{
    scanTestPlugins ({ "BrenvoTestGain" });
    Effect slot;
    const auto fx = makeKnownPluginEffect ("Brenvo Test Gain", &slot);
    ASSERT_NE (fx, nullptr);

    // A whole preset, then padding up to one byte over the cap (sparse: no disk space taken).
    const auto file = presetFile (vstPreset (gainClassId, 0.25f));
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) PluginEffect::maxPresetFileBytes + 1), 0);

    juce::String error;
    EXPECT_FALSE (PluginEffect::loadVstPreset (slot, file, error));
    EXPECT_EQ (error, utf8 ("Soubor předvolby se nepodařilo přečíst."));
    EXPECT_NEAR (outputGain (*fx), 0.5f, 1.0e-6f);

    // A pipe under the name is not opened at all (opening one blocks until someone writes).
    const auto pipe = freshFolder ("roura").getChildFile ("p.vstpreset");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (PluginEffect::loadVstPreset (slot, pipe, error));
    EXPECT_EQ (error, utf8 ("Soubor předvolby se nepodařilo přečíst."));
}

TEST_F (PluginHostTest, VstPresetWaitsForTheAudioThreadsLock)
{
    scanTestPlugins ({ "BrenvoTestGain" });
    Effect slot;
    const auto fx = makeKnownPluginEffect ("Brenvo Test Gain", &slot);
    ASSERT_NE (fx, nullptr);
    const auto file = presetFile (vstPreset (gainClassId, 0.25f));

    // Stands in for a processing block holding the lock for 150 ms.
    std::atomic<bool> held { false };
    std::atomic<double> releasing { 0.0 };
    std::thread processing ([&] {
        ScopedLock guard (fx->getLock());
        held = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (150));
        releasing = juce::Time::getMillisecondCounterHiRes();
    });
    while (! held)
        std::this_thread::yield();

    juce::String error;
    EXPECT_TRUE (PluginEffect::loadVstPreset (slot, file, error)) << error;
    // Ended after the block let go, however late this thread ran.
    EXPECT_GT (releasing.load(), 0.0);
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes(), releasing.load());
    processing.join();
}

TEST_F (PluginHostTest, VstPresetRefusedForOtherPluginFormats)
{
    scanTestPlugins ({ "BrenvoTestGain" });
    Effect slot;
    const auto fx = makeKnownPluginEffect ("Brenvo Test Gain", &slot);
    ASSERT_NE (fx, nullptr);

    auto description = fx->getDescription();
    description.pluginFormatName = "LV2";
    juce::String createError;
    auto instance = PluginRegistry::instance().createInstance (fx->getDescription(), createError);
    ASSERT_NE (instance, nullptr);
    PluginEffect lv2 (std::move (instance), description);

    juce::String error;
    EXPECT_FALSE (PluginEffect::loadVstPreset (lv2, presetFile (vstPreset (gainClassId, 0.25f)), error));
    EXPECT_EQ (error, utf8 ("Předvolby .vstpreset umí načíst jen pluginy VST3."));
}
} // namespace brenvo::test
