// The main component's construction and teardown.
#include "app/MainComponent.h"

#include "app/LeftJobs.h"
#include "app/StartupTrace.h"
#include "platform/InstanceGuard.h"
#include "effects/plugins/PluginRegistry.h"
#include "effects/plugins/PluginWindow.h"

#include <utility>

MainComponent::MainComponent()
{
    project.reset();
    quitApplication = [] { juce::JUCEApplicationBase::quit(); };

    setWantsKeyboardFocus (true);
    juce::Desktop::getInstance().addFocusChangeListener (this);

    for (auto& button : iconButtons)
        addAndMakeVisible (button);
    addAndMakeVisible (chainPanel);
    addChildComponent (patternPanel);
    addChildComponent (pianoRoll);
    addChildComponent (stepSequencer);
    addAndMakeVisible (masterPanel);
    addChildComponent (mixerView);
    addAndMakeVisible (tabStrip);
    addChildComponent (floatingTransport);
    // The collapse button sits in the bottom area's corner, above the tab strip.
    iconButtons[IconButton::collapse].toFront (false);

    floatingTransport.paintBar = [this] (juce::Graphics& g) { paintTransportBar (g); };
    tabStrip.tabs = { "Efekty", "Piano roll", "Sekvencer", "Vzory" };
    // Sized once every child and the tabs exist, so the first layout measures them all.
    setSize (1600, 900);

    tabStrip.onTabChanged = [this] (int tab)
    {
        // A tab chosen on the collapsed strip opens the panel it names.
        if (bottomCollapsed)
        {
            bottomCollapsed = false;
            resized();
        }
        setBottomTab (tab);
    };
    iconButtons[IconButton::play].onClick = [this] { togglePlay(); };
    iconButtons[IconButton::stop].onClick = [this] { stop(); };
    iconButtons[IconButton::record].onClick = [this] { startRecording(); };
    iconButtons[IconButton::audioSettings].onClick = [this] { openAudioSettings(); };
    iconButtons[IconButton::toStart].onClick = [this] { setPlayhead (0.0); };
    iconButtons[IconButton::barBack].onClick = [this] { stepBar (-1); };
    iconButtons[IconButton::barForward].onClick = [this] { stepBar (1); };
    iconButtons[IconButton::toEnd].onClick = [this] { setPlayhead (projectEnd()); };
    iconButtons[IconButton::collapse].onClick = [this]
    {
        bottomCollapsed = ! bottomCollapsed;
        resized();
        repaint();
    };
    // Records go on a thread of their own: thousands of them would hold the window.
    leftTakes.clearRecords = [] (TakeRecovery::Records records)
    {
        auto held = std::make_shared<TakeRecovery::Records> (std::move (records));
        LeftJobs::runAlone ("Brenvo take records", [held] {
            for (auto& r : *held)
                r->remove();
            held->clear();
        });
    };
    engine.onTakeRecorded = [this] (const juce::File& file, double start, double latency, int trackId,
                                    std::unique_ptr<brenvo::takes::OpenRecord>& record)
    {
        if (insertRecordedTake (file, start, latency, trackId))
            leftTakes.placed (std::move (record));
    };

    {
        juce::Component::SafePointer<MainComponent> self (this);
        autoUpdateChecker = std::make_unique<UpdateChecker> (
            [self] (const brenvo::update::Info& info)
            {
                if (self == nullptr)
                    return;
                self->pendingUpdate = std::make_unique<brenvo::update::Info> (info);
                self->repaint (self->topBarRect.getSmallestIntegerContainer());
            },
            nullptr);
        autoUpdateChecker->startThread();
        lastAutoCheckMs = juce::Time::getMillisecondCounter();
    }

    // No device yet: the program's window opens one with openAudioDevice(); a main component
    // without a window (tests) never scans the drivers.
    engine.startWithoutDevice();

    PluginRegistry::instance().sampleRate = engine.sampleRate.load();

    startTimer (33);

    holdsInstanceLock = instanceLock.enter (0);
    if (holdsInstanceLock)
    {
        lockTakenMs = juce::Time::getMillisecondCounter();
        autosaveClock.start (lockTakenMs);
        const auto folder = brenvo::recovery::folder();
        // The crashed run's autosave waits aside for the user's answer, however late it comes,
        // while this run autosaves its own song.
        if (brenvo::recovery::previousRunCrashed (folder))
            crashSetAside = brenvo::recovery::setAside (folder);
        const auto waiting = brenvo::recovery::setAsideAutosaves (folder);
        const bool recoveryWaiting = ! waiting.isEmpty();
        // Waiting from now on, so that a song handed over at start waits for the answer.
        if (recoveryWaiting)
            lifecycle.startQuestionWaits (WindowLifecycle::StartQuestion::recovery);
        brenvo::recovery::writeRunningMarker (folder);

        juce::Component::SafePointer<MainComponent> self (this);
        juce::MessageManager::callAsync ([self, recoveryWaiting]
        {
            if (self != nullptr)
                self->runStartupChecks (recoveryWaiting);
        });
    }
}

void MainComponent::openAudioDevice (std::unique_ptr<brenvo::DevicePreparation> prepared)
{
    juce::Component::SafePointer<MainComponent> self (this);
    engine.openDevicesInBackground ([self] (const juce::String& error)
    {
        if (self != nullptr)
            self->audioDeviceOpened (error);
    }, std::move (prepared));
}

void MainComponent::audioDeviceOpened (const juce::String& error)
{
    brenvo::startup::mark ("audio device open");
    deviceError = error;
    lifecycle.deviceOpened();
    masterPanel.setStatusText (deviceError);
    PluginRegistry::instance().sampleRate = engine.sampleRate.load();
    repaint();

    // Posted after the constructor's start-up checks, so that a recovery offer comes first.
    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self]
    {
        if (self != nullptr)
            self->reportDeviceError();
    });

    for (auto& action : std::exchange (actionsWaitingForDevice, {}))
        action();
}

void MainComponent::whenDeviceOpen (std::function<void()> action)
{
    if (engine.isOpeningDevices())
        actionsWaitingForDevice.push_back (std::move (action));
    else
        action();
}

MainComponent::~MainComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // A clean exit leaves nothing to recover.
    if (holdsInstanceLock)
    {
        deleteAutosave();
        brenvo::recovery::deleteRunningMarker (brenvo::recovery::folder());
    }

    stopTimer();
    // Both asked first, so that their short waits for the thread overlap.
    for (auto* checker : { manualUpdateChecker.get(), autoUpdateChecker.get() })
        if (checker != nullptr)
            checker->signalThreadShouldExit();
    manualUpdateChecker.reset();
    autoUpdateChecker.reset();
    engine.onTakeRecorded = nullptr;
    engine.onRecordingProblem = nullptr;
    pluginWindows.clear();
    noteEditorWindow.close();
    fxWindow.reset();
    overlay.reset();
    // A job whose card just went may still use the song and the engine; every stage stops within
    // moments. One that does not keeps them: they are never freed under it, and go with the process.
    if (! LeftJobs::waitForAll (10000))
    {
        static auto* keptForLeftJobs = new std::vector<std::shared_ptr<SongCore>>();
        keptForLeftJobs->push_back (core);
    }
    renameEditor.reset();
    // Only now that nothing calls into the engine any more.
    engine.shutdown();
    fileChooser.reset();
}

void MainComponent::reportDeviceError()
{
    if (deviceError.isNotEmpty() && overlay == nullptr)
        showMessage (juce::String::fromUTF8 ("Zvuk nejde spustit"), deviceError,
                     juce::String::fromUTF8 ("Program běží dál bez zvuku. Zařízení vybereš v nastavení zvuku."));
}

void MainComponent::parentHierarchyChanged()
{
    // Shortcuts must reach the main component from the moment it is shown.
    if (isShowing() && overlay == nullptr)
        grabKeyboardFocus();
}

