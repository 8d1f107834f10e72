#pragma once

#include "platform/JsonReader.h"

#include <juce_core/juce_core.h>

#include <memory>

// The one way the program reads a file: only regular files (a pipe or device named where a file
// belongs would block the reader), never more than a cap, and JSON and XML checked before the
// framework's recursive parsers see them, so that no file can exhaust the stack.
namespace brenvo
{
// Settings, lists and profiles are kilobytes; nothing of theirs comes near this.
constexpr juce::int64 maxSettingsFileBytes = juce::int64 (16) << 20;

// What a file of one kind may hold, counted on its text before the framework parses it: each new
// key or attribute name enters the framework's sorted pool of names at a cost that grows with the
// pool, and each value takes memory. Far above anything the program writes.
struct ReadLimits
{
    int names;          // distinct JSON keys or XML attribute names
    juce::int64 values; // JSON members and array items, XML elements and attributes
};

constexpr ReadLimits settingsReadLimits { 4096, 1 << 20 };

enum class ReadProblem
{
    none,
    missing,
    noPermission,
    folder,
    notAFile,  // a pipe, device or socket
    tooLarge,
    unreadable,
    stopped    // the progress callback answered false
};

// Why the file is no regular file that can be read (none when it is one), with its size.
ReadProblem regularFileProblem (const juce::File& file, juce::int64& size);

// Reads a regular file whole. Anything else is refused without being opened, as is a file of
// more than maxBytes.
ReadProblem readFileBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

// The same as text: UTF-16 by its byte-order mark, else UTF-8 (a byte-order mark skipped) with each
// byte that is no character marked (decodeUtf8Marked; as U+FFFD unless told otherwise), never the
// whole file read again in another encoding. The text ends at a zero byte.
ReadProblem readFileText (const juce::File& file, juce::int64 maxBytes, juce::String& text);

// How a byte that is no character is marked in decoded text: as U+FFFD, or as the lone surrogate
// U+DC00 + byte (U+DC80 ... U+DCFF), the writer's escape of it, which keeps the byte for a reader
// that takes it back where a text is a file's path (BytePath) and marks it elsewhere
// (markLoneSurrogates).
enum class ByteMark
{
    replacement,
    surrogate
};

// The same for large files, telling the share read after every few megabytes; `invalidBytes`, when
// given, counts the bytes marked.
ReadProblem readFileText (const juce::File& file, juce::int64 maxBytes, juce::String& text, const ReadProgress& progress,
                          int* invalidBytes = nullptr, ByteMark mark = ByteMark::replacement);

// A file's bytes as readFileText decodes them, counting the bytes marked.
juce::String decodeFileText (const juce::MemoryBlock& data, int& invalidBytes);

// A short Czech sentence for the problem, naming the file.
juce::String readProblemText (ReadProblem problem, const juce::File& file);

// The length of the UTF-8 character at s (n > 0 bytes left), or 0 when the bytes are no character
// in its shortest form. The framework's decoder reads overlong forms, stray continuation bytes and
// cut sequences as other characters, ASCII brackets among them: the parsers get only text whose
// every character passes, so that checks of its bytes see what the parsers read.
size_t utf8CharacterLength (const char* s, size_t n);

// Whether all bytes are characters by utf8CharacterLength.
bool isShortestFormUtf8 (const char* s, size_t n);

// As utf8CharacterLength, and 0 for a surrogate too: the length of a Unicode character's UTF-8.
size_t utf8ScalarLength (const char* s, size_t n);

// Where the first byte that starts no character by utf8ScalarLength is; n when there is none.
size_t firstInvalidUtf8 (const char* s, size_t n);

// UTF-8 bytes as text with each byte that starts no character by utf8ScalarLength (a stray or cut
// byte, an overlong form, a surrogate, a value beyond U+10FFFF) marked, and counted.
juce::String decodeUtf8Marked (const char* s, size_t n, int& invalidBytes, ByteMark mark = ByteMark::replacement);

// A JSON parser that reads as the framework's (parseJsonText) behind checks of the text: only
// characters in their shortest UTF-8 form, no nesting deeper than maxNestingDepth,
// no lone minus sign (the parser reads past the end after one), and integers too long for it
// rewritten as the doubles they stand for, numbers beyond the range of a double as the largest
// double of their sign (so that what is read is written back as read), and no more names and
// values than the limits. Only an object or array at the top is a value. False with a short Czech
// reason, also for empty text.
bool parseJsonChecked (const juce::String& text, juce::var& result, juce::String& error,
                       const ReadLimits& limits = settingsReadLimits);

// The same for large text: the checks and the parse (parseJsonText) tell their progress as they
// go. When the callback stops them: false with an empty error.
bool parseJsonChecked (const juce::String& text, juce::var& result, juce::String& error, const ReadLimits& limits,
                       const ReadProgress& progress);

// Whether parseJsonChecked would take the text as far as its names and values go; false with its
// Czech reason. Cheap: nothing is parsed.
bool jsonWithinLimits (const juce::String& text, const ReadLimits& limits, juce::String& error);

// The framework's XML parser behind a check that the text is UTF-8 in shortest forms and plain,
// well-formed XML of the kind the framework writes (elements, attributes, text, comments, CDATA, the
// predefined and numeric character references, processing instructions before the root element)
// nested no deeper than maxNestingDepth and within the limits. No document type declarations:
// their entities expand recursively. References to lone surrogates read back as toXmlText wrote
// them (restoreXmlBytes). Null with a Czech reason.
std::unique_ptr<juce::XmlElement> parseXmlChecked (const juce::String& text, juce::String& error,
                                                   const ReadLimits& limits = settingsReadLimits);

// Whether parseXmlChecked would take the text as far as its characters, form, depth, names and
// values go; false with its Czech reason. Nothing is parsed.
bool xmlWithinLimits (const juce::String& text, const ReadLimits& limits, juce::String& error);

// The checked parsers over a file read as above.
bool readJsonFile (const juce::File& file, juce::var& result, juce::String& error, juce::int64 maxBytes = maxSettingsFileBytes,
                   const ReadLimits& limits = settingsReadLimits);
std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::String& error,
                                               juce::int64 maxBytes = maxSettingsFileBytes,
                                               const ReadLimits& limits = settingsReadLimits);

// Settings files: a missing file gives the default (void, null or empty text) quietly. JSON and XML
// are read with invalid bytes marked (kept aside and told, see takeMarkedSettings); settings text,
// a list of names the program wrote, byte for byte as written. A file that
// cannot be used gives the default too and is kept aside first, so the next save loses nothing:
// JSON whose top is no object (or, with listKey, no object holding an array under that key), XML
// whose root element has another name.
juce::var readSettingsJson (const juce::File& file, const juce::Identifier& listKey = {});
std::unique_ptr<juce::XmlElement> readSettingsXml (const juce::File& file, const juce::String& rootTag);
juce::String readSettingsText (const juce::File& file, juce::int64 maxBytes = maxSettingsFileBytes);

// What the settings readers above kept aside since the last call, a Czech line for each file
// ("<path>: <reason> <where its copy is>"), so that the window can tell the user. A damaged content
// is told once: the same file read again at the next start, with its copy already there, is not.
juce::StringArray takeKeptAsideSettings();

// The same for settings files read with bytes that are no UTF-8, marked as U+FFFD: a Czech line
// for each ("<path>: N bajtů ... <where its original is>"), each content told once.
juce::StringArray takeMarkedSettings();

// Keeps a settings file that could not be used beside itself as "<name>-poskozene<.ext>"
// (numbered "(2)", "(3)" ... when taken), unless a copy with the same content is already there.
// A file above maxSettingsFileBytes is moved there instead of copied. Empty files, and things
// that are no regular file, have nothing worth keeping: true without a copy. False with a Czech
// reason when the content could not be kept.
bool keepFileAside (const juce::File& file, juce::String& error);
} // namespace brenvo
