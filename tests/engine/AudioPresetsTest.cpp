/*
 * Checks the stored audio presets: reading them from JSON, saving them to a file, editing the
 * list, and moving a preset to and from an audio device. A list carries its presets and the index
 * of the selected one, with -1 for none, while the file records the selection by name under
 * "last". Channel sets travel as hexadecimal text, where bit 0 is the first channel. Loading keeps
 * unusable content in a second file beside the first, so a later save cannot destroy it. Only the
 * last test needs a message thread and a fake device manager.
 */
#include "engine/AudioPresets.h"

#include "support/FakeAudioDevice.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <climits>

using brenvo::test::FakeDeviceManager;
using brenvo::test::FakeDeviceSpec;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Buffer and bits differ from the defaults of 480 and 24, so a value lost on the way through a
// file shows up when presets are compared.
AudioPreset preset (const char* name, double rate = 48000.0)
{
    AudioPreset p;
    p.name = cz (name);
    p.type = "Fake";
    p.output = "Fake Out A";
    p.input = "Fake In A";
    p.outChannels = "3";
    p.inChannels = "1";
    p.rate = rate;
    p.buffer = 256;
    p.bits = 32;
    return p;
}
} // namespace

TEST (AudioPresets, ReadingIsLenient)
{
    // Text that is not an object with a "presets" array gives an empty list. Entries that are not
    // objects or have no name are dropped, and the selection counts only those kept: "Doma" is
    // fifth in the file but gets index 0. Names may repeat, and "last" then picks the later one,
    // index 2 for the second "A". The match is case-sensitive, so "a" selects nothing.
    const struct { const char* json; int count; int selected; } table[] {
        { "", 0, -1 },
        { "{ nonsense", 0, -1 },
        { "[1, 2]", 0, -1 },
        { R"({"presets": {"name": "a"}})", 0, -1 },
        { R"({"presets": [ {"name": ""}, {"type": "ALSA"}, 7, "x", {"name": "Doma"} ], "last": "Doma"})", 1, 0 },
        { R"({"presets": [ {"name": "A"}, {"name": "B"}, {"name": "A"} ], "last": "A"})", 3, 2 },
        { R"({"presets": [ {"name": "A"} ], "last": "a"})", 1, -1 },
        { R"({"presets": [ {"name": "A"} ]})", 1, -1 },
    };

    for (const auto& row : table)
    {
        const auto list = audioPresetsFromJson (row.json);
        EXPECT_EQ ((int) list.presets.size(), row.count) << row.json;
        EXPECT_EQ (list.selected, row.selected) << row.json;
    }
}

TEST (AudioPresets, MissingValuesKeepTheirDefaultsAndOtherTypesConvert)
{
    const auto list = audioPresetsFromJson (cz (
        R"({"presets": [ {"name": "Holé"}, {"name": 12, "rate": "44100", "buffer": 256.7, "bits": "16", "outChannels": 3} ]})"));
    ASSERT_EQ (list.presets.size(), 2u);

    // Only the name is required; texts stay empty and numbers take their defaults.
    const auto& bare = list.presets[0];
    EXPECT_EQ (bare.name, cz ("Holé"));
    EXPECT_TRUE (bare.type.isEmpty() && bare.output.isEmpty() && bare.input.isEmpty());
    EXPECT_TRUE (bare.outChannels.isEmpty() && bare.inChannels.isEmpty());
    EXPECT_EQ (bare.rate, 48000.0);
    EXPECT_EQ (bare.buffer, 480);
    EXPECT_EQ (bare.bits, 24);

    // Numbers given as text are parsed, numbers given for texts become text, and a fractional
    // buffer is cut: 256.7 becomes 256.
    const auto& odd = list.presets[1];
    EXPECT_EQ (odd.name, "12");
    EXPECT_EQ (odd.rate, 44100.0);
    EXPECT_EQ (odd.buffer, 256);
    EXPECT_EQ (odd.bits, 16);
    EXPECT_EQ (odd.outChannels, "3");
}

TEST (AudioPresets, FileRoundTripKeepsOrderSelectionAndLayout)
{
    // The inner folder is not created here, so saving has to make it.
    const auto file = brenvo::test::freshFolder ("presets").getChildFile ("Brenvo").getChildFile ("zvuk-predvolby.json");

    AudioPresetList list;
    // Two presets share a name but differ in rate, so the comparison below would notice them
    // merged or swapped. The selected one has a unique name, because a name is all the file keeps
    // of the selection.
    list.presets = { preset ("Studio", 96000.0), preset ("Doma, sluchátka", 44100.0), preset ("Studio") };
    list.selected = 1;
    // Starts non-empty to show that a successful save clears an earlier message.
    juce::String error = "old";
    ASSERT_TRUE (saveAudioPresets (file, list, error)) << error;
    EXPECT_TRUE (error.isEmpty());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // With every CRLF pair removed, a remaining line feed would be one written without its
    // carriage return.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.contains (cz ("\"Doma, sluchátka\""))) << "UTF-8, not escapes";
    EXPECT_LT (text.indexOf ("\"presets\""), text.indexOf ("\"last\""));
    const char* keys[] = { "\"name\"", "\"type\"", "\"output\"", "\"input\"", "\"outChannels\"",
                           "\"inChannels\"", "\"rate\"", "\"buffer\"", "\"bits\"" };
    // indexOf finds the first occurrence, so the keys are compared within the first preset
    // written, each against the one before it.
    for (int i = 1; i < 9; ++i)
        EXPECT_LT (text.indexOf (keys[i - 1]), text.indexOf (keys[i])) << keys[i];

    const auto back = loadAudioPresets (file);
    ASSERT_EQ (back.presets.size(), 3u);
    // Whole presets are compared, so every field that equality covers must survive, and the order
    // too.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (back.presets[i], list.presets[i]) << i;
    EXPECT_EQ (back.selected, 1);

    // Deleting the selected preset leaves "last" empty in the file.
    list.deleteSelected();
    ASSERT_TRUE (saveAudioPresets (file, list, error));
    // Parsed directly because loading gives -1 both for an empty "last" and for a missing one;
    // only the raw JSON tells them apart.
    const auto root = juce::JSON::parse (file.loadFileAsString());
    EXPECT_TRUE (root.hasProperty ("last"));
    EXPECT_EQ (root["last"].toString(), "");
    EXPECT_EQ (loadAudioPresets (file).selected, -1);

    // A file that does not exist is simply an empty list.
    EXPECT_TRUE (loadAudioPresets (file.getSiblingFile ("chybi.json")).presets.empty());
}

TEST (AudioPresets, ABrokenFileGivesNoPresetsAndIsKeptAside)
{
    const auto file = brenvo::test::freshFolder ("presets-broken").getChildFile ("zvuk-predvolby.json");
    // 200000 unclosed brackets: a parser that called itself for each one could run out of stack,
    // so loading has to give up in an orderly way.
    const auto deep = "{\"presets\": [{\"name\": \"A\"}], \"x\": " + juce::String::repeatedString ("[", 200000);
    ASSERT_TRUE (file.replaceWithText (deep));

    const auto list = loadAudioPresets (file);
    EXPECT_TRUE (list.presets.empty());
    EXPECT_EQ (list.selected, -1);
    // The copy sits in the same folder, with "-poskozene" added before the extension, and holds
    // the whole text unchanged.
    EXPECT_TRUE (file.getSiblingFile ("zvuk-predvolby-poskozene.json").loadFileAsString() == deep);

    // Numbers no int holds are clamped, not cast.
    const auto odd = audioPresetsFromJson (R"({"presets": [{"name": "A", "buffer": 1e300, "bits": "-99999999999"}]})");
    ASSERT_EQ (odd.presets.size(), 1u);
    EXPECT_EQ (odd.presets[0].buffer, INT_MAX);
    EXPECT_EQ (odd.presets[0].bits, INT_MIN);
}

TEST (AudioPresets, AFileOfSomethingElseIsKeptAsideBeforeASaveReplacesIt)
{
    const auto folder = brenvo::test::freshFolder ("presets-other");
    const auto file = folder.getChildFile ("zvuk-predvolby.json");
    const auto aside = folder.getChildFile ("zvuk-predvolby-poskozene.json");

    // All three are valid JSON, yet none has an array under "presets": one has another key, one an
    // object, one nothing.
    for (const char* text : { R"({"presety": [{"name": "Studio", "rate": 96000}], "last": "Studio"})",
                              R"({"presets": {"name": "Studio"}})", R"({})" })
    {
        // Removed for each text, so that a copy found later comes from this round.
        aside.deleteFile();
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_TRUE (loadAudioPresets (file).presets.empty()) << text;
        // The copy is made by the load itself, before anything is saved.
        EXPECT_EQ (aside.loadFileAsString(), text);

        AudioPresetList list;
        list.presets = { preset ("Nová") };
        juce::String error;
        ASSERT_TRUE (saveAudioPresets (file, list, error)) << error;
        EXPECT_EQ (aside.loadFileAsString(), text) << "the user's own file survives the save";
    }

    // A presets file with no presets is one.
    aside.deleteFile();
    // An empty array is the normal content after the last preset is deleted, so loading must not
    // take it for a foreign file.
    ASSERT_TRUE (file.replaceWithText (R"({"presets": [], "last": ""})"));
    EXPECT_TRUE (loadAudioPresets (file).presets.empty());
    EXPECT_FALSE (aside.exists());
}

TEST (AudioPresets, AFailedWriteIsReported)
{
    const auto folder = brenvo::test::freshFolder ("presets-blocked");
    // A plain file stands where the folder is needed, so the save cannot create its target
    // whatever the user's permissions.
    const auto blocker = folder.getChildFile ("Brenvo");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    AudioPresetList list;
    list.presets = { preset ("A") };
    juce::String error;
    EXPECT_FALSE (saveAudioPresets (blocker.getChildFile ("zvuk-predvolby.json"), list, error));
    EXPECT_TRUE (error.startsWith (cz ("Předvolby zvuku se nepodařilo uložit"))) << error;
}

TEST (AudioPresets, ListEditing)
{
    AudioPresetList list;

    // Blank names create nothing; a new name is trimmed and selected.
    EXPECT_FALSE (list.addNew ("", preset ("x")));
    EXPECT_FALSE (list.addNew ("  \t ", preset ("x")));
    EXPECT_TRUE (list.presets.empty());
    // With nothing selected, each edit of the selection returns false.
    EXPECT_FALSE (list.renameSelected ("A"));
    EXPECT_FALSE (list.duplicateSelected());
    EXPECT_FALSE (list.deleteSelected());
    EXPECT_FALSE (list.replaceSelected (preset ("x")));

    // The name argument replaces the one inside the preset passed in, so "ignored" must not appear
    // in the list.
    ASSERT_TRUE (list.addNew ("  Studio  ", preset ("ignored")));
    ASSERT_TRUE (list.addNew ("Doma", preset ("ignored", 44100.0)));
    EXPECT_EQ (list.presets[0].name, "Studio");
    EXPECT_EQ (list.selected, 1);

    // Renaming keeps every other field and the position.
    list.selected = 0;
    const auto before = list.presets[0];
    EXPECT_FALSE (list.renameSelected ("   "));
    ASSERT_TRUE (list.renameSelected (cz (" Zkouška ")));
    EXPECT_EQ (list.presets[0].name, cz ("Zkouška"));
    // With the old name put back, the copy must equal the preset from before, which proves that
    // nothing but the name changed.
    auto renamed = list.presets[0];
    renamed.name = before.name;
    EXPECT_EQ (renamed, before);
    EXPECT_EQ (list.presets[1].name, "Doma");

    // Each duplicate goes to the end and is selected; a copy of a copy gets a second suffix.
    ASSERT_TRUE (list.duplicateSelected());
    ASSERT_TRUE (list.duplicateSelected());
    ASSERT_EQ (list.presets.size(), 4u);
    EXPECT_EQ (list.presets[2].name, cz ("Zkouška (kopie)"));
    EXPECT_EQ (list.presets[3].name, cz ("Zkouška (kopie) (kopie)"));
    EXPECT_EQ (list.selected, 3);
    EXPECT_EQ (list.presets[3].rate, before.rate);

    // Storing the current state keeps the preset's own name.
    list.selected = 1;
    // "Doma" was stored with 44100 Hz, so 96000 shows that the values were replaced while the name
    // stayed.
    ASSERT_TRUE (list.replaceSelected (preset ("Jiné", 96000.0)));
    EXPECT_EQ (list.presets[1].name, "Doma");
    EXPECT_EQ (list.presets[1].rate, 96000.0);

    // Deleting moves the later ones up and selects nothing.
    ASSERT_TRUE (list.deleteSelected());
    EXPECT_EQ (list.selected, -1);
    ASSERT_EQ (list.presets.size(), 3u);
    EXPECT_EQ (list.presets[1].name, cz ("Zkouška (kopie)"));
}

TEST (AudioPresets, ChannelTexts)
{
    const auto bits = [] (std::initializer_list<int> on)
    {
        juce::BigInteger b;
        for (int i : on)
            b.setBit (i);
        return b;
    };

    // Channel i adds 2 to the power i, written in lowercase hex: channels 1, 3 and 10 give 2 + 8 +
    // 1024 = 1034, or "40a". An empty set writes "0", not an empty text.
    const struct { juce::BigInteger set; const char* text; } table[] {
        { bits ({ 0, 1 }), "3" },
        { bits ({ 4 }), "10" },
        { bits ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }), "ffff" },
        { bits ({ 1, 3, 10 }), "40a" },
        { bits ({}), "0" },
    };
    for (const auto& row : table)
    {
        EXPECT_EQ (channelSetText (row.set), row.text);
        EXPECT_EQ (channelSetFromText (row.text), row.set) << row.text;
    }

    // Reading accepts more than writing produces: an empty text is an empty set, and uppercase
    // digits count as well.
    EXPECT_TRUE (channelSetFromText ("").isZero());
    EXPECT_EQ (channelSetFromText ("FF"), bits ({ 0, 1, 2, 3, 4, 5, 6, 7 }));
}

TEST (AudioPresets, PresetsCaptureAndReopenTheDevice)
{
    // Declared before the manager, so it is destroyed after it.
    const juce::ScopedJuceInitialiser_GUI messageThread;
    FakeDeviceSpec second;
    second.outputs = { "Karta Out" };
    second.inputs = { "Karta In" };
    second.outputChannels = 4;
    second.inputChannels = 4;
    FakeDeviceManager dm ({ { "Fake", {} }, { "Karta", second } });
    ASSERT_TRUE (dm.openDefault().isEmpty());

    // The name and the bit depth are handed in by the caller; the other values are those of the
    // open device.
    auto p = presetFromDevice (dm, cz ("Teď"), 16);
    EXPECT_EQ (p.name, cz ("Teď"));
    EXPECT_EQ (p.type, "Fake");
    EXPECT_EQ (p.output, "Fake Out A");
    EXPECT_EQ (p.input, "Fake In A");
    EXPECT_EQ (p.outChannels, "3");
    EXPECT_EQ (p.inChannels, "3");
    EXPECT_EQ (p.rate, 44100.0); // the framework's pick: the lowest rate from 44100 up
    EXPECT_EQ (p.buffer, 480);
    EXPECT_EQ (p.bits, 16);

    // Another type with chosen channels, rate and buffer.
    AudioPreset karta;
    karta.type = "Karta";
    karta.output = "Karta Out";
    karta.input = "Karta In";
    karta.outChannels = "c"; // channels 3 and 4
    // Binary 10, the second input alone.
    karta.inChannels = "2";
    karta.rate = 96000.0;
    karta.buffer = 128;
    // One call has to switch the type and set devices, channels, rate and buffer, since the device
    // open until now belongs to "Fake".
    ASSERT_TRUE (applyPresetToDevice (dm, karta).isEmpty());
    EXPECT_EQ (dm.getCurrentAudioDeviceType(), "Karta");
    auto* device = dm.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "Karta Out");
    EXPECT_EQ (device->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (channelSetText (device->getActiveOutputChannels()), "c");
    EXPECT_EQ (channelSetText (device->getActiveInputChannels()), "2");

    // No type keeps the current one; no channel set (or "0") means the device's default
    // channels: the first ones, as many as the last explicit choice had.
    AudioPreset plain;
    plain.output = "Karta Out";
    plain.input = "Karta In";
    plain.outChannels = "0";
    ASSERT_TRUE (applyPresetToDevice (dm, plain).isEmpty());
    EXPECT_EQ (dm.getCurrentAudioDeviceType(), "Karta");
    device = dm.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    // The last explicit choice was "c", two outputs, and "2", one input. The defaults are
    // therefore the first two outputs, "3", and the first input, "1".
    EXPECT_EQ (channelSetText (device->getActiveOutputChannels()), "3");
    EXPECT_EQ (channelSetText (device->getActiveInputChannels()), "1");
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 480);

    // A device that cannot be opened reports the manager's text.
    plain.output = cz ("Zmizelé");
    EXPECT_TRUE (applyPresetToDevice (dm, plain).isNotEmpty());
}
