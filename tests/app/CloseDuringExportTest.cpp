// The window closed while a song is exported: the export's card asks, naming the export, and
// whatever the answer, what the window says matches the export folder.
#include "GuiTestKit.h"

#include "app/ExportOverlay.h"
#include "app/LeftJobs.h"
#include "app/MainComponent.h"
#include "app/MessageOverlay.h"
#include "project/LifecycleTestKit.h"

using brenvo::test::mouseAt;
using brenvo::test::pumpMessages;
using brenvo::test::u8;
using brenvo::test::waitFor;

namespace
{
using Answer = WindowLifecycle::QuitAnswer;

class CloseDuringExport : public brenvo::test::LifecycleTest
{
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        main = std::make_unique<MainComponent>();
        main->quitApplication = [this] { ++quits; };
        pumpMessages (60);
        main->closeOverlay(); // a device error message may be up
        out = root.getChildFile ("Hudba");
        ASSERT_TRUE (out.createDirectory());
    }

    // A song of `seconds`: one ten-second take over and over.
    void fillSong (double seconds)
    {
        const auto take = source (wav (root.getChildFile ("ext/take.wav"), 10.0));
        const brenvo::ScopedLock hold (main->project.lock);
        auto& clips = main->project.tracks[0].clips;
        clips.clear();
        for (double start = 0.0; start < seconds; start += 10.0)
            clips.push_back (audioClip (main->project, take, start));
    }

    ExportOverlay* exportCard() const { return dynamic_cast<ExportOverlay*> (main->getOverlay()); }
    MessageOverlay* message() const { return dynamic_cast<MessageOverlay*> (main->getOverlay()); }

    // Opens "Exportovat hudbu" and picks the format.
    ExportOverlay& openCard (int format)
    {
        main->openExport();
        auto* card = exportCard();
        EXPECT_NE (card, nullptr);
        card->mouseUp (mouseAt (*card, card->getFormatRow (format).getCentre()));
        return *card;
    }

    // Opens "Exportovat hudbu", picks the format and starts the export into `file`.
    ExportOverlay& startExport (const juce::File& file, int format)
    {
        auto& card = openCard (format);
        card.startExport (file);
        return card;
    }

    void click (ExportOverlay& card, juce::Rectangle<int> button) { card.mouseUp (mouseAt (card, button.getCentre())); }

    // What the folder holds, temporaries included.
    juce::StringArray folderHolds() const
    {
        juce::StringArray names;
        for (const auto& f : out.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    std::unique_ptr<MainComponent> main;
    juce::File out;
    int quits = 0;
};

// Long work of the test's own holds the song, so a render started meanwhile cannot hear a stop
// until it is let go (or 10 s have passed).
struct HeldSong
{
    explicit HeldSong (brenvo::ReentrantLock& lock)
        : holder ([this, &lock] {
              const brenvo::ScopedLongHold hold (lock);
              held = true;
              const auto deadline = juce::Time::getMillisecondCounter() + 10000;
              while (! letGo.load() && juce::Time::getMillisecondCounter() < deadline)
                  juce::Thread::sleep (2);
              wentByItself = ! letGo.load();
          })
    {
        while (! held.load())
            std::this_thread::yield();
    }
    ~HeldSong()
    {
        letGo = true;
        holder.join();
    }

    std::atomic<bool> held { false }, letGo { false }, wentByItself { false };
    std::thread holder;
};

// Waits for a condition a worker sets, without running the window's messages meanwhile.
bool waitWithoutMessages (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}
} // namespace

// Each answer on the card, with and without unsaved changes: "Nechat běžet" keeps the program and
// the export, which ends in its result; "Dokončit a zavřít" shows the finished file and then goes on
// with the quit; "Zastavit a zavřít" leaves no file and the quit goes on, its question (when one
// comes) saying the export was stopped.
TEST_F (CloseDuringExport, TheCardAsksNamingTheExportAndEveryAnswerMatchesTheFolder)
{
    struct Case
    {
        const char* name;
        int format; // 0 WAV, 1 MP3 320
        Answer answer;
        bool unsaved;
        bool fileMade;
        int quits;
    };
    const Case cases[] = {
        { "keep running, WAV", 0, Answer::keepWorking, false, true, 0 },
        { "finish then close, MP3", 1, Answer::finishThenQuit, false, true, 1 },
        { "finish then close, unsaved", 0, Answer::finishThenQuit, true, true, 1 },
        { "stop and close, MP3", 1, Answer::stopAndQuit, false, false, 1 },
        { "stop and close, unsaved WAV", 0, Answer::stopAndQuit, true, false, 0 },
    };
    const int buttonOf[] = { 0, 2, 1 }; // keepWorking, finishThenQuit, stopAndQuit
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        quits = 0;
        out.deleteRecursively();
        ASSERT_TRUE (out.createDirectory());
        fillSong (c.answer == Answer::stopAndQuit ? 1200.0 : 120.0);
        main->unsavedChanges = c.unsaved;
        const auto file = out.getChildFile (c.format == 0 ? "Pisen.wav" : "Pisen.mp3");

        auto& card = startExport (file, c.format);
        main->requestQuit();
        ASSERT_EQ (exportCard(), &card) << "the close asks on the card instead of replacing it";
        ASSERT_TRUE (card.isAskingAboutQuit());
        EXPECT_EQ (card.getQuitQuestion(), u8 ("Export „") + file.getFileName() + u8 ("“ ještě běží."));
        EXPECT_EQ (card.getQuitDetail(), u8 ("Když Brenvo zavřeš teď, export se zastaví a soubor nevznikne."));
        EXPECT_EQ (quits, 0);

        click (card, card.getQuitButton (buttonOf[(int) c.answer]));
        if (c.answer == Answer::stopAndQuit)
        {
            if (c.unsaved)
            {
                ASSERT_TRUE (waitFor ([this] { return message() != nullptr; }));
                EXPECT_EQ (message()->getTitle(), u8 ("Uložit změny?"));
                EXPECT_TRUE (message()->getDetail().contains (u8 ("Export do „") + file.getFullPathName() + u8 ("“ jsem zastavil, soubor nevznikl.")))
                    << message()->getDetail();
                message()->choose (0); // "Zrušit": the program stays
                pumpMessages (30);
            }
            ASSERT_TRUE (waitFor ([&] { return quits == c.quits && main->getOverlay() == nullptr; }));
            EXPECT_EQ (folderHolds(), juce::StringArray()) << "nothing of the export is left";
            continue;
        }

        // The export runs to its end and its card names the file.
        ASSERT_TRUE (waitFor ([&] { return card.getState() == ExportOverlay::done; }, 60000));
        EXPECT_TRUE (card.hasSucceeded()) << card.getResultText();
        EXPECT_TRUE (card.getResultText().startsWith (file.getFullPathName()));
        EXPECT_EQ (folderHolds(), juce::StringArray (file.getFileName()));
        pumpMessages (30);
        EXPECT_EQ (quits, 0) << "the finished export is read first";
        click (card, card.getPrimaryButton()); // "Hotovo"
        if (c.unsaved)
        {
            ASSERT_TRUE (waitFor ([this] { return message() != nullptr; }));
            EXPECT_EQ (message()->getTitle(), u8 ("Uložit změny?"));
            EXPECT_FALSE (message()->getDetail().contains (u8 ("nevznikl")));
            message()->choose (1); // "Neukládat"
        }
        ASSERT_TRUE (waitFor ([&] { return quits == c.quits && main->getOverlay() == nullptr; }));
        EXPECT_TRUE (file.existsAsFile());
    }
}

// A close that comes after the export's work returned, before its card looked, asks nothing and
// stops nothing: the card shows the file, and the quit goes on once it is read.
TEST_F (CloseDuringExport, ACloseAfterTheExportReturnedLetsTheFileStand)
{
    fillSong (20.0);
    const auto file = out.getChildFile ("Kratka.wav");
    auto& card = startExport (file, 0);
    // Waited for without running the message loop, so that the card has not looked yet.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! card.isWorkDone() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    ASSERT_TRUE (card.isWorkDone());
    ASSERT_EQ (card.getState(), ExportOverlay::running);
    main->requestQuit();
    EXPECT_FALSE (card.isAskingAboutQuit());
    ASSERT_TRUE (waitFor ([&card] { return card.getState() == ExportOverlay::done; }));
    EXPECT_TRUE (card.hasSucceeded());
    EXPECT_TRUE (file.existsAsFile());
    pumpMessages (30);
    EXPECT_EQ (quits, 0);
    click (card, card.getPrimaryButton());
    EXPECT_TRUE (waitFor ([this] { return quits == 1; }));
}

// Escape while the card asks keeps the export: Escape never stops work.
TEST_F (CloseDuringExport, EscapeOnTheQuestionKeepsTheExportRunning)
{
    fillSong (600.0);
    const auto file = out.getChildFile ("Dlouha.wav");
    auto& card = startExport (file, 0);
    main->requestQuit();
    ASSERT_TRUE (card.isAskingAboutQuit());
    card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (card.isAskingAboutQuit());
    EXPECT_EQ (card.getState(), ExportOverlay::running);
    EXPECT_FALSE (main->isQuitWaitingForJob());
    // A second close asks again.
    main->requestQuit();
    EXPECT_TRUE (card.isAskingAboutQuit());
    click (card, card.getQuitButton (1)); // "Zastavit a zavřít"
    EXPECT_TRUE (waitFor ([this] { return quits == 1; }));
    EXPECT_FALSE (file.exists());
}

// The card goes (another dialog takes its place, or its owner closes it) while its render cannot
// hear the stop: the message thread never waits for the render. Once the render has ended, the
// card's report tells what it did: a stopped render leaves nothing, not even its temporary; a file
// it made before the card noticed is named; an export that failed before the card noticed shows
// its own error, and a close waiting meanwhile never calls it stopped.
TEST_F (CloseDuringExport, ACardThatGoesNeverWaitsForItsRenderAndItsReportTellsWhatItDid)
{
    fillSong (30.0);
    enum class Before
    {
        held,   // the render waits for the song, so it hears the stop only later
        made,   // the render made its file before the card went
        failed, // the export failed (its file could not be made) before the card went
    };
    struct Case
    {
        const char* name;
        bool replaced; // by a message; else its owner closes it
        Before before;
        bool closeWaits; // the window's close came first and waits for the export
        const char* reports;
    };
    const Case cases[] = {
        { "replaced while held", true, Before::held, false, "zastaven" },
        { "closed while held", false, Before::held, false, "zastaven" },
        { "replaced after the file was made", true, Before::made, false, "hotovo" },
        { "replaced after the export failed", true, Before::failed, false, "selhal" },
        { "closed after the export failed, a close waiting", false, Before::failed, true, "selhal" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        out.deleteRecursively();
        ASSERT_TRUE (out.createDirectory());
        // A file stands where the export's folder would be: its file cannot be made.
        const auto blocker = out.getChildFile ("slozka");
        if (c.before == Before::failed)
            ASSERT_TRUE (blocker.replaceWithText ("soubor místo složky"));
        const auto file = c.before == Before::failed ? blocker.getChildFile ("Pisen.wav") : out.getChildFile ("Pisen.wav");
        main->unsavedChanges = c.closeWaits;

        juce::StringArray reports;
        auto& card = openCard (0);
        card.onJobReported = [&reports, owner = card.onJobReported] (const ExportOverlay::JobReport& report) {
            using Outcome = ExportOverlay::JobReport::Outcome;
            reports.add (juce::String (report.outcome == Outcome::stopped ? "zastaven"
                                       : report.outcome == Outcome::made  ? "hotovo"
                                                                          : "selhal")
                         + (report.outcomeShown ? " na karte" : ""));
            owner (report);
        };
        auto goes = [&] {
            if (c.replaced)
                main->showMessage (u8 ("Druhá zpráva"), u8 ("Přišla, zatímco běžel export."), {});
            else
                main->closeOverlay();
        };

        juce::String error;
        if (c.before == Before::held)
        {
            HeldSong held (main->project.lock);
            card.startExport (file);
            ASSERT_TRUE (waitWithoutMessages ([this] { return folderHolds().size() == 1; })) << "the render's temporary";
            goes();
            EXPECT_FALSE (held.wentByItself.load()) << "the card waited for its render";
            EXPECT_FALSE (LeftJobs::waitForAll (0));
        }
        else
        {
            card.startExport (file);
            auto* job = card.getJob();
            ASSERT_TRUE (waitWithoutMessages ([job] { return job->finished.load(); }));
            error = job->getErrorText();
            EXPECT_EQ (job->failed.load(), c.before == Before::failed);
            if (c.closeWaits)
            {
                main->requestQuit();
                EXPECT_TRUE (main->isQuitWaitingForJob());
            }
            goes();
        }
        EXPECT_TRUE (reports.isEmpty());

        ASSERT_TRUE (waitFor ([&reports] { return ! reports.isEmpty(); }));
        EXPECT_TRUE (LeftJobs::waitForAll (20000));
        pumpMessages (30);
        EXPECT_EQ (reports.joinIntoString ("|"), c.reports);
        switch (c.before)
        {
            case Before::held:
                EXPECT_EQ (folderHolds(), juce::StringArray()) << "nothing of the stopped render is left";
                break;
            case Before::made:
                EXPECT_EQ (folderHolds(), juce::StringArray (file.getFileName()));
                ASSERT_NE (message(), nullptr);
                EXPECT_EQ (message()->getText(), file.getFullPathName()) << "the file is named";
                break;
            case Before::failed:
                EXPECT_EQ (folderHolds(), juce::StringArray (blocker.getFileName()));
                ASSERT_NE (message(), nullptr);
                EXPECT_EQ (message()->getTitle(), u8 ("Export se nepovedl"));
                EXPECT_TRUE (error.contains (file.getFullPathName())) << error;
                EXPECT_EQ (message()->getText(), error) << "the export's own error";
                break;
        }
        if (c.closeWaits)
        {
            // The close goes on once the error is read, and does not call the export stopped.
            EXPECT_EQ (quits, 0);
            main->closeOverlay();
            ASSERT_TRUE (waitFor ([this] { return message() != nullptr; }));
            EXPECT_EQ (message()->getTitle(), u8 ("Uložit změny?"));
            EXPECT_FALSE ((message()->getText() + message()->getDetail()).contains (u8 ("zastavil")))
                << message()->getDetail();
            message()->choose (0); // "Zrušit": the program stays
            pumpMessages (30);
            EXPECT_EQ (quits, 0);
            main->unsavedChanges = false;
        }
        main->closeOverlay();
        ASSERT_EQ (main->getOverlay(), nullptr);
    }
}
