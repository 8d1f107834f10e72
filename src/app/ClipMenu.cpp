/*
 * Turns a clip's state and a table of callbacks into its context menu, and separately measures a
 * clip's peak and the gain to normalise it. While build runs, an item's closure goes into the
 * result's ActionList and its label, key text, enabled flag and tick into the MenuModel. The
 * closures hold copies of the callbacks, so the Actions table need not outlive the call, and an
 * unset callback makes its item do nothing. Ticks and enabled flags are worked out once from the
 * state passed in. clipPeak and normalisedGain form a chain of their own: the first one's result
 * is the second one's input.
 */
#include "app/ClipMenu.h"

#include "app/ColourSwatches.h"

#include <algorithm>
#include <cmath>

namespace brenvo::clipmenu
{
namespace
{
// The labels hold Czech letters as UTF-8 bytes, which juce::String's plain const char* constructor
// does not decode, so they have to come through here.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// An item with the key text of its command.
void addCommand (MenuModel& menu, ActionList& actions, const State& state, const char* text, const char* command,
                 std::function<void()> action, bool enabled)
{
    menu.add (actions.add (std::move (action)), cz (text), state.keyText ? state.keyText (command) : juce::String(),
              enabled);
}

template <typename F>
std::function<void()> bind (const F& f)
{
    // Captures f by value: the menu item runs after build has returned, when the reference may be
    // gone.
    return [f] {
        if (f)
            f();
    };
}
} // namespace

const Choice fadeChoices[5] = { { 0.0, "Žádné" }, { 0.05, "Krátké (50 ms)" }, { 0.25, "Střední (250 ms)" },
                                { 1.0, "Dlouhé (1 s)" }, { 4.0, "Velmi dlouhé (4 s)" } };
const Choice tempoChoices[6] = { { 0.75, "Pomaleji (75 %)" }, { 0.9, "Trochu pomaleji (90 %)" },
                                 { 1.1, "Trochu rychleji (110 %)" }, { 1.25, "Rychleji (125 %)" },
                                 { 1.5, "Rychleji (150 %)" }, { 2.0, "Dvakrát rychleji (200 %)" } };
const int pitchChoices[8] = { -12, -5, -2, -1, 1, 2, 5, 12 };

juce::String pitchLabel (int semitones)
{
    return (semitones > 0 ? "+" : "") + juce::String (semitones) + cz (" půltónů");
}

ActionMenu build (const State& s, const Actions& a)
{
    ActionMenu result;
    auto& menu = result.menu;
    auto& acts = *result.actions;
    // A locked clip can still be copied and duplicated; splitting, cutting and deleting need it
    // unlocked.
    const bool editable = s.exists && ! s.locked;

    menu.addHeader (s.midi ? cz ("Část MIDI") : cz ("Část (zvuk)"));
    if (s.midi)
    {
        addAction (menu, acts, cz ("Otevřít v editoru not"), bind (a.openInEditor));
        menu.addSeparator();
    }
    addCommand (menu, acts, s, "Rozdělit v kurzoru", "split", bind (a.split), editable);
    addCommand (menu, acts, s, "Vystřihnout", "cut", bind (a.cut), editable);
    addCommand (menu, acts, s, "Kopírovat", "copy", bind (a.copy), s.exists);
    addCommand (menu, acts, s, "Vložit", "paste", bind (a.paste), s.clipboardHasClip);
    addCommand (menu, acts, s, "Duplikovat", "duplicate", bind (a.duplicate), s.exists);
    addCommand (menu, acts, s, "Smazat", "delete", bind (a.remove), editable);
    menu.addSeparator();

    if (s.exists && ! s.midi)
    {
        for (const bool out : { false, true })
        {
            MenuModel fades;
            const double current = out ? s.fadeOut : s.fadeIn;
            // The tick allows 5 ms of difference, so a fade of 0.052 s still ticks the 50 ms
            // choice, while 0.1 s ticks none. The presets lie at least 50 ms apart, so two can't
            // be ticked together.
            for (const auto& c : fadeChoices)
                addAction (fades, acts, cz (c.label), [f = a.setFade, out, v = c.value] { if (f) f (out, v); }, true,
                           std::abs (current - c.value) < 0.005);
            menu.addSubMenu (out ? cz ("Vyblednutí na konci") : cz ("Vyblednutí na začátku"), std::move (fades));
        }
        addAction (menu, acts, cz ("Otočit zvuk (pozpátku)"), bind (a.toggleReversed), true, s.reversed);

        MenuModel tempo;
        // retime takes tempo and pitch together; each submenu passes the neutral value for the
        // other one: 0 semitones here, factor 1.0 in the pitch submenu below.
        for (const auto& c : tempoChoices)
            addAction (tempo, acts, cz (c.label), [f = a.retime, v = c.value] { if (f) f (v, 0.0); }, ! s.locked);
        menu.addSubMenu (cz ("Změnit tempo (výška zůstane)"), std::move (tempo));

        MenuModel pitch;
        for (const int p : pitchChoices)
            addAction (pitch, acts, pitchLabel (p), [f = a.retime, p] { if (f) f (1.0, (double) p); }, ! s.locked);
        menu.addSubMenu (cz ("Změnit výšku (tempo zůstane)"), std::move (pitch));

        addAction (menu, acts, cz ("Upravit tóny zpěvu (Zelvo Tune)…"), bind (a.noteEditor), ! s.locked && ! s.reversed);

        MenuModel gain;
        addAction (gain, acts, cz ("Normalizovat na 0 dB"), bind (a.normalise));
        // Makes one closure per gain value, each with its own copy of the callback and of g.
        const auto setGain = [f = a.setGain] (float g) { return [f, g] { if (f) f (g); }; };
        // The constants are rounded, so the comparison is loose: a stored gain of 0.505 still
        // ticks −6 dB. The unity item below uses a tighter 0.001.
        addAction (gain, acts, cz ("−6 dB"), setGain (minusSixDb), true, std::abs (s.gain - minusSixDb) < 0.01f);
        addAction (gain, acts, "+6 dB", setGain (plusSixDb), true, std::abs (s.gain - plusSixDb) < 0.01f);
        addAction (gain, acts, cz ("Původní"), setGain (1.0f), true, std::abs (s.gain - 1.0f) < 0.001f);
        menu.addSubMenu (cz ("Hlasitost části"), std::move (gain));
    }

    if (s.exists)
    {
        MenuModel colours;
        const auto setColour = [f = a.setColour] (juce::uint32 c) { return [f, c] { if (f) f (c); }; };
        // Colour 0 stands for a clip without a colour of its own. No swatch has the value 0, so
        // this tick and a swatch's tick exclude each other.
        addAction (colours, acts, cz ("Barva stopy"), setColour (0), true, s.colour == 0);
        addColourSwatches (colours, acts, s.colour, a.setColour);
        menu.addSubMenu (cz ("Barva části"), std::move (colours));
        addAction (menu, acts, s.locked ? cz ("Odemknout část") : cz ("Zamknout část"), bind (a.toggleLocked));
    }
    menu.addSeparator();

    addCommand (menu, acts, s, s.exists && s.muted ? "Zrušit ztlumení" : "Ztlumit část", "muteClip", bind (a.toggleMute),
                s.exists);
    addAction (menu, acts, cz ("Přejmenovat"), bind (a.rename), s.exists);
    if (s.midi)
    {
        MenuModel octave;
        addAction (octave, acts, cz ("O oktávu nahoru"), [f = a.transpose] { if (f) f (12); });
        addAction (octave, acts, cz ("O oktávu dolů"), [f = a.transpose] { if (f) f (-12); });
        menu.addSubMenu (cz ("Přenést o oktávu"), std::move (octave));
    }
    if (s.fileShown)
    {
        menu.addSeparator();
        addAction (menu, acts, cz ("Ukázat soubor ve složce"), bind (a.reveal));
    }
    return result;
}

float clipPeak (const Source& source, double offset, double length)
{
    const double r = source.sampleRate;
    const int n = source.getNumSamples();
    // Both ends are clamped to the source before use, still in 64 bits, so the later casts to int
    // can't overflow. At 48000 Hz an offset of -0.5 s with a length of 1 s gives samples 0 to
    // 24000; a range wholly outside the source leaves first >= end and returns 0.
    const auto first = std::max<juce::int64> (0, (juce::int64) (offset * r));
    const auto end = std::min<juce::int64> ((juce::int64) ((offset + length) * r), n);
    if (first >= end)
        return 0.0f;
    float peak = 0.0f;
    for (int ch = 0; ch < source.buffer.getNumChannels(); ++ch)
        if (! source.buffer.hasBeenCleared())
            peak = std::max (peak, source.buffer.getMagnitude (ch, (int) first, (int) (end - first)));
    return peak;
}

float normalisedGain (float peak)
{
    // A peak of 0.5 gives 2. From 0.125 downwards the limit of 8 applies, and at 0.0001 or less
    // the gain stays 1, which also keeps a peak of 0 out of the division.
    return peak > 0.0001f ? std::min (8.0f, 1.0f / peak) : 1.0f;
}
} // namespace brenvo::clipmenu
