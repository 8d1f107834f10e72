// The arrangement's right-click menus as data: what each offers, which items are enabled or
// ticked, and what the chosen item runs, with which captured values.
#include "app/ContextMenus.h"
#include "engine/synth/Instrument.h"
#include "project/TempoMap.h"

#include <gtest/gtest.h>

namespace
{
// Reads the bytes as UTF-8. Labels with Czech letters, "…" or "—" go through here, because
// juce::String's plain const char* constructor is meant for ASCII; pure ASCII labels such as
// "Basa" are passed as bare literals.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Records every call as text, e.g. "height 7 120".
struct Recorder
{
    // Holds what was recorded since choose() last started, as that clears it before searching.
    juce::StringArray calls;

    // The returned callbacks capture this Recorder by pointer, so it has to outlive any menu built
    // from them. The tests therefore declare it first and may build several menus from one
    // recorder.
    ContextMenuActions actions()
    {
        ContextMenuActions ops;
        // A query rather than an action, so it is answered without being recorded. Only
        // "addMarker" gets a key, which is the "M" the ruler test expects as that item's shortcut.
        ops.keyText = [] (const juce::String& id) { return id == "addMarker" ? juce::String ("M") : juce::String(); };
        // Makes a callback for actions that take nothing but a track uid. `what` is kept as a bare
        // pointer inside the callback, so it must point to something that outlives this function,
        // as the string literals below do.
        const auto uidCall = [this] (const char* what) { return [this, what] (int uid) { calls.add (juce::String (what) + " " + juce::String (uid)); }; };
        ops.openEffects = uidCall ("fx");
        ops.rename = uidCall ("rename");
        ops.showInput = uidCall ("input");
        ops.toggleMute = uidCall ("mute");
        ops.toggleSolo = uidCall ("solo");
        ops.deleteTrack = uidCall ("delete");
        ops.moveTrack = [this] (int uid, int step) { calls.add ("move " + juce::String (uid) + " " + juce::String (step)); };
        ops.setInstrument = [this] (int uid, int type) { calls.add ("instrument " + juce::String (uid) + " " + juce::String (type)); };
        // Widening the unsigned value to 64 bits keeps it positive, so an opaque colour prints as
        // its eight digits, such as "ff9ca3af".
        ops.setColour = [this] (int uid, juce::uint32 argb) { calls.add ("colour " + juce::String (uid) + " " + juce::String::toHexString ((juce::int64) argb)); };
        ops.setHeight = [this] (int uid, float h) { calls.add ("height " + juce::String (uid) + " " + juce::String (h)); };
        ops.addTrack = [this] { calls.add ("addTrack"); };
        ops.setPlayhead = [this] (double t) { calls.add ("playhead " + juce::String (t)); };
        ops.addMarker = [this] (double t) { calls.add ("marker " + juce::String (t)); };
        ops.setLoopEdge = [this] (double t, bool start) { calls.add ("edge " + juce::String (t) + (start ? " start" : " end")); };
        ops.toggleLoop = [this] { calls.add ("loop"); };
        ops.zoomToFit = [this] { calls.add ("fit"); };
        // The length is written with six fixed decimals, so a two-second bar reads "2.000000" and
        // a difference smaller than that does not fail a comparison.
        ops.insertGap = [this] (double t, double length) { calls.add ("gap " + juce::String (t) + " " + juce::String (length, 6)); };
        ops.openTempoDialog = [this] (int bar) { calls.add ("tempo " + juce::String (bar)); };
        ops.setSnap = [this] (int mode) { calls.add ("snap " + juce::String (mode)); };
        ops.paste = [this] (int uid, double t) { calls.add ("paste " + juce::String (uid) + " " + juce::String (t)); };
        ops.importAudio = [this] (int uid, double t) { calls.add ("import " + juce::String (uid) + " " + juce::String (t)); };
        ops.newMidiClip = [this] (int uid, double t) { calls.add ("midi " + juce::String (uid) + " " + juce::String (t)); };
        // Joins the parts that identify an envelope point as uid/index/target/effect: "102/0/7/9"
        // is point 0 of target 7, effect 9, on the track with uid 102.
        const auto refText = [] (ContextMenuActions::PointRef r) {
            return juce::String (r.trackUid) + "/" + juce::String (r.point.index) + "/" + juce::String (r.target) + "/" + juce::String (r.effectId);
        };
        // refText is a local of this function, so each point callback carries its own copy.
        ops.askPointValue = [this, refText] (ContextMenuActions::PointRef r, float v) { calls.add ("ask " + refText (r) + " " + juce::String (v)); };
        ops.setCurve = [this, refText] (ContextMenuActions::PointRef r, int c) { calls.add ("curve " + refText (r) + " " + juce::String (c)); };
        ops.deletePoint = [this, refText] (ContextMenuActions::PointRef r) { calls.add ("deletePoint " + refText (r)); };
        ops.clearEnvelope = [this, refText] (ContextMenuActions::PointRef r) { calls.add ("clear " + refText (r)); };
        return ops;
    }

    // Runs the item with that text (in the menu or a submenu) and returns what it called.
    juce::String choose (const ActionMenu& menu, const juce::String& text, const MenuModel* in = nullptr)
    {
        // Nested calls clear the list again, which loses nothing: an item runs only in the
        // innermost call, and its text is handed straight up through the outer ones.
        calls.clear();
        for (const auto& item : (in != nullptr ? *in : menu.menu).items)
        {
            // Submenus are searched depth first, in menu order, and the first match wins. A
            // submenu's own title is never matched. An empty result means the search goes on with
            // the next entry.
            if (item.kind == MenuItem::submenu)
            {
                const auto sub = choose (menu, text, item.sub.get());
                if (sub.isNotEmpty())
                    return sub;
            }
            else if (item.kind == MenuItem::item && item.text == text)
            {
                // The item is run by id through the top menu's actions, whichever level it was
                // found on. `enabled` is not looked at, so a disabled item's action can be checked
                // too.
                menu.actions->run (item.id);
                return calls.joinIntoString ("|");
            }
        }
        // Nothing matched. An expectation that names a call then fails, as the recorded text is
        // never empty once a callback has run.
        return {};
    }
};

// Taking juce::String elements lets bare literals and cz() results stand in one list.
juce::StringArray strings (std::initializer_list<juce::String> texts)
{
    juce::StringArray result;
    for (const auto& t : texts)
        result.add (t);
    return result;
}

// Looks at one level only: a submenu is found by its own title, but its items are not. The pointer
// leads into `menu`, so callers keep the menu in a local while they use it; it is null when no
// text matches.
const MenuItem* itemNamed (const MenuModel& menu, const juce::String& text)
{
    for (const auto& item : menu.items)
        if (item.text == text)
            return &item;
    return nullptr;
}

// Gives the ticked texts of one level in menu order. Comparing the result with a single name thus
// also proves that nothing else is ticked.
juce::StringArray ticked (const MenuModel& menu)
{
    juce::StringArray result;
    for (const auto& item : menu.items)
        if (item.ticked)
            result.add (item.text);
    return result;
}

// Builds a project with one track per entry: kind 1 is a MIDI track playing the bass instrument,
// any other number a track from createTrack.
std::unique_ptr<brenvo::Project> songWith (std::initializer_list<int> kinds)
{
    auto song = std::make_unique<brenvo::Project>();
    auto& project = *song;
    // Drops whatever tracks a new project starts with, so that a track's index is its place in
    // `kinds`.
    project.tracks.clear();
    int n = 0;
    for (const int kind : kinds)
    {
        ++n;
        auto track = kind == 1 ? project.createMidiTrack (n, brenvo::Instrument::bass) : project.createTrack (n);
        // Uids run 101, 102, 103 and so differ from both the index and the track number. A menu
        // that passed on an index instead of the uid would show up in the recorded text.
        track.uid = 100 + n;
        project.tracks.push_back (std::move (track));
    }
    return song;
}
} // namespace

// Moving up needs a track above, moving down a track below, and deleting needs at least one other
// track to remain.
TEST (TrackMenu, MoveAndDeleteFollowThePlaceOfTheTrackInTheList)
{
    Recorder rec;
    struct Case { int tracks, track; bool up, down, del; };
    for (const auto& c : { Case { 1, 0, false, false, false }, Case { 3, 0, false, true, true },
                           Case { 3, 1, true, true, true }, Case { 3, 2, true, false, true } })
    {
        SCOPED_TRACE (juce::String (c.tracks) + " tracks, track " + juce::String (c.track));
        auto song = songWith ({});
        auto& project = *song;
        for (int i = 0; i < c.tracks; ++i)
            project.tracks.push_back (project.createTrack (i + 1));
        const auto menu = contextmenus::trackMenu (project, c.track, rec.actions());
        EXPECT_EQ (itemNamed (menu.menu, cz ("Posunout stopu nahoru"))->enabled, c.up);
        EXPECT_EQ (itemNamed (menu.menu, cz ("Posunout stopu dolů"))->enabled, c.down);
        EXPECT_EQ (itemNamed (menu.menu, "Smazat stopu")->enabled, c.del);
    }
    auto song = songWith ({ 0 });
    auto& project = *song;
    // With one track, index 1 is just past the end and -1 just before the start; either gives a
    // menu without items.
    EXPECT_TRUE (contextmenus::trackMenu (project, 1, rec.actions()).menu.items.empty());
    EXPECT_TRUE (contextmenus::trackMenu (project, -1, rec.actions()).menu.items.empty());
}

TEST (TrackMenu, ItemsInOrderAndWhatTheyRunOnTheTracksUid)
{
    Recorder rec;
    auto song = songWith ({ 0, 1, 0 });
    auto& project = *song;
    project.tracks[1].mute = true;
    const auto menu = contextmenus::trackMenu (project, 1, rec.actions());
    // The mute item names what a click will do, so on this muted track it offers to unmute.
    // Submenus appear by title and separators as "—".
    EXPECT_EQ (menu.menu.texts(), strings ({ "Stopa (seznam vlevo)", cz ("Efekty stopy…"), cz ("Přejmenovat"),
                                                      cz ("Posunout stopu nahoru"), cz ("Posunout stopu dolů"), cz ("Nástroj"), "Barva",
                                                      cz ("—"), cz ("Výška stopy"), cz ("Zrušit ztlumení stopy"), cz ("Sólo"), cz ("—"),
                                                      cz ("Přidat stopu…"), "Smazat stopu" }));
    EXPECT_EQ (rec.choose (menu, cz ("Efekty stopy…")), "fx 102");
    EXPECT_EQ (rec.choose (menu, cz ("Přejmenovat")), "rename 102");
    EXPECT_EQ (rec.choose (menu, cz ("Posunout stopu nahoru")), "move 102 -1");
    EXPECT_EQ (rec.choose (menu, cz ("Posunout stopu dolů")), "move 102 1");
    // "Basa", the grey colour and the largest height sit in submenus, so these calls also show
    // that submenu items reach the same actions with the same uid.
    EXPECT_EQ (rec.choose (menu, "Basa"), "instrument 102 1");
    EXPECT_EQ (rec.choose (menu, cz ("Šedá")), "colour 102 ff9ca3af");
    EXPECT_EQ (rec.choose (menu, cz ("Obrovská")), "height 102 220");
    EXPECT_EQ (rec.choose (menu, cz ("Zrušit ztlumení stopy")), "mute 102");
    EXPECT_EQ (rec.choose (menu, cz ("Sólo")), "solo 102");
    EXPECT_EQ (rec.choose (menu, cz ("Přidat stopu…")), "addTrack");
    EXPECT_EQ (rec.choose (menu, "Smazat stopu"), "delete 102");

    const auto& instruments = *menu.menu.subMenu (cz ("Nástroj"));
    EXPECT_EQ (instruments.texts(), strings ({ cz ("Syntezátor"), "Basa", cz ("Elektrické piano"), cz ("Drnkání"), cz ("Bicí") }));
    // songWith gave this track the bass instrument, hence the single tick.
    EXPECT_EQ (ticked (instruments), juce::StringArray ("Basa"));

    // An audio track, and a MIDI track without a built-in instrument, offer the input instead.
    project.tracks[1].instrument = nullptr;
    // Unmuting makes the label "Ztlumit stopu" on both tracks, so one expectation in the loop
    // serves them both.
    project.tracks[1].mute = false;
    for (const int t : { 0, 1 })
    {
        const auto other = contextmenus::trackMenu (project, t, rec.actions());
        EXPECT_EQ (other.menu.subMenu (cz ("Nástroj")), nullptr);
        EXPECT_EQ (rec.choose (other, cz ("Vstup…")), "input " + juce::String (101 + t));
        EXPECT_EQ (rec.choose (other, "Ztlumit stopu"), "mute " + juce::String (101 + t));
    }
}

// Heights are matched to the presets with some tolerance: 219.2 ticks the preset that sets 220,
// whereas 74.9 and 100 are too far from one and tick nothing. The colour tick must stay put
// whatever the height.
TEST (TrackMenu, TheCurrentColourAndHeightAreTicked)
{
    Recorder rec;
    auto song = songWith ({ 0 });
    auto& project = *song;
    auto& track = project.tracks[0];
    track.colour = 0xFF38BDD0;
    struct Case { float height; const char* tick; };
    for (const auto& c : { Case { 75.5f, "Normální" }, Case { 74.9f, nullptr }, Case { 76.9f, "Normální" },
                           Case { 52.0f, "Malá" }, Case { 120.4f, "Velká" }, Case { 219.2f, "Obrovská" }, Case { 100.0f, nullptr } })
    {
        track.height = c.height;
        const auto menu = contextmenus::trackMenu (project, 0, rec.actions());
        EXPECT_EQ (ticked (*menu.menu.subMenu (cz ("Výška stopy"))), c.tick != nullptr ? juce::StringArray (cz (c.tick)) : juce::StringArray())
            << c.height;
        EXPECT_EQ (ticked (*menu.menu.subMenu ("Barva")), juce::StringArray (cz ("Tyrkysová")));
    }
}

TEST (RulerMenu, LoopTextSnapTicksAndWhatItRunsAtTheTime)
{
    Recorder rec;
    auto song = songWith ({ 0 });
    auto& project = *song;
    // The loop item's text names the change it will make: it offers to switch off while the loop
    // is on, and the reverse. Either text runs the same toggle.
    for (const bool loopOn : { false, true })
    {
        project.loopOn = loopOn;
        const auto menu = contextmenus::rulerMenu (project, 5.0, 2, rec.actions());
        const auto text = loopOn ? cz ("Vypnout smyčku") : cz ("Zapnout smyčku");
        ASSERT_NE (itemNamed (menu.menu, text), nullptr);
        EXPECT_EQ (rec.choose (menu, text), "loop");
    }
    // The snap mode doubles as the index into `names`, so the array has to keep the order of the
    // mode numbers.
    for (const int snap : { 0, 1, 2 })
    {
        const auto menu = contextmenus::rulerMenu (project, 5.0, snap, rec.actions());
        const char* names[] { "Vypnuto", "Na doby", "Na takty" };
        EXPECT_EQ (ticked (*menu.menu.subMenu (cz ("Přichytávání"))), juce::StringArray (names[snap]));
        EXPECT_EQ (rec.choose (menu, names[snap]), "snap " + juce::String (snap));
    }

    const auto menu = contextmenus::rulerMenu (project, 5.0, 1, rec.actions());
    EXPECT_EQ (menu.menu.find (1)->text, cz ("Přesunout kurzor sem")); // ids follow the order of the actions
    EXPECT_EQ (rec.choose (menu, cz ("Přesunout kurzor sem")), "playhead 5");
    EXPECT_EQ (rec.choose (menu, cz ("Přidat značku sem")), "marker 5");
    // The key text comes from the recorder's keyText, asked for by the id "addMarker".
    EXPECT_EQ (itemNamed (menu.menu, cz ("Přidat značku sem"))->shortcut, "M");
    EXPECT_EQ (rec.choose (menu, cz ("Začátek smyčky sem")), "edge 5 start");
    EXPECT_EQ (rec.choose (menu, cz ("Konec smyčky sem")), "edge 5 end");
    // Bars count from 0: 5 s is two and a half bars in, which is inside bar 2.
    EXPECT_EQ (rec.choose (menu, cz ("Změnit tempo nebo takt zde…")), "tempo 2"); // 2 s bars at 120 BPM
    EXPECT_EQ (rec.choose (menu, cz ("Přiblížit celý projekt")), "fit");
    EXPECT_EQ (menu.menu.subMenu (cz ("Vložit mezeru (posune vše za kurzorem)"))->texts(),
               strings ({ "1 takt", "2 takty", "4 takty" }));
    for (const auto& item : menu.menu.items)
        EXPECT_TRUE (item.enabled) << item.text;
}

TEST (RulerMenu, GapsAreWholeBarsOfTheTempoInForce)
{
    Recorder rec;
    auto song = songWith ({ 0 });
    auto& project = *song;
    // 120 BPM 4/4 till bar 8, then 6/8 at 90 BPM: bars of 2.0 s either way, so 4 bars from bar 6
    // take 2 of each; 3/4 at 60 from bar 10 (3 s bars).
    project.tempoMap = { { 0, 120.0, 4, 4 }, { 8, 90.0, 6, 8 }, { 10, 60.0, 3, 4 } };
    // Bar 8 starts at 16 s and bar 10 at 20 s. So 4.5 s lies in bar 2 and 17 s in bar 8, both 2 s
    // long, while 20 s is exactly the start of the first 3 s bar. The gap goes in at the time
    // given, not at the bar's start.
    struct Case { double time; const char* gap; };
    for (const auto& c : { Case { 4.5, "gap 4.5 2.000000" }, Case { 17.0, "gap 17 2.000000" }, Case { 20.0, "gap 20 3.000000" } })
        EXPECT_EQ (rec.choose (contextmenus::rulerMenu (project, c.time, 1, rec.actions()), "1 takt"), c.gap);
    // 12.5 s is in bar 6, so bars 6 to 9 are added up: 4 × 2 s.
    EXPECT_EQ (rec.choose (contextmenus::rulerMenu (project, 12.5, 1, rec.actions()), "4 takty"), "gap 12.5 8.000000");
    // 15 s is in bar 7, so the four bars reach into the slower section: 2 + 2 + 2 + 3 = 9 s.
    // Multiplying the first bar's length by four would give 8.
    EXPECT_EQ (rec.choose (contextmenus::rulerMenu (project, 15.0, 1, rec.actions()), "4 takty"), "gap 15 9.000000");
    // Bars 7 and 8 lie on either side of the first tempo change and last 2 s each.
    EXPECT_DOUBLE_EQ (contextmenus::gapLength (project.tempoMap, 15.0, 2), 4.0);
}

TEST (EmptySpotMenu, EnabledItemsFollowTheTrackKindAndTheClipboard)
{
    Recorder rec;
    auto song = songWith ({ 0, 1 });
    auto& project = *song;
    struct Case { int track; bool clipboard; bool paste, import, midi; };
    // Pasting depends on the clipboard alone, whatever the track kind. Importing audio needs the
    // audio track (0), and a new MIDI clip needs the MIDI track (1).
    for (const auto& c : { Case { 0, false, false, true, false }, Case { 0, true, true, true, false },
                           Case { 1, false, false, false, true }, Case { 1, true, true, false, true } })
    {
        const auto menu = contextmenus::emptySpotMenu (project, c.track, 3.0, c.clipboard, rec.actions());
        EXPECT_EQ (itemNamed (menu.menu, cz ("Vložit sem"))->enabled, c.paste);
        EXPECT_EQ (itemNamed (menu.menu, cz ("Importovat zvuk sem…"))->enabled, c.import);
        EXPECT_EQ (itemNamed (menu.menu, cz ("Přidat MIDI část sem"))->enabled, c.midi);
        for (const auto* always : { "Přesunout kurzor sem", "Změnit tempo nebo takt zde…", "Přiblížit celý projekt" })
            EXPECT_TRUE (itemNamed (menu.menu, cz (always))->enabled);
    }
    const auto menu = contextmenus::emptySpotMenu (project, 1, 3.0, true, rec.actions());
    EXPECT_EQ (rec.choose (menu, cz ("Vložit sem")), "paste 102 3");
    EXPECT_EQ (rec.choose (menu, cz ("Přidat MIDI část sem")), "midi 102 3");
    // This item is disabled on a MIDI track, but choose() runs it regardless, which shows that its
    // action still carries the right uid and time.
    EXPECT_EQ (rec.choose (menu, cz ("Importovat zvuk sem…")), "import 102 3");
    // 3 s falls in the second 2 s bar, index 1.
    EXPECT_EQ (rec.choose (menu, cz ("Změnit tempo nebo takt zde…")), "tempo 1");
}

TEST (PointMenu, ResolvesTheVolumeOrTheLaneAndTicksTheCurve)
{
    Recorder rec;
    auto song = songWith ({ 0, 0 });
    auto& project = *song;
    auto& track = project.tracks[1];
    // Each point is a time, a value and a curve number. The numbers show up as ticks below: 2 is
    // the smooth curve and 1 the step; 0 is the straight line.
    track.autoVolume = { { 0.0, 0.25f, 0 }, { 2.0, 0.5f, 2 } };
    // Adds the lane's only point. The cases below address this lane as target 7, effect 9.
    track.lanePoints (4 + 3, 9, true)->push_back ({ 1.0, 0.75f, 1 });

    // `ask` is the call expected from the exact-value item, which passes the point's present value
    // along: 0.5 for volume point 1, 0.75 for the lane's point. Point 1 of the lane does not
    // exist, as the lane holds just one.
    struct Case { int point, target, effect; bool exists; const char* tick; const char* ask; };
    for (const auto& c : { Case { 1, 0, 0, true, "Plynulá křivka", "ask 102/1/0/0 0.5" },
                           Case { 1, 0, 5, true, "Plynulá křivka", "ask 102/1/0/5 0.5" }, // the volume whatever the effect
                           Case { 0, 7, 9, true, "Skok (drží hodnotu)", "ask 102/0/7/9 0.75" },
                           Case { 1, 7, 9, false, nullptr, "" },
                           Case { 0, 7, 8, false, nullptr, "" } }) // no lane of that effect
    {
        SCOPED_TRACE (juce::String (c.point) + " " + juce::String (c.target) + " " + juce::String (c.effect));
        const auto menu = contextmenus::pointMenu (project, 1, c.point, c.target, c.effect, rec.actions());
        EXPECT_EQ (itemNamed (menu.menu, cz ("Přesná hodnota…"))->enabled, c.exists);
        EXPECT_EQ (itemNamed (menu.menu, cz ("Tvar čáry za bodem"))->enabled, c.exists);
        EXPECT_EQ (ticked (*menu.menu.subMenu (cz ("Tvar čáry za bodem"))), c.tick != nullptr ? juce::StringArray (cz (c.tick)) : juce::StringArray());
        // Both delete items stay enabled even when the point is not found; only the exact value
        // and the curve depend on it.
        EXPECT_TRUE (itemNamed (menu.menu, "Smazat bod")->enabled);
        EXPECT_TRUE (itemNamed (menu.menu, cz ("Smazat celou obálku"))->enabled);
        if (c.exists)
            EXPECT_EQ (rec.choose (menu, cz ("Přesná hodnota…")), c.ask);
    }
    const auto menu = contextmenus::pointMenu (project, 1, 0, 7, 9, rec.actions());
    // The straight line is curve 0, chosen here for a point that currently has curve 1.
    EXPECT_EQ (rec.choose (menu, cz ("Přímá čára")), "curve 102/0/7/9 0");
    EXPECT_EQ (rec.choose (menu, "Smazat bod"), "deletePoint 102/0/7/9");
    EXPECT_EQ (rec.choose (menu, cz ("Smazat celou obálku")), "clear 102/0/7/9");
}

TEST (PointMenu, ExactValueTextReadsAsAClampedFraction)
{
    struct Case { const char* text; float value; };
    // The text is a percentage, with a comma or a dot for decimals, so ",5" is half a percent,
    // 0.005. Text after the number is ignored ("7x" gives 0.07), results are held to 0..1, and
    // words, "nan" and "inf" give 0, so no non-finite value comes out.
    for (const auto& c : { Case { "50", 0.5f }, Case { "12,5", 0.125f }, Case { " 12.5 ", 0.125f }, Case { "150", 1.0f },
                           Case { "-3", 0.0f }, Case { "−3", 0.0f }, Case { "abc", 0.0f }, Case { "nan", 0.0f }, Case { "inf", 0.0f },
                           Case { "-nan", 0.0f }, Case { "40 %", 0.4f }, Case { "7x", 0.07f }, Case { "+20", 0.2f }, Case { ",5", 0.005f } })
    {
        // cz() is needed for the case written with the typographic minus sign, which is not ASCII.
        const auto read = contextmenus::readPointValue (cz (c.text));
        ASSERT_TRUE (read.has_value()) << c.text;
        EXPECT_FLOAT_EQ (*read, c.value) << c.text;
    }
    // Blank or empty input gives no value at all, which keeps it apart from text that reads as 0.
    EXPECT_FALSE (contextmenus::readPointValue ("   ").has_value());
    EXPECT_FALSE (contextmenus::readPointValue ({}).has_value());

    EXPECT_EQ (contextmenus::pointValueText (0.333f), "33");
    EXPECT_EQ (contextmenus::pointValueText (0.125f), "12"); // half to even
    // About 13.5 goes up to 14, the even neighbour, so halves are not simply cut down as the line
    // above might suggest.
    EXPECT_EQ (contextmenus::pointValueText (0.135f), "14");
    EXPECT_EQ (contextmenus::pointValueText (1.0f), "100");
}
