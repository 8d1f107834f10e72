/*
 * Starts the program and picks one of two flows from the command line. Removal runs through two
 * message boxes without a window of its own; installation and update are handed to a SetupWindow.
 * Both report through the exit status: removal sets it before showing its report, the window flow
 * leaves it to `shutdown`, which asks the setup for it.
 */
#include "installer/SetupPaths.h"
#include "installer/SetupWindow.h"
#include "installer/Uninstall.h"
#include "platform/FrameworkTexts.h"
#include "platform/ProductInfo.h"

// The workstation's archive, linked into the program's read-only data at build time.
extern "C" const unsigned char brenvoSetupArchiveStart[];
// One past the archive's last byte, so the size is end minus start. Both are declared as arrays
// because the symbol's address is what counts; a pointer declaration would read archive bytes as
// an address.
extern "C" const unsigned char brenvoSetupArchiveEnd[];

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

class SetupApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Brenvo Setup"; }
    const juce::String getApplicationVersion() override { return brenvo::productVersion; }
    // With this true, JUCE does not pass a second launch's command line to the first, so
    // `anotherInstanceStarted` has nothing to do. Two installations meet at the instance lock in
    // InstallJob::run.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Nine colours by position, in the order of JUCE's UIColour enum, each as ARGB: 0xc8ffffff
        // is white at alpha 200 of 255.
        lookAndFeel.setColourScheme ({ 0xff2f2f3a, 0xff191926, 0xffd0d0d0, 0xff66667c, 0xc8ffffff,
                                       0xffd8d8d8, 0xffffffff, 0xff606073, 0xff000000 });
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        // The folder chooser is the framework's own where the desktop offers none.
        brenvo::installCzechFrameworkTexts();

        using brenvo::installer::SetupMode;
        const auto mode = brenvo::installer::setupModeFor (getCommandLineParameterArray());
        // Beside the window, which must not wait on a folder scan. The uninstaller does it as it
        // starts removing.
        if (mode != SetupMode::uninstall)
            juce::Thread::launch ([] { brenvo::installer::removeKilledInstallersTemporaries(); });
        if (mode == SetupMode::uninstall)
        {
            const auto options = juce::MessageBoxOptions()
                                     .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                     .withTitle ("Brenvo")
                                     .withMessage (cz ("Opravdu odinstalovat Brenvo? Tvoje nahrávky v Dokumentech zůstanou."))
                                     .withButton (cz ("Odinstalovat"))
                                     .withButton (cz ("Zrušit"));
            // Any result but 1, the first button, quits before anything is removed. The rest runs
            // in this callback because the box is asynchronous and `initialise` has long returned.
            juce::AlertWindow::showAsync (options, [] (int result) {
                if (result != 1)
                    return quit();
                const auto outcome = brenvo::installer::runUninstall();
                // A refused uninstall, or one that removed nothing, ends with a failure status.
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->setApplicationReturnValue (brenvo::installer::uninstallReportIsWarning (outcome) ? 1 : 0);
                juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                                  .withIconType (brenvo::installer::uninstallReportIsWarning (outcome)
                                                                     ? juce::MessageBoxIconType::WarningIcon
                                                                     : juce::MessageBoxIconType::InfoIcon)
                                                  .withTitle ("Brenvo")
                                                  .withMessage (brenvo::installer::uninstallReport (outcome))
                                                  .withButton (cz ("Zavřít")),
                                              [] (int) { quit(); });
            });
            // `window` stays null in this flow, so `shutdown` does not overwrite the status set
            // above.
            return;
        }

        // The archive is part of the running program, so the pointer stays valid as long as any
        // job may read it, even one let go while closing.
        const brenvo::installer::InstallSource source {
            brenvoSetupArchiveStart, (size_t) (brenvoSetupArchiveEnd - brenvoSetupArchiveStart),
            juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        };
        window.reset();
        window = std::make_unique<brenvo::installer::SetupWindow> (mode == SetupMode::update, source);
    }

    void shutdown() override
    {
        // Whoever started the installer learns of a failed installation from the status.
        if (window != nullptr)
            setApplicationReturnValue (window->getSetup().exitStatus());
        // The status has to be read before this, while the setup still exists. The window then
        // goes before the look and feel it draws with is withdrawn.
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        brenvo::removeFrameworkTexts();
    }

    void anotherInstanceStarted (const juce::String&) override {}
    // Quits even while installing, when the close glyph does nothing; a job still unfinished at
    // `shutdown` gives status 1.
    void systemRequestedQuit() override { quit(); }

private:
    // Declared before `window` so that it is destroyed after it.
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<brenvo::installer::SetupWindow> window;
};
} // namespace

START_JUCE_APPLICATION (SetupApplication)
