#include "UpdateTestKit.h"

#include "app/UpdateChecker.h"
#include "app/UpdateDownload.h"
#include "app/UpdateOverlay.h"
#include "platform/HttpsGet.h"
#include "platform/UserFolders.h"
#include "support/HangingResolver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

using namespace brenvo::test;
using brenvo::platform::HttpsFailure;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The files a download of `file` is writing: temporaries named as every temporary of the program,
// with this process's id, so that one a killed run leaves is cleared away later.
juce::Array<juce::File> partsOf (const juce::File& file)
{
    return file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                     "." + file.getFileName() + ".tmp-" + juce::String ((int) ::getpid()) + "-*");
}

// A port of 127.0.0.1 that was free a moment ago and has no listener now.
int closedPort()
{
    juce::StreamingSocket socket;
    socket.createListener (0, "127.0.0.1");
    const int port = socket.getBoundPort();
    socket.close();
    return port;
}

class UpdateTransfer : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<UpdateServer> (installerBytes()); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE (server->isRunning()); }

    // One check against `path`, with the override pointing there.
    static int check (const juce::String& url, bool trustServer = true)
    {
        ScopedUpdateAddress address (url);
        UpdateChecker checker (nullptr, nullptr);
        if (trustServer)
            checker.caFile = server->caFile();
        brenvo::update::Info info;
        return checker.check (info);
    }

    static brenvo::platform::HttpsResult get (const juce::String& path, juce::MemoryBlock& body)
    {
        brenvo::platform::HttpsRequest request;
        request.url = server->url (path);
        request.caFile = server->caFile();
        return brenvo::platform::httpsGetData (request, body, {});
    }

    // Runs a download of the offer to its end; the test server is named by the override.
    static std::unique_ptr<UpdateDownload> download (const brenvo::update::Info& offer)
    {
        ScopedUpdateAddress address (server->url ("/latest"));
        auto d = std::make_unique<UpdateDownload> (offer);
        d->caFile = server->caFile();
        d->stallTimeoutMs = 1000;
        d->startThread();
        EXPECT_TRUE (d->waitForThreadToExit (60000)) << "the download to end";
        return d;
    }

    static std::unique_ptr<UpdateServer> server;
};

std::unique_ptr<UpdateServer> UpdateTransfer::server;
} // namespace

TEST_F (UpdateTransfer, CheckCodesFollowTheAnswer)
{
    struct Case
    {
        const char* path;
        int code;
    };
    const Case cases[] = {
        { "/latest", UpdateChecker::newer }, { "/same", UpdateChecker::current },
        { "/missing", UpdateChecker::failed }, // a valid answer under status 404 is no answer
        { "/list", UpdateChecker::failed },    { "/big", UpdateChecker::failed },
        { "/hop/5", UpdateChecker::newer },    { "/hop/6", UpdateChecker::failed },
        { "/to-http", UpdateChecker::failed },
    };
    for (const auto& c : cases)
        EXPECT_EQ (check (server->url (c.path)), c.code) << c.path;

    // Without the test authority the certificate is a stranger's.
    EXPECT_EQ (check (server->url ("/latest"), false), UpdateChecker::failed);
}

TEST_F (UpdateTransfer, EachRefusalHasItsReason)
{
    juce::MemoryBlock body;
    EXPECT_EQ (get ("/to-http", body).failure, HttpsFailure::scheme);
    EXPECT_EQ (get ("/hop/6", body).failure, HttpsFailure::redirects);
    EXPECT_EQ (get ("/missing", body).failure, HttpsFailure::status);
    EXPECT_EQ (get ("/big", body).failure, HttpsFailure::tooLarge);
    EXPECT_EQ (body.getSize(), 0u);

    const auto fine = get ("/hop/5", body);
    EXPECT_EQ (fine.failure, HttpsFailure::none);
    EXPECT_EQ (fine.status, 200);
    EXPECT_TRUE (body.toString().contains ("0.9.4"));
}

TEST_F (UpdateTransfer, ServerThatAcceptsAndSaysNothingFailsAfterTheTimeOut)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (check ("https://127.0.0.1:" + juce::String (server->hangPort) + "/latest"), UpdateChecker::failed);
    const double seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    EXPECT_GT (seconds, 7.0);
    EXPECT_LT (seconds, 30.0); // the 8 s limit, with room for a busy machine
}

TEST_F (UpdateTransfer, CheckerReportsOnTheMessageThreadAndAStoppedOneReportsNothing)
{
    ScopedUpdateAddress address (server->url ("/latest"));
    int code = -1;
    juce::String version;
    {
        UpdateChecker checker (nullptr, [&] (int c, const brenvo::update::Info& info) { code = c; version = info.version; });
        checker.caFile = server->caFile();
        checker.startThread();
        EXPECT_TRUE (waitFor ([&] { return code >= 0; })) << "the check's report";
    }
    EXPECT_EQ (code, UpdateChecker::newer);
    EXPECT_EQ (version, "0.9.4");

    // The automatic kind hears only of a newer version.
    int newer = 0;
    {
        ScopedUpdateAddress same (server->url ("/same"));
        UpdateChecker checker ([&] (const brenvo::update::Info&) { ++newer; }, nullptr);
        checker.caFile = server->caFile();
        checker.startThread();
        EXPECT_TRUE (checker.waitForThreadToExit (30000)) << "the check to end";
        pumpMessages (50);
    }
    EXPECT_EQ (newer, 0);

    // Deleting a checker stuck on a silent server returns at once and leaves no report.
    bool reported = false;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    {
        ScopedUpdateAddress hang ("https://127.0.0.1:" + juce::String (server->hangPort) + "/");
        UpdateChecker checker (nullptr, [&] (int, const brenvo::update::Info&) { reported = true; });
        checker.startThread();
        juce::Thread::sleep (300);
    }
    // Waiting for the thread would take the 8 s its connection may try for; a busy machine is slow
    // by far less.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 4000.0);
    pumpMessages (50);
    EXPECT_FALSE (reported);
}

TEST_F (UpdateTransfer, VerifiedDownloadKeepsTheInstaller)
{
    const auto d = download (server->offer ("/setup"));
    EXPECT_TRUE (d->verified.load());
    EXPECT_FALSE (d->failed.load());
    EXPECT_EQ (brenvo::update::fileDigest (d->file), server->digest());
    EXPECT_EQ (d->file.getParentDirectory(), brenvo::platform::tempFolder());

    // Without a size the digest alone decides.
    auto unsized = server->offer ("/setup");
    unsized.size = 0;
    EXPECT_TRUE (download (unsized)->verified.load());
}

TEST_F (UpdateTransfer, EveryFaultyDownloadFailsWithItsTextAndLeavesNoFile)
{
    const auto incomplete = cz ("Stažený soubor je neúplný. Zkus to znovu.");
    struct Case
    {
        const char* path;
        juce::String text;
    };
    const Case cases[] = {
        { "/setup-short", incomplete },
        { "/setup-long", incomplete },
        { "/setup-endless", incomplete },
        { "/setup-wrong", cz ("Stažený soubor nesedí s kontrolním součtem, takže ho program nespustil.") },
        { "/setup-cut", cz ("Stahování se přerušilo.") },
        { "/setup-stall", cz ("Stahování se přerušilo.") },
        { "/missing", cz ("Nepodařilo se spojit s webem. Zkontroluj připojení k internetu.") },
    };
    for (const auto& c : cases)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto d = download (server->offer (c.path));
        EXPECT_TRUE (d->failed.load()) << c.path;
        EXPECT_FALSE (d->verified.load()) << c.path;
        EXPECT_EQ (d->getError(), c.text) << c.path;
        EXPECT_FALSE (d->file.exists()) << c.path;
        // The download's own stall limit (1 s here) ends a silent body, not the program's default.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 6000.0) << c.path;
    }

    // Nothing listens on the offered port: the connection is refused.
    auto refused = server->offer ("/setup");
    refused.url = "https://127.0.0.1:" + juce::String (closedPort()) + "/setup";
    const auto r = download (refused);
    EXPECT_TRUE (r->failed.load());
    EXPECT_EQ (r->getError(), cz ("Nepodařilo se spojit s webem. Zkontroluj připojení k internetu."));
    EXPECT_FALSE (r->file.exists());

    // A digest of the right form that the file does not have.
    auto wrongDigest = server->offer ("/setup");
    wrongDigest.sha256 = juce::String::repeatedString ("0", 64);
    const auto d = download (wrongDigest);
    EXPECT_TRUE (d->failed.load());
    EXPECT_FALSE (d->file.exists());
}

TEST_F (UpdateTransfer, DialogHandsOnlyAVerifiedInstallerOver)
{
    ScopedUpdateAddress address (server->url ("/latest"));
    struct Run
    {
        juce::String path;
        bool installs;
    };
    for (const auto& run : { Run { "/setup", true }, Run { "/setup-wrong", false } })
    {
        juce::Array<juce::File> handedOver;
        int closes = 0;
        UpdateOverlay dialog (server->offer (run.path), "0.9.3",
                              [&] (const juce::File& f) { handedOver.add (f); return juce::String(); },
                              [&] { ++closes; });
        dialog.caFile = server->caFile();
        dialog.setBounds (0, 0, 1600, 900);
        dialog.startDownload();
        EXPECT_EQ (dialog.getState(), UpdateOverlay::downloading);
        EXPECT_TRUE (waitFor ([&] { return dialog.getState() != UpdateOverlay::downloading; }, 20000)) << run.path;
        if (run.installs)
        {
            EXPECT_EQ (dialog.getState(), UpdateOverlay::installing);
            ASSERT_EQ (handedOver.size(), 1);
            EXPECT_EQ (brenvo::update::fileDigest (handedOver[0]), server->digest());
        }
        else
        {
            EXPECT_EQ (dialog.getState(), UpdateOverlay::failed);
            EXPECT_TRUE (handedOver.isEmpty());
            EXPECT_TRUE (dialog.getError().contains (cz ("kontrolním součtem")));
        }
        EXPECT_EQ (closes, 0);
    }

    // The hand-over's own error shows in the failed state.
    UpdateOverlay refused (server->offer ("/setup"), "0.9.3", [] (const juce::File&) { return cz ("Instalátor se nepodařilo spustit."); },
                           [] {});
    refused.caFile = server->caFile();
    refused.startDownload();
    EXPECT_TRUE (waitFor ([&] { return refused.getState() == UpdateOverlay::failed; }, 20000));
    EXPECT_EQ (refused.getError(), cz ("Instalátor se nepodařilo spustit."));
}

TEST_F (UpdateTransfer, CancelledDownloadClosesTheDialogLeavesNoFileAndInstallsNothing)
{
    ScopedUpdateAddress address (server->url ("/latest"));
    auto offer = server->offer ("/setup-slow");
    offer.size = 100000000; // the slow body would take far longer than the test
    int installs = 0, closes = 0;
    auto dialog = std::make_unique<UpdateOverlay> (offer, "0.9.3", [&] (const juce::File&) { ++installs; return juce::String(); },
                                                   [&] { ++closes; });
    dialog->caFile = server->caFile();
    dialog->startDownload();
    const auto file = dialog->getDownload()->file;
    ASSERT_TRUE (waitFor ([&] { return dialog->getDownload()->received.load() > 0; })) << "the first bytes";
    EXPECT_EQ (partsOf (file).size(), 1);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    dialog->dismiss(); // Escape
    EXPECT_TRUE (waitFor ([&] { return closes == 1; })) << "the dialog to close";
    EXPECT_TRUE (waitFor ([&] { dialog->poll(); return ! dialog->getDownload() || ! dialog->getDownload()->isThreadRunning(); }))
        << "the download to stop";
    // The slow body never ends and never stalls: a cancel not heard would run to the waits' end.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    for (int i = 0; i < 5; ++i)
        dialog->poll();
    EXPECT_EQ (installs, 0);
    EXPECT_FALSE (file.exists());
    EXPECT_TRUE (partsOf (file).isEmpty());
    dialog.reset();
}

// A name server that never answers: deleting a check, closing the dialog during a download and
// deleting it all return at once, and the lookups left behind report nothing.
TEST_F (UpdateTransfer, AHangingNameLookupHoldsNothingUp)
{
    HangingLookups hanging;
    ScopedUpdateAddress address ("https://aktualizace.brenvo.test/api/brenvo/latest");
    auto millisecondsOf = [] (const std::function<void()>& step) {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        step();
        return juce::Time::getMillisecondCounterHiRes() - start;
    };

    bool reported = false;
    auto checker = std::make_unique<UpdateChecker> (nullptr, [&] (int, const brenvo::update::Info&) { reported = true; });
    checker->startThread();
    ASSERT_TRUE (waitFor ([] { return HangingLookups::waiting() == 1; })) << "the check's lookup";
    // The lookups hang for an hour: waiting for one is told from a busy machine by far.
    EXPECT_LT (millisecondsOf ([&] { checker.reset(); }), 5000.0);

    auto offer = server->offer ("/setup");
    offer.url = "https://stahovani.brenvo.test/setup";
    int installs = 0;
    auto dialog = std::make_unique<UpdateOverlay> (offer, "0.9.3", [&] (const juce::File&) { ++installs; return juce::String(); },
                                                   [] {});
    dialog->startDownload();
    ASSERT_TRUE (waitFor ([] { return HangingLookups::waiting() == 2; })) << "the download's lookup";
    const auto file = dialog->getDownload()->file;
    EXPECT_LT (millisecondsOf ([&] { dialog->dismiss(); dialog->poll(); dialog.reset(); }), 5000.0);

    pumpMessages (50);
    EXPECT_FALSE (reported);
    EXPECT_EQ (installs, 0);
    EXPECT_TRUE (waitFor ([&] { return partsOf (file).isEmpty(); })) << "the transfer to end on its own";
}
