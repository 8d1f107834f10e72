#pragma once

#include "installer/SetupComponent.h"

namespace brenvo::installer
{
// A borderless window of exactly the wizard's size, centred; the content paints its own title
// row and close glyph, so the window draws no frame or title bar.
class SetupWindow : public juce::DocumentWindow
{
public:
    SetupWindow (bool isUpdate, const InstallSource& source);

    void closeButtonPressed() override;
    juce::BorderSize<int> getBorderThickness() override { return {}; }
    juce::BorderSize<int> getContentComponentBorder() override { return {}; }

    SetupComponent& getSetup() { return *setup; }

private:
    SetupComponent* setup = nullptr;
};
} // namespace brenvo::installer
