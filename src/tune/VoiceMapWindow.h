#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The voice map of the pitch correction in its own window: what the process-wide VoiceProfile
// has learned, its switches, a 30-second calibration, reset and the per-note marks.
class VoiceMapWindow : public juce::DocumentWindow
{
public:
    explicit VoiceMapWindow (std::function<void()> onClose);
    ~VoiceMapWindow() override;

    void closeButtonPressed() override;

private:
    std::function<void()> onClose;
};

// The window's content on its own (1160 x 657), for painting without a window.
std::unique_ptr<juce::Component> createVoiceMapView();
