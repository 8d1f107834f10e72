// The master panel's painting: it reads the layout that resized() computed and the readings of
// the last timer step.
#include "panels/MasterPanel.h"

#include "look/Palette.h"
#include "engine/AudioEngine.h"
#include "panels/MixerMeters.h"

using brenvo::Palette;

namespace
{
juce::Font bold (float height) { return juce::Font (height, juce::Font::bold); }

// Draws one centred line, kept `inset` pixels away from both sides. The last argument forbids
// squeezing the letters, so text that is too long ends in an ellipsis.
void fittedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float inset)
{
    g.drawFittedText (text, area.toNearestInt().reduced ((int) inset, 0), juce::Justification::centred, 1, 1.0f);
}

// Turns an alpha of 0 to 1 into the 8-bit form: 0.28 gives 71.4, rounded to 71.
juce::Colour alphaOf (juce::Colour c, float alpha) { return c.withAlpha ((juce::uint8) juce::roundToInt (alpha * 255.0f)); }

// Smooths the band points: each one but the last is the control point of a curve that ends halfway
// to the next. The line therefore passes through the midpoints and only touches the first and last
// points themselves. It needs at least one point, because q[0] and q.back() are read unchecked.
juce::Path spectrumPath (juce::Rectangle<float> area, const float* levels, float k)
{
    const auto q = brenvo::master::spectrumPoints (area, levels, k);
    juce::Path path;
    path.startNewSubPath (q[0]);
    for (size_t i = 0; i + 1 < q.size(); ++i)
        path.quadraticTo (q[i], (q[i] + q[i + 1]) * 0.5f);
    path.lineTo (q.back());
    return path;
}
} // namespace

void MasterPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (Palette::bg);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);

    {
        // The clip to the scrolled view lasts only for this block; the status text after it is
        // drawn without the clip.
        juce::Graphics::ScopedSaveState column (g);
        g.reduceClipRegion (L.view.getSmallestIntegerContainer());

        g.setColour (Palette::text);
        g.setFont (bold (14.0f));
        g.drawText ("Master", L.title, juce::Justification::centredLeft, true);

        paintControls (g);
        paintMeters (g);
        paintLoudness (g);
        paintSpectrum (g);

        if (mode == 1 && ! L.inputRow.isEmpty())
        {
            // The row holds a 14 pixel label at its top and a 6 pixel level bar along its bottom
            // edge. The bar's lit part is the row's width times the meter fraction of the input
            // level.
            const auto& r = L.inputRow;
            g.setColour (Palette::textDim);
            g.setFont (juce::Font (10.5f));
            g.drawText ("Vstup z mikrofonu", juce::Rectangle<float> (r.getX(), r.getY(), r.getWidth(), 14.0f), juce::Justification::centredLeft, true);
            g.setColour (Palette::control);
            g.fillRoundedRectangle (r.getX(), r.getBottom() - 6.0f, r.getWidth(), 6.0f, 3.0f);
            g.setColour (Palette::accentLight);
            g.fillRoundedRectangle (r.getX(), r.getBottom() - 6.0f, r.getWidth() * brenvo::meterFraction (shown.input.level), 6.0f, 3.0f);
        }

        // Drawn last within the clip, so that the thumb lies over the controls and meters. An
        // empty rectangle means there is no thumb to draw.
        if (const auto thumb = L.scrollThumb(); ! thumb.isEmpty())
        {
            g.setColour (Palette::textDim.colour().withAlpha (0.5f));
            g.fillRoundedRectangle (thumb, 1.5f);
        }
    }

    if (statusText.isNotEmpty() && ! L.status.isEmpty())
    {
        g.setColour (Palette::redLight);
        g.setFont (juce::Font (11.5f));
        g.drawFittedText (statusText, L.status.reduced (14.0f, 0.0f).toNearestInt(), juce::Justification::centred, 2, 1.0f);
    }
}

// Draws the limiter button and both section headers, then the mastering section's own controls if
// that section is open. The colours come from the project and engine state at the moment of
// painting.
void MasterPanel::paintControls (juce::Graphics& g)
{
    auto& project = actions->mixProject();
    auto& engine = actions->mixEngine();

    const bool limiter = project.masterLimiter.load();
    g.setColour (limiter ? Palette::accent.colour() : Palette::control.colour());
    g.fillRoundedRectangle (L.limiterButton, 12.0f);
    g.setColour (limiter ? juce::Colours::white : Palette::textDim.colour());
    g.setFont (bold (12.0f));
    g.drawText ("Limiter", L.limiterButton, juce::Justification::centred, true);

    g.setFont (bold (11.5f));
    g.setColour (Palette::textDim);
    const juce::String arrows[2] = { juce::String::fromUTF8 ("▾ "), juce::String::fromUTF8 ("▸ ") };
    g.drawText (arrows[sectionOpen (0) ? 0 : 1] + "Mastering a reference", L.masteringHeader, juce::Justification::centredLeft, true);
    g.drawText (arrows[sectionOpen (1) ? 0 : 1] + juce::String::fromUTF8 ("Hlasitost a špička"), L.loudnessHeader,
                juce::Justification::centredLeft, true);

    // The headers are already drawn at this point, so a closed section can still be seen; only its
    // contents are skipped.
    if (! sectionOpen (0))
        return;

    const int preset = project.masterPreset;
    // Base 0 counts as no mastering and keeps the plain button colours; the others light the
    // button up.
    g.setColour (preset != 0 ? alphaOf (Palette::accent, 0.28f) : Palette::control.colour());
    g.fillRoundedRectangle (L.masteringButton, 10.0f);
    g.setColour (preset != 0 ? Palette::text : Palette::textDim);
    fittedText (g, "Mastering: " + brenvo::masterPresetName (preset) + juce::String::fromUTF8 (" ▾"), L.masteringButton, 8.0f);

    g.setColour (Palette::control);
    g.fillRoundedRectangle (L.referenceButton, 10.0f);
    g.setColour (Palette::textDim);
    // A narrow button keeps the load's percentage and drops the word in front.
    auto referenceText = referenceButtonText();
    // The width is measured in the bold 11.5 font set before the headers, which is also the one
    // that draws the text. The 16 pixels are the two insets of 8: on a button 100 wide, text wider
    // than 84 loses its prefix.
    if (isAnyReferenceLoading() && g.getCurrentFont().getStringWidthFloat (referenceText) > L.referenceButton.getWidth() - 16.0f)
        referenceText = referenceText.fromFirstOccurrenceOf ("Reference: ", false, false);
    fittedText (g, referenceText, L.referenceButton, 8.0f);

    // Both flags are read once, so the button's colour and its label agree even if the engine
    // changes them during painting.
    const bool loaded = engine.hasReference.load(), ab = engine.abActive.load();
    g.setColour (! loaded ? Palette::control.colour() : ab ? alphaOf (Palette::accentLight, 0.35f) : alphaOf (Palette::accent, 0.28f));
    g.fillRoundedRectangle (L.abButton, 10.0f);
    g.setColour (loaded ? Palette::text : Palette::textDim);
    fittedText (g, ab ? "B reference" : "A projekt", L.abButton, 4.0f);

    const float width = project.stereoWidth.load();
    const auto& s = L.widthSlider;
    g.setColour (Palette::control);
    g.fillRoundedRectangle (s, 9.0f);
    g.setColour (alphaOf (Palette::accent, 0.35f));
    // The width runs from 0 to 2, so half of it is the filled share: on a slider 200 wide, a width
    // of 1 fills 100 pixels and 2 fills it all. At least 4 pixels stay lit, which keeps the bar
    // visible at 0.
    g.fillRoundedRectangle (s.getX(), s.getY(), std::max (width * s.getWidth() * 0.5f, 4.0f), s.getHeight(), 9.0f);
    g.setColour (Palette::text);
    g.setFont (bold (11.0f));
    fittedText (g, brenvo::master::widthText (width), s, 8.0f);
}

void MasterPanel::paintMeters (juce::Graphics& g)
{
    const auto& m = L.meters;
    // Written as a negated comparison so that a height that is not a number also returns, along
    // with zero and negative ones.
    if (! (m.getHeight() > 0.0f))
        return;
    // The left bar is 13 pixels wide and the right one starts 17 further on, which leaves a gap of
    // 4 between them.
    const juce::Rectangle<float> left (m.getX(), m.getY(), 13.0f, m.getHeight());
    brenvo::drawPeakMeter (g, left, shown.left.level);
    brenvo::drawPeakMeter (g, left.translated (17.0f, 0.0f), shown.right.level);

    g.setColour (Palette::textDim);
    g.setFont (juce::Font (10.5f));
    for (int mark : brenvo::master::shownScaleMarks (m))
        g.drawText (juce::String (mark), brenvo::master::scaleMarkBounds (m, mark), juce::Justification::centredLeft, true);

    // The fader's height is tested separately, so the layout can leave it out and keep the meters.
    if (L.fader.getHeight() > 0.0f)
        brenvo::drawLevelBar (g, L.fader, actions->mixProject().masterVolume.load());
}

// The peak row shows a dash while the held peak is 0 and turns red from 0.999 up, just short of
// full scale. Its height decides whether anything here is drawn at all.
void MasterPanel::paintLoudness (juce::Graphics& g)
{
    if (L.peakRow.getHeight() <= 0.0f)
        return;

    // Label and value share one rectangle, the label at its left edge and the value at its right,
    // so the caller needs no column positions.
    const auto row = [&g] (juce::Rectangle<float> r, const juce::String& label, const juce::String& value, juce::Colour colour) {
        g.setColour (Palette::textDim);
        g.setFont (juce::Font (11.5f));
        g.drawText (label, r, juce::Justification::centredLeft, true);
        g.setColour (colour);
        g.setFont (bold (12.5f));
        g.drawText (value, r, juce::Justification::centredRight, true);
    };

    // The peak row stays when the section is closed; the three loudness rows go with it.
    row (L.peakRow, juce::String::fromUTF8 ("Špička"), shown.peakHold > 0.0f ? brenvo::gainDbText (shown.peakHold) : juce::String ("-"),
         shown.peakHold >= 0.999f ? Palette::redLight : Palette::text);
    if (L.shortTermRow.isEmpty())
        return;
    row (L.shortTermRow, juce::String::fromUTF8 ("Hlasitost teď"), brenvo::master::lufsText (shown.shortTerm), Palette::text);
    // The integrated loudness takes the accent colour while loudnessInTarget accepts it, so
    // reaching the target shows without reading the number.
    row (L.integratedRow, "Celkem", brenvo::master::lufsText (shown.integrated),
         brenvo::master::loudnessInTarget (shown.integrated) ? Palette::accentLight : Palette::text);
    // The stored fader position is no gain: masterGain converts it before it is written as
    // decibels.
    row (L.volumeRow, "Hlasitost", brenvo::gainDbText (brenvo::master::masterGain (actions->mixProject().masterVolume.load())),
         Palette::text);
}

// Layers up to three curves: the current bands as a filled shape, the long-term average of the mix
// over it, and the reference, dashed, on top. Each later curve needs more data than the one
// before, so the method returns as soon as something is missing.
void MasterPanel::paintSpectrum (juce::Graphics& g)
{
    const auto& area = L.spectrum;
    if (! (area.getWidth() > 0.0f && area.getHeight() > 0.0f))
        return;

    // One band's share of the width. The fill's lower corners sit half a step in from the edges:
    // in an area 160 wide starting at 0, at 5 and 155.
    const float step = area.getWidth() / 16.0f;
    auto path = spectrumPath (area, shown.bands.data(), 1.0f);
    // Copied before the path is closed along the bottom, so that the stroke follows the curve only
    // and not the sides and base of the fill.
    const auto outline = path;
    path.lineTo (area.getRight() - step * 0.5f, area.getBottom());
    path.lineTo (area.getX() + step * 0.5f, area.getBottom());
    path.closeSubPath();
    g.setGradientFill (juce::ColourGradient (alphaOf (Palette::accent, 0.55f), 0.0f, area.getY(),
                                             alphaOf (Palette::accent, 0.05f), 0.0f, area.getBottom(), false));
    g.fillPath (path);
    g.setColour (Palette::accent);
    g.strokePath (outline, juce::PathStrokeType (1.6f));

    auto& engine = actions->mixEngine();
    // The average is drawn only after more than 50 counted measurements; before that, both it and
    // the reference curve are left out.
    if (engine.longTermCount.load() <= 50)
        return;

    // The engine's bands are loaded one by one into plain floats, because spectrumPath needs a
    // plain float array.
    std::array<float, 16> longTerm {};
    for (size_t b = 0; b < longTerm.size(); ++b)
        longTerm[b] = engine.longTermBandRms[b].load();
    g.setColour (Palette::text.colour().withAlpha ((juce::uint8) 140));
    g.strokePath (spectrumPath (area, longTerm.data(), 2.0f), juce::PathStrokeType (1.0f));

    if (! engine.hasReference.load())
        return;
    const auto& reference = engine.referenceBandRms;
    // The factor brings the reference to a level comparable with the mix. When referenceScale
    // gives no value, the dashed curve is left out.
    if (const auto k = brenvo::master::referenceScale (longTerm.data(), reference.data()))
    {
        std::array<float, 16> scaled {};
        for (size_t b = 0; b < scaled.size(); ++b)
            scaled[b] = *k * reference[b];
        juce::Path dashed;
        const float dashes[] = { 4.0f, 3.0f };
        // Dashes of 4 with gaps of 3; the final 2 is the length of that array. The result is
        // already the outline of the dashes, which is why it is filled and not stroked. The curve
        // uses the same factor 2.0 as the average, so the two can be compared.
        juce::PathStrokeType (1.4f).createDashedStroke (dashed, spectrumPath (area, scaled.data(), 2.0f), dashes, 2);
        g.setColour (Palette::accentLight);
        g.fillPath (dashed);
    }
}
