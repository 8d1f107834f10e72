/*
 * Checks the decisions behind an update without a main component or a network: which answers count
 * as offers, which version is newer, where the installer is kept, which old downloads are removed,
 * and what limits a request carries. Most tests are tables of inputs with the expected verdict.
 * The two clean-up tests work on real files in the program's temporary folder and compare exact
 * removal counts, so file ages and the process ids in the names decide their outcome.
 */
#include "app/UpdateLeftovers.h"
#include "app/UpdateRules.h"
#include "platform/UserFolders.h"
#include "support/HoldingProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

using namespace brenvo::update;

namespace
{
// 16 digits four times make 64, the length of a SHA-256 digest in hexadecimal. The letters in it
// give the upper-case cases something to change.
const juce::String hex64 = juce::String::repeatedString ("0123456789abcdef", 4);

// Adds the braces of a JSON object. Bodies that must not be a complete object are written out
// whole in the table instead.
juce::String answer (const juce::String& fields) { return "{" + fields + "}"; }
} // namespace

TEST (UpdateRules, AnswersBecomeOffersOnlyWhenEveryRequiredFieldHolds)
{
    const juce::String good = "\"version\": \"0.9.4\", \"url\": \"https://x.cz/s\", \"sha256\": \"" + hex64 + "\"";
    struct Case
    {
        juce::String body;
        // Whether the service address was overridden; only then may an offer use plain http, as
        // the two otherwise equal http rows show.
        bool overridden;
        bool valid;
    };
    // The scheme and the digest are accepted in either case. The size limit is inclusive:
    // 1073741824 is 2^30 and passes, one more fails. 9000000000000000000 still fits a signed
    // 64-bit integer, so it has to be refused by the limit and not by overflow.
    const Case cases[] = {
        { answer (good), false, true },
        { answer ("\"version\": \"0.9.4\", \"url\": \"HTTPS://x.cz/s\", \"sha256\": \"" + hex64.toUpperCase() + "\""), false, true },
        { answer ("\"version\": \"\", \"url\": \"https://x.cz/s\", \"sha256\": \"" + hex64 + "\""), false, false },
        { answer ("\"url\": \"https://x.cz/s\", \"sha256\": \"" + hex64 + "\""), false, false },
        { answer ("\"version\": \"0.9.4\", \"url\": \"http://x.cz/s\", \"sha256\": \"" + hex64 + "\""), false, false },
        { answer ("\"version\": \"0.9.4\", \"url\": \"http://x.cz/s\", \"sha256\": \"" + hex64 + "\""), true, true },
        { answer ("\"version\": \"0.9.4\", \"url\": \"https://x.cz/s\", \"sha256\": \"" + hex64.dropLastCharacters (1) + "\""), false, false },
        { answer ("\"version\": \"0.9.4\", \"url\": \"https://x.cz/s\", \"sha256\": \"" + hex64 + "0\""), false, false },
        // 64 characters, but not a digest: nothing could ever match it.
        { answer ("\"version\": \"0.9.4\", \"url\": \"https://x.cz/s\", \"sha256\": \"" + hex64.dropLastCharacters (1) + "g\""), false, false },
        { answer ("\"version\": \"0.9.4\", \"url\": \"https://x.cz/s\", \"sha256\": \"" + juce::String::repeatedString (" ", 64) + "\""), false, false },
        { answer (good + ", \"size\": -5"), false, false },
        { answer (good + ", \"size\": 1e300"), false, false },
        // No installer is larger than 1 GiB, whether the size is written whole or with a decimal point.
        { answer (good + ", \"size\": 1073741824"), false, true },
        { answer (good + ", \"size\": 1073741825"), false, false },
        { answer (good + ", \"size\": 9000000000000000000"), false, false },
        { answer (good + ", \"size\": 2000000000.0"), false, false },
        { "[1, 2]", false, false },
        { "", false, false },
        { "{\"version\": ", false, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseAnswer (c.body, c.overridden).has_value(), c.valid) << c.body << " overridden " << c.overridden;
}

TEST (UpdateRules, AnswerFieldsAreReadAsTheOfferShowsThem)
{
    // A number is accepted as a version and turned into text, as are the entries of the notes. The
    // digest is lowered to the form fileDigest returns, a missing size reads as 0 and an unknown
    // field is ignored.
    const auto parsed = parseAnswer (answer ("\"version\": 1, \"url\": \"https://x.cz/s\", \"sha256\": \"" + hex64.toUpperCase()
                                             + "\", \"notes\": [\"a\", 2], \"extra\": true"),
                                     false);
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (parsed->version, "1");
    EXPECT_EQ (parsed->sha256, hex64);
    EXPECT_EQ (parsed->size, 0);
    EXPECT_EQ (parsed->notes, juce::StringArray ({ "a", "2" }));

    // Notes of the wrong type do not spoil an otherwise valid offer; they only leave the list
    // empty.
    const auto sized = parseAnswer (answer ("\"version\": \"2\", \"url\": \"https://x\", \"sha256\": \"" + hex64
                                            + "\", \"size\": 1000000000, \"notes\": \"not a list\""),
                                    false);
    ASSERT_TRUE (sized.has_value());
    EXPECT_EQ (sized->size, 1000000000LL);
    EXPECT_TRUE (sized->notes.isEmpty());
}

TEST (UpdateRules, VersionsCompareNumberByNumber)
{
    struct Case
    {
        const char* remote;
        const char* installed;
        bool newer;
    };
    const Case cases[] = {
        { "0.9.4", "0.9.3", true },   { "0.10", "0.9.3", true },     { "1", "0.9.3", true },
        { "0.9.3", "0.9.3", false },  { "0.9.3.0", "0.9.3", false }, { "0.9.3-beta", "0.9.3", false },
        { "v1.0", "0.9.3", false },   { "0.9.2", "0.9.3", false },   { "0.9.3.1", "0.9.3", true },
        { "0..4", "0.0.3", true },    { "", "0.9.3", false },        { " 1", "0.9.3", true },
        { "-1", "0", false },         { "+2", "1", true },           { "99999999999", "2147483646", true },
        { "0.9.4", "0.9.10", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (c.remote, c.installed), c.newer) << c.remote << " vs " << c.installed;
}

TEST (UpdateRules, MegabytesHaveOneDecimal)
{
    // A megabyte here is 1048576 bytes: 1572864 of them give 1.5 and 52428800 give 50.0.
    EXPECT_EQ (formatMegabytes (0), "0.0 MB");
    EXPECT_EQ (formatMegabytes (1048576 * 3 / 2), "1.5 MB");
    EXPECT_EQ (formatMegabytes (52428800), "50.0 MB");
}

TEST (UpdateRules, InstallerWaitsInThePrivateTemporaryFolderUnderALegalName)
{
    // The name ends with the id of the running process, which is how the clean-up later tells
    // whether the run that made the file is still alive.
    const auto me = "-" + juce::String ((int) ::getpid());
    const auto plain = installerFileFor ("0.9.4");
    EXPECT_EQ (plain.getParentDirectory(), brenvo::platform::tempFolder());
    EXPECT_EQ (plain.getFileName(), "Brenvo-Setup-0.9.4" + me);

    // Path separators, shell characters, a line break, and 300 digits, which exceed the 255 bytes
    // a file name may usually have. Shortening must not cut the end, since the process id stands
    // there.
    const juce::String hostiles[] = { "../../x", "1/2", "1$(touch PWNED) x", "a\nb", juce::String::repeatedString ("9", 300) };
    for (const auto& hostile : hostiles)
    {
        const auto file = installerFileFor (hostile);
        EXPECT_EQ (file.getParentDirectory(), brenvo::platform::tempFolder()) << hostile;
        EXPECT_TRUE (file.getFileName().startsWith ("Brenvo-Setup-")) << hostile;
        EXPECT_TRUE (file.getFileName().endsWith (me)) << hostile;
    }
}

// What a download of a run that is gone left (its installer after the update, or the temporary of
// a killed transfer) goes at an update check; nothing of a live run, no other name, no link and no
// folder does.
TEST (UpdateRules, DownloadsOfGoneRunsAreClearedAwayAndNothingElse)
{
    const auto folder = brenvo::platform::tempFolder();
    // The parent process outlives this test, so its id stands for a live run other than this one.
    const auto me = juce::String ((int) ::getpid()), live = juce::String ((int) ::getppid());
    // Five minutes is old enough for a download whose name carries a gone process, yet too recent
    // for one without a process id. That is why plain "Brenvo-Setup-0.9.4" stays here.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    struct Case
    {
        juce::String name;
        bool recent, goes;
    };
    // 999999999 is above the highest process id Linux hands out, so no live run can have it. An id
    // has no leading zero, which rules out 0999, and 9999999999 does not fit a 32-bit integer. In
    // the temporary's name the id appears twice, for the installer and for its transfer.
    const Case cases[] = {
        { "Brenvo-Setup-0.9.4-999999999", false, true },                           // handed over, its run gone
        { ".Brenvo-Setup-0.9.5-999999999.tmp-999999999-Ab3dE5", false, true },     // a killed transfer
        { "Brenvo-Setup-0.9.6-999999999", true, false },                           // changed a moment ago
        { "Brenvo-Setup-0.9.7-" + me, false, false },                              // this run's
        { "Brenvo-Setup-0.9.8-" + live, false, false },                            // a live run's
        { ".Brenvo-Setup-0.9.9-" + live + ".tmp-" + live + "-Ab3dE5", false, false },
        { "Brenvo-Setup-0.9.4", false, false },                                    // names of no run
        { "Brenvo-Setup-0.9.4-0999", false, false },
        { "Brenvo-Setup-0.9.4-999999999.txt", false, false },
        { "brenvo-setup-0.9.4-999999999", false, false },
        { "Brenvo-Setup-0.9.4-9999999999", false, false },
    };
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("x")) << c.name;
        if (! c.recent)
        {
            // Set after the write, because writing moves the modification time to now.
            ASSERT_TRUE (f.setLastModificationTime (old)) << c.name;
        }
    }
    // The link's target lies outside the temporary folder, so its text shows afterwards whether
    // the clean-up followed the link.
    const auto elsewhere = brenvo::test::freshFolder ("setup-target").getChildFile ("Brenvo-Setup-1");
    ASSERT_TRUE (elsewhere.replaceWithText ("jinde") && elsewhere.setLastModificationTime (old));
    const auto link = folder.getChildFile ("Brenvo-Setup-1.0-999999999");
    ASSERT_TRUE (elsewhere.createSymbolicLink (link, true));
    const auto subfolder = folder.getChildFile ("Brenvo-Setup-1.1-999999999");
    ASSERT_TRUE (subfolder.createDirectory());

    // The count matches the two rows marked as going; the link and the subfolder must not add to
    // it.
    EXPECT_EQ (removeLeftoverDownloads(), 2);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.goes) << c.name;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (elsewhere.loadFileAsString(), "jinde");
    EXPECT_TRUE (subfolder.isDirectory());
}

// Older versions named no process: their installer waited as "Brenvo-Setup-" + version and its
// transfer as that + ".part-" + hexadecimal digits. These go after ten quiet minutes unless a
// process holds them; the installer being run stays.
TEST (UpdateRules, DownloadsOfOlderVersionsGoWhenQuietAndHeldByNoProcess)
{
    const auto folder = brenvo::platform::tempFolder();
    const auto live = juce::String ((int) ::getppid());
    const auto now = juce::Time::getCurrentTime();
    struct Case
    {
        juce::String name;
        int ageMinutes;
        bool goes;
    };
    // Ages lie on both sides of the ten-minute limit. The digits after ".part-" are random
    // hexadecimal, so 123 must not be taken for a process id, whereas the number after a plain "-"
    // is one and protects the file while that process lives.
    const Case cases[] = {
        { "Brenvo-Setup-0.8.1", 20, true },                           // left after the update
        { "Brenvo-Setup-0.8.2.part-1a2b3c4d5e6f7a8b", 20, true },     // a killed transfer
        { "Brenvo-Setup-0.8.3.part-123", 20, true },                  // digits, yet no process
        { "Brenvo-Setup-0.8.4", 5, false },                           // may still be written
        { "Brenvo-Setup-0.8.5.part-123", 5, false },
        { "Brenvo-Setup-0.8.6-" + live, 20, false },                  // a live run's
        { "brenvo-setup-0.8.7", 20, false },                          // not the program's name
    };
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("x")) << c.name;
        ASSERT_TRUE (f.setLastModificationTime (now - juce::RelativeTime::minutes (c.ageMinutes))) << c.name;
    }
    // A copy of a real program, so that a process can run from this very file as an installer
    // would.
    const auto running = folder.getChildFile ("Brenvo-Setup-0.8.0");
    ASSERT_TRUE (juce::File ("/bin/sleep").copyFileTo (running));
    // Aged to twenty minutes, so that being held by a process is what keeps it, not its age.
    ASSERT_TRUE (running.setExecutePermission (true) && running.setLastModificationTime (now - juce::RelativeTime::minutes (20)));
    auto installer = std::make_unique<brenvo::test::HoldingProcess> (running, brenvo::test::HoldingProcess::Way::run);
    // The clean-up must not begin before the process is running, or the file would look unheld.
    ASSERT_TRUE (installer->ready());

    EXPECT_EQ (removeLeftoverDownloads(), 3);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.goes) << c.name;
    EXPECT_TRUE (running.existsAsFile());

    // Ends the process. The same file, no younger than before, now goes, and the count of 1 shows
    // that the first pass left nothing else due.
    installer.reset();
    EXPECT_EQ (removeLeftoverDownloads(), 1);
    EXPECT_FALSE (running.existsAsFile());
    // The rows that stayed are removed by hand, so they cannot grow old enough to be counted by a
    // later clean-up.
    for (const auto& c : cases)
        folder.getChildFile (c.name).deleteFile();
}

TEST (UpdateRules, DigestOfAFileAndNoneForWhatCannotBeRead)
{
    const auto folder = brenvo::test::freshFolder ("digest");
    const auto file = folder.getChildFile ("abc");
    file.replaceWithText ("abc");
    // The published SHA-256 test value for the three bytes "abc".
    EXPECT_EQ (fileDigest (file), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // An offer of 64 zeros must not pass for a file that could not be read.
    EXPECT_EQ (fileDigest (folder.getChildFile ("missing")), "");
    EXPECT_EQ (fileDigest (folder), "");

    // A stop ends the hashing early, and what was hashed counts for nothing.
    const auto big = folder.getChildFile ("big");
    // 4 << 20 is 4194304 bytes, all zero: large enough to be read in several pieces, with the stop
    // function asked along the way.
    big.replaceWithData (juce::MemoryBlock (4 << 20, true).getData(), 4 << 20);
    int asked = 0;
    // The function answers false twice and true the third time. A count of exactly 3 shows that it
    // is not asked again once it has said stop.
    EXPECT_EQ (fileDigest (big, [&asked] { return ++asked > 2; }), "");
    EXPECT_EQ (asked, 3);
    // A stop that never comes must not change the result.
    EXPECT_EQ (fileDigest (big, [] { return false; }), fileDigest (big));
    EXPECT_EQ (fileDigest (big).length(), 64);
}

TEST (UpdateRules, TheOverrideAllowsItsOwnSchemeOnly)
{
    // The second member says whether the address is an override. The service's own address gets no
    // extra scheme, and its answer may take at most 65536 bytes, 64 KiB.
    const auto service = checkRequest ({ "https://" + juce::String (serviceHost) + "/api/brenvo/latest", false });
    EXPECT_EQ (service.extraScheme, "");
    EXPECT_EQ (service.maxBytes, 65536);
    EXPECT_EQ (checkRequest ({ "http://127.0.0.1:5/x", true }).extraScheme, "http");

    Info offer;
    offer.url = "https://x/s";
    offer.size = 1234;
    // The offered size is the most the download may bring. A size of 0 means the offer named none,
    // and the limit falls back to 1 << 30 bytes, the same 1 GiB above which parseAnswer refuses an
    // offer.
    EXPECT_EQ (downloadRequest (offer, { "https://a", false }).maxBytes, 1234);
    offer.size = 0;
    EXPECT_EQ (downloadRequest (offer, { "https://a", false }).maxBytes, juce::int64 (1) << 30);
}
