/*
 * Computes where the effect window's parts lie, how far they scroll and how the window may move,
 * and keeps the A/B comparison. A Geometry is a short-lived value: the constructor derives column
 * widths and counts from the window size, and its methods turn indices and scroll offsets into
 * rectangles, or points back into indices. Painting and hit testing call the same methods, so a
 * change here moves both together. Compare is the one part with lasting state, two snapshots keyed
 * by effect id.
 */
#include "panels/FxWindowLayout.h"

#include "effects/EffectTypes.h"

namespace brenvo::fxwindow
{
namespace
{
// Rounds up for a >= 0 and b > 0: 7 tiles in 2 columns need 4 rows, 0 tiles need none.
int ceilDiv (int a, int b) { return (a + b - 1) / b; }
} // namespace

Geometry::Geometry (int width, int height) : w (width), h (height)
{
    // At 940 x 600 this gives left 282, preview 176 and 626 px for the right side, so 6 knob
    // columns and 2 tile columns of 307 px. At a width of 640 left is held at 230, leaving 378 px,
    // 3 knob columns and 1 tile column.
    left = juce::jlimit (230, 340, 3 * w / 10);
    preview = juce::jlimit (130, 240, (h - 72) / 3);
    const int side = w - left - 32;
    // At least one column, since knob() and maxKnobScroll() divide by it.
    knobColumns = std::max (side / knobWidth, 1);
    tileColumns = side > 620 ? 2 : 1;
    tileWidth = (side - 12 * (tileColumns - 1)) / tileColumns;
}

juce::Rectangle<int> Geometry::headerButton (int index) const
{
    // Distances from the right edge, so the buttons follow it on a resize. Each offset less its
    // width leaves 8 px to the next button: 468 - 78 = 390 against 382.
    static constexpr int offsets[] = { 468, 382, 262, 126 };
    static constexpr int widths[] = { 78, 112, 128, 70 };
    const int i = juce::jlimit (0, 3, index);
    return { w - offsets[i], 11, widths[i], 28 };
}

juce::Rectangle<int> Geometry::open (int knobScroll) const
{
    // In window coordinates, centred across the right side and starting 4 px under the preview's
    // middle.
    return { left + 16 + (w - left - 32) / 2 - 100, 110 + preview / 2 + 4 - knobScroll, 200, 32 };
}

juce::Rectangle<int> Geometry::knob (int k, int knobScroll) const
{
    // In the host's coordinates, below the preview. With 6 columns and a preview of 176, knob 7 is
    // in column 1, row 1, at x 98 and y 284 before scrolling.
    return { (k % knobColumns) * knobWidth, (k / knobColumns) * knobPitchY + preview - knobScroll + 16, knobWidth, knobHeight };
}

juce::Rectangle<int> Geometry::tile (int j, int knobScroll) const
{
    return { left + 16 + (j % tileColumns) * (tileWidth + 12), 156 + tilePitchY * (j / tileColumns) - knobScroll, tileWidth, tileHeight };
}

int Geometry::rowAt (juce::Point<int> p, int listScroll, int numRows) const
{
    // Rows scrolled out of the list still have rectangles, which may lie under the title bar or
    // the add button, so the list area is checked first.
    if (! listArea().contains (p))
        return -1;
    for (int i = 0; i < numRows; ++i)
        if (row (i, listScroll).contains (p))
            return i;
    return -1;
}

int Geometry::dropRowAt (int y, int listScroll, int numRows) const
{
    // Unlike rowAt, a drop has no gaps and is held to the valid rows: y 200 unscrolled gives 140 /
    // 68 = 2, or 1 when there are two rows.
    const int slot = (y + listScroll - 60) / rowPitch;
    return slot < 0 ? 0 : std::min (slot, std::max (numRows - 1, 0));
}

// The last row needs no 6 px gap below it. Ten rows at height 600 give 680 - 416 - 6 = 258.
int Geometry::maxListScroll (int numRows) const { return std::max (rowPitch * numRows - listHeight() - 6, 0); }

int Geometry::listAutoScroll (int y) const
{
    constexpr int edge = 24, fastest = rowPitch / 2;
    const int top = listArea().getY(), bottom = listArea().getBottom();
    // In a list this short the two edge zones would nearly meet and leave no calm middle.
    if (bottom - top < 3 * edge)
        return 0;
    // Speed grows with closeness to the edge: with the list from 60 to 476, y 70 gives -14, and y
    // 490 gives 38 held to 34.
    if (y < top + edge)
        return -std::min (top + edge - y, fastest);
    if (y > bottom - edge)
        return std::min (y - (bottom - edge), fastest);
    return 0;
}

int Geometry::maxKnobScroll (int numEffects, int selectedKnobs, int numTiles) const
{
    int content = 0, visible = 0;
    if (numEffects == 0)
    {
        content = ceilDiv (numTiles, tileColumns) * tilePitchY + 106;
        visible = h - 72;
    }
    else
    {
        // At 640 x 420 there are 3 columns and a preview of 130, so 12 knobs take 4 * 92 + 130 +
        // 26 = 524 px. With 298 visible the limit is 226.
        content = selectedKnobs < 0 ? 0 : ceilDiv (selectedKnobs, knobColumns) * knobPitchY + preview + 26;
        visible = std::max (h - 122, 40);
    }
    return std::max (content - visible, 0);
}

juce::Rectangle<int> fitToParent (juce::Rectangle<int> b, int pw, int ph)
{
    const auto fit = [] (int size, int parent, int least) {
        // The minimum itself shrinks in a small parent: 1000 px allows 640 to 980, while 600 px
        // leaves 580 as the single size.
        const int floor = std::min (parent - 20, least);
        return size < floor ? floor : std::min (size, std::max (parent - 20, 200));
    };
    const int w = fit (b.getWidth(), pw, 640), h = fit (b.getHeight(), ph, 420);
    // A window 940 wide may go left to -800, so 140 px stay in view. The inner max keeps jlimit's
    // upper bound from falling below its lower one in a narrow parent.
    const int x = juce::jlimit (140 - w, std::max (pw - 140, 140 - w), b.getX());
    const int y = b.getY() < 0 ? 0 : std::min (b.getY(), ph < 61 ? 0 : ph - 60);
    return { x, y, w, h };
}

juce::Point<int> movedTo (juce::Point<int> start, juce::Point<int> delta, int width, int pw, int ph)
{
    int x = start.x + delta.x, y = start.y + delta.y;
    x = x < 140 - width ? 140 - width : std::min (x, pw - 140);
    // The top edge stays inside the parent, because the title bar is the handle for moving the
    // window back.
    y = y < 0 ? 0 : std::min (y, ph - 60);
    return { x, y };
}

juce::Rectangle<int> resizedTo (juce::Rectangle<int> start, juce::Point<int> delta, int pw, int ph)
{
    const auto size = [] (int value, int least, int most) { return value < least ? least : std::min (value, most); };
    const int w = size (start.getWidth() + delta.x, std::min (pw - 20, 640), std::max (pw - start.getX(), 200));
    const int h = size (start.getHeight() + delta.y, std::min (ph - 20, 420), std::max (ph - start.getY(), 200));
    return start.withSize (w, h);
}

int parameterKnobCount (int effectType)
{
    return effectType == tune ? 3 : effectTypeInfo (effectType).paramCount;
}

bool isLoaded (const Effect& fx) { return fx.type != plugin || fx.processor != nullptr; }

StatusLine statusLine (const EffectChain& chain)
{
    const int n = (int) chain.size();
    int plugins = 0, loaded = 0;
    for (const auto& fx : chain)
        if (fx.type == plugin)
            ++plugins, loaded += isLoaded (fx) ? 1 : 0;

    if (plugins == 0)
    {
        // Czech has three forms here: 1 efekt, 2 to 4 efekty, and efektů for 0 and from 5 up.
        const char* noun = n == 1 ? " efekt" : (n >= 2 && n <= 4 ? " efekty" : " efektů");
        return { juce::String (n) + juce::String::fromUTF8 (noun), false };
    }
    // Built-in effects count as loaded: 3 effects with 2 plug-ins, one of them missing, give 3 - 2
    // + 1 = 2 of 3 and a warning.
    return { juce::String::fromUTF8 ("Načteno ") + juce::String (n - plugins + loaded) + " z " + juce::String (n), loaded < plugins };
}

int chainHash (int trackIndex, int trackId, const EffectChain& chain, int selectedId)
{
    // Unsigned, so overflow wraps in a defined way. The multiplication makes order count: ids 1, 2
    // and 2, 1 give different results.
    juce::uint32 h = (juce::uint32) (trackIndex + 1);
    h = h * 31u + (juce::uint32) trackId;
    for (const auto& fx : chain)
        h = h * 31u + (juce::uint32) fx.id;
    h = h * 31u + (juce::uint32) selectedId;
    return (int) h;
}

int idsHash (const EffectChain& chain)
{
    juce::uint32 g = 0;
    for (const auto& fx : chain)
        g = g * 31u + (juce::uint32) fx.id;
    return (int) g;
}

juce::String Compare::label() const
{
    switch (abState)
    {
        // The text names the side being heard, the arrow the side the next press brings.
        case 1: return juce::String::fromUTF8 ("Hraje A (→ B)");
        case 2: return juce::String::fromUTF8 ("Hraje B (→ A)");
        default: return "Porovnat A/B";
    }
}

std::map<int, Snapshot> Compare::take (const EffectChain& chain)
{
    std::map<int, Snapshot> values;
    for (const auto& fx : chain)
    {
        if (fx.params == nullptr)
            continue;
        Snapshot s;
        s.on = fx.params->on.load() ? 1.0f : 0.0f;
        s.strength = fx.params->strength.load();
        s.level = fx.params->level.load();
        for (size_t i = 0; i < s.params.size(); ++i)
            s.params[i] = fx.params->params[i].load();
        values[fx.id] = s;
    }
    return values;
}

void Compare::apply (const EffectChain& chain, const std::map<int, Snapshot>& snapshot)
{
    for (const auto& fx : chain)
    {
        const auto entry = snapshot.find (fx.id);
        // An effect without a stored entry keeps its present values.
        if (entry == snapshot.end() || fx.params == nullptr)
            continue;
        const auto& s = entry->second;
        fx.params->on.exchange (s.on > 0.5f);
        fx.params->strength.exchange (s.strength);
        fx.params->level.exchange (s.level);
        for (size_t i = 0; i < s.params.size(); ++i)
            fx.params->params[i].exchange (s.params[i]);
    }
}

void Compare::toggle (const EffectChain& chain)
{
    if (abState == 0)
    {
        snapshotA = take (chain);
        // The first press changes nothing audible: both sides start equal and B is playing, so
        // further edits belong to B and A keeps the values from before.
        snapshotB = snapshotA;
        abState = 2;
    }
    else if (abState == 2)
    {
        // The side being left is stored before the other is applied; the reverse order would lose
        // its latest edits. Presses then alternate between 2 and 1, and reset() alone leads back
        // to 0.
        snapshotB = take (chain);
        apply (chain, snapshotA);
        abState = 1;
    }
    else
    {
        snapshotA = take (chain);
        apply (chain, snapshotB);
        abState = 2;
    }
}
} // namespace brenvo::fxwindow
