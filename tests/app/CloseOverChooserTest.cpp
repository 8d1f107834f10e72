// The window closed while one of its file choosers is up. The chooser is JUCE's own dialog here, a
// window of its own over the main one that takes all input while it is up: a question put into
// the main window then could be neither seen nor answered. The close waits for the chooser, the
// question comes once it has gone, and work the user confirms in it meanwhile is asked about on
// its card, never stopped unasked.
#include "GuiTestKit.h"

#include "app/ExportOverlay.h"
#include "app/JobOverlay.h"
#include "app/LeftJobs.h"
#include "app/MainComponent.h"
#include "app/MessageOverlay.h"
#include "app/PresetBrowserOverlay.h"
#include "app/ShortcutsOverlay.h"
#include "panels/ReferenceMatch.h"
#include "project/LifecycleTestKit.h"
#include "project/ProjectSaving.h"
#include "support/DisplayLock.h"

using brenvo::test::mouseAt;
using brenvo::test::pumpMessages;
using brenvo::test::u8;
using brenvo::test::waitFor;

namespace
{
using Answer = WindowLifecycle::QuitAnswer;

juce::FileChooserDialogBox* chooserUp()
{
    auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    return box != nullptr && box->isShowing() ? box : nullptr;
}

template <class Child>
Child* findIn (juce::Component& parent, const std::function<bool (Child&)>& wanted = {})
{
    for (auto* c : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Child*> (c); found != nullptr && (! wanted || wanted (*found)))
            return found;
        if (auto* deeper = findIn<Child> (*c, wanted))
            return deeper;
    }
    return nullptr;
}

// As the user does: the path typed into the chooser's name field and its "Uložit" or "Otevřít"
// pressed, or, with no path, "Zrušit".
void answerChooser (const juce::File& chosen = {})
{
    auto* box = chooserUp();
    ASSERT_NE (box, nullptr);
    auto* browser = findIn<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    const auto verb = browser->getActionVerb();
    if (chosen != juce::File())
        browser->setFileName (chosen.getFullPathName());
    const juce::String label = chosen != juce::File() ? verb : TRANS ("Cancel");
    auto* button = findIn<juce::TextButton> (*box, [&label] (juce::TextButton& b) { return b.getButtonText() == label; });
    ASSERT_NE (button, nullptr) << label;
    // Its callback runs once the dialog has left the modal state.
    button->triggerClick();
    ASSERT_TRUE (waitFor ([] { return chooserUp() == nullptr; }));
}

class CloseOverChooser : public brenvo::test::LifecycleTest
{
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        display = std::make_unique<brenvo::test::DisplayLock>();
        brenvo::projectsFolder().deleteRecursively();
        main = std::make_unique<MainComponent>();
        main->quitApplication = [this] { ++quits; };
        pumpMessages (60);
        main->closeOverlay(); // a device error message may be up
    }

    void TearDown() override
    {
        JobOverlay::holdWorkForTests = false;
        if (auto* box = chooserUp())
            box->exitModalState (0);
        main.reset();
        EXPECT_TRUE (LeftJobs::waitForAll (20000));
        brenvo::projectsFolder().deleteRecursively();
    }

    MessageOverlay* message() const { return dynamic_cast<MessageOverlay*> (main->getOverlay()); }
    bool questionUp (const char* title) const { return message() != nullptr && message()->getTitle() == u8 (title); }
    JobOverlay* card() const { return dynamic_cast<JobOverlay*> (main->getOverlay()); }

    void answer (int choice)
    {
        ASSERT_NE (message(), nullptr);
        message()->choose (choice);
        pumpMessages();
    }

    // A take large enough that its package is still written when the test answers on the card.
    void addBigTake()
    {
        const auto take = brenvo::test::bigTake (root.getChildFile ("ext/velky.wav"));
        ASSERT_NE (take, nullptr);
        const brenvo::ScopedLock hold (main->project.lock);
        main->project.tracks[0].clips.push_back (audioClip (main->project, take, 0.0));
    }

    std::unique_ptr<brenvo::test::DisplayLock> display;
    std::unique_ptr<MainComponent> main;
    int quits = 0;
};
} // namespace

// Every chooser the window opens (its own, its dialogs' and its panels') holds the close: no
// question while it is up, the chooser stays; once it is cancelled the question comes, where it
// can be answered.
TEST_F (CloseOverChooser, EveryChooserHoldsTheCloseUntilItHasGone)
{
    struct Case
    {
        const char* chooser;
        std::function<void (MainComponent&)> open;
    };
    const std::vector<Case> cases {
        { "Uložit jako", [] (MainComponent& m) { m.saveProject (true, nullptr); } },
        { "Otevřít projekt", [] (MainComponent& m) { m.chooseProjectFile(); } },
        { "Uložit balík", [] (MainComponent& m) { m.packProject(); } },
        { "Otevřít balík", [] (MainComponent& m) { m.choosePackageFile(); } },
        { "Importovat zvuk", [] (MainComponent& m) { m.importAudio (0.0, 0); } },
        { "Export", [] (MainComponent& m) {
              m.openExport();
              if (auto* dialog = dynamic_cast<ExportOverlay*> (m.getOverlay()))
                  dialog->chooseFile();
          } },
        { "Importovat předvolby", [] (MainComponent& m) {
              m.fxShowPresetMenu (0, {});
              if (auto* browser = dynamic_cast<brenvo::PresetBrowserOverlay*> (m.getOverlay()))
                  browser->doImport();
          } },
        { "Importovat zkratky", [] (MainComponent& m) {
              m.openShortcuts();
              if (auto* editor = dynamic_cast<brenvo::ShortcutsOverlay*> (m.getOverlay()))
                  editor->mouseDown (mouseAt (*editor, editor->getModel().importButton.getCentre()));
          } },
        { "Referenční skladba", [] (MainComponent& m) { m.masterPanel.onReferenceMenu (brenvo::reference::loadItemId); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chooser);
        main->unsavedChanges = true;
        c.open (*main);
        ASSERT_TRUE (waitFor ([] { return chooserUp() != nullptr; }));

        main->requestQuit();
        pumpMessages();
        EXPECT_FALSE (questionUp ("Uložit změny?")) << "put behind the chooser";
        EXPECT_NE (chooserUp(), nullptr) << "the chooser went";
        EXPECT_EQ (quits, 0);

        answerChooser();
        ASSERT_TRUE (waitFor ([this] { return questionUp ("Uložit změny?"); })) << "no question once the chooser went";
        answer (0);
        EXPECT_EQ (quits, 0);
        main->closeOverlay();
    }
}

// "Uložit" in the package chooser after the close: the package starts and its card asks whether
// the close stops it; each answer goes its own way, and nothing is stopped unasked.
TEST_F (CloseOverChooser, APackageConfirmedAfterTheCloseIsAskedAboutOnItsCard)
{
    addBigTake();
    const auto package = root.getChildFile ("out/Song.brenvobalik");
    ASSERT_TRUE (package.getParentDirectory().createDirectory());
    struct Case
    {
        Answer answer;
        bool made, quitsAfterMessage;
    };
    for (const auto c : { Case { Answer::keepWorking, true, false }, Case { Answer::finishThenQuit, true, true },
                          Case { Answer::stopAndQuit, false, true } })
    {
        SCOPED_TRACE ((int) c.answer);
        package.deleteFile();
        quits = 0;
        main->unsavedChanges = false;
        main->packProject();
        ASSERT_TRUE (waitFor ([] { return chooserUp() != nullptr; }));
        main->requestQuit();
        pumpMessages();
        EXPECT_EQ (message(), nullptr) << "a question behind the chooser";

        answerChooser (package);
        ASSERT_TRUE (waitFor ([this] { return card() != nullptr; }));
        auto* job = card();
        EXPECT_FALSE (job->isCancelling()) << "stopped unasked";
        ASSERT_TRUE (job->isAskingAboutQuit());
        EXPECT_TRUE (job->isCardShown()) << "the question shows at once";
        job->mouseUp (mouseAt (*job, job->getQuitButtons()[c.answer == Answer::keepWorking ? 0 : c.answer == Answer::stopAndQuit ? 1 : 2]
                                         .getCentre()));

        ASSERT_TRUE (waitFor ([this] { return card() == nullptr && ! main->isQuitWaitingForJob(); }, 60000));
        EXPECT_EQ (package.existsAsFile(), c.made);
        if (c.made)
        {
            ASSERT_TRUE (questionUp ("Balík je hotový"));
            answer (0);
        }
        EXPECT_EQ (quits, c.quitsAfterMessage ? 1 : 0);
        EXPECT_EQ (main->getOverlay(), nullptr);
    }
}

// "Uložit" in the Save-as chooser after the close, onto a song that exists: its question comes
// (the close waits for it); "Přepsat" saves, the card saying the window closes after it, and the
// program goes; "Zrušit" brings the close's question.
TEST_F (CloseOverChooser, ASaveConfirmedAfterTheCloseIsWaitedForAndItsQuestionAnswered)
{
    addBigTake(); // the save copies it: its card is there to be read
    const auto existing = brenvo::projectsFolder().getChildFile ("Song/Song.brenvo");
    for (const bool overwrite : { false, true })
    {
        SCOPED_TRACE (overwrite ? "Přepsat" : "Zrušit");
        ASSERT_TRUE (existing.getParentDirectory().createDirectory());
        ASSERT_TRUE (existing.replaceWithText ("{}"));
        quits = 0;
        main->unsavedChanges = true;
        main->saveProject (true, nullptr);
        ASSERT_TRUE (waitFor ([] { return chooserUp() != nullptr; }));
        main->requestQuit();
        pumpMessages();

        answerChooser (brenvo::projectsFolder().getChildFile ("Song.brenvo"));
        ASSERT_TRUE (waitFor ([this] { return questionUp ("Projekt už existuje"); }));
        if (! overwrite)
        {
            answer (0);
            ASSERT_TRUE (questionUp ("Uložit změny?"));
            EXPECT_EQ (existing.loadFileAsString(), "{}");
            answer (0);
            continue;
        }
        JobOverlay::holdWorkForTests = true; // until the card is read
        message()->choose (1);
        const bool cardUp = waitFor ([this] { return card() != nullptr || quits > 0; });
        auto* job = card();
        const auto status = job != nullptr ? job->getStatusText() : juce::String();
        JobOverlay::holdWorkForTests = false;
        ASSERT_TRUE (cardUp);
        ASSERT_NE (job, nullptr) << "the program went without its card";
        EXPECT_TRUE (status.contains (u8 ("Po uložení se Brenvo zavře"))) << status;
        EXPECT_TRUE (waitFor ([this] { return quits == 1; }));
        EXPECT_NE (existing.loadFileAsString(), "{}");
        EXPECT_FALSE (main->unsavedChanges);
    }
}
