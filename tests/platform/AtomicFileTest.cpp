#include "platform/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace brenvo;

namespace
{
int modeOf (const juce::File& f)
{
    struct stat info {};
    ::stat (f.getFullPathName().toRawUTF8(), &info);
    return (int) (info.st_mode & 07777);
}

// Everything in the folder, hidden files included, by name.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (AtomicFile, WritesReplacesAndLeavesNoTemporaryFiles)
{
    auto folder = test::freshFolder ("atomic");
    auto target = folder.getChildFile (juce::String::fromUTF8 ("nastavení.json"));
    juce::String error = "stale";

    const auto text = juce::String::fromUTF8 ("první řádek\r\ndruhý řádek");
    ASSERT_TRUE (writeTextFileAtomically (target, text, error));
    EXPECT_TRUE (error.isEmpty());
    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), text);
    EXPECT_EQ (bytes.getSize(), std::strlen (text.toRawUTF8())) << "no byte-order mark, nothing appended";
    EXPECT_EQ (modeOf (target), 0644);

    // Replacing keeps the file's permissions.
    ::chmod (target.getFullPathName().toRawUTF8(), 0640);
    const auto second = juce::String::fromUTF8 ("druhá verze");
    ASSERT_TRUE (writeTextFileAtomically (target, second, error)) << error;
    EXPECT_EQ (target.loadFileAsString(), second);
    EXPECT_EQ (modeOf (target), 0640);

    EXPECT_EQ (namesIn (folder), juce::StringArray (target.getFileName()));
}

TEST (AtomicFile, CreatesMissingFoldersAndFollowsLinks)
{
    auto folder = test::freshFolder ("atomic");
    juce::String error;
    auto deep = folder.getChildFile ("a/b/c/zkratky.json");
    ASSERT_TRUE (writeTextFileAtomically (deep, "{}", error)) << error;
    EXPECT_EQ (deep.loadFileAsString(), "{}");

    // A settings file kept as a link elsewhere stays a link.
    auto real = folder.getChildFile ("real.txt");
    auto link = folder.getChildFile ("link.txt");
    real.replaceWithText ("old");
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    ASSERT_TRUE (writeTextFileAtomically (link, "new", error)) << error;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (real.loadFileAsString(), "new");
}

TEST (AtomicFile, FailuresKeepTheOldFileAndReportInCzech)
{
    auto folder = test::freshFolder ("atomic");
    auto target = folder.getChildFile ("projekt.brenvo");
    target.replaceWithText ("old content");
    juce::String error;

    {
        // The write breaks off half-way (the file size limit stands in for a full disk).
        const juce::String big = juce::String::repeatedString ("0123456789", 100000);
        test::ScopedFileSizeLimit limit (4096);
        EXPECT_FALSE (writeTextFileAtomically (target, big, error));
    }
    EXPECT_TRUE (error.contains (juce::String::fromUTF8 ("se nepodařilo zapsat"))) << error;
    EXPECT_TRUE (error.contains (target.getFullPathName())) << error;
    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_EQ (namesIn (folder), juce::StringArray ("projekt.brenvo")) << "the temporary file must be gone";

    // The folder cannot exist: its parent is a regular file (root could write anywhere else).
    auto blocked = target.getChildFile ("sub/x.json");
    error.clear();
    EXPECT_FALSE (writeTextFileAtomically (blocked, "x", error));
    EXPECT_TRUE (error.startsWith (juce::String::fromUTF8 ("Složku"))) << error;
    EXPECT_EQ (target.loadFileAsString(), "old content");

    // A folder in the target's place is not replaced.
    auto folderTarget = folder.getChildFile ("slozka");
    folderTarget.getChildFile ("inside.txt").create();
    EXPECT_FALSE (writeTextFileAtomically (folderTarget, "x", error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_TRUE (folderTarget.getChildFile ("inside.txt").existsAsFile());
}

TEST (AtomicFile, CopiesWholeOrNotAtAll)
{
    auto folder = test::freshFolder ("copy");
    auto source = folder.getChildFile (juce::String::fromUTF8 ("zpěv.wav"));
    juce::MemoryBlock data (3 * 65536 + 123);
    juce::Random random (5);
    random.fillBitsRandomly (data.getData(), data.getSize());
    ASSERT_TRUE (source.replaceWithData (data.getData(), data.getSize()));

    juce::String error;
    auto target = folder.getChildFile ("Zvuk/zpev.wav");
    ASSERT_TRUE (copyFileAtomically (source, target, error)) << error;
    juce::MemoryBlock copied;
    target.loadFileAsData (copied);
    EXPECT_TRUE (copied == data);

    // A missing source leaves an existing target alone.
    EXPECT_FALSE (copyFileAtomically (folder.getChildFile ("chybi.wav"), target, error));
    EXPECT_TRUE (error.contains ("chybi.wav")) << error;
    juce::MemoryBlock after;
    target.loadFileAsData (after);
    EXPECT_TRUE (after == data);

    {
        test::ScopedFileSizeLimit limit (65536);
        EXPECT_FALSE (copyFileAtomically (source, folder.getChildFile ("Zvuk/kopie.wav"), error));
    }
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray ("zpev.wav"));
}
