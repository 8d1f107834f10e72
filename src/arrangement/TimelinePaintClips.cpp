// Clips: body, MIDI notes, waveform from the peak envelope, fades, name, lock and selection.
#include "arrangement/TimelinePainter.h"
#include "arrangement/TimelinePaintColours.h"
#include "project/Source.h"

#include <cmath>

namespace brenvo
{
// Start, offset and length are passed separately from the clip, so it can be drawn somewhere other
// than where it is stored, as a preview needs. The stacking row still comes from its stored
// position.
void TimelinePainter::drawClip (juce::Graphics& g, const Clip& clip, double start, double offset, double length, int track,
                                juce::Colour trackColour, bool selected, bool preview)
{
    // Off-screen clips cost no stacking and no drawing.
    if (! clipInView (start, length, track))
        return;
    int rows = 1;
    const int row = geo.clipStackRow (track, clip.id, rows);
    drawClipInRow (g, clip, start, offset, length, track, row, rows, trackColour, selected, preview);
}

// Only the horizontal extent is tested: a clip on a row scrolled out of sight still counts as in
// view, and so does one that just touches an edge.
bool TimelinePainter::clipInView (double start, double length, int track) const
{
    // x and width do not depend on the row.
    const auto& t = geo.timelineRect;
    const auto span = geo.clipRect (start, length, track, 0, 1);
    return ! (span.getRight() < t.getX() || span.getX() > t.getRight());
}

// Takes the row from the caller, so whoever paints a whole track can get all rows from one
// clipStackRows call instead of sorting the clips again for each. The order of the steps is the
// layering: content covers the body, the name lies over the content and the selection over
// everything.
void TimelinePainter::drawClipInRow (juce::Graphics& g, const Clip& clip, double start, double offset, double length, int track,
                                     int row, int rows, juce::Colour trackColour, bool selected, bool preview)
{
    const auto r = geo.clipRect (start, length, track, row, rows);

    // A clip colour of 0 means the clip has none of its own and takes the track's.
    const juce::Colour c = clip.colour != 0 ? juce::Colour ((juce::uint32) clip.colour) : trackColour;
    // Preview is tested first, so a muted clip being previewed is drawn at 0.7 and not 0.4. The
    // value scales the opacities below: the notes of a muted clip get 0.92 × 0.4 = 0.368.
    const float a = preview ? 0.7f : clip.muted ? 0.4f : 1.0f;
    const auto bg = Palette::bg.colour();

    g.setGradientFill (juce::ColourGradient::vertical (c.interpolatedWith (bg, 0.62f).withAlpha (a), r.getY(),
                                                       c.interpolatedWith (bg, 0.85f).withAlpha (a), r.getBottom()));
    g.fillRoundedRectangle (r, 9.0f);
    g.setColour (c.withAlpha (0.45f * a));
    drawBorder (g, r, 9.0f);

    if (clip.midi && ! clip.notes.empty())
        drawNotes (g, clip, r, start, offset, c.interpolatedWith (juce::Colours::white, 0.6f).withAlpha (0.92f * a));

    if (isMissingAudio (clip))
        drawMissingAudio (g, clip, r, a);

    // drawWaveform dereferences the source without a test of its own, so this condition has to
    // come before it.
    if (! clip.midi && clip.source != nullptr && ! clip.source->peaks.empty())
        drawWaveform (g, clip, r, start, offset, length, c.interpolatedWith (juce::Colours::white, 0.55f).withAlpha (0.92f * a));

    if (! clip.midi && (clip.fadeIn > 0.0 || clip.fadeOut > 0.0))
    {
        // The scope gives the old clip region back before the name and the selection are drawn.
        // Half of the outline's width lies outside the body and could otherwise be cut off.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (r.getSmallestIntegerContainer());
        drawFade (g, r, a, clip.fadeIn, true);
        drawFade (g, r, a, clip.fadeOut, false);
    }

    const auto nameColour = c.interpolatedWith (juce::Colours::white, 0.7f).withAlpha (a);
    // Leaves 8 px free on either side; a padlock takes 20 more. A 60 px clip has 44 px for its
    // name, or 24 when locked. At 30 px or less the padlock is left out.
    float nameWidth = std::max (r.getWidth() - 16.0f, 0.0f);
    if (clip.locked && r.getWidth() > 30.0f)
    {
        drawPadlock (g, r, nameColour);
        nameWidth = std::max (nameWidth - 20.0f, 0.0f);
    }
    if (nameWidth > 0.0f)
    {
        g.setColour (nameColour);
        g.setFont (boldFont (10.5f));
        g.drawText (clip.name,
                    juce::Rectangle<float> (r.getX() + 8.0f, r.getY() + 3.0f, nameWidth,
                                            std::min (std::max (r.getHeight() - 6.0f, 0.0f), 14.0f)),
                    juce::Justification::topLeft, true);
    }

    if (selected)
    {
        g.setColour (juce::Colour (selectedOutline));
        g.drawRoundedRectangle (r, 9.0f, 2.0f);
        // The two grips fill the stretches 2 to 7 px from each end, so a narrower clip would have
        // them crowding together.
        if (r.getWidth() >= 24.0f)
        {
            g.fillRoundedRectangle (r.getX() + 2.0f, r.getCentreY() - 10.0f, 5.0f, 20.0f, 2.5f);
            g.fillRoundedRectangle (r.getRight() - 7.0f, r.getCentreY() - 10.0f, 5.0f, 20.0f, 2.5f);
        }
    }
}

// A clip whose audio could not be loaded: red hatching instead of a waveform and a line that says
// which file is missing, so that it reads as present but silent.
void TimelinePainter::drawMissingAudio (juce::Graphics& g, const Clip& clip, juce::Rectangle<float> body, float opacity)
{
    // Limits the hatching to the visible part, so a long clip at high zoom does not build lines
    // far outside the window.
    const auto& t = geo.timelineRect;
    const float left = std::max (t.getX(), body.getX()), right = std::min (t.getRight(), body.getRight());
    if (! (right > left))
        return;

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (body.getSmallestIntegerContainer());
        g.setColour (Palette::red.colour().withAlpha (0.28f * opacity));
        // Each line climbs to the right by the body's height, so one that starts that far left of
        // the visible part still crosses it. This is why the first line begins at left - h.
        const float h = body.getHeight();
        // Lines at a fixed phase of x, so the hatching stands still while the view scrolls.
        const float first = std::floor ((left - h) / missingHatchStep) * missingHatchStep;
        juce::Path hatch;
        for (float x = first; x < right; x += missingHatchStep)
        {
            hatch.startNewSubPath (x, body.getBottom());
            hatch.lineTo (x + h, body.getY());
        }
        g.strokePath (hatch, juce::PathStrokeType (2.0f));
    }

    g.setColour (Palette::red.colour().withAlpha (0.85f * opacity));
    drawBorder (g, body, 9.0f);

    const float lineTop = body.getY() + 19.0f;
    // The name ends 17 px below the top and this line takes 19 to 33, so a body under 34 px has no
    // room for it and shows only the hatching and border.
    if (body.getHeight() < 34.0f || body.getWidth() < 40.0f)
        return;
    // Relies on clip.kept being set; drawClipInRow comes here only when isMissingAudio holds.
    const auto& file = clip.kept->audioFile;
    // The two Czech texts say that MIDI on an audio track does not play, and that the sound is
    // missing.
    auto text = juce::String::fromUTF8 (clip.kept->notes ? "MIDI na zvukové stopě nehraje" : "Chybí zvuk");
    if (! file.isEmpty())
        text << ": " << file.displayName();
    g.setColour (Palette::redLight.colour().withAlpha (opacity));
    g.setFont (juce::Font (10.5f));
    g.drawText (text, juce::Rectangle<float> (body.getX() + 8.0f, lineTop, body.getWidth() - 16.0f, 14.0f),
                juce::Justification::topLeft, true);
}

// Stays within 18 px of the right edge, inside the 20 px that drawClipInRow takes from the name. A
// change of size here has to be matched there.
void TimelinePainter::drawPadlock (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour)
{
    const float right = r.getRight(), top = r.getY();
    g.setColour (colour);
    g.fillRoundedRectangle (right - 18.0f, top + 10.0f, 10.0f, 8.0f, 2.0f);

    juce::Path shackle;
    // JUCE measures arc angles clockwise from the top, so minus to plus a quarter turn draws the
    // upper half. The short legs added below run into the lock's body so that no gap shows.
    shackle.addCentredArc (right - 13.0f, top + 10.0f, 3.0f, 4.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi, true);
    shackle.startNewSubPath (right - 16.0f, top + 10.0f);
    shackle.lineTo (right - 16.0f, top + 11.5f);
    shackle.startNewSubPath (right - 10.0f, top + 10.0f);
    shackle.lineTo (right - 10.0f, top + 11.5f);
    g.strokePath (shackle, juce::PathStrokeType (1.5f));
}

void TimelinePainter::drawNotes (juce::Graphics& g, const Clip& clip, juce::Rectangle<float> body, double start, double offset,
                                 juce::Colour colour)
{
    // Starting with the limits crossed lets the first note set both.
    int lo = 127, hi = 0;
    for (auto& n : clip.notes)
    {
        lo = std::min (lo, n.pitch);
        hi = std::max (hi, n.pitch);
    }
    // Spreads the body over at least 12 pitches, so a clip with few notes does not get huge bars.
    // A single note at 60 gives the range 60 to 71 and sits in the lowest row.
    if (hi - lo < 11)
        hi = lo + 11;
    // Of the 26 px, 20 keep the notes below the name and 6 stay free at the bottom. A 74 px body
    // with 12 pitches gives rows of 4 px.
    const float p = (body.getHeight() - 26.0f) / (float) (hi - lo + 1);

    const auto& t = geo.timelineRect;
    const float left = std::max (t.getX(), body.getX()), right = std::min (t.getRight(), body.getRight());
    const float zoom = (float) geo.view.pixelsPerSecond;

    juce::Path shapes;
    for (auto& n : clip.notes)
    {
        // A note that began before the clip's trimmed start is left out whole, even if it would
        // last into the clip. The tolerance keeps one that lies exactly on the edge.
        if (n.start < offset - 0.000000001)
            continue;
        // Note times count from the untrimmed beginning of the clip's content: with offset 2 and
        // start 10, a note at 3 is drawn at 11 s.
        const float x = geo.timeToX (n.start - offset + start);
        const float w = std::max ((float) n.length * zoom - 1.0f, 2.0f);
        if (x > right || x + w < left)
            continue;
        shapes.addRoundedRectangle (x, body.getY() + 20.0f + (float) (hi - n.pitch) * p, w, std::max (p - 1.0f, 2.0f), 1.5f);
    }

    // Notes that run past the clip's end are not shortened above; the clip region cuts them at the
    // body's edge.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (body.getSmallestIntegerContainer());
    g.setColour (colour);
    g.fillPath (shapes);
}

// Finds one peak per pixel column by mapping the column's two edges to times in the source and
// taking the largest envelope block between them. A short loud sound therefore stays visible at
// any zoom instead of falling between columns.
void TimelinePainter::waveformColumns (const Source& source, double clipStart, double offset, double length, bool reversed,
                                       float firstX, float endX, const TimelineGeometry& geo, std::vector<float>& peaks)
{
    peaks.clear();
    const auto& env = source.peaks;
    // The result stays empty here, which drawWaveform takes as nothing to draw.
    if (env.empty() || ! (source.sampleRate > 0.0) || ! (endX > firstX))
        return;

    const double blockLength = (double) Source::peakBlockSize / source.sampleRate;
    const auto lastBlock = (juce::int64) env.size() - 1;
    // Rounding up gives the last, partly covered pixel a column of its own.
    const int columns = (int) std::ceil (endX - firstX);
    peaks.reserve ((size_t) columns);

    for (int i = 0; i < columns; ++i)
    {
        const float x = firstX + (float) i;
        double t1 = geo.xToTime (x) - clipStart;
        double t2 = geo.xToTime (x + 1.0f) - clipStart;
        if (reversed)
        {
            // A reversed clip reads its range from the far end. With offset 1 and length 4, the
            // column from 0 to 0.1 s reads 4.9 to 5.0. The edges swap roles so that t1 stays the
            // earlier one.
            const double a = offset + length - t2, b = offset + length - t1;
            t1 = a;
            t2 = b;
        }
        else
        {
            t1 += offset;
            t2 += offset;
        }

        // Limiting both ends keeps the index inside the envelope. A column wholly outside the
        // source ends up with first past last, skips the loop and gets 0, so there is still a
        // value for every column.
        const auto first = std::max ((juce::int64) std::floor (t1 / blockLength), (juce::int64) 0);
        const auto last = std::min ((juce::int64) std::floor (t2 / blockLength), lastBlock);
        float v = 0.0f;
        for (auto b = first; b <= last; ++b)
            v = std::max (v, env[(size_t) b]);
        peaks.push_back (v);
    }
}

void TimelinePainter::drawWaveform (juce::Graphics& g, const Clip& clip, juce::Rectangle<float> body, double start, double offset,
                                    double length, juce::Colour colour)
{
    const auto& t = geo.timelineRect;
    // Only the visible columns are computed, so the cost follows the window's width and not the
    // clip's length.
    const float firstX = std::max (t.getX(), body.getX());
    const float endX = std::min (t.getRight(), body.getRight());

    std::vector<float> peaks;
    waveformColumns (*clip.source, start, offset, length, clip.reversed, firstX, endX, geo, peaks);
    // The outline below reads the first and last peak, so it needs at least one.
    if (peaks.empty())
        return;

    // One outline around all columns: a segment per column along the top and one along the
    // bottom, each through the column's centre. Far cheaper to fill than a rectangle per column.
    const float scale = body.getHeight() - 16.0f;
    const float centre = body.getCentreY() + 4.0f;
    auto halfHeight = [&] (size_t i) { return std::max (peaks[i] * scale, 1.0f) / 2.0f; };

    juce::Path outline;
    // Each column adds two segments, and a juce::Path stores three values for a segment, hence six
    // per column; the rest is for the start and the ends.
    outline.preallocateSpace ((int) peaks.size() * 6 + 12);
    outline.startNewSubPath (firstX, centre - halfHeight (0));
    for (size_t i = 0; i < peaks.size(); ++i)
        outline.lineTo (firstX + (float) i + 0.5f, centre - halfHeight (i));
    outline.lineTo (endX, centre - halfHeight (peaks.size() - 1));
    outline.lineTo (endX, centre + halfHeight (peaks.size() - 1));
    // Walking back from right to left lets the outline close without crossing itself.
    for (size_t i = peaks.size(); i-- > 0;)
        outline.lineTo (firstX + (float) i + 0.5f, centre + halfHeight (i));
    outline.lineTo (firstX, centre + halfHeight (0));
    outline.closeSubPath();

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (body.getSmallestIntegerContainer());
    g.setColour (colour);
    g.fillPath (outline);
}

void TimelinePainter::drawFade (juce::Graphics& g, juce::Rectangle<float> r, float opacity, double fadeSeconds, bool fadeIn) const
{
    // A fade longer than the clip is drawn only as wide as the clip. drawClipInRow asks for both
    // fades when either is set, and the test below drops the one of zero length.
    const float w = std::min ((float) (fadeSeconds * geo.view.pixelsPerSecond), r.getWidth());
    if (! (w >= 2.0f))
        return;

    juce::Path shape;
    juce::Line<float> edge;
    if (fadeIn)
    {
        // The triangle covers the part above the fade's slope, where the level is held down. The
        // line drawn over it rises from the bottom left corner for a fade-in and falls to the
        // bottom right one for a fade-out.
        shape.addTriangle (r.getX(), r.getY(), r.getX() + w, r.getY(), r.getX(), r.getBottom());
        edge = { r.getX(), r.getBottom(), r.getX() + w, r.getY() };
    }
    else
    {
        shape.addTriangle (r.getRight() - w, r.getY(), r.getRight(), r.getY(), r.getRight(), r.getBottom());
        edge = { r.getRight() - w, r.getY(), r.getRight(), r.getBottom() };
    }
    g.setColour (juce::Colour (fadeShape));
    g.fillPath (shape);
    g.setColour (white (0.85f * opacity));
    g.drawLine (edge, 1.6f);
}
} // namespace brenvo
