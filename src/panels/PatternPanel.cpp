/*
 * Shows a track's bar rules as cards of clickable words next to a timeline and a preview, and
 * turns presses on them into clicks and drags. paint rebuilds the hits list while it draws, and
 * the mouse methods search that list, so a press meets what was last drawn. mouseDown keeps an
 * index into hits, which mouseDrag and mouseUp check against the list's size, because a paint in
 * between may have rebuilt it. A value drag finds its rule again by id at each step and writes it
 * under the project lock.
 */
#include "panels/PatternPanel.h"

#include "look/Palette.h"
#include "panels/PatternMath.h"

#include <algorithm>
#include <cmath>

using namespace brenvo;
namespace pt = brenvo::pattern;

namespace
{
// Texts with Czech letters must come through fromUTF8, since juce::String's plain char constructor
// expects ASCII.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

int textWidth (const juce::String& text, float size, bool bold)
{
    // Rounded up, so that a box of this width is at least as wide as the text.
    return (int) std::ceil (juce::Font (size, bold ? juce::Font::bold : juce::Font::plain).getStringWidthFloat (text));
}
} // namespace

PatternPanel::PatternPanel (FxActions* a) : actions (a)
{
    setWantsKeyboardFocus (false);
}

PatternPanel::~PatternPanel() = default;

const Track* PatternPanel::selectedTrack() const
{
    const auto& tracks = actions->fxProject().tracks;
    // Null when no track has this index. The pointer leads into the project's own vector and holds
    // only until that list changes, so it is fetched anew for each use instead of being stored.
    return trackIndex >= 0 && trackIndex < (int) tracks.size() ? &tracks[(size_t) trackIndex] : nullptr;
}

int PatternPanel::currentRuleId() const { return pt::currentRuleId (selectedTrack(), selectedRuleId); }

void PatternPanel::setTrack (int index, int key)
{
    // The chosen rule belongs to the old track, so the choice goes with it. A new key for the same
    // track keeps the choice and only brings a repaint.
    if (index != trackIndex)
        selectedRuleId = 0;
    if (index == trackIndex && key == contentKey)
        return;
    trackIndex = index;
    contentKey = key;
    repaint();
}

void PatternPanel::setPlayPosition (double seconds)
{
    // Steps under 20 ms are skipped without storing them, so small ones add up: with updates 15 ms
    // apart, every second one repaints. Only the timeline is redrawn, not the cards.
    if (std::abs (seconds - playPosition) < 0.02)
        return;
    playPosition = seconds;
    repaint (timelineArea);
}

void PatternPanel::resized()
{
    const auto areas = pt::areasFor (getWidth(), getHeight());
    listArea = areas.list;
    timelineArea = areas.timeline;
    previewArea = areas.preview;
}

juce::Rectangle<int> PatternPanel::hitArea (int kind, int ruleId) const
{
    // A ruleId of 0 matches any rule and gives the first area of that kind. The areas are those of
    // the last paint, so before it the result is empty.
    for (const auto& h : hits)
        if (h.kind == kind && (ruleId == 0 || h.ruleId == ruleId))
            return h.area;
    return {};
}

//==============================================================================
// Painting the list

void PatternPanel::paint (juce::Graphics& g)
{
    // No background fill: the bottom area's own darker panel lets the unselected cards show.
    hits.clear();

    const auto* track = selectedTrack();
    const auto rules = pt::visibleRules (track);
    const int current = currentRuleId();
    const auto rows = pt::listRows (listArea);

    g.setColour (Palette::text);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("Pravidla", juce::Rectangle<int> (listArea.getX(), 56, 90, rows.header.getHeight()),
                juce::Justification::centredLeft, true);
    g.setColour (Palette::textDim);
    drawFittedText (g, cz ("klikni na větu a vyber, co se má stát"),
                    { listArea.getX() + 96, 56, std::max (0, listArea.getWidth() - 96), rows.header.getHeight() }, 12.0f,
                    juce::Justification::centredLeft, false);

    // The wheel changes listScroll without a limit and the number of rules can shrink, so the
    // value is brought back into range here, before any card is placed by it.
    listScroll = pt::clampListScroll (listScroll, (int) rules.size(), rows.viewport.getHeight());
    // The cards' hits begin at this index; the cut to the viewport further down starts from it.
    const size_t firstListHit = hits.size();
    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (rows.viewport);
        for (size_t i = 0; i < rules.size(); ++i)
        {
            // Cards follow each other every 78 px. With a scroll of 100, card 2 starts 56 px below
            // the viewport's top, while card 0 ends 30 px above it and is skipped, so it adds no
            // hits either.
            const juce::Rectangle<int> card (listArea.getX(), rows.viewport.getY() - listScroll + pt::cardPitch * (int) i,
                                             listArea.getWidth(), pt::cardHeight);
            if (card.intersects (rows.viewport))
                layoutSentence (g, *rules[i], card, rules[i]->id == current);
        }
        if (rules.empty())
        {
            g.setColour (Palette::textDim);
            g.setFont (13.0f);
            const bool hasEffects = track != nullptr && ! track->effects.empty();
            g.drawText (hasEffects ? cz ("Zatím tu nic není. Přidej pravidlo a vyber, co se má měnit.")
                                   : cz ("Nejdřív přidej efekt na stopu (záložka Efekty), pak půjde měnit podle taktů."),
                        juce::Rectangle<int> (listArea.getX(), rows.viewport.getY(), listArea.getWidth(), 40),
                        juce::Justification::centredLeft, true);
        }
    }
    // A card scrolled half out of view takes presses only where it is drawn.
    for (size_t i = firstListHit; i < hits.size(); ++i)
        hits[i].area = hits[i].area.getIntersection (rows.viewport);
    // Words and cards with nothing left in view are dropped. The buttons add their hits only after
    // this, because they lie outside the viewport and the cut would remove them.
    hits.erase (std::remove_if (hits.begin() + (std::ptrdiff_t) firstListHit, hits.end(),
                                [] (const Hit& h) { return h.area.isEmpty(); }),
                hits.end());

    int x = rows.buttons.getX();
    const struct { const char* label; int kind; bool accent; } buttons[] = {
        { "+ Přidat pravidlo", pt::addButton, true },
        { "Z předvolby…", pt::presetButton, false },
        { "Uložit vzor jako předvolbu", pt::saveButton, false },
    };
    for (const auto& b : buttons)
    {
        const auto label = cz (b.label);
        // The width is the text plus 30 px, held between 110 and 210. The box is then cut at the
        // row's right edge, but x moves on by the uncut width, so a button that no longer fits
        // gets an empty box, which no press can hit.
        const int w = juce::jlimit (110, 210, textWidth (label, 13.0f, b.accent) + 30);
        drawButton (g, { x, rows.buttons.getY() + 2, std::max (0, std::min (rows.buttons.getRight() - x, w)), 30 }, label,
                    b.kind, b.accent);
        x += w + 8;
    }

    drawRuleTimeline (g, timelineArea);
    drawPreview (g, previewArea);
}

void PatternPanel::drawFittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float size,
                                   juce::Justification justification, bool bold) const
{
    // Goes down in steps of half a point to no less than 8. A text that is still too wide then
    // ends in an ellipsis, which the last argument of drawText asks for.
    while (size > 8.0f && textWidth (text, size, bold) > area.getWidth())
        size -= 0.5f;
    g.setFont (juce::Font (size, bold ? juce::Font::bold : juce::Font::plain));
    g.drawText (text, area, justification, true);
}

void PatternPanel::drawButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, int kind,
                               bool accented)
{
    g.setColour (accented ? Palette::accent : Palette::control);
    g.fillRoundedRectangle (area.toFloat(), area.getHeight() * 0.5f);
    g.setColour (accented ? juce::Colours::white : Palette::text.colour());
    const juce::Rectangle<int> inner (area.getX() + 12, area.getY(), std::max (0, area.getWidth() - 24), area.getHeight());
    drawFittedText (g, label, inner, 13.0f, juce::Justification::centred, accented);
    // These buttons belong to no rule, which the id 0 stands for.
    hits.push_back ({ area, kind, 0 });
}

// Draws one card and records its hits from back to front: the whole card first, then the round
// button and the words on it. hitAt searches from the end, so this order lets a word win over the
// card beneath it.
void PatternPanel::layoutSentence (juce::Graphics& g, const BarRule& rule, juce::Rectangle<int> card, bool selected)
{
    const int x = card.getX(), y = card.getY(), w = card.getWidth();
    g.setColour (selected ? juce::Colour (0xff221b33) : Palette::panel.colour());
    g.fillRoundedRectangle (card.toFloat(), 12.0f);
    if (selected)
    {
        g.setColour (Palette::accent);
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, (float) std::max (w - 1, 0), 69.0f, 12.0f, 1.2f);
    }
    hits.push_back ({ card, pt::ruleRow, rule.id });

    const int lw = std::max (0, w - 24);
    // The button takes 30 px or what the row has, and the first line the rest less a gap of 6. A
    // card 300 px wide has a row of 276, which leaves 240 for the first line; the second line uses
    // all 276.
    const int b = std::min (30, lw);
    const juce::Rectangle<int> more (x + 12 + lw - b, y + 8, b, 26);
    g.setColour (Palette::control);
    g.fillEllipse ((float) more.getCentreX() - 13.0f, (float) more.getY(), 26.0f, 26.0f);
    g.setColour (Palette::text);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (cz ("⋯"), more, juce::Justification::centred, false);
    hits.push_back ({ more, pt::moreButton, rule.id });

    const juce::Rectangle<int> line1 (x + 12, y + 8, lw - b - std::min (6, lw - b), 26);
    const juce::Rectangle<int> line2 (x + 12, y + 40, lw, 26);
    const auto* track = selectedTrack();
    // An off rule's words are faded; its card, outline and "⋯" are not.
    if (! rule.on)
        g.beginTransparencyLayer (0.55f);
    drawWords (g, pt::firstLine (rule), line1, rule.id);
    drawWords (g, pt::secondLine (track, rule), line2, rule.id);
    if (! rule.on)
        g.endTransparencyLayer();
}

void PatternPanel::drawWords (juce::Graphics& g, const std::vector<SentenceWord>& words, juce::Rectangle<int> line,
                              int ruleId)
{
    const auto lineWidth = [&] (float size)
    {
        // Each word counts its box, 20 or 4 px wider than the text, and a gap of 6. Starting at -6
        // takes back the gap after the last word: a clickable word of 40 px and a plain one of 30
        // make 66 + 40 - 6 = 100.
        int total = -6;
        for (const auto& w : words)
            total += textWidth (w.text, size, w.accent) + (w.clickable ? 26 : 10);
        return total;
    };
    float size = 13.0f;
    // All words of a line share one size, so the line shrinks as a whole. At 8 it stops, even if
    // the words do not fit yet.
    while (lineWidth (size) > line.getWidth())
    {
        size -= 0.5f;
        if (size <= 8.0f)
            break;
    }

    int x = line.getX();
    for (const auto& w : words)
    {
        const int full = textWidth (w.text, size, w.accent) + (w.clickable ? 20 : 4);
        // Boxes end at the line's right edge, though x goes on by the full width. Words beyond the
        // edge thus get empty boxes, and paint removes their hits.
        const juce::Rectangle<int> box (x, line.getY(), std::max (0, std::min (full, line.getRight() - x)), line.getHeight());
        g.setFont (juce::Font (size, w.accent ? juce::Font::bold : juce::Font::plain));
        if (w.clickable)
        {
            g.setColour (w.accent ? Palette::accent : Palette::control);
            g.fillRoundedRectangle (box.toFloat(), line.getHeight() * 0.5f);
            g.setColour (w.accent ? juce::Colours::white : Palette::text.colour());
            hits.push_back ({ box, w.kind, ruleId });
        }
        else
        {
            g.setColour (Palette::textDim);
        }
        g.drawText (w.text, box, juce::Justification::centred, true);
        x += full + 6;
    }
}

//==============================================================================
// Mouse

int PatternPanel::hitAt (juce::Point<int> p) const
{
    // Searches backwards so that what was drawn last wins. Kinds below timelineLane count only
    // inside the list area, the others wherever they were drawn. Without a match the result is -1.
    for (int i = (int) hits.size() - 1; i >= 0; --i)
    {
        const auto& h = hits[(size_t) i];
        if (h.area.contains (p) && (h.kind >= pt::timelineLane || listArea.contains (p)))
            return i;
    }
    return -1;
}

void PatternPanel::mouseDown (const juce::MouseEvent& e)
{
    undoTaken = false;
    pressedHit = hitAt (e.getPosition());
    downPosition = e.getPosition();
    dragging = false;
    if (pressedHit >= 0 && hits[(size_t) pressedHit].kind == pt::valueWord)
    {
        // The rule's id and starting value are kept apart from the hit, because the drag itself
        // causes repaints, and these rebuild hits. If the rule cannot be found, the drag starts
        // from 0.
        valueDragRuleId = hits[(size_t) pressedHit].ruleId;
        const auto* rule = pt::findRule (selectedTrack(), valueDragRuleId);
        valueDragStart = rule != nullptr ? rule->value : 0.0f;
    }
}

void PatternPanel::mouseMove (const juce::MouseEvent& e)
{
    const int i = hitAt (e.getPosition());
    // The hand shows over words and buttons, but not over a card's bare surface or a timeline
    // lane.
    const bool pointing = i >= 0 && hits[(size_t) i].kind != pt::ruleRow && hits[(size_t) i].kind != pt::timelineLane;
    setMouseCursor (pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

bool PatternPanel::dragStarted (const juce::MouseEvent& e) const
{
    // A press must move 4 px before it counts as a drag, so a slightly unsteady click stays a
    // click. Once begun, the drag goes on even when the pointer returns to its start.
    return dragging || (int) e.getPosition().getDistanceFrom (downPosition) >= 4;
}

void PatternPanel::takeDragUndo()
{
    if (undoTaken)
        return;
    // The edit changes nothing: it is made for the undo step that fxEditTracks takes, which
    // thereby holds the state before the drag. The drag's own writes then go straight into the
    // rule, and the flag limits this to one step per press.
    actions->fxEditTracks ([] (std::vector<Track>&) {});
    undoTaken = true;
}

void PatternPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedHit < 0 || pressedHit >= (int) hits.size())
        return;
    // Works on a copy, so that it does not depend on hits staying as it is during the drag.
    const auto hit = hits[(size_t) pressedHit];
    if (hit.kind == pt::timelineLane && ! timelinePlot.isEmpty())
        dragLane (e, hit.ruleId);
    else if (hit.kind == pt::valueWord)
        dragValue (e);
}

void PatternPanel::dragValue (const juce::MouseEvent& e)
{
    if (! dragStarted (e))
        return;
    takeDragUndo();
    dragging = true;
    // The whole range is 160 px of movement, upwards being more: from 0.5, a pull of 40 px up
    // gives 0.75. Measuring from the press and not from the last event keeps rounding from adding
    // up.
    const float value = juce::jlimit (0.0f, 1.0f, valueDragStart + (downPosition.y - e.getPosition().y) / 160.0f);
    {
        auto& project = actions->fxProject();
        const ScopedLock hold (project.lock);
        // Index and id are checked again under the lock; if the track or the rule is gone, nothing
        // is written. The lock is released before fxChanged is called.
        if (trackIndex >= 0 && trackIndex < (int) project.tracks.size())
            for (auto& rule : project.tracks[(size_t) trackIndex].barRules)
                if (rule.id == valueDragRuleId)
                    rule.value = value;
    }
    actions->fxChanged();
    repaint();
}

void PatternPanel::mouseUp (const juce::MouseEvent& e)
{
    // A click needs the release to fall on the pressed area without a drag in between; sliding off
    // before letting go cancels it.
    if (pressedHit >= 0 && pressedHit < (int) hits.size() && ! dragging && hits[(size_t) pressedHit].area.contains (e.getPosition()))
    {
        const auto hit = hits[(size_t) pressedHit];
        // Cleared before the click is carried out, so that nothing it sets off finds a press still
        // pending.
        pressedHit = -1;
        click (hit);
        return;
    }
    pressedHit = -1;
    undoTaken = false;
}

void PatternPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.getPosition();
    // Over the list a delta of 0.1 moves the cards by 16 px, and the next paint limits the result.
    // Over the timeline or the preview the same wheel moves firstBar, which both of them share.
    if (listArea.contains (p))
        listScroll += (int) (wheel.deltaY * -160.0f);
    else if (timelineArea.contains (p) || previewArea.contains (p))
        firstBar = pt::wheelFirstBar (firstBar, wheel.deltaX, wheel.deltaY);
    else
        return;
    repaint();
}
