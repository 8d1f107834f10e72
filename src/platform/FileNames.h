#pragma once

#include <juce_core/juce_core.h>

// The one way a name that a user typed (or a file brought in) becomes a file name. Names are
// joined to their folder as text: juce::File::getChildFile would read "~" as a home folder and
// "." or ".." as folders, and "/" would climb anywhere.
namespace brenvo::platform
{
// Room for a number, an extension and the atomic writer's temporary name within the 255 bytes a
// Linux file name holds; Czech letters take two bytes each.
constexpr int maxFileNameBytes = 200;

// The name without the characters JUCE's createLegalFileName removes and without control
// characters, trimmed, cut as that function cuts (128 characters) and then to maxFileNameBytes
// of UTF-8 without splitting a character. Empty when nothing usable is left, also for ".", ".."
// and other names made only of dots.
juce::String legalFileName (const juce::String& name);

// The folder with every link on its path resolved, itself included; the part that does not exist
// yet is added as written.
juce::File realFolder (const juce::File& folder);

// Where the file's name really lies: the links of its folders resolved, the last step kept as it
// is, so a link is the link itself and never its target.
juce::File realLocation (const juce::File& file);

// True when `file` lies inside `folder` (at any depth): realLocation (file) below realFolder (folder)
// on whole names. A name reached through a link that leads out of the folder is not inside.
bool liesInside (const juce::File& file, const juce::File& folder);

// folder + "/" + legalFileName (name) + extension, or an empty File when the name gives no legal
// name or the result would not be a direct child of the folder.
juce::File childFileNamed (const juce::File& folder, const juce::String& name, const juce::String& extension = {});

// childFileNamed, or when that exists the first free numbered name by JUCE's rules of
// getNonexistentChildFile: "name2", "name_2" after a digit, or "name(2)" with brackets (and
// always brackets when the name already ends in a bracketed number, which then continues).
// Creates nothing. Empty when the name gives no legal name.
juce::File freeChildFileNamed (const juce::File& folder, const juce::String& name, const juce::String& extension,
                               bool numbersInBrackets);
} // namespace brenvo::platform
