/*
 * Tries StagedFiles on real folders: staged text stays out of sight until commit() puts it in
 * place, and takeBack() undoes what it can of a commit that failed. One test drops a staging
 * without a commit and stages below a dangling link; the other blocks the last of four names. Both
 * compare listings and contents from before and after.
 */
#include "installer/InstallerTestKit.h"

#include "installer/StagedFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::installer;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

TEST (StagedFiles, NothingStagedShowsUntilCommittedAndAllOfItGoesWithoutCommit)
{
    const auto folder = test::freshFolder ("staged");
    const auto old = folder.getChildFile ("stary.txt");
    old.replaceWithText ("old");
    const auto before = test::listingOf (folder);
    {
        // The block ends the staging's life before the folder is listed again, so its destructor
        // has to clear the temporaries and the folders "a" and "a/b".
        StagedFiles staged;
        juce::String error;
        ASSERT_TRUE (staged.stageText (folder.getChildFile ("a/b/novy.txt"), "new", 0644, error)) << error;
        ASSERT_TRUE (staged.stageText (old, "replaced", 0644, error)) << error;
        EXPECT_EQ (old.loadFileAsString(), "old");
        EXPECT_TRUE (staged.inPlace().isEmpty());
    }
    EXPECT_EQ (test::listingOf (folder), before);

    // A link leading nowhere is no folder to make anything in.
    const auto nowhere = folder.getChildFile ("nikam");
    ASSERT_TRUE (folder.getChildFile ("neni").createSymbolicLink (nowhere, true));
    StagedFiles staged;
    juce::String error;
    EXPECT_FALSE (staged.stageText (nowhere.getChildFile ("x.txt"), "x", 0644, error));
    EXPECT_EQ (error, cz ("Nepodařilo se vytvořit složku ") + nowhere.getFullPathName() + cz (": v cestě je ") + nowhere.getFullPathName()
                          + cz (", a to není složka."));
    EXPECT_FALSE (folder.getChildFile ("neni").exists());
}

// A commit that fails half-way takes back the new names and the folders it made; files that
// replaced others, links included, stay, and what a link led to is untouched.
TEST (StagedFiles, AFailedCommitTakesBackWhatItCan)
{
    const auto folder = test::freshFolder ("staged");
    const auto old = folder.getChildFile ("stary.txt");
    old.replaceWithText ("old");
    const auto document = test::plantDocument (test::freshFolder ("dokumenty").getChildFile ("dopis.odt"));
    const auto documentBefore = test::listingOf (document.getParentDirectory());
    const auto link = folder.getChildFile ("odkaz");
    ASSERT_TRUE (document.createSymbolicLink (link, true));

    StagedFiles staged;
    juce::String error;
    const auto fresh = folder.getChildFile ("a/b/novy.txt");
    const auto last = folder.getChildFile ("posledni.txt");
    // The name that will fail is staged last, so the other three are already in place when the
    // commit reaches it.
    for (const auto& f : { fresh, old, link, last })
        ASSERT_TRUE (staged.stageText (f, "new " + f.getFileName(), 0640, error)) << error;
    // Something takes the last name after it was staged.
    ASSERT_TRUE (last.getChildFile ("obsah").create());

    EXPECT_FALSE (staged.commit (error));
    EXPECT_TRUE (error.startsWith (writeFailedText (last) + ": ")) << error;
    // The failed commit leaves its finished files where they are; undoing them is a separate call,
    // takeBack().
    EXPECT_EQ (fresh.loadFileAsString(), "new novy.txt");
    EXPECT_EQ (test::fileMode (fresh), 0640);

    staged.takeBack();
    EXPECT_FALSE (folder.getChildFile ("a").exists());
    EXPECT_EQ (old.loadFileAsString(), "new stary.txt");
    // The commit put a plain file in the link's place instead of writing through it, which is why
    // the document keeps its contents.
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_EQ (link.loadFileAsString(), "new odkaz");
    EXPECT_EQ (test::listingOf (document.getParentDirectory()), documentBefore);
    // Only the two files that replaced something are still reported; the new one left the list
    // when it was taken back.
    EXPECT_EQ (staged.inPlace(), juce::StringArray (old.getFullPathName(), link.getFullPathName()));
    EXPECT_EQ (test::entriesOf (folder), juce::StringArray ({ "odkaz", "posledni.txt", "stary.txt" })); // no temporaries
}
