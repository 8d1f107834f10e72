/*
 * Builds the arrangement's context menus from the project and a table of callbacks, and converts
 * between automation points, references to them and the text of their values. Each builder reads
 * the project once, fixes labels, ticks and enabled flags, and registers closures that carry uids,
 * times or point references instead of pointers into the project. pointMenu takes its reference
 * from pointRefOf; when an action runs later, findRefPoint looks the point up again in the list as
 * it is then. pointValueText and readPointValue are the two directions of the percentage prompt.
 */
#include "app/ContextMenus.h"

#include "app/ColourSwatches.h"
#include "engine/synth/Instrument.h"
#include "project/TempoMap.h"

#include <cmath>

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// An unset keyText gives an empty string, so the item simply shows no key.
juce::String keyOf (const ContextMenuActions& ops, const char* commandId)
{
    return ops.keyText ? ops.keyText (commandId) : juce::String();
}

// Wraps a callback of the caller's table so that an unset one does nothing.
template <typename Fn, typename... Args>
std::function<void()> call (const Fn& fn, Args... args)
{
    // Callback and arguments are copied when the menu is built. Anything computed in the argument
    // list, such as a gap length or a bar number, is therefore fixed at that moment and not when
    // the item is chosen.
    return [fn, args...] { if (fn) fn (args...); };
}
} // namespace

namespace contextmenus
{
const std::vector<brenvo::AutomationPoint>* pointsOf (const brenvo::Track& track, int target, int effectId)
{
    // Without create the lookup changes nothing.
    return const_cast<brenvo::Track&> (track).lanePoints (target, effectId, false);
}

ActionMenu trackMenu (const brenvo::Project& project, int index, const ContextMenuActions& ops)
{
    ActionMenu result;
    const int count = (int) project.tracks.size();
    // The index may come from a spot without a track; the caller then gets a menu without even a
    // header.
    if (index < 0 || index >= count)
        return result;

    const auto& track = project.tracks[(size_t) index];
    const int uid = track.uid;
    auto& menu = result.menu;
    auto& acts = *result.actions;

    menu.addHeader (cz ("Stopa (seznam vlevo)"));
    addAction (menu, acts, cz ("Efekty stopy…"), keyOf (ops, "trackFx"), call (ops.openEffects, uid));
    addAction (menu, acts, cz ("Přejmenovat"), {}, call (ops.rename, uid));
    // The ends of the list disable the move that would leave it: with three tracks, index 0 can't
    // go up and index 2 can't go down.
    addAction (menu, acts, cz ("Posunout stopu nahoru"), {}, call (ops.moveTrack, uid, -1), index > 0);
    addAction (menu, acts, cz ("Posunout stopu dolů"), {}, call (ops.moveTrack, uid, 1), index + 1 < count);

    // Both conditions are needed: the type of the instrument is read below, so a track of kind 1
    // without an instrument takes the other branch and gets the input item.
    if (track.kind == 1 && track.instrument != nullptr)
    {
        MenuModel instruments;
        const int current = track.instrument->getType();
        for (const auto& type : brenvo::instrumentTypeTable())
            addAction (instruments, acts, type.name, call (ops.setInstrument, uid, type.type), true, type.type == current);
        menu.addSubMenu (cz ("Nástroj"), std::move (instruments));
    }
    else
    {
        addAction (menu, acts, cz ("Vstup…"), {}, call (ops.showInput, uid));
    }

    MenuModel colours;
    // addColourSwatches expects a callback that takes a colour alone, so this closure adds the
    // track's uid in front.
    addColourSwatches (colours, acts, track.colour, [fn = ops.setColour, uid] (juce::uint32 argb) { if (fn) fn (uid, argb); });
    menu.addSubMenu (cz ("Barva"), std::move (colours));
    menu.addSeparator();

    MenuModel heights;
    // Heights are floats, so a preset is ticked when it is less than 1 away: 76.5 still ticks the
    // 76 preset, 80 ticks none.
    for (const auto& h : trackHeights)
        addAction (heights, acts, cz (h.name), call (ops.setHeight, uid, h.height), true, std::abs (track.height - h.height) < 1.0f);
    menu.addSubMenu (cz ("Výška stopy"), std::move (heights));

    addAction (menu, acts, track.mute ? cz ("Zrušit ztlumení stopy") : cz ("Ztlumit stopu"), {}, call (ops.toggleMute, uid));
    addAction (menu, acts, track.solo ? cz ("Zrušit sólo") : cz ("Sólo"), {}, call (ops.toggleSolo, uid));
    menu.addSeparator();
    addAction (menu, acts, cz ("Přidat stopu…"), keyOf (ops, "newTrack"), call (ops.addTrack));
    // The last remaining track can't be deleted from here.
    addAction (menu, acts, cz ("Smazat stopu"), {}, call (ops.deleteTrack, uid), count >= 2);
    return result;
}

double gapLength (const std::vector<brenvo::TempoPoint>& tempoMap, double time, int bars)
{
    // Measures from the start of the bar that holds the time, not from the time itself. Taking the
    // difference of two positions on the tempo map includes tempo and metre changes within those
    // bars. At a steady 120 BPM in 4/4 a bar lasts 2 s, so time 5.0 with two bars gives 4 s,
    // although 5.0 lies in the middle of a bar.
    const int bar = brenvo::barAtTime (tempoMap, time);
    return brenvo::secondsAtBar (tempoMap, bar + bars) - brenvo::secondsAtBar (tempoMap, bar);
}

ActionMenu rulerMenu (const brenvo::Project& project, double time, int snapMode, const ContextMenuActions& ops)
{
    ActionMenu result;
    auto& menu = result.menu;
    auto& acts = *result.actions;

    menu.addHeader (cz ("Pravítko (čísla taktů)"));
    addAction (menu, acts, cz ("Přesunout kurzor sem"), {}, call (ops.setPlayhead, time));
    addAction (menu, acts, cz ("Přidat značku sem"), keyOf (ops, "addMarker"), call (ops.addMarker, time));
    // The flag picks the edge: true moves the loop's start, false its end.
    addAction (menu, acts, cz ("Začátek smyčky sem"), {}, call (ops.setLoopEdge, time, true));
    addAction (menu, acts, cz ("Konec smyčky sem"), {}, call (ops.setLoopEdge, time, false));
    addAction (menu, acts, project.loopOn ? cz ("Vypnout smyčku") : cz ("Zapnout smyčku"), keyOf (ops, "loopToggle"),
               call (ops.toggleLoop));

    MenuModel gaps;
    // Each length is worked out here from the current tempo map, so the callback receives seconds
    // and not a number of bars.
    for (const int bars : { 1, 2, 4 })
        addAction (gaps, acts, juce::String (bars) + (bars == 1 ? " takt" : " takty"),
                   call (ops.insertGap, time, gapLength (project.tempoMap, time, bars)));
    menu.addSubMenu (cz ("Vložit mezeru (posune vše za kurzorem)"), std::move (gaps));

    addAction (menu, acts, cz ("Změnit tempo nebo takt zde…"), {},
               call (ops.openTempoDialog, brenvo::barAtTime (project.tempoMap, time)));
    menu.addSeparator();

    MenuModel snaps;
    // The modes are 1 for beats, 2 for bars and 0 for off; the same numbers go to setSnap and
    // decide the tick.
    addAction (snaps, acts, cz ("Na doby"), call (ops.setSnap, 1), true, snapMode == 1);
    addAction (snaps, acts, cz ("Na takty"), call (ops.setSnap, 2), true, snapMode == 2);
    addAction (snaps, acts, cz ("Vypnuto"), call (ops.setSnap, 0), true, snapMode == 0);
    menu.addSubMenu (cz ("Přichytávání"), std::move (snaps));
    menu.addSeparator();
    addAction (menu, acts, cz ("Přiblížit celý projekt"), {}, call (ops.zoomToFit));
    return result;
}

ActionMenu emptySpotMenu (const brenvo::Project& project, int index, double time, bool clipboardHasClip,
                          const ContextMenuActions& ops)
{
    ActionMenu result;
    const bool exists = index >= 0 && index < (int) project.tracks.size();
    // Below the last track there is no uid, and 0 is passed in its place. Pasting and importing
    // stay possible there, so their callbacks must cope with uid 0; a new MIDI clip needs an
    // existing track of kind 1.
    const int uid = exists ? project.tracks[(size_t) index].uid : 0;
    const bool midi = exists && project.tracks[(size_t) index].kind == 1;
    auto& menu = result.menu;
    auto& acts = *result.actions;

    menu.addHeader (cz ("Prázdné místo na ose"));
    addAction (menu, acts, cz ("Vložit sem"), keyOf (ops, "paste"), call (ops.paste, uid, time), clipboardHasClip);
    addAction (menu, acts, cz ("Importovat zvuk sem…"), {}, call (ops.importAudio, uid, time), ! midi);
    addAction (menu, acts, cz ("Přidat MIDI část sem"), {}, call (ops.newMidiClip, uid, time), midi);
    menu.addSeparator();
    addAction (menu, acts, cz ("Přesunout kurzor sem"), {}, call (ops.setPlayhead, time));
    addAction (menu, acts, cz ("Změnit tempo nebo takt zde…"), {},
               call (ops.openTempoDialog, brenvo::barAtTime (project.tempoMap, time)));
    menu.addSeparator();
    addAction (menu, acts, cz ("Přiblížit celý projekt"), {}, call (ops.zoomToFit));
    return result;
}

// Target and effect id are filled in even when the track or the list is missing; the point's key
// then keeps its default value.
ContextMenuActions::PointRef pointRefOf (const brenvo::Project& project, int index, int point, int target, int effectId)
{
    ContextMenuActions::PointRef ref;
    ref.target = target;
    ref.effectId = effectId;
    if (index >= 0 && index < (int) project.tracks.size())
    {
        const auto& track = project.tracks[(size_t) index];
        ref.trackUid = track.uid;
        if (const auto* points = pointsOf (track, target, effectId))
            ref.point = brenvo::keyOfPoint (*points, point);
    }
    return ref;
}

std::pair<std::vector<brenvo::AutomationPoint>*, int> findRefPoint (brenvo::Project& project, int track,
                                                                    const ContextMenuActions::PointRef& ref)
{
    // The track index must already have been found from ref.trackUid by the caller, because the
    // uid is not compared here.
    if (track < 0 || track >= (int) project.tracks.size())
        return { nullptr, -1 };
    auto* points = project.tracks[(size_t) track].lanePoints (ref.target, ref.effectId, false);
    // A list that still exists is returned even when the point is not found in it, so test the
    // index as well as the pointer.
    return { points, points != nullptr ? brenvo::findPoint (*points, ref.point) : -1 };
}

ActionMenu pointMenu (const brenvo::Project& project, int index, int point, int target, int effectId,
                      const ContextMenuActions& ops)
{
    ActionMenu result;
    const auto ref = pointRefOf (project, index, point, target, effectId);
    // The key's index is the one test for a missing track, list or point. If it is not negative,
    // pointRefOf has already found the track and its list, so both can be used here without
    // another check.
    const auto* found = ref.point.index >= 0
                          ? &(*pointsOf (project.tracks[(size_t) index], target, effectId))[(size_t) ref.point.index]
                          : nullptr;
    const bool exists = found != nullptr;
    const float value = exists ? found->value : 0.0f;
    auto& menu = result.menu;
    auto& acts = *result.actions;

    menu.addHeader (cz ("Bod obálky (automatizace)"));
    // The value shown on opening travels with the reference, so the prompt can start from it even
    // if the point changes meanwhile.
    addAction (menu, acts, cz ("Přesná hodnota…"), {}, call (ops.askPointValue, ref, value), exists);

    MenuModel curves;
    // The position in this array is the curve code stored in the point: 0 straight, 1 hold, 2
    // smooth. Reordering the names would change what the items set.
    const char* curveNames[] { "Přímá čára", "Skok (drží hodnotu)", "Plynulá křivka" };
    for (int curve = 0; curve < 3; ++curve)
        addAction (curves, acts, cz (curveNames[curve]), call (ops.setCurve, ref, curve), true, exists && found->curve == curve);
    menu.addSubMenu (cz ("Tvar čáry za bodem"), std::move (curves), exists);
    menu.addSeparator();
    addAction (menu, acts, cz ("Smazat bod"), keyOf (ops, "delete"), call (ops.deletePoint, ref));
    addAction (menu, acts, cz ("Smazat celou obálku"), {}, call (ops.clearEnvelope, ref));
    return result;
}

std::optional<float> readPointValue (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    // JUCE reads "nan", "inf" and overflowing exponents as numbers: none of them is a value here.
    const double percent = trimmed.replaceCharacter (',', '.').getDoubleValue();
    // Clamps before narrowing to float. "12,5" gives 0.125, "250" gives 1, "-3" gives 0, and "inf"
    // gives 0 rather than 1 because it is caught before the clamp.
    return (float) juce::jlimit (0.0, 1.0, std::isfinite (percent) ? percent / 100.0 : 0.0);
}

juce::String pointValueText (float value)
{
    // Whole percents only, so the text can lose precision: 0.126 becomes "13", which
    // readPointValue turns into 0.13.
    return juce::String (juce::roundToInt (value * 100.0f));
}
} // namespace contextmenus
