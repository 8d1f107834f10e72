// The top bar's save state as the window shows it, at the design size and in a 1024 × 600
// window, where the host scales the main component down.
#include "CommandsTestKit.h"

#include "app/ScaledHost.h"
#include "arrangement/TimelinePaintColours.h"

using namespace brenvo::test;

namespace
{
// Pixels near `colour` in the part of the top bar right of the docked transport bar, in the
// window's pixels (the main component scaled by `scale`).
int pixelsNear (const juce::Image& image, const MainComponent& main, float scale, juce::Colour colour)
{
    const auto area = main.topBarRect.withLeft (main.transportRect.getRight()) * scale;
    const auto pixels = area.getSmallestIntegerContainer().getIntersection (image.getBounds());
    int n = 0;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            n += near (image.getPixelAt (x, y), colour, 24) ? 1 : 0;
    return n;
}
} // namespace

TEST (TopBarStatusWindow, SaveStateShowsAtTheDesignSizeAndInASmallWindow)
{
    ScaledHost host;
    auto& main = host.content;
    main.quitApplication = [] {};
    pumpMessages (60);
    main.closeOverlay();

    for (auto [w, h] : { std::pair { 1600, 900 }, std::pair { 1024, 600 } })
    {
        SCOPED_TRACE (juce::String (w) + "x" + juce::String (h));
        host.setSize (w, h);
        const float scale = main.getTransform().mat00;
        ASSERT_GT (scale, 0.0f);

        main.unsavedChanges = true;
        auto image = snapshot (host);
        EXPECT_GT (pixelsNear (image, main, scale, juce::Colour (brenvo::unsavedDot)), 4);

        main.unsavedChanges = false;
        image = snapshot (host);
        EXPECT_GT (pixelsNear (image, main, scale, juce::Colour (brenvo::savedDot)), 4);
        EXPECT_EQ (pixelsNear (image, main, scale, juce::Colour (brenvo::unsavedDot)), 0);
    }
}
