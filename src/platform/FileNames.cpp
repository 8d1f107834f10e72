/*
 * Turns text into file names and finds paths for them that stay within a given folder. A name is
 * first cleaned, then joined to the folder as text, and the result is accepted once the parsed
 * file still has that folder and name and its real location lies inside. The numbering tries
 * candidates through the same checks. An empty juce::File means refusal throughout, so callers
 * must test for it before touching the disk.
 */
#include "platform/FileNames.h"

#include <cstdlib>
#include <cstring>

#include <limits.h>

namespace brenvo::platform
{
juce::String legalFileName (const juce::String& name)
{
    juce::String cleaned;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= 0x20 && c != 0x7f)
            cleaned += c;
    }

    cleaned = juce::File::createLegalFileName (cleaned.trim()).trim();
    // The limit counts UTF-8 bytes but the cut takes whole characters, so a multi-byte character
    // is never split.
    while ((int) std::strlen (cleaned.toRawUTF8()) > maxFileNameBytes)
        cleaned = cleaned.dropLastCharacters (1).trimEnd();

    // A leading dot hides the file here, and listings leave hidden files out.
    while (cleaned.startsWithChar ('.'))
        cleaned = cleaned.substring (1).trimStart();
    // Can be empty: a name of dots alone, such as "...", loses them all.
    return cleaned;
}

namespace
{
juce::String joined (const juce::String& folder, const juce::String& name)
{
    return folder.endsWithChar ('/') ? folder + name : folder + "/" + name;
}

// realpath of the longest part that exists, then the rest step by step as text (what does not
// exist holds no links).
juce::String resolvedPath (const juce::String& path)
{
    // realpath would resolve a relative path against the working directory, so it is handed back
    // unchanged.
    if (! path.startsWithChar ('/'))
        return path;
    auto existing = path;
    juce::StringArray rest;
    // Steps are taken off the end until realpath succeeds, so rest holds the last step first and
    // is read backwards. With /a/link pointing to /b and nothing below it, /a/link/new/x leaves
    // rest as x, new and gives /b/new/x.
    for (;;)
    {
        if (char* real = ::realpath (existing.toRawUTF8(), nullptr))
        {
            auto result = juce::String::fromUTF8 (real);
            std::free (real);
            for (int i = rest.size(); --i >= 0;)
            {
                if (rest[i] == "..")
                    result = result.upToLastOccurrenceOf ("/", false, false);
                else if (rest[i].isNotEmpty() && rest[i] != ".")
                    result = joined (result, rest[i]);
                // A ".." on a path one level deep, such as /b, cuts it to nothing; the root is its
                // own parent.
                if (result.isEmpty())
                    result = "/";
            }
            return result;
        }
        const int slash = existing.lastIndexOfChar ('/');
        rest.add (existing.substring (slash + 1));
        existing = slash <= 0 ? juce::String ("/") : existing.substring (0, slash);
    }
}
} // namespace

juce::File realFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return {};
    return juce::File (resolvedPath (folder.getFullPathName()));
}

juce::File realLocation (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto name = file.getFileName();
    if (file == juce::File() || path == "/" || name.isEmpty() || name == "." || name == "..")
        return realFolder (file);
    // Only the parent is resolved, so a link counts as being where it lies, not where it points.
    return juce::File (joined (resolvedPath (file.getParentDirectory().getFullPathName()), name));
}

bool liesInside (const juce::File& file, const juce::File& folder)
{
    if (folder == juce::File() || file == juce::File())
        return false;
    const auto root = realFolder (folder).getFullPathName();
    if (root.isEmpty())
        return false;
    const auto path = realLocation (file).getFullPathName();
    // The closing slash keeps /a/bc from passing as inside /a/b, and the length test below
    // excludes the folder itself.
    const auto prefix = root.endsWithChar ('/') ? root : root + "/";
    return path.length() > prefix.length() && path.startsWith (prefix);
}

juce::File childFileNamed (const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    const auto legal = legalFileName (name);
    if (legal.isEmpty() || folder == juce::File())
        return {};

    const auto fileName = legal + extension;
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    // The extension is not cleaned, so a slash in it is caught here: the parsed file name then
    // differs from fileName.
    if (file.getParentDirectory() != folder || file.getFileName() != fileName || ! liesInside (file, folder))
        return {};
    return file;
}

juce::File freeChildFileNamed (const juce::File& folder, const juce::String& name, const juce::String& extension,
                               bool numbersInBrackets)
{
    auto file = childFileNamed (folder, name, extension);
    if (file == juce::File() || ! file.exists())
        return file;

    // The numbering of juce::File::getNonexistentChildFile, on names joined as text.
    auto prefix = legalFileName (name);
    int number = 1;
    if (prefix.trim().endsWithChar (')'))
    {
        numbersInBrackets = true;
        const auto open = prefix.lastIndexOfChar ('('), close = prefix.lastIndexOfChar (')');
        // "Song (3)" gives number 3 and prefix "Song ", so the first try is "Song (4)". Requiring
        // open > 0 keeps a name like "(3)" from losing its whole prefix.
        if (open > 0 && close > open && prefix.substring (open + 1, close).containsOnly ("0123456789"))
        {
            number = prefix.substring (open + 1, close).getIntValue();
            prefix = prefix.substring (0, open);
        }
    }

    // Leaves room for the number, so that it is never cut off again.
    while ((int) std::strlen (prefix.toRawUTF8()) > maxFileNameBytes - 12)
        prefix = prefix.dropLastCharacters (1);

    for (int attempt = 0; attempt < 100000; ++attempt)
    {
        auto numbered = prefix;
        if (numbersInBrackets)
            numbered << '(' << ++number << ')';
        else
        {
            // Keeps the number apart from the name's own digits: "Take 7" becomes "Take 7_2",
            // while "Song" becomes "Song2".
            if (juce::CharacterFunctions::isDigit (prefix.getLastCharacter()))
                numbered << '_';
            numbered << ++number;
        }
        file = childFileNamed (folder, numbered, extension);
        // An empty file also ends the search, since a refused name is passed on to the caller.
        if (file == juce::File() || ! file.exists())
            return file;
    }
    return {};
}
} // namespace brenvo::platform
