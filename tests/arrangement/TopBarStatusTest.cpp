// The status items at the right of the top bar: where they go beside the docked transport bar,
// and that they reach the screen there.
#include "ArrangementTestKit.h"
#include "arrangement/MainLayout.h"
#include "arrangement/TimelinePaintColours.h"
#include "arrangement/TimelinePainter.h"
#include "arrangement/TopBarStatus.h"

#include <gtest/gtest.h>

using namespace brenvo;

namespace
{
// Logical sizes of the main component: the design size, a 1024 × 600 window (the host lays the
// component out at 1600 × 938 and scales it by 0.64), the smallest scale, and a wide window.
struct Size
{
    const char* name;
    int width, height;
};
// The order counts: PaintedWhereTheLayoutPutsThem picks the first two entries by index. The height
// of the second follows from the scale, as 600 / 0.64 = 937.5, rounded up to 938. At 1520 wide the
// checks for the song name and the latency are skipped, since they start at 1600.
constexpr Size sizes[] = { { "1600x900", 1600, 900 }, { "1024x600 window", 1600, 938 },
                           { "half scale", 1520, 900 }, { "wide", 2400, 1000 } };

// The name is more than a label for failures: EveryItemShowsBesideTheDockedTransportBar compares
// it with "long names" to leave that case out of the single-row check.
struct Case
{
    const char* name;
    TopBarStatusInput input;
};

// Every case starts, directly or through `loading`, as a copy of `unsaved`, so a field changed
// there changes in each case that doesn't set its own. "long names" has to stay last, because
// StackedRowsShortenOnlyTheNames fetches it with back().
std::vector<Case> cases()
{
    TopBarStatusInput unsaved;
    unsaved.songName = juce::String::fromUTF8 ("Nová skladba");
    unsaved.outputLatencyMs = 21;
    unsaved.saveState = SaveState::unsaved;
    unsaved.midiInputs = { "Midi Through Port-0", "USB Keyboard" };

    auto saved = unsaved;
    saved.saveState = SaveState::saved;
    saved.midiInputs = { "Arturia KeyStep 37 MIDI 1" };

    auto loading = unsaved;
    loading.pendingPluginTotal = 12;
    loading.pendingPluginsLoaded = 3;

    auto update = unsaved;
    update.updatePending = true;

    // Copied from `loading`, so 3 of 12 plug-ins are still pending while the save runs, and the
    // status has two things it could report.
    auto saving = loading;
    saving.saveState = SaveState::saving;

    auto longNames = unsaved;
    longNames.songName = juce::String::fromUTF8 ("Velmi dlouhý název písničky, který by se nikam nevešel");
    longNames.midiInputs = { "Native Instruments Komplete Kontrol S61 MK2 Port 1" };

    return { { "unsaved, two inputs", unsaved }, { "saved, one input", saved }, { "plug-ins loading", loading },
             { "update pending", update }, { "saving while plug-ins load", saving }, { "long names", longNames } };
}

// The input comes by value, so the geometry filled in here leaves the caller's case as it was. The
// items may start 8 units right of the transport bar, which keeps a gap between the two.
TopBarStatusLayout layoutFor (const MainLayout& main, TopBarStatusInput in)
{
    in.bar = main.topBarRect;
    in.leftLimit = main.transportRect.getRight() + 8.0f;
    return TopBarStatusLayout::compute (in);
}

// The rectangles that should hold something on the screen. An item with no text counts as dropped
// and is skipped along with its dot. A dot is listed apart from its text area, so the overlap
// check also catches a dot lying on its own text.
std::vector<juce::Rectangle<float>> drawnRects (const TopBarStatusLayout& L)
{
    std::vector<juce::Rectangle<float>> rects;
    for (auto* item : { &L.song, &L.latency, &L.midi, &L.status })
        if (item->text.isNotEmpty())
        {
            rects.push_back (item->area);
            if (! item->dot.isEmpty())
                rects.push_back (item->dot);
        }
    if (! L.badge.isEmpty())
        rects.push_back (L.badge);
    return rects;
}
} // namespace

TEST (TopBarStatus, EveryItemShowsBesideTheDockedTransportBar)
{
    for (const auto& size : sizes)
        for (const auto& c : cases())
        {
            SCOPED_TRACE (juce::String (size.name) + ", " + c.name);
            MainLayoutInput mainIn;
            mainIn.width = size.width;
            mainIn.height = size.height;
            const auto main = MainLayout::compute (mainIn);
            const auto L = layoutFor (main, c.input);

            // The save state or the loading progress whole, with its dot; the MIDI label and the
            // count of further inputs whole; the latency whole.
            EXPECT_EQ (L.status.text, TopBarStatusLayout::statusText (c.input));
            EXPECT_FALSE (L.status.dot.isEmpty());
            EXPECT_TRUE (L.midi.text.startsWith ("MIDI: ")) << L.midi.text;
            // Compares two truths, so it works both ways: two inputs must end in " +1", and a
            // single input must not.
            EXPECT_EQ (L.midi.text.endsWith (" +1"), c.input.midiInputs.size() == 2) << L.midi.text;
            // The song name and the latency at the usual sizes; the latency may give way to the
            // update badge there.
            if (size.width >= 1600)
            {
                EXPECT_TRUE (L.song.text.isNotEmpty());
                if (! c.input.updatePending)
                {
                    // 21 is the latency set in `unsaved`, which every case inherits.
                    EXPECT_EQ (L.latency.text, TopBarStatusLayout::latencyText (21));
                }
            }
            EXPECT_EQ (L.badge.isEmpty(), ! c.input.updatePending);

            // Nothing under the transport bar or past the window, nothing over anything else,
            // and each text has the room it needs.
            const auto rects = drawnRects (L);
            for (size_t i = 0; i < rects.size(); ++i)
            {
                EXPECT_GE (rects[i].getX(), main.transportRect.getRight()) << rects[i].toString();
                EXPECT_LE (rects[i].getRight(), main.topBarRect.getRight()) << rects[i].toString();
                // Vertically half a unit of overhang is allowed, while the left and right limits
                // above are strict.
                EXPECT_GE (rects[i].getY(), main.topBarRect.getY() - 0.5f) << rects[i].toString();
                EXPECT_LE (rects[i].getBottom(), main.topBarRect.getBottom() + 0.5f) << rects[i].toString();
                // Starting at i + 1 tests each pair once and never a rectangle against itself.
                for (size_t j = i + 1; j < rects.size(); ++j)
                    EXPECT_FALSE (rects[i].intersects (rects[j])) << rects[i].toString() << " / " << rects[j].toString();
            }
            for (auto* item : { &L.song, &L.latency, &L.midi, &L.status })
            {
                // The song has a font of its own and the other three share one, so the item's
                // address decides which font measures it. Measuring with the wrong font would make
                // the width check meaningless. An item without text measures zero and passes.
                const auto font = item == &L.song ? TopBarStatusLayout::songFont() : TopBarStatusLayout::itemFont();
                EXPECT_LE (font.getStringWidthFloat (item->text), item->area.getWidth()) << item->text;
            }

            // A wide window keeps the single row over the bar's height for names of common length.
            if (size.width == 2400 && juce::String (c.name) != "long names")
            {
                // In the single row the song ends exactly 6 units before the bar's right edge and
                // the status area is as high as the whole bar.
                EXPECT_FALSE (L.stacked);
                EXPECT_EQ (L.song.area.getRight(), main.topBarRect.getRight() - 6.0f);
                EXPECT_EQ (L.status.area.getHeight(), main.topBarRect.getHeight());
            }
        }
}

TEST (TopBarStatus, StackedRowsShortenOnlyTheNames)
{
    MainLayoutInput mainIn;
    mainIn.width = 1600;
    mainIn.height = 900;
    const auto main = MainLayout::compute (mainIn);
    // Kept in a local because longNames below is a reference into it; taking back() of the
    // returned temporary would leave that reference dangling.
    const auto all = cases();
    const auto& longNames = all.back().input;
    const auto L = layoutFor (main, longNames);

    // Fatal on failure, since the row positions checked below only mean something with two rows.
    ASSERT_TRUE (L.stacked);
    const auto ellipsis = juce::String::fromUTF8 ("…");
    EXPECT_TRUE (L.song.text.endsWith (ellipsis)) << L.song.text;
    // JUCE counts characters, not bytes, so dropping one removes the whole ellipsis. What is left
    // must be the beginning of the full name.
    EXPECT_TRUE (longNames.songName.startsWith (L.song.text.dropLastCharacters (1))) << L.song.text;
    EXPECT_TRUE (L.midi.text.endsWith (ellipsis)) << L.midi.text;
    // The save state is never cut, even though both names beside it are.
    EXPECT_EQ (L.status.text, juce::String::fromUTF8 ("Neuložené změny"));
    // The song with its save state above, MIDI and the latency below.
    EXPECT_LT (L.song.area.getCentreY(), L.midi.area.getCentreY());
    EXPECT_EQ (L.status.area.getCentreY(), L.song.area.getCentreY());
    EXPECT_EQ (L.latency.area.getCentreY(), L.midi.area.getCentreY());
    EXPECT_EQ (L.status.dot.getCentreY(), L.status.area.getCentreY());
    EXPECT_EQ (L.midi.dot.getCentreY(), L.midi.area.getCentreY());

    const auto font = TopBarStatusLayout::itemFont();
    const auto saved = juce::String::fromUTF8 ("Uloženo");
    EXPECT_EQ (shortenToWidth (saved, font, 200.0f), saved);
    // With too little room the result is empty, not a lone ellipsis.
    EXPECT_EQ (shortenToWidth (saved, font, 2.0f), juce::String());
    const auto cut = shortenToWidth ("Arturia KeyStep", font, 60.0f);
    // The name has 15 characters. A result of at most 14 that includes the ellipsis keeps no more
    // than 13 of them, so at least two were really cut.
    EXPECT_TRUE (cut.endsWith (ellipsis) && cut.length() < 15) << cut;
    EXPECT_LE (font.getStringWidthFloat (cut), 60.0f);
}

// Paints the whole view into an image, then computes the layout separately from the same values
// and looks for each item where that layout puts it. The paint state and the layout input must
// therefore be filled alike; a difference in one text could move the other items.
TEST (TopBarStatus, PaintedWhereTheLayoutPutsThem)
{
    for (const auto& size : { sizes[0], sizes[1] })
    {
        SCOPED_TRACE (size.name);
        test::TimelineFixture f;
        MainLayoutInput mainIn;
        mainIn.width = size.width;
        mainIn.height = size.height;
        const auto main = MainLayout::compute (mainIn);
        // The fixture's geometry takes its timeline from the same main layout the painter gets, so
        // both describe one window.
        f.geo.timelineRect = main.timelineRect;

        ArrangementPaintState state;
        state.songName = juce::String::fromUTF8 ("Nová skladba");
        state.outputLatencyMs = 21;
        state.saveState = SaveState::unsaved;
        state.midiInputs = { "Midi Through Port-0" };

        // One pixel per logical unit, so layout coordinates can be used directly as pixel
        // positions.
        juce::Image image (juce::Image::ARGB, size.width, size.height, true);
        {
            // The inner block ends the graphics context before any pixel is read, so the drawing
            // is complete by then.
            juce::Graphics g (image);
            TimelinePainter (f.geo, main, state).paint (g, size.width, size.height);
        }

        TopBarStatusInput in;
        in.songName = state.songName;
        in.outputLatencyMs = 21;
        in.saveState = SaveState::unsaved;
        in.midiInputs = state.midiInputs;
        const auto L = layoutFor (main, in);

        auto at = [&] (juce::Point<float> p) { return image.getPixelAt ((int) p.x, (int) p.y); };
        // The centre of a dot is fully covered, so its colour can be compared exactly; at the rim
        // it would be blended with the ground.
        EXPECT_EQ (at (L.status.dot.getCentre()), juce::Colour (unsavedDot));
        EXPECT_EQ (at (L.midi.dot.getCentre()), Palette::accentLight.colour());

        // Ink of each text in its area, over the top bar's plain ground.
        for (auto* item : { &L.song, &L.latency, &L.midi, &L.status })
        {
            // The ground is sampled at the area's top left corner, which relies on no glyph
            // reaching that corner.
            const auto ground = at (item->area.getTopLeft());
            int ink = 0;
            const auto area = item->area.getSmallestIntegerContainer();
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    ink += image.getPixelAt (x, y) != ground ? 1 : 0;
            // Every pixel that differs from the ground counts, blended glyph edges included. The
            // threshold asks for more than a few stray pixels.
            EXPECT_GT (ink, 40) << item->text;
        }
    }
}

TEST (TopBarStatus, TheStatusNamesARunningSaveFirstThenLoadingThenTheSaveState)
{
    struct Case
    {
        SaveState save;
        int pluginsPending;
        const char* text;
    };
    const Case cases[] = {
        { SaveState::saved, 0, "Uloženo" },
        { SaveState::unsaved, 0, "Neuložené změny" },
        { SaveState::saving, 0, "Ukládám…" },
        { SaveState::saving, 12, "Ukládám…" },
        { SaveState::unsaved, 12, "Načítám pluginy 3 z 12" },
    };
    for (const auto& c : cases)
    {
        TopBarStatusInput in;
        in.saveState = c.save;
        in.pendingPluginTotal = c.pluginsPending;
        // Stays at 3 even where the total is 0, so those rows also show that the loading text
        // depends on the total and not on the loaded count.
        in.pendingPluginsLoaded = 3;
        EXPECT_EQ (TopBarStatusLayout::statusText (in), juce::String::fromUTF8 (c.text));
    }
}

// The main component repaints the bar until a paint reports the state on the screen: a paint
// clipped away from the status item must not report it.
TEST (TopBarStatus, APaintReportsWhetherTheSaveStateReachedTheScreen)
{
    test::TimelineFixture f;
    MainLayoutInput mainIn;
    mainIn.width = 1600;
    mainIn.height = 900;
    const auto main = MainLayout::compute (mainIn);
    f.geo.timelineRect = main.timelineRect;

    ArrangementPaintState state;
    state.songName = "Demo";
    state.saveState = SaveState::saving;

    // Repeats the name and save state given to the painter, so that L describes the places it will
    // paint.
    TopBarStatusInput in;
    in.songName = state.songName;
    in.saveState = state.saveState;
    const auto L = layoutFor (main, in);

    struct Case
    {
        const char* name;
        juce::Rectangle<int> clip;
        // What saveStateShown must be after a paint with this clip. The last case leaves nearly
        // all of the text visible but starts 2 pixels right of the dot, and must still give false:
        // part of the item is not enough.
        bool shown;
    };
    const Case cases[] = {
        { "whole window", { 0, 0, 1600, 900 }, true },
        { "top bar", main.topBarRect.getSmallestIntegerContainer(), true },
        { "timeline", main.timelineRect.getSmallestIntegerContainer(), false },
        { "transport bar", main.transportRect.getSmallestIntegerContainer(), false },
        { "the text without its dot", L.status.area.getSmallestIntegerContainer().withLeft ((int) L.status.dot.getRight() + 2), false },
    };
    for (const auto& c : cases)
    {
        // A new image and painter for each clip, so neither the pixels nor the flag can carry over
        // from the case before.
        juce::Image image (juce::Image::ARGB, 1600, 900, true);
        juce::Graphics g (image);
        g.reduceClipRegion (c.clip);
        TimelinePainter painter (f.geo, main, state);
        painter.paint (g, 1600, 900);
        EXPECT_EQ (painter.saveStateShown, c.shown) << c.name;
        // Read only where the dot was inside the clip. A running save wears the same dot colour as
        // unsaved changes.
        if (c.shown)
            EXPECT_EQ (image.getPixelAt ((int) L.status.dot.getCentreX(), (int) L.status.dot.getCentreY()), juce::Colour (unsavedDot)) << c.name;
    }
}
