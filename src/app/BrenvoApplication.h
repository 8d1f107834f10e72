#pragma once

#include "app/LookAndFeel.h"
#include "effects/plugins/PluginScanner.h"
#include "engine/DevicePreparation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SplashScreen;

// The program's application object: the look-and-feel, the splash screen with the start-up
// plug-in scan, the main window and the order in which all of it goes at the end.
class BrenvoApplication : public juce::JUCEApplication
{
public:
    // The document window holding the scaled main component.
    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);

        void closeButtonPressed() override;
        void focusGained (FocusChangeType cause) override;
        void openProjectFile (const juce::File& file);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    BrenvoApplication();
    ~BrenvoApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    void beginPluginScan();
    void openMainWindow();

private:
    // Before the look-and-feel, whose typeface lookup starts the framework's font scan.
    const bool fontScanLimited = (brenvo::limitFontScanToOwnTypeface(), true);
    brenvo::BrenvoLookAndFeel lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<SplashScreen> splash;
    brenvo::PluginScanner scanner;
    // The audio drivers are scanned while the framework and the window start; the main window's
    // engine takes it over.
    std::unique_ptr<brenvo::DevicePreparation> devicePreparation;
    juce::String commandLine;
    juce::uint32 startMs = 0;
};
