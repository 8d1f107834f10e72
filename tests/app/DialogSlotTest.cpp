// The main window's one dialog slot. A dialog that another one replaces counts as cancelled: its
// callback runs once, with its cancel value, and that late report never closes its successor.
#include "CommandsTestKit.h"

#include "app/AudioSettingsOverlay.h"
#include "app/ExportOverlay.h"
#include "app/JobOverlay.h"
#include "app/LeftJobs.h"
#include "app/PluginScanOverlay.h"
#include "app/TextPromptOverlay.h"
#include "support/FakeAudioDevice.h"

using namespace brenvo::test;

namespace
{
class DialogSlot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main = makeMainComponent();
        ASSERT_TRUE (devices.openDefault().isEmpty());
    }

    // A callback as the main component's own are: it notes what it got, then closes its dialog.
    template <typename Value>
    std::function<void (Value)> noting (std::function<juce::String (Value)> describe)
    {
        juce::Component::SafePointer<MainComponent> self (main.get());
        return [this, self, describe] (Value v)
        {
            reports.add (describe (v));
            if (self != nullptr)
                self->closeOverlay();
        };
    }

    std::function<void()> notingClose()
    {
        auto closed = noting<int> ([] (int) { return juce::String ("zavreno"); });
        return [closed] { closed (0); };
    }

    // Replaces whatever is shown by a message, lets the posted reports run and returns the message.
    // A replaced job card reports once its work has heard the stop and ended, however late that is.
    ModalOverlay* replaceByMessage()
    {
        main->showMessage (cz ("Druhá zpráva"), cz ("Přišla, zatímco byl otevřený jiný dialog."), {});
        auto* second = main->getOverlay();
        EXPECT_TRUE (LeftJobs::waitForAll (30000)) << "the replaced card's work to end";
        pumpMessages (100);
        return second;
    }

    std::unique_ptr<MainComponent> main;
    FakeDeviceManager devices;
    juce::StringArray reports;
};
} // namespace

TEST_F (DialogSlot, EveryReplacedDialogReportsItsCancelValueOnceAndLeavesItsSuccessorOpen)
{
    const auto emptyPluginFolder = juce::FileSearchPath (freshFolder ("vst3").getFullPathName());
    struct Kind
    {
        const char* name;
        std::function<std::unique_ptr<ModalOverlay>()> make;
        const char* cancelValue;
    };
    const std::vector<Kind> kinds {
        { "zpráva",
          [&] {
              return std::make_unique<MessageOverlay> (
                  cz ("Otázka"), cz ("Pokračovat?"), juce::String(),
                  std::vector<MessageOverlay::Button> { { cz ("Zrušit"), 2 }, { cz ("Ano"), 0 } },
                  noting<int> ([] (int choice) { return juce::String (choice); }));
          },
          "-1" },
        { "text",
          [&] {
              return std::make_unique<TextPromptOverlay> (
                  cz ("Přejmenovat"), cz ("Název"), "Stopa 1", cz ("Uložit"),
                  noting<const juce::String&> ([] (const juce::String& text) { return "text:" + text; }));
          },
          "text:" },
        { "nastavení zvuku",
          [&] { return std::make_unique<AudioSettingsOverlay> (devices, nullptr, nullptr, nullptr, notingClose()); },
          "zavreno" },
        { "export",
          [&] { return std::make_unique<ExportOverlay> (main->engine, "Song", freshFolder ("export"), notingClose()); },
          "zavreno" },
        { "hledání pluginů",
          [&] {
              return std::make_unique<brenvo::PluginScanOverlay> (
                  noting<int> ([] (int found) { return "nalezeno " + juce::String (found); }), emptyPluginFolder);
          },
          "nalezeno 0" },
        { "práce na pozadí",
          [&] {
              return std::make_unique<JobOverlay> (
                  cz ("Otevírám projekt…"),
                  [] (const JobOverlay::Progress& progress) {
                      while (progress (0.5))
                          juce::Thread::sleep (2);
                  },
                  noting<bool> ([] (bool cancelled) { return cancelled ? juce::String ("zruseno") : juce::String ("hotovo"); }));
          },
          "zruseno" },
    };

    for (const auto& kind : kinds)
    {
        reports.clear();
        main->showOverlay (kind.make());
        pumpMessages (20);
        auto* second = replaceByMessage();
        EXPECT_EQ (reports.joinIntoString ("|"), juce::String::fromUTF8 (kind.cancelValue)) << kind.name;
        EXPECT_EQ (main->getOverlay(), second) << kind.name;

        // The successor answers and closes as usual.
        ASSERT_NE (messageOf (*main), nullptr) << kind.name;
        messageOf (*main)->choose (0);
        pumpMessages (30);
        EXPECT_EQ (main->getOverlay(), nullptr) << kind.name;
    }
}

TEST_F (DialogSlot, AnAnswerGivenBeforeTheReplacementStandsAndClosesNothingElse)
{
    main->showOverlay (std::make_unique<MessageOverlay> (
        cz ("Otázka"), cz ("Pokračovat?"), juce::String(),
        std::vector<MessageOverlay::Button> { { cz ("Zrušit"), 2 }, { cz ("Ano"), 0 } },
        noting<int> ([] (int choice) { return juce::String (choice); })));
    messageOf (*main)->choose (1); // clicked; its report is still on its way
    auto* second = replaceByMessage();
    EXPECT_EQ (reports.joinIntoString ("|"), "1");
    EXPECT_EQ (main->getOverlay(), second);
}

TEST_F (DialogSlot, ReplacedQuestionsOfTheSongGiveUpTheirContinuation)
{
    const auto existing = freshFolder ("slot").getChildFile ("Jina/Jina.brenvo");
    existing.getParentDirectory().createDirectory();
    ASSERT_TRUE (existing.replaceWithText ("puvodni"));
    main->unsavedChanges = true;

    // "Projekt už existuje", replaced: the save reports that it did not happen.
    std::vector<bool> saves;
    main->saveChosenFile (existing, [&saves] (bool saved) { saves.push_back (saved); });
    ASSERT_NE (messageOf (*main), nullptr);
    auto* second = replaceByMessage();
    EXPECT_EQ (saves, std::vector<bool> { false });
    EXPECT_EQ (main->getOverlay(), second);
    EXPECT_EQ (existing.loadFileAsString(), "puvodni");
    main->closeOverlay();

    // "Uložit změny?", replaced: what was to follow never runs, not even after the next answer.
    int continued = 0;
    main->confirmUnsaved (cz ("Uložit a pokračovat"), [&continued] { ++continued; });
    second = replaceByMessage();
    EXPECT_EQ (main->getOverlay(), second);
    messageOf (*main)->choose (0);
    pumpMessages (30);
    EXPECT_EQ (continued, 0);
    EXPECT_TRUE (main->unsavedChanges);
}

// A job card that goes while its work still runs (replaced, or its window closing) never waits
// for the work on the message thread, however long the work takes to hear the stop: it reports
// its cancel once the work has ended, and the owner can wait for such work before it goes.
TEST_F (DialogSlot, AJobCardThatGoesNeverWaitsForItsWork)
{
    std::atomic<bool> release { false }, ended { false };
    main->showOverlay (std::make_unique<JobOverlay> (
        cz ("Balím projekt…"),
        [&] (const JobOverlay::Progress&) {
            // Deaf to the stop until released, as a stage that checks none would be.
            const auto deadline = juce::Time::getMillisecondCounter() + 30000;
            while (! release.load() && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (2);
            ended = true;
        },
        noting<bool> ([] (bool cancelled) { return cancelled ? juce::String ("zruseno") : juce::String ("hotovo"); })));

    main->showMessage (cz ("Druhá zpráva"), cz ("Text"), {});
    EXPECT_FALSE (ended.load()) << "the card went without waiting for its work";
    EXPECT_TRUE (reports.isEmpty());
    EXPECT_FALSE (LeftJobs::waitForAll (0));

    release = true;
    ASSERT_TRUE (waitFor ([this] { return ! reports.isEmpty(); }, 20000));
    EXPECT_EQ (reports.joinIntoString ("|"), "zruseno");
    EXPECT_TRUE (LeftJobs::waitForAll (20000));
    EXPECT_NE (messageOf (*main), nullptr) << "the late report closes nothing";
}
