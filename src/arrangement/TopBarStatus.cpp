#include "arrangement/TopBarStatus.h"

#include <cmath>

namespace brenvo
{
namespace
{
constexpr float rightMargin = 6.0f;
constexpr float songGap = 18.0f, latencyGap = 18.0f; // after the song name and after the latency
constexpr float midiGap = 32.0f;                     // from the MIDI text's left to the next item
constexpr float dotOffset = 14.0f, dotSize = 7.0f;
constexpr float badgeRoom = 54.0f;                   // the update badge left of the leftmost dot
constexpr float minimumNameWidth = 40.0f;            // a name shortened below this is left out

float widthOf (const juce::Font& font, const juce::String& text)
{
    return std::ceil (font.getStringWidthFloat (text));
}

juce::Rectangle<float> dotLeftOf (float textLeft, float centreY)
{
    return { textLeft - dotOffset, centreY - dotSize / 2.0f, dotSize, dotSize };
}

juce::String midiSuffix (const juce::StringArray& inputs)
{
    return inputs.size() >= 2 ? " +" + juce::String (inputs.size() - 1) : juce::String();
}

constexpr const char* midiLabel = "MIDI: ";
} // namespace

juce::String shortenToWidth (const juce::String& text, const juce::Font& font, float maxWidth)
{
    if (font.getStringWidthFloat (text) <= maxWidth)
        return text;

    const auto ellipsis = juce::String::fromUTF8 ("…");
    auto kept = text;
    while (kept.isNotEmpty())
    {
        kept = kept.dropLastCharacters (1).trimEnd();
        if (font.getStringWidthFloat (kept + ellipsis) <= maxWidth)
            return kept + ellipsis;
    }
    return font.getStringWidthFloat (ellipsis) <= maxWidth ? ellipsis : juce::String();
}

juce::String TopBarStatusLayout::latencyText (int ms)
{
    // The output's latency, named as the audio settings name it among the parts of the round trip.
    return juce::String::fromUTF8 ("Výstup ") + juce::String (ms) + " ms";
}

juce::String TopBarStatusLayout::statusText (const TopBarStatusInput& in)
{
    if (in.saveState == SaveState::saving)
        return juce::String::fromUTF8 ("Ukládám…");
    if (in.pendingPluginTotal >= 1)
        return juce::String::fromUTF8 ("Načítám pluginy ") + juce::String (in.pendingPluginsLoaded) + " z "
             + juce::String (in.pendingPluginTotal);
    return juce::String::fromUTF8 (in.saveState == SaveState::unsaved ? "Neuložené změny" : "Uloženo");
}

juce::Font TopBarStatusLayout::songFont() { return juce::Font (13.0f, juce::Font::bold); }
juce::Font TopBarStatusLayout::itemFont() { return juce::Font (12.5f); }

TopBarStatusLayout TopBarStatusLayout::compute (const TopBarStatusInput& in)
{
    const auto& bar = in.bar;
    const float right = bar.getRight() - rightMargin;
    const auto songF = songFont(), itemF = itemFont();

    const auto latency = latencyText (in.outputLatencyMs);
    const auto status = statusText (in);
    const bool hasMidi = ! in.midiInputs.isEmpty();
    const auto midi = hasMidi ? midiLabel + in.midiInputs[0] + midiSuffix (in.midiInputs) : juce::String();

    const float latencyWidth = widthOf (itemF, latency) + 4.0f;
    const float statusWidth = widthOf (itemF, status) + 4.0f;

    // One row over the bar's height, as a wide window shows it.
    {
        TopBarStatusLayout L;
        const float cy = bar.getCentreY();
        auto place = [&] (float x, float w) { return juce::Rectangle<float> (x - w, bar.getY(), w, bar.getHeight()); };

        float x = right;
        const float songWidth = widthOf (songF, in.songName) + 6.0f;
        L.song = { in.songName, place (x, songWidth), {} };
        x -= songWidth + songGap;
        L.latency = { latency, place (x, latencyWidth), {} };
        x -= latencyWidth + latencyGap;
        if (hasMidi)
        {
            const float w = widthOf (itemF, midi) + 4.0f;
            L.midi = { midi, place (x, w), dotLeftOf (x - w, cy) };
            x -= w + midiGap;
        }
        L.status = { status, place (x, statusWidth), dotLeftOf (x - statusWidth, cy) };

        float left = L.status.dot.getX();
        if (in.updatePending)
        {
            L.badge = { left - badgeRoom, cy - 20.0f, 40.0f, 40.0f };
            left = L.badge.getX();
        }
        if (left >= in.leftLimit)
            return L;
    }

    // Two rows in the room right of the limit: above, the song name with its save state; below,
    // the MIDI inputs with the latency.
    TopBarStatusLayout L;
    L.stacked = true;
    const float zoneLeft = in.leftLimit + (in.updatePending ? badgeRoom : 0.0f);
    const float room = right - zoneLeft;
    const float upperY = bar.getY() + bar.getHeight() * 0.3f, lowerY = bar.getY() + bar.getHeight() * 0.7f;
    auto place = [&] (float x, float w, float cy) { return juce::Rectangle<float> (x - w, cy - 9.0f, w, 18.0f); };

    // Above: the save state stays whole; the song name is shortened to what it leaves.
    {
        const float statusRoom = statusWidth + dotOffset;
        float x = right;
        const float songRoom = room - statusRoom - songGap;
        if (songRoom >= minimumNameWidth)
        {
            const auto song = shortenToWidth (in.songName, songF, songRoom - 6.0f);
            if (song.isNotEmpty())
            {
                const float w = widthOf (songF, song) + 6.0f;
                L.song = { song, place (x, w, upperY), {} };
                x -= w + songGap;
            }
        }
        if (statusRoom <= room)
            L.status = { status, place (x, statusWidth, upperY), dotLeftOf (x - statusWidth, upperY) };
    }

    // Below: the MIDI label and input count stay whole and the device name is shortened; the
    // latency goes when it would leave the name too little room.
    {
        float x = right;
        bool latencyFits = latencyWidth <= room;
        if (hasMidi)
        {
            const auto suffix = midiSuffix (in.midiInputs);
            const float fixed = widthOf (itemF, midiLabel + suffix) + 4.0f;
            float nameRoom = room - latencyWidth - midiGap - fixed;
            if (nameRoom < minimumNameWidth && itemF.getStringWidthFloat (in.midiInputs[0]) > nameRoom)
            {
                latencyFits = false;
                nameRoom = room - dotOffset - fixed;
            }
            const auto name = shortenToWidth (in.midiInputs[0], itemF, nameRoom);
            if (name.isNotEmpty())
            {
                const auto text = midiLabel + name + suffix;
                const float w = widthOf (itemF, text) + 4.0f;
                L.midi = { text, place (x, w, lowerY), dotLeftOf (x - w, lowerY) };
                x -= w + midiGap;
            }
        }
        if (latencyFits && x - latencyWidth >= zoneLeft)
            L.latency = { latency, place (x, latencyWidth, lowerY), {} };
    }

    if (in.updatePending)
    {
        float left = right;
        for (auto* item : { &L.song, &L.latency, &L.midi, &L.status })
            if (item->text.isNotEmpty())
                left = std::min (left, item->dot.isEmpty() ? item->area.getX() : item->dot.getX());
        L.badge = { left - badgeRoom, bar.getCentreY() - 20.0f, 40.0f, 40.0f };
    }
    return L;
}
} // namespace brenvo
