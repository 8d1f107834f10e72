/*
 * Registers the project file type in a fresh folder used as the data directory and checks the two
 * files that come of it, the MIME package and the desktop entry. The return value tells whether
 * anything was written, so the tests pair it with modification times and contents. Further tests
 * give the result to the desktop's own tools, compare the Exec line's quoting with exact text, and
 * put links where the two files belong.
 */
#include "platform/FileTypeRegistration.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

namespace
{
juce::File fakeProgram (const juce::File& dir, const juce::String& relative)
{
    auto program = dir.getChildFile (relative);
    program.getParentDirectory().createDirectory();
    program.replaceWithText ("#!/bin/true\n");
    return program;
}
} // namespace

TEST (FileTypeRegistration, WritesOnceAndOnlyWhenSomethingChanged)
{
    const auto home = brenvo::test::freshFolder ("share");
    const auto program = fakeProgram (home, "bin/Brenvo");
    const auto mime = home.getChildFile ("mime/packages/brenvo.xml");
    const auto entry = home.getChildFile ("applications/brenvo.desktop");

    EXPECT_TRUE (brenvo::registerFileTypeIn (home, program, false));
    ASSERT_TRUE (mime.existsAsFile());
    ASSERT_TRUE (entry.existsAsFile());

    // Backdate both so that a rewrite would show in the modification time.
    const auto past = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    mime.setLastModificationTime (past);
    entry.setLastModificationTime (past);

    EXPECT_FALSE (brenvo::registerFileTypeIn (home, program, false));
    // Compared in whole seconds, as the milliseconds may be lost when the time is set on the file.
    EXPECT_EQ (mime.getLastModificationTime().toMilliseconds() / 1000, past.toMilliseconds() / 1000);
    EXPECT_EQ (entry.getLastModificationTime().toMilliseconds() / 1000, past.toMilliseconds() / 1000);

    // A moved program rewrites the entry, not the type.
    const auto moved = fakeProgram (home, "opt/Brenvo");
    EXPECT_TRUE (brenvo::registerFileTypeIn (home, moved, false));
    // Only the entry holds the program's path; the package text is made without it, so its
    // backdated time must survive the move.
    EXPECT_EQ (mime.getLastModificationTime().toMilliseconds() / 1000, past.toMilliseconds() / 1000);
    EXPECT_TRUE (entry.loadFileAsString().contains (moved.getFullPathName()));

    // A damaged file is repaired.
    mime.replaceWithText ("<broken");
    EXPECT_TRUE (brenvo::registerFileTypeIn (home, moved, false));
    EXPECT_EQ (mime.loadFileAsString(), brenvo::projectMimePackage());
}

TEST (FileTypeRegistration, MimePackageNamesTheProjectGlob)
{
    const auto xml = juce::parseXML (brenvo::projectMimePackage());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("mime-info"));
    auto* type = xml->getChildByName ("mime-type");
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->getStringAttribute ("type"), brenvo::projectMimeType);
    ASSERT_NE (type->getChildByName ("glob"), nullptr);
    EXPECT_EQ (type->getChildByName ("glob")->getStringAttribute ("pattern"), "*.brenvo");
}

TEST (FileTypeRegistration, DesktopDatabaseToolsAcceptWhatIsWritten)
{
    BRENVO_REQUIRE_TOOL ("desktop-file-validate");
    BRENVO_REQUIRE_TOOL ("update-mime-database");

    const auto home = brenvo::test::freshFolder ("share");
    // The folder names hold a space, "$", quotes and "%", each special in an Exec line, so the
    // validator sees the hard cases as well.
    const auto program = fakeProgram (home, juce::String::fromUTF8 ("Programy s mezerou/$dolar \"uvozovky\" 100%/Brenvo"));
    ASSERT_TRUE (brenvo::registerFileTypeIn (home, program, false));

    const auto entry = home.getChildFile ("applications/brenvo.desktop");
    const auto validated = brenvo::test::runTool ({ "desktop-file-validate", entry.getFullPathName() });
    EXPECT_EQ (validated.exitCode, 0) << validated.output;
    // The validator can print warnings and still exit with 0, so its output has to be empty too.
    EXPECT_TRUE (validated.output.trim().isEmpty()) << validated.output;

    const auto mimeFolder = home.getChildFile ("mime");
    const auto built = brenvo::test::runTool ({ "update-mime-database", mimeFolder.getFullPathName() });
    EXPECT_EQ (built.exitCode, 0) << built.output;
    // Lines of globs2 begin with a weight, which is left out here: only the type and its pattern
    // are compared.
    EXPECT_TRUE (mimeFolder.getChildFile ("globs2").loadFileAsString().contains (juce::String (brenvo::projectMimeType) + ":*.brenvo"));
}

TEST (FileTypeRegistration, ExecLineQuotesThePathAsOneArgument)
{
    struct Case { const char* path; const char* exec; };
    // Two layers of escaping apply in order. Quoting puts a backslash before a quote, "`", "$" and
    // a backslash; the entry's string format then doubles every backslash. So "$" ends with two
    // backslashes before it in the file, and a single backslash becomes four; the C++ literals
    // double them once more. A newline or tab needs only the second layer. In the "%" case the
    // shell receives the program as $0 and the opened file as $@, and replaces itself with the
    // program.
    const Case cases[] = {
        { "/usr/bin/Brenvo", "\"/usr/bin/Brenvo\" %f" },
        { "/opt/My Apps/Brenvo", "\"/opt/My Apps/Brenvo\" %f" },
        { "/a$b/Brenvo", "\"/a\\\\$b/Brenvo\" %f" },
        { "/a\"b/Brenvo", "\"/a\\\\\"b/Brenvo\" %f" },
        { "/a`b/Brenvo", "\"/a\\\\`b/Brenvo\" %f" },
        { "/a\\b/Brenvo", "\"/a\\\\\\\\b/Brenvo\" %f" },
        { "/a\nb\tc/Brenvo", "\"/a\\nb\\tc/Brenvo\" %f" },
        // The launchers look the program up before turning %% into %: the shell starts it.
        { "/100%/Brenvo", "/bin/sh -c \"exec \\\\\"\\\\$0\\\\\" \\\\\"\\\\$@\\\\\"\" \"/100%%/Brenvo\" %f" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (brenvo::desktopExecLine (juce::File (c.path)), c.exec) << c.path;
}

TEST (FileTypeRegistration, ALinkAtItsNamesIsReplacedAndWhatItLedToIsLeftAlone)
{
    const auto home = brenvo::test::freshFolder ("share");
    const auto program = fakeProgram (home, "bin/Brenvo");
    const auto documents = home.getChildFile ("documents");
    ASSERT_TRUE (documents.createDirectory());

    for (const auto* relative : { "mime/packages/brenvo.xml", "applications/brenvo.desktop" })
    {
        const auto name = home.getChildFile (relative);
        const auto document = documents.getChildFile (name.getFileName());
        // The line ending is given because JUCE writes "\r\n" by default, and the text read back
        // below would then differ even if nobody had touched the document.
        ASSERT_TRUE (document.replaceWithText ("the user's own text\n", false, false, "\n"));
        ASSERT_TRUE (name.getParentDirectory().createDirectory());
        ASSERT_TRUE (document.createSymbolicLink (name, true));
    }

    EXPECT_TRUE (brenvo::registerFileTypeIn (home, program, false));
    for (const auto* relative : { "mime/packages/brenvo.xml", "applications/brenvo.desktop" })
    {
        const auto name = home.getChildFile (relative);
        // existsAsFile follows links and would pass on the old link too, so the link itself is
        // checked first.
        EXPECT_FALSE (name.isSymbolicLink()) << relative;
        EXPECT_TRUE (name.existsAsFile()) << relative;
        // Writing through the link would have put the registration's text into the user's
        // document.
        EXPECT_EQ (documents.getChildFile (name.getFileName()).loadFileAsString(), "the user's own text\n") << relative;
    }
    EXPECT_EQ (home.getChildFile ("mime/packages/brenvo.xml").loadFileAsString(), brenvo::projectMimePackage());
}
