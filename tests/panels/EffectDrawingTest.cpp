// The effect previews, icons and value texts, painted into images and read back by pixel.
#include "panels/EffectDrawing.h"

#include "look/Palette.h"
#include "effects/EffectSlots.h"
#include "effects/EffectTypes.h"

#include <gtest/gtest.h>

using namespace brenvo;

namespace
{
// The image and the default preview area share this size, so a pixel position in the image is also
// a position in the preview.
constexpr int width = 220, height = 120;

juce::Image paintPreview (const Effect& fx, juce::Rectangle<float> area = { 0.0f, 0.0f, (float) width, (float) height })
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawEffectPreview (g, area, fx);
    return image;
}

Effect effectOf (int type, std::initializer_list<std::pair<int, float>> values = {})
{
    auto fx = makeEffect (type, 1);
    // The index is the effect's own parameter number; parameters not listed keep what makeEffect
    // gave them.
    for (const auto& [index, value] : values)
        fx.params->params[(size_t) index] = value;
    return fx;
}

bool isNear (juce::Colour a, juce::Colour b, int tolerance = 40)
{
    // The tolerance covers the three channel differences added together, and alpha is ignored. A
    // tolerance of 0 demands the same red, green and blue.
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The topmost row of column x whose pixel is close to the colour, or -1.
int topmostOf (const juce::Image& image, int x, juce::Colour colour)
{
    // Scanning downwards finds the upper edge of a stroke, not its centre, so comparisons with a
    // computed position need a few pixels of slack.
    for (int y = 0; y < image.getHeight(); ++y)
        if (isNear (image.getPixelAt (x, y), colour))
            return y;
    return -1;
}

// Drawn on, as opposed to the preview's background or its faint guide lines.
bool isLit (juce::Colour c)
{
    // The subtracted values are the preview's background, 0e0e13. An unpainted, transparent black
    // pixel differs from it by 14 + 14 + 19 = 47, so it does not count as lit either.
    return std::abs (c.getRed() - 0x0e) + std::abs (c.getGreen() - 0x0e) + std::abs (c.getBlue() - 0x13) > 60;
}

// Tinted by the accent; the dim text colour, white and the background are nearly grey.
bool isTinted (juce::Colour c)
{
    // The spread between the strongest and the weakest channel measures how colourful a pixel is:
    // the background's is 19 - 14 = 5, far under the limit.
    return std::max ({ c.getRed(), c.getGreen(), c.getBlue() }) - std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) > 50;
}

// Runs of neighbouring columns that hold a lit pixel.
int litColumnRuns (const juce::Image& image)
{
    int runs = 0;
    bool inside = false;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        bool hit = false;
        for (int y = 0; y < image.getHeight() && ! hit; ++y)
            hit = isLit (image.getPixelAt (x, y));
        // A run is counted at its first column only: lit columns 3, 4 and 9 make two runs.
        runs += (hit && ! inside) ? 1 : 0;
        inside = hit;
    }
    return runs;
}

template <typename Predicate>
int countPixels (const juce::Image& image, Predicate predicate)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += predicate (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}
} // namespace

TEST (EffectValueTexts, KnobTextsFollowTheCzechFormat)
{
    // The levels follow 36 * value - 24 dB: 0.5 gives -6 and 0.125 gives -19.5. At 0.6667 the
    // result is 0.0012, just above zero, hence the plus sign that an exact 0 lacks below. Close to
    // the bottom, as at 0.004, the text is a word instead of a number.
    struct Case { float value; const char* mix; const char* level; };
    const Case cases[] = {
        { 0.6667f, "67 %", "+0,0 dB" }, { 0.5f, "50 %", "-6,0 dB" }, { 0.004f, "0 %", "ticho" },
        { 0.0f, "0 %", "ticho" }, { 1.0f, "100 %", "+12,0 dB" }, { 0.125f, "13 %", "-19,5 dB" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (mixPercentText (c.value), juce::String (c.mix)) << c.value;
        EXPECT_EQ (levelDbText (c.value), juce::String::fromUTF8 (c.level)) << c.value;
    }
    EXPECT_EQ (dbText (0.0f), "0,0");
    EXPECT_EQ (dbText (2.0f), "+2,0");
    EXPECT_EQ (dbText (-3.5f), "-3,5");
}

TEST (EffectValueTexts, FitTextShortensWithAnEllipsis)
{
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    // Accented letters need fromUTF8, since the plain juce::String constructor expects ASCII.
    const auto name = juce::String::fromUTF8 ("Ekvalizér");
    EXPECT_EQ (fitText (name, 13.0f, 0, 400), name);
    EXPECT_EQ (fitText ({}, 13.0f, 0, 0), juce::String());

    const auto cut = fitText (juce::String::fromUTF8 ("Šumová brána s dlouhým názvem"), 13.0f, 1, 80);
    // The length arithmetic below counts on the trailing ellipsis, so the test stops here without
    // it.
    ASSERT_TRUE (cut.endsWith (ellipsis));
    EXPECT_LT (cut.length(), 29);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (13.0f, 1), cut, 0.0f, 0.0f);
    EXPECT_LE (glyphs.getBoundingBox (0, -1, true).getWidth(), 80.0f);
    // One more character would not have fitted.
    const auto longer = juce::String::fromUTF8 ("Šumová brána s dlouhým názvem").substring (0, cut.length()) + ellipsis;
    juce::GlyphArrangement more;
    more.addLineOfText (juce::Font (13.0f, 1), longer, 0.0f, 0.0f);
    EXPECT_GT (std::ceil (more.getBoundingBox (0, -1, true).getWidth()), 80.0f);

    EXPECT_EQ (fitText ("WWWW", 13.0f, 0, 1), "W" + ellipsis) << "one character stays however narrow";
}

TEST (EffectPreview, AccentOnlyWhenTheEffectIsOn)
{
    for (int type : { eq, compressor, limiter, reverb, delay, saturation, chorus, gate, deesser })
    {
        auto fx = effectOf (type);
        EXPECT_GT (countPixels (paintPreview (fx), isTinted), 20) << effectTypeInfo (type).id;
        // Switching off must remove the tint without emptying the preview: no tinted pixels
        // remain, yet the drawing is still lit.
        fx.params->on = false;
        const auto off = paintPreview (fx);
        EXPECT_EQ (countPixels (off, isTinted), 0) << effectTypeInfo (type).id;
        EXPECT_GT (countPixels (off, isLit), 20) << effectTypeInfo (type).id;
    }
    for (int type : { (int) tune, (int) plugin })
    {
        const auto image = paintPreview (effectOf (type));
        EXPECT_EQ (countPixels (image, isLit), 0);
        // Being unlit is not enough, because an untouched image is unlit too; the exact colour at
        // the centre proves the background was painted.
        EXPECT_TRUE (isNear (image.getPixelAt (width / 2, height / 2), juce::Colour (0xff0e0e13), 0)) << "background only";
    }
}

TEST (EffectPreview, EqualiserCurveRisesWhereTheBassIsBoosted)
{
    // "Basy" (parameter 0) at +12 dB: the curve's left end stands near the top, its right end on
    // the middle line.
    const auto image = paintPreview (effectOf (eq, { { 0, 1.0f } }));
    // An 8 px margin above and below leaves h = 104 with the middle at 60. Half the height stands
    // for 15 dB, so +12 dB is expected at 60 - 52 * 12 / 15 = 18.4.
    const float h = height - 16.0f, middle = 8.0f + h / 2.0f;
    const int left = topmostOf (image, 12, Palette::accent), right = topmostOf (image, width - 12, Palette::accent);
    ASSERT_GE (left, 0);
    ASSERT_GE (right, 0);
    EXPECT_NEAR (left, middle - h / 2.0f * 12.0f / 15.0f, 3.0f);
    EXPECT_NEAR (right, middle, 3.0f);

    const auto flat = paintPreview (effectOf (eq));
    EXPECT_NEAR (topmostOf (flat, 12, Palette::accent), middle, 3.0f);
}

TEST (EffectPreview, DelayWithoutFeedbackShowsTwoEchoes)
{
    // Feedback 0: amplitudes 1 and 0.05, the third would be 0.0025 and is not drawn. With the
    // ping-pong under 0.3 both bars of an echo are drawn, so each echo is one column.
    const auto image = paintPreview (effectOf (delay, { { 0, 0.3f }, { 1, 0.0f }, { 3, 0.0f } }));
    EXPECT_EQ (litColumnRuns (image), 2);

    // With feedback 0.9 the echoes fade slowly, so many more of them are drawn; only a lower bound
    // is checked.
    const auto longFeedback = paintPreview (effectOf (delay, { { 0, 0.0f }, { 1, 0.9f }, { 3, 0.0f } }));
    EXPECT_GT (litColumnRuns (longFeedback), 6);
}

TEST (EffectPreview, ReverbReflectionsAreTheSameOnEveryRepaint)
{
    const auto fx = effectOf (reverb);
    const auto first = paintPreview (fx), second = paintPreview (fx);
    // Anything irregular in the drawing has to come out the same on each call. ASSERT stops at the
    // first difference instead of reporting up to 26400 pixels.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ (first.getPixelAt (x, y), second.getPixelAt (x, y)) << x << "," << y;
}

TEST (EffectPreview, TinyAndEmptyAreasPaintSafely)
{
    // There is nothing to compare here: the test passes if painting returns. The areas are empty,
    // small both ways, too narrow or too low, and the 300 px sides reach beyond the image, where
    // drawing is clipped.
    for (int type = 0; type < numEffectTypes; ++type)
        for (auto area : { juce::Rectangle<float> (0, 0, 0, 0), juce::Rectangle<float> (5, 5, 12, 10),
                           juce::Rectangle<float> (0, 0, 19, 300), juce::Rectangle<float> (0, 0, 300, 15) })
            paintPreview (effectOf (type), area);
    // Default-constructed, without going through makeEffect, and painted over the full area.
    Effect empty;
    paintPreview (empty);
}

TEST (EffectIcons, DrawInsideTheirArea)
{
    // The image starts out fully transparent, so any alpha found later was left by an icon.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    const juce::Rectangle<float> area (10, 10, 20, 20);
    drawGripDots (g, area, juce::Colours::white);
    drawMoreDots (g, area, juce::Colours::white);
    drawPowerIcon (g, area, juce::Colours::white);
    int inside = 0, outside = 0;
    // The conditional picks which counter to increase. One pixel of slack around the area allows
    // for antialiased edges; beyond it even a faint trace counts as outside.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            (area.expanded (1).contains ((float) x, (float) y) ? inside : outside) += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (inside, 30);
    EXPECT_EQ (outside, 0);
}
