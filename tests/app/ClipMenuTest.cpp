// The clip's right-click menu: what it offers for each kind of clip, and what its items do.
#include "CommandsTestKit.h"

#include "app/ClipMenu.h"
#include "app/TextPromptOverlay.h"
#include "arrangement/ClipEdits.h"
#include "support/FakeXdgOpen.h"

#include <cstdlib>

using namespace brenvo::test;

namespace
{
// Searches depth first in menu order and returns the first match, or nullptr when nothing matches.
// A submenu's own title never matches, only the items inside it. The result points into the menu,
// so keep the menu alive while using it.
const MenuItem* itemNamed (const MenuModel& menu, const juce::String& text)
{
    for (const auto& item : menu.items)
    {
        if (item.text == text && item.kind != MenuItem::submenu)
            return &item;
        if (item.kind == MenuItem::submenu && item.sub != nullptr)
            if (const auto* found = itemNamed (*item.sub, text))
                return found;
    }
    return nullptr;
}

// Two lookups are needed: texts() finds submenu titles such as "Barva části", which itemNamed
// skips, and itemNamed finds entries nested inside submenus.
bool has (const MenuModel& menu, const char* text) { return menu.texts().contains (cz (text)) || itemNamed (menu, cz (text)) != nullptr; }

// A main component with one audio track holding a clip of a 2.5 s source, and one MIDI track.
struct ClipMenuFixture
{
    std::unique_ptr<MainComponent> main = makeMainComponent();
    // Each ref pairs a track index with a clip id, so the order in which the constructor pushes
    // the tracks must match the 0 and 1 used here.
    MainComponent::ClipRef audio, midi;

    ClipMenuFixture()
    {
        auto& p = main->project;
        const brenvo::ScopedLock hold (p.lock);
        p.tracks.clear();
        auto a = p.createTrack (1);
        auto clip = silentClip (p, 1.0, 2.5);
        clip.source = std::make_shared<brenvo::Source>();
        clip.source->buffer.setSize (2, (int) (2.5 * 44100.0));
        // setSize leaves the samples undefined, and the normalise test relies on silence
        // everywhere except the samples it writes itself.
        clip.source->buffer.clear();
        a.clips.push_back (clip);
        audio = { 0, clip.id };
        p.tracks.push_back (a);

        auto m = p.createMidiTrack (2, 0);
        auto notes = silentClip (p, 0.0, 2.0);
        notes.midi = true;
        // The pitches 120 and 5 lie less than an octave from the ends of the MIDI range, so a
        // shift of 12 must clamp in either direction.
        notes.notes = { { ++p.nextId, 0.0, 0.5, 120, 100 }, { ++p.nextId, 0.5, 0.5, 5, 100 } };
        m.clips.push_back (notes);
        midi = { 1, notes.id };
        p.tracks.push_back (std::move (m));
    }

    // Resolves the ref afresh on every call, so it keeps working after an edit or undo has
    // replaced the clips. The result is dereferenced unchecked, so the ref must name a clip that
    // still exists.
    brenvo::Clip& clip (MainComponent::ClipRef ref) { return *brenvo::resolveClip (main->project.tracks, ref); }

    // Builds the menu as a right-click would and runs the item with that text.
    void choose (MainComponent::ClipRef ref, const juce::String& text, double time = 1.5)
    {
        // Held in a local because item points into it and its actions are run by id afterwards. A
        // failed assertion below leaves only this helper, and the calling test goes on.
        const auto menu = main->clipMenu (ref, time);
        const auto* item = itemNamed (menu.menu, text);
        ASSERT_NE (item, nullptr) << text;
        menu.actions->run (item->id);
    }
};
} // namespace

TEST (ClipMenu, WhatALockedAReversedAndAMidiClipOffer)
{
    ClipMenuFixture fx;
    // Locking disables cutting, splitting, deleting, tempo and pitch, while copying, fades, gain,
    // reversing and renaming stay available. The lock entry itself changes its text to "Odemknout
    // část".
    fx.clip (fx.audio).locked = true;
    auto menu = fx.main->clipMenu (fx.audio, 1.5).menu;
    EXPECT_EQ (menu.items[0].text, cz ("Část (zvuk)"));
    for (const char* off : { "Rozdělit v kurzoru", "Vystřihnout", "Smazat", "Pomaleji (75 %)", "Dvakrát rychleji (200 %)",
                             "+12 půltónů", "-12 půltónů", "Upravit tóny zpěvu (Zelvo Tune)…" })
        EXPECT_FALSE (itemNamed (menu, cz (off))->enabled) << off;
    for (const char* on : { "Kopírovat", "Duplikovat", "Krátké (50 ms)", "Otočit zvuk (pozpátku)", "Normalizovat na 0 dB",
                            "−6 dB", "Barva stopy", "Odemknout část", "Ztlumit část", "Přejmenovat" })
        EXPECT_TRUE (itemNamed (menu, cz (on))->enabled) << on;
    EXPECT_FALSE (itemNamed (menu, cz ("Vložit"))->enabled); // the clipboard is empty
    EXPECT_FALSE (has (menu, "Ukázat soubor ve složce")); // a source without a file

    fx.clip (fx.audio).locked = false;
    // With the lock gone, reversal alone must keep the vocal pitch editor disabled, while plain
    // transposing by semitones is allowed again.
    fx.clip (fx.audio).reversed = true;
    menu = fx.main->clipMenu (fx.audio, 1.5).menu;
    EXPECT_FALSE (itemNamed (menu, cz ("Upravit tóny zpěvu (Zelvo Tune)…"))->enabled);
    EXPECT_TRUE (itemNamed (menu, cz ("Otočit zvuk (pozpátku)"))->ticked);
    EXPECT_TRUE (itemNamed (menu, cz ("Zamknout část"))->enabled);
    EXPECT_TRUE (itemNamed (menu, cz ("+5 půltónů"))->enabled);

    menu = fx.main->clipMenu (fx.midi, 0.5).menu;
    EXPECT_EQ (menu.items[0].text, cz ("Část MIDI"));
    EXPECT_EQ (menu.items[1].text, cz ("Otevřít v editoru not"));
    // The list mixes submenu titles with plain items, so absence is checked through has, which
    // covers both.
    for (const char* absent : { "Vyblednutí na začátku", "Změnit tempo (výška zůstane)", "Změnit výšku (tempo zůstane)",
                                "Upravit tóny zpěvu (Zelvo Tune)…", "Hlasitost části", "Ukázat soubor ve složce" })
        EXPECT_FALSE (has (menu, absent)) << absent;
    for (const char* present : { "Barva části", "Zamknout část", "Ztlumit část", "Přejmenovat", "O oktávu nahoru" })
        EXPECT_TRUE (has (menu, present)) << present;
    // Building the menu has side effects: it selects the clicked clip and stores the click time in
    // menuTime.
    EXPECT_EQ (fx.main->timeline.view.selectedClip.clip, fx.midi.clip);
    EXPECT_EQ (fx.main->menuTime, 0.5);
}

TEST (ClipMenu, TheFileEntryOnlyForAFileOnDisk)
{
    ClipMenuFixture fx;
    const auto file = freshFolder ("clip-file").getChildFile ("a.wav");
    // The source now has a path, but nothing exists there until the tone is written below. A path
    // alone must not bring up the entry, nor leave its separator dangling at the end.
    fx.clip (fx.audio).source->file = brenvo::BytePath::of (file);
    auto texts = fx.main->clipMenu (fx.audio, 1.5).menu.texts();
    EXPECT_FALSE (texts.contains (cz ("Ukázat soubor ve složce")));
    EXPECT_EQ (texts[texts.size() - 1], cz ("Přejmenovat")); // no separator left at the end

    ASSERT_TRUE (writeToneWav (file, 0.1).existsAsFile());
    texts = fx.main->clipMenu (fx.audio, 1.5).menu.texts();
    EXPECT_EQ (texts[texts.size() - 2], juce::String::fromUTF8 ("—"));
    EXPECT_EQ (texts[texts.size() - 1], cz ("Ukázat soubor ve složce"));
}

TEST (ClipMenu, FadeAndGainTicksAndChoices)
{
    ClipMenuFixture fx;
    struct Fade { double value; const char* ticked; };
    // Ticks allow a small deviation: 0.049 s is 0.001 from 0.05 and ticks, while 0.06 is 0.01 away
    // and ticks nothing. The inner loop also proves that no other item is ticked.
    for (const auto& f : { Fade { 0.049, "Krátké (50 ms)" }, Fade { 0.06, nullptr }, Fade { 0.0, "Žádné" } })
    {
        fx.clip (fx.audio).fadeIn = f.value;
        const auto menu = fx.main->clipMenu (fx.audio, 1.5).menu;
        const auto* fades = menu.subMenu (cz ("Vyblednutí na začátku"));
        ASSERT_NE (fades, nullptr);
        for (const auto& item : fades->items)
            EXPECT_EQ (item.ticked, f.ticked != nullptr && item.text == cz (f.ticked)) << f.value << " " << item.text;
    }
    struct Gain { float value; const char* ticked; };
    // 2.0 is 0.005 from the 1.995 that "+6 dB" stores and still ticks, yet 1.002 is only 0.002
    // from unity and must not tick "Původní". One fixed tolerance for all entries would fail here.
    for (const auto& g : { Gain { 0.5f, "−6 dB" }, Gain { 2.0f, "+6 dB" }, Gain { 1.0005f, "Původní" }, Gain { 1.002f, nullptr } })
    {
        fx.clip (fx.audio).gain = g.value;
        const auto* gains = fx.main->clipMenu (fx.audio, 1.5).menu.subMenu (cz ("Hlasitost části"));
        ASSERT_NE (gains, nullptr);
        for (const auto& item : gains->items)
            EXPECT_EQ (item.ticked, g.ticked != nullptr && item.text == cz (g.ticked)) << g.value << " " << item.text;
    }

    const auto undoDepth = fx.main->undoHistory.undoCount();
    fx.choose (fx.audio, cz ("Velmi dlouhé (4 s)"));
    EXPECT_EQ (fx.clip (fx.audio).fadeIn, 2.5); // no longer than the clip
    // One menu choice must add exactly one undo step.
    EXPECT_EQ (fx.main->undoHistory.undoCount(), undoDepth + 1);
    fx.choose (fx.audio, "+6 dB");
    EXPECT_EQ (fx.clip (fx.audio).gain, 1.995f);
    fx.choose (fx.audio, cz ("Otočit zvuk (pozpátku)"));
    EXPECT_TRUE (fx.clip (fx.audio).reversed);
    fx.choose (fx.audio, cz ("Zamknout část"));
    EXPECT_TRUE (fx.clip (fx.audio).locked);
    fx.choose (fx.audio, cz ("Zelená"));
    // Compared as unsigned because the opaque alpha byte puts the value above the signed 32-bit
    // range.
    EXPECT_EQ ((juce::uint32) fx.clip (fx.audio).colour, 0xFF4FC28Au);
    const auto* colours = fx.main->clipMenu (fx.audio, 1.5).menu.subMenu (cz ("Barva části"));
    ASSERT_NE (colours, nullptr);
    EXPECT_EQ (colours->items.size(), 9u);
    EXPECT_FALSE (colours->items[0].ticked); // "Barva stopy"
    EXPECT_TRUE (itemNamed (*colours, cz ("Zelená"))->ticked);
    fx.choose (fx.audio, cz ("Barva stopy"));
    // Zero means the clip has no colour of its own, which is what "Barva stopy" stores.
    EXPECT_EQ (fx.clip (fx.audio).colour, 0);
}

TEST (ClipMenu, NormaliseTakesThePeakInsideTheClipsRange)
{
    ClipMenuFixture fx;
    auto& source = *fx.clip (fx.audio).source;
    // A loud sample outside the range the clip plays must not count.
    source.buffer.setSample (0, 10, 0.9f);
    // At 44100 Hz the clip plays samples 22050 to 66150, so the loud sample 10 lies outside and
    // the test peak at 39690 inside.
    fx.clip (fx.audio).offset = 0.5;
    fx.clip (fx.audio).length = 1.0;
    struct Case { float peak; float gain; };
    // The gain is 1 / peak: 0.25 gives 4 and 1.25 gives 0.8. A peak of 0.05 would need 20 but is
    // capped at 8, and near silence gives 1.
    for (const auto& c : { Case { 0.25f, 4.0f }, Case { 0.05f, 8.0f }, Case { 0.00005f, 1.0f }, Case { 1.25f, 0.8f } })
    {
        // Negative and on the second channel only, so the peak has to be taken from absolute
        // values over both channels.
        source.buffer.setSample (1, (int) (0.9 * 44100.0), -c.peak);
        // A starting gain that matches no expected result shows that the old gain is replaced, not
        // multiplied, and that the near-silent case really writes 1.
        fx.clip (fx.audio).gain = 0.3f;
        fx.choose (fx.audio, cz ("Normalizovat na 0 dB"));
        EXPECT_FLOAT_EQ (fx.clip (fx.audio).gain, c.gain) << c.peak;
        source.buffer.setSample (1, (int) (0.9 * 44100.0), 0.0f);
    }
}

TEST (ClipMenu, TransposeClampsAndRefusesLockedClips)
{
    ClipMenuFixture fx;
    const auto pitches = [&] { return std::pair { fx.clip (fx.midi).notes[0].pitch, fx.clip (fx.midi).notes[1].pitch }; };
    fx.choose (fx.midi, cz ("O oktávu nahoru"));
    EXPECT_EQ (pitches(), (std::pair { 127, 17 }));
    // Undo brings back 120 and 5. Without it the downward shift would start from the clamped 127
    // and 17 and give 115 and 5.
    fx.main->undo();
    fx.choose (fx.midi, cz ("O oktávu dolů"));
    EXPECT_EQ (pitches(), (std::pair { 108, 0 }));

    fx.clip (fx.midi).locked = true;
    const auto undoDepth = fx.main->undoHistory.undoCount();
    // Calls the method directly, past the menu, so the refusal must sit in transposeClip itself
    // and leave no undo step behind.
    fx.main->transposeClip (fx.midi, 12);
    EXPECT_EQ (pitches(), (std::pair { 108, 0 }));
    EXPECT_EQ (fx.main->undoHistory.undoCount(), undoDepth);
    fx.main->transposeClip (fx.audio, 12); // not MIDI
    EXPECT_EQ (fx.main->undoHistory.undoCount(), undoDepth);
}

TEST (ClipMenu, RenameTakesTheTextAsTypedAndNothingWhenEmpty)
{
    // The shared prompt hands over its text trimmed, so a name of blanks only counts as empty.
    ClipMenuFixture fx;
    // Empty and blank input keep the current name "Klip". The real name comes last because it
    // changes the clip, and its inner double space must survive.
    for (const auto& [typed, expected] : { std::pair { "", "Klip" }, std::pair { "  ", "Klip" }, std::pair { "Refrén  B", "Refrén  B" } })
    {
        fx.choose (fx.audio, cz ("Přejmenovat"));
        ASSERT_TRUE (waitFor ([&] { return dynamic_cast<TextPromptOverlay*> (fx.main->getOverlay()) != nullptr; }));
        auto* prompt = dynamic_cast<TextPromptOverlay*> (fx.main->getOverlay());
        prompt->getEditor().setText (cz (typed));
        prompt->finish (true);
        // The name is read only once the overlay has gone, as the prompt closes asynchronously.
        ASSERT_TRUE (waitFor ([&] { return fx.main->getOverlay() == nullptr; }));
        EXPECT_EQ (fx.clip (fx.audio).name, cz (expected));
    }
}

TEST (ClipMenu, CutOfALockedClipCopiesAndPasteGoesToTheClickedTime)
{
    ClipMenuFixture fx;
    fx.clip (fx.audio).locked = true;
    fx.main->runCommand ("cut");
    // On a locked clip this fills the clipboard but leaves the clip on its track, although the
    // menu shows "Vystřihnout" disabled.
    fx.main->cutClip (fx.audio);
    ASSERT_NE (fx.main->clipboard, nullptr);
    EXPECT_EQ (fx.main->project.tracks[0].clips.size(), 1u);
    EXPECT_FALSE (itemNamed (fx.main->clipMenu (fx.audio, 1.5).menu, cz ("Vystřihnout"))->enabled);

    // With the playhead at 0, a pasted start of 7.0 can only come from the clicked time.
    fx.main->engine.setPosition (0.0);
    fx.choose (fx.audio, cz ("Vložit"), 7.0);
    ASSERT_EQ (fx.main->project.tracks[0].clips.size(), 2u);
    EXPECT_EQ (fx.main->project.tracks[0].clips[1].start, 7.0);

    fx.clip (fx.audio).locked = false;
    // Unlocked, the same call removes the clip, leaving just the pasted copy and an empty
    // selection.
    fx.main->cutClip (fx.audio);
    EXPECT_EQ (fx.main->project.tracks[0].clips.size(), 1u);
    EXPECT_TRUE (fx.main->timeline.view.selectedClip.isNone());
}

TEST (ClipMenu, RevealHandsThePathOverWithoutAShell)
{
    ClipMenuFixture fx;
    // A shell expanding the names below would run touch in the working directory, so this is where
    // the file would appear.
    const auto planted = juce::File::getCurrentWorkingDirectory().getChildFile ("pwned");
    planted.deleteFile(); // only what this test does counts
    const auto bin = freshFolder ("bin");
    // Its folder goes first in PATH, so this xdg-open is found before an installed one. The old
    // PATH is restored before any assertion can end the test.
    const brenvo::test::FakeXdgOpen xdgOpen (bin);
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    // The folder and file names carry both forms of command substitution, $(...) and backticks.
    const auto folder = freshFolder (cz ("Zvuky $(touch pwned)"));
    const auto file = folder.getChildFile (cz ("zpěv `touch pwned`.wav"));
    writeToneWav (file, 0.1);
    fx.clip (fx.audio).source->file = brenvo::BytePath::of (file);
    fx.choose (fx.audio, cz ("Ukázat soubor ve složce"));
    const bool started = waitFor ([&] { return xdgOpen.ran(); });
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_TRUE (started);
    // The program must receive one literal argument: the containing folder, not the file.
    EXPECT_EQ (xdgOpen.args.loadFileAsString(), folder.getFullPathName() + "\n");
    EXPECT_FALSE (folder.getChildFile ("pwned").exists());
    EXPECT_FALSE (planted.exists());
}

TEST (ClipMenu, PitchLabels)
{
    // Positive shifts get an explicit plus sign. Negative ones use the ASCII hyphen, unlike the
    // gain entries such as "−6 dB", which use a true minus sign.
    EXPECT_EQ (brenvo::clipmenu::pitchLabel (5), cz ("+5 půltónů"));
    EXPECT_EQ (brenvo::clipmenu::pitchLabel (-12), cz ("-12 půltónů"));
}
