// Paths as bytes: names a song or a package may hold that are no UTF-8 (a Latin-2 folder, a cut
// sequence) keep every byte through each operation, and become the framework's text only to be
// shown (U+FFFD) or stored (the "\udcXX" escape).

#include "platform/BytePath.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using namespace brenvo;

namespace
{
const juce::String mark = juce::String::charToString ((juce::juce_wchar) 0xfffd);

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// A file of these bytes at the path, its folders made.
void put (const BytePath& path, const std::string& content)
{
    ASSERT_TRUE (path.parent().createFolder()) << path.bytes();
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE (fd, 0) << path.bytes();
    ASSERT_EQ (::write (fd, content.data(), content.size()), (ssize_t) content.size());
    ::close (fd);
}
} // namespace

// Each part of a path, with a lone byte, a cut three-byte sequence, or none: the parts come back
// byte for byte, the stored text reads back as the same bytes and is UTF-8, the display marks
// each bad byte, and only a UTF-8 path becomes the framework's file.
TEST (BytePath, PartsStoredAndShownTextKeepEveryByte)
{
    struct Case
    {
        const char* what;
        std::string path, parent, name, stem, extension;
        const char* stored; // the text, each bad byte as U+DC00 + byte
        const char* shown;  // with U+FFFD
        bool utf8;
    };
    const Case cases[] = {
        { "plain Czech", "/h/Nahr\xc3\xa1vky/zp\xc4\x9bv.wav", "/h/Nahr\xc3\xa1vky", "zp\xc4\x9bv.wav", "zp\xc4\x9bv", ".wav",
          "/h/Nahr\xc3\xa1vky/zp\xc4\x9bv.wav", "/h/Nahr\xc3\xa1vky/zp\xc4\x9bv.wav", true },
        { "Latin-2 folder", "/h/Nahr\xe1vky/zpev.wav", "/h/Nahr\xe1vky", "zpev.wav", "zpev", ".wav",
          "/h/Nahr\xed\xb3\xa1vky/zpev.wav", "/h/Nahr\xef\xbf\xbdvky/zpev.wav", false },
        { "cut sequence ending the name", "/h/a/zpev\xe2\x82", "/h/a", "zpev\xe2\x82", "zpev\xe2\x82", "",
          "/h/a/zpev\xed\xb3\xa2\xed\xb2\x82", "/h/a/zpev\xef\xbf\xbd\xef\xbf\xbd", false },
        { "byte in the extension", "/h/zpev.wa\xe1", "/h", "zpev.wa\xe1", "zpev", ".wa\xe1",
          "/h/zpev.wa\xed\xb3\xa1", "/h/zpev.wa\xef\xbf\xbd", false },
        { "byte in the first folder", "/\xe1/b/c.wav", "/\xe1/b", "c.wav", "c", ".wav",
          "/\xed\xb3\xa1/b/c.wav", "/\xef\xbf\xbd/b/c.wav", false },
        { "a dot first is no extension", "/h/.skryty", "/h", ".skryty", ".skryty", "", "/h/.skryty", "/h/.skryty", true },
        { "the bytes of a surrogate", "/h/\xed\xb3\xa1", "/h", "\xed\xb3\xa1", "\xed\xb3\xa1", "",
          "/h/\xed\xb3\xad\xed\xb2\xb3\xed\xb2\xa1", "/h/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const BytePath p (c.path);
        EXPECT_EQ (p.bytes(), c.path);
        EXPECT_EQ (p.parent().bytes(), c.parent);
        EXPECT_EQ (p.name(), c.name);
        EXPECT_EQ (p.stem(), c.stem);
        EXPECT_EQ (p.extension(), c.extension);
        EXPECT_EQ (p.isUtf8(), c.utf8);

        const auto stored = storedTextOf (p.bytes());
        EXPECT_EQ (std::string (stored.toRawUTF8()), std::string (c.stored));
        EXPECT_EQ (bytesOfStoredText (stored), c.path);
        EXPECT_EQ (std::string (p.displayText().toRawUTF8()), std::string (c.shown));
        EXPECT_EQ (p.frameworkFile() != juce::File(), c.utf8);
        if (c.utf8)
            EXPECT_EQ (p.frameworkFile().getFullPathName(), utf8 (c.path.c_str()));
    }
}

// A stored path resolves against the song's folder as the framework's getChildFile did, escapes
// and all, and the path written back is the one the framework's getRelativePathFrom wrote.
TEST (BytePath, StoredPathsResolveAndRelateAsTheFrameworkDid)
{
    const BytePath folder ("/home/u/Projekty/Song");
    const struct
    {
        const char* stored;
        const char* resolved;
    } resolves[] = {
        { "Zvuk/a.wav", "/home/u/Projekty/Song/Zvuk/a.wav" },
        { "Zvuk\\a.wav", "/home/u/Projekty/Song/Zvuk/a.wav" },
        { "../../Nahr\xed\xb3\xa1vky/./zpev.wav", "/home/u/Nahr\xe1vky/zpev.wav" },
        { "/mnt/usb//Nahr\xed\xb3\xa1vky/", "/mnt/usb/Nahr\xe1vky" },
        { "~zpev.wav", "/home/u/Projekty/Song/~zpev.wav" },
        { "", "" },
    };
    for (const auto& r : resolves)
        EXPECT_EQ (BytePath::resolve (folder, utf8 (r.stored)).bytes(), std::string (r.resolved)) << r.stored;
    const auto home = BytePath::of (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_EQ (BytePath::resolve (folder, "~/Hudba/a.wav"), home.child ("Hudba/a.wav"));

    for (const char* target : { "/home/u/Projekty/Song/Zvuk/a.wav", "/home/u/Projekty/Jina/a.wav", "/home/u/a.wav",
                                "/mnt/usb/a.wav", "/home/u/Projekty/Song", "/home/u/Projekty/Songy/a.wav" })
    {
        const juce::File asFile (target);
        EXPECT_EQ (BytePath (target).relativeFrom (folder),
                   std::string (asFile.getRelativePathFrom (folder.frameworkFile()).toRawUTF8()))
            << target;
    }
    EXPECT_EQ (BytePath ("/home/u/Nahr\xe1vky/zpev.wav").relativeFrom (folder), "../../Nahr\xe1vky/zpev.wav");
}

// On the disk: a folder and file named by bytes are made, listed, read (also through the
// framework's file that names the open file), copied to a free numbered name and removed, and
// "lies inside" follows the links of the folders but not the last step.
TEST (BytePath, FilesNamedByBytesAreMadeFoundReadAndRemoved)
{
    const auto root = BytePath::of (test::freshFolder ("bytepath"));
    const auto folder = root.child ("Nahr\xe1vky");
    const auto audio = folder.child ("zpev\xe2\x82.wav");
    put (audio, "RIFF a few bytes");

    EXPECT_TRUE (folder.isFolder());
    juce::int64 size = 0;
    EXPECT_TRUE (audio.isRegularFile (&size));
    EXPECT_EQ (size, 16);
    const auto entries = root.list();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].name, "Nahr\xe1vky");
    EXPECT_TRUE (entries[0].folder);

    auto in = audio.openInput();
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (in->readEntireStreamAsString(), "RIFF a few bytes");
    {
        const ReadableFile readable (audio);
        ASSERT_NE (readable.file(), juce::File());
        EXPECT_EQ (readable.file().loadFileAsString(), "RIFF a few bytes");
        EXPECT_EQ (ReadableFile (root.child ("chybi")).file(), juce::File());
    }

    // Numbered as the framework numbers: name(2), and a bracketed number goes on.
    EXPECT_EQ (folder.freeChild ("zpev\xe2\x82", ".wav").name(), "zpev\xe2\x82(2).wav");
    put (folder.child ("take(4).wav"), "x");
    EXPECT_EQ (folder.freeChild ("take(4)", ".wav").name(), "take(5).wav");
    EXPECT_EQ (folder.freeChild ("nova", ".wav").name(), "nova.wav");

    // Inside on real locations: through a linked folder yes, a link out of the folder as itself.
    ASSERT_EQ (::symlink (folder.c_str(), root.child ("odkaz").c_str()), 0);
    EXPECT_TRUE (root.child ("odkaz").child (audio.name()).liesInside (folder));
    EXPECT_TRUE (audio.liesInside (root.child ("odkaz")));
    EXPECT_FALSE (folder.liesInside (folder));
    EXPECT_FALSE (root.child ("Nahr\xe1vky2/x.wav").liesInside (folder));

    const auto moved = folder.child ("jinam\xe1.wav");
    EXPECT_TRUE (audio.moveTo (moved));
    EXPECT_FALSE (audio.exists());
    EXPECT_TRUE (moved.isRegularFile());
    EXPECT_TRUE (moved.removeFile());
    EXPECT_FALSE (folder.removeFile()) << "a folder is never removed as a file";
    EXPECT_TRUE (folder.removeTree());
    EXPECT_TRUE (root.child ("odkaz").isLink()) << "the link goes only with its own folder";
    EXPECT_FALSE (folder.exists());
}
