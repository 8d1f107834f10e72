#include "GuiTestKit.h"

#include "app/AudioSettingsOverlay.h"
#include "engine/AudioDeviceLists.h"
#include "app/LookAndFeel.h"
#include "look/Palette.h"
#include "support/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>

using brenvo::Palette;
using brenvo::test::FakeDeviceManager;
using brenvo::test::FakeDeviceSpec;
using brenvo::test::mouseAt;
using brenvo::test::near;
using brenvo::test::pumpMessages;
using brenvo::test::snapshot;
using Layout = AudioSettingsOverlay::Layout;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Writes a picture of the dialog when BRENVO_SHOT_DIR names a folder, for a look by eye.
void keepShot (juce::Component& c, const char* name)
{
    if (const char* dir = std::getenv ("BRENVO_SHOT_DIR"))
    {
        juce::File file = juce::File (dir).getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (snapshot (c), out);
    }
}

// The dialog over a fake device, with counters for what it asks of its owner.
struct Dialog
{
    brenvo::BrenvoLookAndFeel lookAndFeel;
    FakeDeviceManager devices;
    float level = 0.0f;
    int bits = 24;
    juce::Array<int> bitsSet;
    int closes = 0;
    std::unique_ptr<AudioSettingsOverlay> overlay;

    explicit Dialog (int w, int h, FakeDeviceSpec spec = {})
        : devices ({ { "Fake", spec }, { "Druhy", {} } })
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        audioPresetsFile().deleteFile();
        EXPECT_TRUE (devices.openDefault().isEmpty());
        open (w, h);
    }

    ~Dialog()
    {
        overlay.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void open (int w, int h)
    {
        overlay = std::make_unique<AudioSettingsOverlay> (
            devices, [this] { return level; }, [this] { return bits; },
            [this] (int b) { bits = b; bitsSet.add (b); }, [this] { ++closes; });
        overlay->setSize (w, h);
    }

    AudioSettingsOverlay& o() { return *overlay; }
    void click (juce::Point<int> p) { o().mouseUp (mouseAt (o(), p)); }
    juce::AudioIODevice& device() { return *devices.getCurrentAudioDevice(); }
};
} // namespace

TEST (AudioSettingsLayout, RowsCardAndViewFollowTheWindow)
{
    // A window of 860 with one toggle row per direction shows everything.
    auto l = AudioSettingsOverlay::computeLayout (1600, 860, 2, 2, false, 0);
    EXPECT_EQ (l.contentHeight, 560);
    EXPECT_EQ (l.card, juce::Rectangle<int> (450, 79, 700, 702));
    EXPECT_EQ (l.view, juce::Rectangle<int> (450, 129, 700, 560));
    EXPECT_EQ (l.outChannels, juce::Rectangle<int> (702, 129 + 230, 422, 48));
    EXPECT_EQ (l.inChannels, juce::Rectangle<int> (702, 129 + 292, 422, 48));
    EXPECT_EQ (l.rowY[6], 129 + 354);
    EXPECT_EQ (l.rowY[9], 129 + 510);
    EXPECT_EQ (l.doneButton, juce::Rectangle<int> (984, 79 + 702 - 68, 140, 44));
    EXPECT_TRUE (l.driverHint.isEmpty());

    l = AudioSettingsOverlay::computeLayout (1600, 860, 2, 2, true, 0);
    EXPECT_EQ (l.contentHeight, 626);
    EXPECT_EQ (l.card.getHeight(), 768);
    EXPECT_EQ (l.driverHint, juce::Rectangle<int> (476, l.view.getY() + 562, 648, 52));

    // A low window: the card is H - 40 high, never under 260, and the scroll stays in range.
    l = AudioSettingsOverlay::computeLayout (1000, 600, 2, 2, false, 10000);
    EXPECT_EQ (l.card, juce::Rectangle<int> (150, 20, 700, 560));
    EXPECT_EQ (l.view.getHeight(), 418);
    EXPECT_EQ (l.scrollY, 560 - 418);
    EXPECT_EQ (l.rowY[0], l.view.getY() + 22 - l.scrollY);
    EXPECT_EQ (l.doneButton.getY(), 20 + 560 - 68) << "the done button does not scroll";
    EXPECT_EQ (AudioSettingsOverlay::computeLayout (1000, 600, 2, 2, false, -50).scrollY, 0);
    EXPECT_EQ (AudioSettingsOverlay::computeLayout (1000, 250, 2, 2, false, 0).card.getHeight(), 260);

    // Four toggles a row: five outputs take two rows, sixteen four.
    const struct { int toggles; int boxHeight; } table[] { { 0, 48 }, { 4, 48 }, { 5, 84 }, { 16, 156 } };
    for (const auto& row : table)
        EXPECT_EQ (AudioSettingsOverlay::computeLayout (1600, 860, row.toggles, 2, false, 0).outChannels.getHeight(),
                   row.boxHeight) << row.toggles;
}

TEST (AudioSettings, ShowsTheDeviceAt1600x860)
{
    FakeDeviceSpec spec;
    spec.outputChannels = 5;
    spec.outputLatency = 0;
    Dialog d (1600, 860, spec);
    auto& o = d.o();
    const auto& l = o.getLayout();

    EXPECT_EQ (l.contentHeight, 560 + 36) << "five outputs, two rows";
    EXPECT_EQ (l.scrollY, 0);
    EXPECT_EQ (o.getTypeBox().getText(), "Fake");
    EXPECT_EQ (o.getTypeBox().getNumItems(), 2);
    EXPECT_EQ (o.getOutputBox().getText(), "Fake Out A");
    EXPECT_EQ (o.getInputBox().getText(), "Fake In A");
    EXPECT_EQ (o.getRateBox().getText(), "44100 Hz");
    EXPECT_EQ (o.getBufferBox().getText(), cz ("480 vzorků (10.9 ms)"));
    EXPECT_EQ (o.getBitsBox().getText(), cz ("24 bit (doporučeno)"));
    EXPECT_EQ (o.getPresetBox().getSelectedId(), 0);
    EXPECT_EQ (o.getPresetBox().getTextWhenNothingSelected(), cz ("Bez předvolby"));

    // Boxes sit in the content at their rows; the content covers the view.
    EXPECT_EQ (o.getTypeBox().getBounds(), juce::Rectangle<int> (252, 74, 422, 38));
    EXPECT_EQ (o.getBitsBox().getBounds().getY(), l.rowY[8] - l.view.getY());
    EXPECT_EQ (o.getNameEditor().getBounds(), o.getPresetBox().getBounds());

    // 5 output toggles (two on) and 2 input toggles, four to a row.
    const auto& channels = o.getChannels();
    ASSERT_EQ (channels.size(), 7u);
    EXPECT_EQ (channels[4].area, juce::Rectangle<int> (l.outChannels.getX() + 10, l.outChannels.getY() + 44, 92, 28));
    EXPECT_TRUE (channels[0].on && channels[1].on && ! channels[2].on);
    EXPECT_TRUE (channels[5].isInput && channels[5].channel == 0);

    d.level = 0.5f;
    const auto image = snapshot (o);
    keepShot (o, "audio-settings-1600x860.png");

    // Latency "Paměť 10,9 + výstup 0,0 = odezva asi 10,9 ms" is drawn in green.
    bool green = false;
    for (int x = l.labelX + 226; x < l.labelX + 400 && ! green; ++x)
        for (int y = l.rowY[9] + 10; y < l.rowY[9] + 28 && ! green; ++y)
            green = near (image.getPixelAt (x, y), juce::Colour (0xff9be9a8), 30);
    EXPECT_TRUE (green);

    // Meter at half level: bars 0-2 lit (accent), bar 3 not.
    const auto bar = [&] (int j) { return image.getPixelAt (l.meter.getX() + 8 + 8 * j, l.meter.getBottom() - 8); };
    EXPECT_TRUE (near (bar (0), Palette::accent, 2));
    EXPECT_TRUE (near (bar (2), Palette::accent, 2));
    EXPECT_TRUE (near (bar (3), Palette::control, 2));

    // Ticked toggle: accent square; unticked: control colour.
    EXPECT_TRUE (near (image.getPixelAt (channels[0].area.getX() + 5, channels[0].area.getCentreY()), Palette::accent, 2));
    EXPECT_TRUE (near (image.getPixelAt (channels[2].area.getX() + 5, channels[2].area.getCentreY()), Palette::control, 2));
}

// The latency line at its longest, with an input latency as well, fits its place whole.
TEST (AudioSettings, TheLatencyLineWithEveryPartFits)
{
    FakeDeviceSpec spec;
    spec.outputLatency = 1234;
    spec.inputLatency = 1234;
    Dialog d (1600, 860, spec);
    const auto line = latencyLine (readAudioDeviceLists (d.devices)).text;
    EXPECT_EQ (line, cz ("Paměť 10,9 + vstup 28,0 + výstup 28,0 = odezva asi 66,9 ms"));
    EXPECT_LE (juce::Font (14.0f, juce::Font::bold).getStringWidthFloat (line), 440.0f) << line;
    keepShot (d.o(), "audio-settings-latency-parts-1600x860.png");
}

TEST (AudioSettings, ClicksChangeTheDevice)
{
    Dialog d (1600, 860);
    auto& o = d.o();

    // A click on a toggle's label switches that channel; the last one stays on.
    const auto toggle = [&] (size_t i) { return o.getChannels()[i].area.getCentre(); };
    d.click (toggle (1));
    EXPECT_EQ (d.device().getActiveOutputChannels().toString (2), "1");
    EXPECT_FALSE (o.getChannels()[1].on);
    d.click (toggle (0));
    EXPECT_EQ (d.device().getActiveOutputChannels().toString (2), "1");
    d.click (toggle (1));
    EXPECT_EQ (d.device().getActiveOutputChannels().toString (2), "11");

    // The boxes apply on a change and never while they are being refilled.
    o.getRateBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (d.device().getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (o.getRateBox().getText(), "96000 Hz");
    EXPECT_EQ (o.getBufferBox().getText(), cz ("480 vzorků (5.0 ms)"));
    o.getBufferBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (d.device().getCurrentBufferSizeSamples(), 128);

    o.getBitsBox().setSelectedId (1, juce::sendNotificationSync);
    o.getBitsBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (d.bitsSet, juce::Array<int> ({ 16, 32 }));
    o.refreshLists();
    EXPECT_EQ (d.bitsSet.size(), 2) << "refilling applies nothing";
    EXPECT_EQ (o.getBitsBox().getSelectedId(), 3);

    // A device that cannot open: the manager's text is shown until the next good apply.
    FakeDeviceSpec withBroken;
    withBroken.outputs.add ("Rozbite");
    Dialog broken (1600, 860, withBroken);
    broken.o().getOutputBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (broken.o().getStatusText(), "Device busy");
    EXPECT_TRUE (broken.o().getChannels().empty());
    keepShot (broken.o(), "audio-settings-error.png");
    broken.o().getOutputBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (broken.o().getStatusText().isEmpty());
    EXPECT_EQ (broken.o().getChannels().size(), 2u) << "the failed open dropped the input device too";

    // Another type opens its default devices.
    o.getTypeBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (d.devices.getCurrentAudioDeviceType(), "Druhy");
    EXPECT_EQ (o.getTypeBox().getText(), "Druhy");
}

TEST (AudioSettings, ScrollsInASmallWindow)
{
    Dialog d (1000, 600);
    auto& o = d.o();
    const auto& l = o.getLayout();
    EXPECT_EQ (l.card, juce::Rectangle<int> (150, 20, 700, 560));
    keepShot (o, "audio-settings-1000x600-top.png");

    const auto inView = l.view.getCentre();
    const juce::MouseWheelDetails down { 0.0f, -0.1f, false, false, false };
    o.mouseWheelMove (mouseAt (o, inView), down);
    EXPECT_EQ (o.getLayout().scrollY, 60);
    EXPECT_EQ (o.getTypeBox().getY(), 74 - 60);
    for (int i = 0; i < 10; ++i)
        o.mouseWheelMove (mouseAt (o, inView), down);
    EXPECT_EQ (o.getLayout().scrollY, 560 - 418);
    keepShot (o, "audio-settings-1000x600-bottom.png");

    // The wheel outside the view, or over a combo box (it passes the wheel up), still counts only in the view.
    o.mouseWheelMove (mouseAt (o, { 10, 10 }), { 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (o.getLayout().scrollY, 560 - 418);
    o.getRateBox().mouseWheelMove (mouseAt (o.getRateBox(), { 5, 5 }), { 0.0f, 0.1f, false, false, false });
    EXPECT_EQ (o.getLayout().scrollY, 560 - 418 - 60);

    // Fewer toggles after a refresh shrink the content; the offset is clamped again.
    juce::String error;
    o.mouseWheelMove (mouseAt (o, inView), { 0.0f, -5.0f, false, false, false });
    EXPECT_EQ (o.getLayout().scrollY, 142);
    d.devices.closeAudioDevice();
    o.refreshLists();
    EXPECT_TRUE (o.getChannels().empty());
    EXPECT_EQ (o.getLayout().scrollY, 142) << "no toggles still leave one row per box";

    // A click below the view but in the card does nothing; "Hotovo" closes once.
    d.click ({ l.card.getX() + 100, o.getLayout().doneButton.getCentreY() });
    pumpMessages();
    EXPECT_EQ (d.closes, 0);
    d.click (o.getLayout().doneButton.getCentre());
    d.click (o.getLayout().doneButton.getCentre());
    pumpMessages();
    EXPECT_EQ (d.closes, 1);
}

TEST (AudioSettings, PresetRow)
{
    Dialog d (1600, 860);
    auto& o = d.o();
    const auto file = audioPresetsFile();

    // No file: only the new-preset item, no separator, "Bez předvolby", "Uložit" inert.
    EXPECT_EQ (o.getPresetBox().getNumItems(), 1);
    EXPECT_EQ (o.getPresetBox().getItemId (0), AudioSettingsOverlay::newPresetItemId);
    d.click (o.getLayout().saveButton.getCentre());
    EXPECT_FALSE (file.exists());

    // "+ Nová předvolba…" opens the editor; Escape (dismiss) and blank names create nothing.
    o.getPresetBox().setSelectedId (AudioSettingsOverlay::newPresetItemId, juce::sendNotificationSync);
    ASSERT_TRUE (o.isEditingName());
    EXPECT_TRUE (o.getNameEditor().isVisible());
    EXPECT_FALSE (o.getPresetBox().isVisible());
    EXPECT_EQ (o.getPresetBox().getSelectedId(), 0);
    o.getNameEditor().setText ("Studio");
    o.dismiss();
    EXPECT_FALSE (o.isEditingName());
    EXPECT_TRUE (o.getPresets().presets.empty());
    pumpMessages();
    EXPECT_EQ (d.closes, 0) << "the first Escape only ends the typing";

    o.startNameEdit (false);
    o.getNameEditor().setText ("   ");
    o.finishNameEdit (true);
    EXPECT_TRUE (o.getPresets().presets.empty());
    EXPECT_FALSE (file.exists());

    // A name with spaces around it, confirmed: a preset of the current setup, selected and saved.
    d.bits = 32;
    o.startNameEdit (false);
    o.getNameEditor().setText ("  Studio  ");
    o.finishNameEdit (true);
    ASSERT_EQ (o.getPresets().presets.size(), 1u);
    EXPECT_EQ (o.getPresets().presets[0].name, "Studio");
    EXPECT_EQ (o.getPresets().presets[0].bits, 32);
    EXPECT_EQ (o.getPresets().presets[0].rate, 44100.0);
    EXPECT_EQ (o.getPresetBox().getText(), "Studio");
    EXPECT_EQ (o.getPresetBox().getNumItems(), 2);
    EXPECT_EQ (loadAudioPresets (file).selectedName(), "Studio");

    // Change the device, then store it into the preset with "Uložit".
    o.getRateBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (o.getPresetBox().getText(), "Studio") << "manual changes keep the preset selected";
    d.click (o.getLayout().saveButton.getCentre());
    EXPECT_EQ (loadAudioPresets (file).presets[0].rate, 96000.0);

    // Rename, duplicate twice, delete: each written at once, the device untouched.
    o.startNameEdit (true);
    EXPECT_EQ (o.getNameEditor().getText(), "Studio");
    o.getNameEditor().setText (cz ("Zkouška"));
    o.finishNameEdit (true);
    o.duplicatePreset();
    o.duplicatePreset();
    auto stored = loadAudioPresets (file);
    ASSERT_EQ (stored.presets.size(), 3u);
    EXPECT_EQ (stored.presets[2].name, cz ("Zkouška (kopie) (kopie)"));
    EXPECT_EQ (stored.selected, 2);
    o.deletePreset();
    EXPECT_EQ (loadAudioPresets (file).selected, -1);
    EXPECT_EQ (o.getPresetBox().getSelectedId(), 0);
    EXPECT_EQ (o.getPresetBox().getTextWhenNothingSelected(), cz ("Bez předvolby"));
    EXPECT_EQ (o.getPresetBox().getNumItems(), 3) << "two presets and the new item (separators do not count)";

    // Choosing a preset applies it all, bit depth included, and records it as "last".
    o.getRateBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (d.device().getCurrentSampleRate(), 44100.0);
    o.getPresetBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (d.device().getCurrentSampleRate(), 96000.0);
    EXPECT_EQ (d.bitsSet.getLast(), 32);
    EXPECT_EQ (loadAudioPresets (file).selectedName(), cz ("Zkouška"));

    // Reopening shows "last" as selected without applying it.
    o.getRateBox().setSelectedId (2, juce::sendNotificationSync);
    d.open (1600, 860);
    EXPECT_EQ (d.o().getPresetBox().getText(), cz ("Zkouška"));
    EXPECT_EQ (d.device().getCurrentSampleRate(), 48000.0);
    keepShot (d.o(), "audio-settings-preset.png");
}

TEST (AudioSettings, EscapeEndsTypingThenCloses)
{
    Dialog d (1600, 860);
    auto& o = d.o();
    o.startNameEdit (false);
    o.getNameEditor().setText ("Nic");

    // The editor's own Escape cancels the typing.
    o.getNameEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
    EXPECT_FALSE (o.isEditingName());
    EXPECT_EQ (d.closes, 0);
    EXPECT_TRUE (o.getPresets().presets.empty());

    o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
    EXPECT_EQ (d.closes, 1);
}
