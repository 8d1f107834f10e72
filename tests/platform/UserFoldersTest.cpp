/*
 * Checks where the platform layer finds or creates the user's folders, by pointing HOME and the
 * XDG variables at test folders. The environment belongs to the whole process, so each change is
 * held by a ScopedEnvironment and undone at the end of its block. The tests change variables,
 * files and folders between calls and expect the next call to notice, so an answer cached from an
 * earlier call would fail. Steps within a test build on each other: folders made early decide what
 * later lines expect.
 */
#include "platform/UserFolders.h"
#include "platform/PlatformTestHelpers.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace brenvo;
using brenvo::test::ScopedEnvironment;

namespace
{
// Uses lstat, so a symbolic link would report its own mode and not that of the folder it points
// to.
int modeOf (const juce::File& f)
{
    // Zeroed first, so a path that cannot be read gives mode 0, which can never pass for the
    // expected 0700.
    struct stat info {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a match with
    // 0700 also means that none of those is set.
    return (int) (info.st_mode & 07777);
}
} // namespace

TEST (UserFolders, FollowHomeAndXdgVariablesAtCallTime)
{
    auto home = test::freshFolder ("home");
    ScopedEnvironment h ("HOME", home.getFullPathName());

    {
        // The nullptr unsets both variables, as values from the environment the tests run in would
        // otherwise win over the defaults under HOME.
        ScopedEnvironment c ("XDG_CONFIG_HOME", nullptr), d ("XDG_DATA_HOME", nullptr);
        EXPECT_EQ (platform::homeFolder(), home);
        EXPECT_EQ (platform::roamingAppDataFolder(), home.getChildFile (".config"));
        EXPECT_EQ (platform::localAppDataFolder(), home.getChildFile (".local/share"));
        // The application's own folder hangs below the configuration folder, not below the data
        // folder.
        EXPECT_EQ (platform::appDataFolder(), home.getChildFile (".config/Brenvo"));
        EXPECT_EQ (platform::documentsFolder(), home.getChildFile ("Documents"));
        EXPECT_EQ (platform::desktopFolder(), home.getChildFile ("Desktop"));
        EXPECT_EQ (platform::appDocumentsFolder(), home.getChildFile ("Documents/Brenvo"));
    }
    {
        ScopedEnvironment c ("XDG_CONFIG_HOME", "/srv/cfg"), d ("XDG_DATA_HOME", "/srv/data");
        // These paths need not exist, since only the mapping from variable to path is checked.
        EXPECT_EQ (platform::roamingAppDataFolder(), juce::File ("/srv/cfg"));
        EXPECT_EQ (platform::localAppDataFolder(), juce::File ("/srv/data"));
        EXPECT_EQ (platform::appDataFolder(), juce::File ("/srv/cfg/Brenvo"));
    }
    {
        // Relative values are invalid for XDG and ignored.
        ScopedEnvironment c ("XDG_CONFIG_HOME", "relative/cfg"), d ("XDG_DATA_HOME", "");
        EXPECT_EQ (platform::roamingAppDataFolder(), home.getChildFile (".config"));
        // An empty value counts as unset, so the default applies here too.
        EXPECT_EQ (platform::localAppDataFolder(), home.getChildFile (".local/share"));
    }
}

TEST (UserFolders, DocumentsAndDesktopFromUserDirsFile)
{
    auto home = test::freshFolder ("home");
    ScopedEnvironment h ("HOME", home.getFullPathName());
    ScopedEnvironment c ("XDG_CONFIG_HOME", nullptr);
    auto userDirs = home.getChildFile (".config/user-dirs.dirs");
    // The home is freshly made and has no .config yet, so the folder has to exist before the file
    // can be written into it.
    userDirs.getParentDirectory().createDirectory();

    // "~" in the expectation stands for the home folder.
    struct Case
    {
        const char* line;
        const char* expectedDocuments;
    };
    // The value's $HOME is expanded, and a line that is rejected or commented out leaves the
    // default ~/Documents. In the third row the file holds leading spaces and \" inside the value:
    // the spaces are skipped, and each \" becomes a plain quote and does not end the value.
    const Case cases[] = {
        { "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"", "~/Dokumenty" },
        { "XDG_DOCUMENTS_DIR=\"/data/Moje dokumenty\"", "/data/Moje dokumenty" },
        { "  XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty \\\"nové\\\"\"", "~/Dokumenty \"nové\"" },
        { "XDG_DOCUMENTS_DIR=\"$HOME/\"", "~" },                        // disabled: the home itself
        { "# XDG_DOCUMENTS_DIR=\"$HOME/Komentář\"", "~/Documents" }, // a comment only
        { "XDG_DOCUMENTS_DIR=\"relativní\"", "~/Documents" },        // invalid value
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        // The line under test stands between entries for other folders, so it has to be found by
        // its name. The same file is rewritten for each case, so its content must be read again on
        // each call.
        ASSERT_TRUE (userDirs.replaceWithText (juce::String ("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Plocha\"\n")
                                               + juce::String::fromUTF8 (c.line) + "\nXDG_MUSIC_DIR=\"$HOME/Hudba\"\n"));
        const auto expected = juce::String::fromUTF8 (c.expectedDocuments).replace ("~", home.getFullPathName());
        EXPECT_EQ (platform::documentsFolder().getFullPathName(), expected);
        // The desktop entry stays the same in each case, so a rejected documents line must not
        // spoil its neighbours.
        EXPECT_EQ (platform::desktopFolder(), home.getChildFile ("Plocha"));
    }

    // The environment variable wins over the file, as with xdg-user-dir.
    ScopedEnvironment d ("XDG_DOCUMENTS_DIR", "/srv/docs");
    EXPECT_EQ (platform::documentsFolder(), juce::File ("/srv/docs"));
    EXPECT_EQ (platform::appDocumentsFolder(), juce::File ("/srv/docs/Brenvo"));
}

TEST (UserFolders, TempFolderIsPrivateAndNeverSharedTmp)
{
    auto home = test::freshFolder ("home");
    ScopedEnvironment h ("HOME", home.getFullPathName());
    // Unset, so that the fallback lies below the test home in .cache and not in a cache folder set
    // outside.
    ScopedEnvironment cache ("XDG_CACHE_HOME", nullptr);

    auto runtime = home.getChildFile ("run");
    ASSERT_TRUE (runtime.createDirectory());
    {
        ScopedEnvironment r ("XDG_RUNTIME_DIR", runtime.getFullPathName());
        auto temp = platform::tempFolder();
        EXPECT_EQ (temp, runtime.getChildFile ("brenvo"));
        // tempFolder does more than name a path: nothing else here creates the folder, so it must
        // do so itself.
        EXPECT_TRUE (temp.isDirectory());
        EXPECT_EQ (modeOf (temp), 0700);

        // A folder of ours left with a loose mode is tightened.
        ::chmod (temp.getFullPathName().toRawUTF8(), 0777);
        // This call is what repairs the mode from 0777 back to 0700, so it has to come before the
        // check of the mode.
        EXPECT_EQ (platform::tempFolder(), temp);
        EXPECT_EQ (modeOf (temp), 0700);
    }
    {
        // A link planted where the folder belongs is not followed.
        auto elsewhere = test::freshFolder ("elsewhere");
        auto runtime2 = home.getChildFile ("run2");
        ASSERT_TRUE (runtime2.createDirectory());
        // The link takes the very name that tempFolder would use in this runtime folder and leads
        // to a folder that does exist, so a test for existence alone would accept it.
        ASSERT_TRUE (elsewhere.createSymbolicLink (runtime2.getChildFile ("brenvo"), true));
        ScopedEnvironment r ("XDG_RUNTIME_DIR", runtime2.getFullPathName());
        auto temp = platform::tempFolder();
        // The link makes the runtime folder unusable, so the result moves to the cache below the
        // home.
        EXPECT_EQ (temp, home.getChildFile (".cache/brenvo/tmp"));
        EXPECT_EQ (modeOf (temp), 0700);
    }
    {
        ScopedEnvironment r ("XDG_RUNTIME_DIR", nullptr);
        auto temp = platform::tempFolder();
        // This folder is left from the block above, so the check covers the reuse of an existing
        // folder as well as the missing variable.
        EXPECT_EQ (temp, home.getChildFile (".cache/brenvo/tmp"));
        EXPECT_TRUE (temp.isDirectory());
        EXPECT_EQ (modeOf (temp), 0700);
    }
}

TEST (UserFolders, ChooserStartsInTheWantedFolderElseDocumentsBrenvo)
{
    auto home = test::freshFolder ("home");
    ScopedEnvironment h ("HOME", home.getFullPathName());
    ScopedEnvironment docs ("XDG_DOCUMENTS_DIR", nullptr);
    ScopedEnvironment config ("XDG_CONFIG_HOME", nullptr);
    const auto documents = home.getChildFile ("Documents");
    const auto brenvoDocs = documents.getChildFile ("Brenvo");
    const auto projects = brenvoDocs.getChildFile ("Projekty");

    // Nothing made yet: the home folder, keeping a wanted file's name.
    EXPECT_EQ (platform::chooserStart ({}, false), home);
    // Projekty, Brenvo and Documents are all missing, so the search passes each of them and ends
    // at the home.
    EXPECT_EQ (platform::chooserStart (projects, false), home);
    // The true says that the wanted path is a file: its folder is replaced by one that exists,
    // while its name is kept.
    EXPECT_EQ (platform::chooserStart (brenvoDocs.getChildFile ("Píseň.brenvobalik"), true),
               home.getChildFile (juce::String::fromUTF8 ("Píseň.brenvobalik")));

    ASSERT_TRUE (documents.createDirectory());
    // Documents is there but Brenvo inside it is not, so the start is one level higher than usual.
    EXPECT_EQ (platform::chooserStart ({}, false), documents);

    ASSERT_TRUE (brenvoDocs.createDirectory());
    EXPECT_EQ (platform::chooserStart ({}, false), brenvoDocs);
    EXPECT_EQ (platform::chooserStart (projects, false), brenvoDocs);
    // Only the missing Projekty level drops out: Brenvo/Projekty/A.brenvo becomes Brenvo/A.brenvo.
    EXPECT_EQ (platform::chooserStart (projects.getChildFile ("A.brenvo"), true), brenvoDocs.getChildFile ("A.brenvo"));

    // The wanted place once it exists, a file in it even before the file does.
    ASSERT_TRUE (projects.createDirectory());
    EXPECT_EQ (platform::chooserStart (projects, false), projects);
    // A.brenvo itself was never created; it is enough that its folder exists.
    EXPECT_EQ (platform::chooserStart (projects.getChildFile ("A.brenvo"), true), projects.getChildFile ("A.brenvo"));
    // A file where a folder is wanted is not a folder to open.
    const auto plain = brenvoDocs.getChildFile ("soubor");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    EXPECT_EQ (platform::chooserStart (plain, false), brenvoDocs);
}

TEST (UserFolders, MusicFolderOnlyWhenItExists)
{
    auto home = test::freshFolder ("home");
    ScopedEnvironment h ("HOME", home.getFullPathName());
    ScopedEnvironment c ("XDG_CONFIG_HOME", nullptr), m ("XDG_MUSIC_DIR", nullptr);

    // An empty juce::File stands for no folder. This differs from documentsFolder, which names its
    // default even when nothing is there.
    EXPECT_EQ (platform::musicFolder(), juce::File()) << "no ~/Music: no start folder";
    ASSERT_TRUE (home.getChildFile ("Music").createDirectory());
    EXPECT_EQ (platform::musicFolder(), home.getChildFile ("Music"));

    auto userDirs = home.getChildFile (".config/user-dirs.dirs");
    userDirs.getParentDirectory().createDirectory();
    ASSERT_TRUE (userDirs.replaceWithText ("XDG_MUSIC_DIR=\"$HOME/Hudba\"\n"));
    // ~/Music exists by now, but once the file names another folder there is no falling back to
    // it.
    EXPECT_EQ (platform::musicFolder(), juce::File()) << "the named folder is missing";
    ASSERT_TRUE (home.getChildFile ("Hudba").createDirectory());
    EXPECT_EQ (platform::musicFolder(), home.getChildFile ("Hudba"));

    const auto elsewhere = test::freshFolder ("songs");
    ScopedEnvironment e ("XDG_MUSIC_DIR", elsewhere.getFullPathName());
    // Hudba still exists and the file still names it, so this result shows that the variable takes
    // precedence.
    EXPECT_EQ (platform::musicFolder(), elsewhere);
}
