#pragma once

#include "app/ModalOverlay.h"
#include "engine/AudioDeviceLists.h"
#include "engine/AudioPresets.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <vector>

// "Nastavení zvuku": device type, devices, channels, rate, buffer size and the bit depth of
// recordings, the latency they give, an input meter, a test tone and named audio presets.
// Every choice goes straight to the device manager (whose change announcement makes the engine
// save its device state) and the dialog then reads back what really opened; there is no cancel.
class AudioSettingsOverlay : public ModalOverlay,
                             private juce::Timer
{
public:
    // The callbacks may be empty: no meter, bit depth 24 and not settable, closing does nothing.
    // onClose is the owner's close action; it runs posted, after the current event.
    AudioSettingsOverlay (juce::AudioDeviceManager& deviceManager,
                          std::function<float()> inputLevel,
                          std::function<int()> getRecordBits,
                          std::function<void (int)> setRecordBits,
                          std::function<void()> onClose);
    ~AudioSettingsOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    // Ends a preset name being typed; otherwise closes.
    void dismiss() override;
    // Closes, also while a preset name is being typed.
    void cancel() override { close(); }

    struct ChannelToggle
    {
        juce::Rectangle<int> area;
        int channel = 0;
        bool isInput = false;
        bool on = false;
    };

    // Everything the layout decides, computed from the window size, the number of channel
    // toggles per direction and the scroll offset (clamped here).
    struct Layout
    {
        static constexpr int cardWidth = 700;
        static constexpr int numRows = 10;

        juce::Rectangle<int> card, view, outChannels, inChannels, testButton, doneButton, meter,
                             saveButton, moreButton, driverHint;
        int contentHeight = 0;
        int scrollY = 0;
        int labelX = 0;
        int rowOffset[numRows] {}; // from the top of the content, before scrolling
        int rowY[numRows] {};      // in the dialog, after scrolling
        int hintOffset = 0;
    };
    static Layout computeLayout (int width, int height, int outToggles, int inToggles, bool showDriverHint, int scrollY);

    // Rebuilds every list, selection and channel toggle from the device manager, then lays out.
    void refreshLists();
    void toggleChannel (bool isInput, int channel);
    void applySetup (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change);

    // Presets
    static juce::File presetsFile() { return audioPresetsFile(); }
    void loadPresets();
    void savePresets();
    AudioPreset presetFromCurrent (const juce::String& name);
    void applyPreset (const AudioPreset& preset);
    void rebuildPresetBox();
    void startNameEdit (bool rename);
    void finishNameEdit (bool commit);
    void showMoreMenu();
    void duplicatePreset();
    void deletePreset();
    void saveIntoSelectedPreset();

    static constexpr int newPresetItemId = 9000;

    // For the owner's tests and for tools that drive the dialog.
    const Layout& getLayout() const noexcept { return layout; }
    const AudioPresetList& getPresets() const noexcept { return presetList; }
    const std::vector<ChannelToggle>& getChannels() const noexcept { return channels; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    int getHoverItem() const noexcept { return hoverItem; }
    bool isEditingName() const noexcept { return editingName; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    juce::ComboBox& getTypeBox() noexcept { return typeBox; }
    juce::ComboBox& getOutputBox() noexcept { return outputBox; }
    juce::ComboBox& getInputBox() noexcept { return inputBox; }
    juce::ComboBox& getRateBox() noexcept { return rateBox; }
    juce::ComboBox& getBufferBox() noexcept { return bufferBox; }
    juce::ComboBox& getBitsBox() noexcept { return bitsBox; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }

private:
    juce::AudioDeviceManager& deviceManager;
    std::function<float()> inputLevel;
    std::function<int()> getRecordBits;
    std::function<void (int)> setRecordBits;
    std::function<void()> onClose;

    juce::Component content;
    juce::ComboBox presetBox, typeBox, outputBox, inputBox, rateBox, bufferBox, bitsBox;
    juce::TextEditor nameEditor;

    AudioDeviceLists lists;
    AudioPresetList presetList;
    bool editingName = false, renameMode = false;
    std::vector<ChannelToggle> channels;

    Layout layout;
    int hoverItem = 0; // 0 none, 1 "Zkouška", 2 "Hotovo", 3 "Uložit", 4 the more button
    juce::String statusText;
    bool updating = false;
    bool closing = false;

    void timerCallback() override;
    void close();
    int recordBits() const;
    int hoverAt (juce::Point<int>) const;
    const ChannelToggle* toggleAt (juce::Point<int>) const;
    void onListChoice (juce::ComboBox& box);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsOverlay)
};
