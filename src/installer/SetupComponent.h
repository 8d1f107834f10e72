#pragma once

#include "installer/InstallJob.h"
#include "installer/SetupWidgets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace brenvo::installer
{
// The installer's one window content, 760 × 460: a violet side panel and four pages (welcome
// with the options, installing, done, failed). The install job runs on its own thread and is
// polled every 33 ms. In update mode the welcome page is skipped and the installation starts
// at once in the recorded folder.
class SetupComponent : public juce::Component, public juce::Timer
{
public:
    enum Page
    {
        welcomePage,
        installingPage,
        donePage,
        failedPage
    };

    SetupComponent (bool isUpdate, const InstallSource& source);
    ~SetupComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void timerCallback() override;

    void setPage (int p);
    void startInstall();
    void chooseFolder();
    void folderChosen (const juce::File& chosen);
    void primaryClicked();
    // The close glyph and the window's own close: ignored while installing.
    void requestClose();

    // The installer process's status: non-zero once an installation was started and did not end
    // well (it failed, or the program is quitting before it ended).
    int exitStatus() const;

    int getPage() const { return page; }
    const juce::File& getFolder() const { return folder; }
    InstallJob* getJob() const { return job.get(); }

    // Ends the installer (the application's quit); starts a program without arguments.
    std::function<void()> onQuit;
    std::function<bool (const juce::File&)> startProgram;

    // The stage labels of the progress page.
    static juce::String stageLabel (int stage);

private:
    void paintSidePanel (juce::Graphics& g);
    void paintHeading (juce::Graphics& g, const juce::String& title, const juce::String& text, int y);
    void paintWelcomePage (juce::Graphics& g);
    void paintInstallingPage (juce::Graphics& g);
    void paintDonePage (juce::Graphics& g);
    void paintFailedPage (juce::Graphics& g);
    void quit();

    int page = welcomePage;
    juce::File folder;
    juce::String folderProblem;
    const InstallSource source;
    std::unique_ptr<InstallJob> job;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::ComponentDragger dragger;

public:
    PillButton primaryButton { juce::String::fromUTF8 ("Nainstalovat"), true };
    PillButton secondaryButton { juce::String::fromUTF8 ("Zrušit"), false };
    ChangeButton changeButton;
    CheckRow desktopRow { juce::String::fromUTF8 ("Přidat zástupce na plochu") };
    CheckRow launchRow { juce::String::fromUTF8 ("Spustit Brenvo") };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SetupComponent)
};
} // namespace brenvo::installer
