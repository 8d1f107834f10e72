#include "app/BrenvoApplication.h"

#include "platform/FileTypeRegistration.h"
#include "platform/FrameworkTexts.h"
#include "app/ScaledHost.h"
#include "app/ShellRules.h"
#include "app/SplashScreen.h"
#include "app/StartupTrace.h"
#include "effects/VoiceProfile.h"
#include "effects/plugins/PluginRegistry.h"
#include "engine/AudioEngine.h"

#include <cstdio>

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

BrenvoApplication::BrenvoApplication() = default;
BrenvoApplication::~BrenvoApplication() = default;

const juce::String BrenvoApplication::getApplicationName() { return brenvo::shell::applicationName; }
const juce::String BrenvoApplication::getApplicationVersion() { return brenvo::shell::applicationVersion; }

void BrenvoApplication::initialise (const juce::String& parameters)
{
    brenvo::startup::mark ("initialise");
    devicePreparation = AudioEngine::prepareDevices();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    brenvo::installCzechFrameworkTexts();
    if (const auto problem = brenvo::typefaceProblem(); problem.isNotEmpty())
        std::fprintf (stderr, "Brenvo: %s\n", problem.toRawUTF8());

    brenvo::startup::mark ("look-and-feel");

    brenvo::initialisePluginSupport();
    brenvo::startup::mark ("plug-in support");
    // The pitch correction reads the learned voice from its first block on.
    VoiceProfile::instance().load();
    brenvo::startup::mark ("voice profile");

    commandLine = parameters;
    startMs = juce::Time::getMillisecondCounter();

    // What a killed run was writing in the program's own folders goes, off the message thread.
    juce::Thread::launch ([] { brenvo::shell::removeKilledRunsLeftovers(); });

    splash = std::make_unique<SplashScreen>();
    splash->setStatus (cz ("Připravuji Brenvo…"), 0.04f);

    // The scan and the window follow as soon as the splash is up; nothing to wait for.
    juce::MessageManager::callAsync ([this] { beginPluginScan(); });
}

void BrenvoApplication::beginPluginScan()
{
    if (splash == nullptr)
        return;

    scanner.start (
        [this] (const juce::String& name, float progress)
        {
            if (splash != nullptr)
                splash->setStatus (cz ("Hledám pluginy VST3: ") + brenvo::shell::scannedFileName (name),
                                   progress * 0.7f + 0.08f);
        },
        [this] (int knownCount, int)
        {
            brenvo::startup::mark ("plug-in scan");
            if (splash != nullptr)
                splash->setStatus (cz ("Pluginy VST3: ") + juce::String (knownCount) + cz (". Spouštím zvuk…"), 0.86f);
            juce::MessageManager::callAsync ([this] { openMainWindow(); });
        });
}

void BrenvoApplication::openMainWindow()
{
    if (mainWindow != nullptr)
        return;

    brenvo::startup::mark ("window opening");
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
    brenvo::startup::mark ("main component");
    auto* host = dynamic_cast<ScaledHost*> (mainWindow->getContentComponent());
    if (host != nullptr)
    {
        host->onFirstPaint = [] { brenvo::startup::mark ("first paint"); };
        host->content.openAudioDevice (std::move (devicePreparation));
    }
    brenvo::startup::mark ("audio device");

    // Lets the start-up benchmark time the window without watching the screen.
    if (juce::SystemStats::getEnvironmentVariable ("BRENVO_REPORT_WINDOW", {}).isNotEmpty())
    {
        std::printf ("brenvo: main window shown\n");
        std::fflush (stdout);
    }

    registerFileType();
    brenvo::startup::mark ("file type");

    // It opens once the device is open and the recovery question is answered.
    const auto project = brenvo::shell::startupProject (commandLine, juce::File::getCurrentWorkingDirectory(),
                                                        brenvo::shell::afterUpdateFile());
    if (project != juce::File())
        mainWindow->openProjectFile (project);

    if (splash != nullptr)
    {
        splash->setStatus ("Hotovo", 1.0f);
        splash->toFront (false);
    }

    const auto delay = brenvo::shell::splashCloseDelayMs (juce::SystemStats::getEnvironmentVariable ("BRENVO_SPLASH_MS", {}),
                                                          startMs, juce::Time::getMillisecondCounter());
    juce::Timer::callAfterDelay (delay, [this]
    {
        splash.reset();
        if (mainWindow != nullptr)
            mainWindow->toFront (true);
    });
}

void BrenvoApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr)
        if (auto* host = dynamic_cast<ScaledHost*> (mainWindow->getContentComponent()))
        {
            host->content.requestQuit();
            return;
        }
    quit();
}

void BrenvoApplication::shutdown()
{
    // Stops the scan and saves the known list when it was still running.
    scanner.stop();
    devicePreparation.reset();
    splash.reset();
    mainWindow.reset();

    // The engine is gone, so nothing adds to the voice profile any more.
    juce::String ignored;
    VoiceProfile::instance().saveIfDirty (ignored);

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    brenvo::removeFrameworkTexts();
}
