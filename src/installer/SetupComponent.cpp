/*
 * Leads the user from the welcome page through installing to the done or failed page. The page
 * decides which controls show and what the primary button does. The work runs on the InstallJob's
 * own thread; a timer on the message thread polls its published state and changes the page once it
 * is finished. An update skips the welcome page and installs at once.
 */
#include "installer/SetupComponent.h"

#include "installer/SetupPaths.h"
#include "platform/Processes.h"

namespace brenvo::installer
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// In the component's own coordinates: it ends at x 740 of 760. Both mouse handlers test it, so a
// press here closes and never drags.
const juce::Rectangle<int> closeGlyphArea { 712, 18, 28, 28 };

// The same two checks InstallJob makes in its first stage, made early so the problem is known
// before starting. The job repeats them, and a folder that fails there ends on the failed page.
juce::String folderProblemOf (const juce::File& folder)
{
    const auto problem = installFolderProblem (folder);
    return problem.isNotEmpty() ? problem : linkedFolderProblem (folder);
}
} // namespace

SetupComponent::SetupComponent (bool isUpdate, const InstallSource& s) : source (s)
{
    setSize (760, 460);
    for (auto* c : std::initializer_list<juce::Component*> { &primaryButton, &secondaryButton, &changeButton, &desktopRow, &launchRow })
        addAndMakeVisible (c);

    folder = isUpdate ? installedLocation() : defaultInstallFolder();
    folderProblem = folderProblemOf (folder);

    // An update keeps the desktop as it was: a shortcut is renewed only when there is one.
    desktopRow.ticked = ! isUpdate || desktopShortcutFile().existsAsFile();

    onQuit = [] { juce::JUCEApplicationBase::quit(); };
    startProgram = [] (const juce::File& program) { return platform::startDetachedProcess ({ program.getFullPathName() }); };

    primaryButton.onClick = [this] { primaryClicked(); };
    secondaryButton.onClick = [this] { quit(); };
    changeButton.onClick = [this] { chooseFolder(); };

    // Has to come last: startInstall reads `folder` and the desktop row's tick, both set above.
    if (isUpdate)
        startInstall();
    else
        setPage (welcomePage);
}

SetupComponent::~SetupComponent()
{
    stopTimer();
    chooser.reset();
    // A write the system holds up (a stalled disk) must not hold the closing window: a job that
    // has not stopped by then is let go, and ends with the process.
    if (job != nullptr && ! job->stop (InstallJob::stopWaitMs))
        job.release();
}

void SetupComponent::requestClose()
{
    // The installing page asks for the window to stay open, and its close glyph does nothing.
    if (page != installingPage)
        quit();
}

int SetupComponent::exitStatus() const
{
    // Closing without ever starting a job gives 0; a job that failed or was cut short gives 1. The
    // job sets `failed` before `finished`, so once it is seen finished its failure is visible too.
    return job != nullptr && (! job->isFinished() || job->hasFailed()) ? 1 : 0;
}

void SetupComponent::quit()
{
    if (onQuit != nullptr)
        onQuit();
}

void SetupComponent::resized()
{
    // The desktop row (y 270 to 294) and the launch row (y 262 to 286) overlap, which works
    // because setPage shows them on different pages.
    primaryButton.setBounds (320, 384, 190, 46);
    secondaryButton.setBounds (524, 384, 80, 46);
    changeButton.setBounds (624, 216, 96, 40);
    desktopRow.setBounds (320, 270, 400, 24);
    launchRow.setBounds (320, 262, 400, 24);
}

// Used for every page but the installing one, which startInstall sets up itself by hiding all
// children.
void SetupComponent::setPage (int p)
{
    page = p;
    primaryButton.setVisible (page != installingPage);
    for (auto* c : std::initializer_list<juce::Component*> { &secondaryButton, &changeButton, &desktopRow })
        c->setVisible (page == welcomePage);
    launchRow.setVisible (page == donePage);

    if (page == welcomePage)
    {
        primaryButton.setButtonText (cz ("Nainstalovat"));
        secondaryButton.setButtonText (cz ("Zrušit"));
    }
    else if (page == donePage)
        primaryButton.setButtonText (cz ("Dokončit"));
    else if (page == failedPage)
        primaryButton.setButtonText (cz ("Zavřít"));
    repaint();
}

void SetupComponent::startInstall()
{
    job.reset();
    // The job keeps its own copies of the folder, the tick and the source, so later changes here
    // do not reach it.
    job = std::make_unique<InstallJob> (folder, desktopRow.ticked, source);
    page = installingPage;
    for (auto* c : getChildren())
        c->setVisible (false);
    repaint();
    job->startThread();
    // About 30 polls a second; each one repaints until the job is finished.
    startTimer (33);
}

void SetupComponent::timerCallback()
{
    if (job == nullptr || ! job->isFinished())
    {
        repaint();
        return;
    }
    // Stopped first, so the page changes only once. The job's error text may be read from here on,
    // not earlier.
    stopTimer();
    setPage (job->hasFailed() ? failedPage : donePage);
}

void SetupComponent::primaryClicked()
{
    if (page == welcomePage)
    {
        startInstall();
        return;
    }
    if (page == donePage && launchRow.ticked && startProgram != nullptr)
        startProgram (programFileIn (folder));
    quit();
}

void SetupComponent::chooseFolder()
{
    // A new user may not have the default folder's parents yet: the chooser opens at the
    // nearest one that exists.
    auto start = folder.getParentDirectory();
    // The root is its own parent, which ends the loop. For /a/b/c with only /a present, it goes
    // from /a/b to /a.
    while (! start.isDirectory() && start != start.getParentDirectory())
        start = start.getParentDirectory();
    // Kept as a member because the dialog is asynchronous and closes when its chooser is
    // destroyed.
    chooser = std::make_unique<juce::FileChooser> (cz ("Vyber složku pro Brenvo"), start, juce::String());
    // The callback may arrive after this component is gone; the pointer is then null and the
    // choice is dropped.
    juce::Component::SafePointer<SetupComponent> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [safe] (const juce::FileChooser& fc) {
                              if (safe != nullptr)
                                  safe->folderChosen (fc.getResult());
                          });
}

void SetupComponent::folderChosen (const juce::File& chosen)
{
    // A cancelled dialog returns an empty file; the folder and any problem shown stay as they
    // were.
    if (chosen == juce::File())
        return;
    const auto candidate = folderForChoice (chosen);
    folderProblem = folderProblemOf (candidate);
    // A refused choice changes only the problem text, so `folder` keeps its previous value.
    if (folderProblem.isEmpty())
        folder = candidate;
    repaint();
}

void SetupComponent::mouseDown (const juce::MouseEvent& e)
{
    if (closeGlyphArea.contains (e.getPosition()))
        return requestClose();
    if (auto* window = getTopLevelComponent())
        dragger.startDraggingComponent (window, e);
}

void SetupComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Tests where the press began, not where the mouse is now: a press on the glyph never started
    // the dragger.
    if (closeGlyphArea.contains (e.getMouseDownPosition()))
        return;
    if (auto* window = getTopLevelComponent())
        dragger.dragComponent (window, e, nullptr);
}
} // namespace brenvo::installer
