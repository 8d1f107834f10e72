// libFuzzer target over the readers of every file the program reads. Any bytes given as a project,
// a settings file (sound presets, voice profile, shortcuts), the device state or the plug-in list
// must either be read into sane values or be refused with a reason; nothing may crash. Each input
// goes to every reader, so one run of the fuzzer covers them all in its time. An input that
// starts "#x<count>\n" is a pattern for a long file (see expand), so that small inputs reach the
// readers' limits on names and values.
#include "effects/VoiceProfile.h"
#include "effects/plugins/KnownPlugins.h"
#include "engine/AudioPresets.h"
#include "platform/GuardedReader.h"
#include "platform/JsonCheck.h"
#include "platform/JsonReader.h"
#include "platform/JsonText.h"
#include "platform/XmlText.h"
#include "platform/Locks.h"
#include "project/AudioFormats.h"
#include "project/ProjectJson.h"
#include "support/FrameworkJson.h"
#include "support/ToneFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
juce::File& workFolder()
{
    static juce::File folder;
    return folder;
}

juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    return manager;
}

void check (bool condition, const char* what)
{
    if (! condition)
    {
        fprintf (stderr, "file reader fuzz: %s\n", what);
        std::abort();
    }
}

bool load (const juce::String& text, brenvo::Project& project, juce::String& error)
{
    std::vector<brenvo::Track> tracks;
    int missing = -1;
    const auto projectFile = workFolder().getChildFile ("projekt.brenvo");
    if (! brenvo::readProjectText (text, projectFile, project, formats(), tracks, missing, error))
        return false;

    check (! tracks.empty() && missing >= 0, "a loaded project has tracks and a count");
    const brenvo::ScopedLock sl (project.lock);
    std::swap (project.tracks, tracks);
    return true;
}

void readAsProject (const juce::String& text)
{
    const auto projectFile = workFolder().getChildFile ("projekt.brenvo");

    brenvo::Project project;
    juce::String error;
    if (! load (text, project, error))
    {
        check (error.isNotEmpty(), "a refused project gives a reason");
        return;
    }

    // Loading what was written changes nothing more: the reader's repairs are complete in one pass.
    const auto written = brenvo::projectToText (project, projectFile);
    brenvo::Project again;
    check (load (written, again, error), "a written project reads back");
    check (brenvo::projectToText (again, projectFile) == written, "a written project reads back the same");
}

// The distinct member names anywhere in a parsed value.
int namesIn (const juce::var& value)
{
    std::set<juce::String> names;
    std::vector<juce::var> open { value };
    while (! open.empty())
    {
        const auto v = open.back();
        open.pop_back();
        if (auto* object = v.getDynamicObject())
            for (const auto& property : object->getProperties())
            {
                names.insert (property.name.toString());
                open.push_back (property.value);
            }
        else if (const auto* items = v.getArray())
            open.insert (open.end(), items->begin(), items->end());
    }
    return (int) names.size();
}

// Read with and without progress, a text is taken or refused alike and gives the same value.
void compareParsers (const juce::String& text, const juce::var& value, const juce::String& error)
{
    juce::var stepped;
    juce::String steppedError;
    const bool ok = brenvo::parseJsonChecked (text, stepped, steppedError, brenvo::settingsReadLimits, [] (double) { return true; });
    check (ok == error.isEmpty() && steppedError == error, "both parsers take or refuse a text alike");
    check (! ok || juce::JSON::toString (stepped) == juce::JSON::toString (value), "both parsers read the same value");
}

// The same value, to the types of its numbers and the order of its members; juce::var's own
// comparison takes 1, 1.0 and "1" as equal.
bool sameValue (const juce::var& a, const juce::var& b)
{
    if (a.isInt() != b.isInt() || a.isInt64() != b.isInt64() || a.isDouble() != b.isDouble() || a.isBool() != b.isBool()
        || a.isString() != b.isString() || a.isVoid() != b.isVoid() || a.isUndefined() != b.isUndefined()
        || a.isArray() != b.isArray() || a.isObject() != b.isObject())
        return false;
    if (a.isDouble())
    {
        const double x = a, y = b;
        return std::memcmp (&x, &y, sizeof (double)) == 0;
    }
    if (a.isInt() || a.isInt64() || a.isBool())
        return (juce::int64) a == (juce::int64) b;
    // Byte for byte: the framework's comparison ends at a byte it decodes as 0.
    if (a.isString())
        return std::strcmp (a.toString().toRawUTF8(), b.toString().toRawUTF8()) == 0;
    if (const auto* items = a.getArray())
    {
        const auto* others = b.getArray();
        if (items->size() != others->size())
            return false;
        for (int i = 0; i < items->size(); ++i)
            if (! sameValue (items->getReference (i), others->getReference (i)))
                return false;
        return true;
    }
    if (a.isObject())
    {
        const auto& mine = a.getDynamicObject()->getProperties();
        const auto& theirs = b.getDynamicObject()->getProperties();
        if (mine.size() != theirs.size())
            return false;
        for (int i = 0; i < mine.size(); ++i)
            if (mine.getName (i) != theirs.getName (i) || ! sameValue (mine.getValueAt (i), theirs.getValueAt (i)))
                return false;
        return true;
    }
    return true;
}

// The program's parser reads what the framework's reads, as the framework reads it: taken or
// refused alike, with the same description of the fault, and the same value (its escaped
// surrogates read as the program reads them). Compared on the text
// the checks pass and rewrite, the only text the framework's parser reads soundly (it recurses
// without a bound, and reads past the end after a lone minus sign).
void compareWithFramework (const juce::String& text)
{
    juce::String checked, error;
    if (! brenvo::checkJsonForParser (text, checked, error, brenvo::projectReadLimits))
        return;
    juce::var ours, theirs;
    bool stopped = false;
    const auto mine = brenvo::parseJsonText (checked, ours, {}, stopped);
    const auto framework = juce::JSON::parse (checked, theirs);
    check (mine.wasOk() == framework.wasOk(), "the program's parser and the framework's take or refuse a text alike");
    check (mine.getErrorMessage() == framework.getErrorMessage(), "both parsers describe a fault alike");
    check (! mine.wasOk() || sameValue (ours, brenvo::test::frameworkValueAsRead (theirs)),
           "the program's parser reads the value the framework's reads");
}

void readAsSettingsJson (const juce::String& text)
{
    compareWithFramework (text);

    juce::var value;
    juce::String error;
    const bool parsed = brenvo::parseJsonChecked (text, value, error);
    compareParsers (text, value, error);
    if (! parsed)
    {
        check (error.isNotEmpty(), "refused JSON gives a reason");
        return;
    }

    check (namesIn (value) <= brenvo::settingsReadLimits.names, "accepted JSON holds no more names than the limit");

    // What the program's writer makes of it reads back as the same value.
    const auto written = brenvo::toJsonText (value);
    juce::var again;
    check (brenvo::parseJsonChecked (written, again, error), "written JSON reads back");
    check (brenvo::toJsonText (again) == written, "written JSON reads back the same");

    const auto presets = audioPresetsFromVar (value);
    for (const auto& p : presets.presets)
        check (p.name.isNotEmpty(), "every sound preset has a name");
    check (presets.selected >= -1 && presets.selected < (int) presets.presets.size(), "the chosen preset exists");

    VoiceProfile profile;
    profile.loadFromValue (value);
    for (int note = VoiceProfile::lowestNote; note <= VoiceProfile::highestNote; ++note)
    {
        const auto& n = profile.statsFor (note);
        check (n.strength.load() >= 0.4f && n.strength.load() <= 1.0f, "a note's strength stays in 0.4 ... 1");
        check (n.formantOffset.load() >= 0.0f && n.formantOffset.load() <= 0.45f, "a formant offset stays in 0 ... 0.45");
        check (std::isfinite (n.seconds.load()) && std::isfinite (n.centsSum.load()), "learned values are finite");
    }
}

int depthOf (const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> open { { &root, 1 } };
    while (! open.empty())
    {
        const auto [e, depth] = open.back();
        open.pop_back();
        deepest = std::max (deepest, depth);
        for (auto* child : e->getChildIterator())
            open.push_back ({ child, depth + 1 });
    }
    return deepest;
}

void readAsXml (const juce::String& text)
{
    juce::String error;
    const auto xml = brenvo::parseXmlChecked (text, error);
    if (xml == nullptr)
    {
        check (error.isNotEmpty(), "refused XML gives a reason");
        return;
    }

    // The check in front of the framework's parser promised this depth and these names.
    check (depthOf (*xml) <= brenvo::maxNestingDepth, "accepted XML is no deeper than the limit");
    std::set<juce::String> names;
    std::vector<const juce::XmlElement*> open { xml.get() };
    while (! open.empty())
    {
        const auto* e = open.back();
        open.pop_back();
        // Reaching an attribute by index walks the list: looking at the first few hundred keeps a
        // file of one element with a quarter of a million attributes from taking minutes here.
        const int attributes = std::min (e->getNumAttributes(), 512);
        for (int i = 0; i < attributes; ++i)
            names.insert (e->getAttributeName (i));
        for (auto* child : e->getChildIterator())
            open.push_back (child);
    }
    check ((int) names.size() <= brenvo::settingsReadLimits.names, "accepted XML holds no more names than the limit");

    // What the program writes of it (the device state and the plug-in list are written that way)
    // reads back as the same tree.
    const auto again = brenvo::parseXmlChecked (brenvo::toXmlText (*xml), error);
    check (again != nullptr, "written XML reads back");
    check (again->isEquivalentTo (xml.get(), false), "written XML reads back the same");

    brenvo::KnownPlugins list;
    list.recreateFromXml (*xml);
    juce::PluginDescription description;
    description.loadFromXml (*xml);
}
// "#x<count>\n<head>@<body>@<tail>": the body repeated count times (at most 400,000), each "$" in
// it replaced by the repetition's number. Null for any other input.
std::unique_ptr<juce::MemoryBlock> expand (const std::uint8_t* data, std::size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);
    if (input.rfind ("#x", 0) != 0)
        return {};
    const auto lineEnd = input.find ('\n');
    const auto first = input.find ('@', lineEnd);
    const auto second = first == std::string::npos ? first : input.find ('@', first + 1);
    if (lineEnd == std::string::npos || lineEnd > 8 || second == std::string::npos)
        return {};

    const int count = std::min (std::atoi (input.c_str() + 2), 400000);
    const auto body = input.substr (first + 1, second - first - 1);
    juce::MemoryOutputStream out;
    out.write (input.data() + lineEnd + 1, first - lineEnd - 1);
    for (int i = 0; i < count && out.getDataSize() < ((size_t) 16 << 20); ++i)
        for (const char c : body)
            c == '$' ? (void) (out << i) : (void) out.writeByte (c);
    out.write (input.data() + second + 1, size - second - 1);
    return std::make_unique<juce::MemoryBlock> (out.getData(), out.getDataSize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& folder = workFolder();
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brenvo-fuzz", "");
    folder.createDirectory();
    // The project seeds play Zvuk/a.wav, b.wav and c.wav beside the project file.
    brenvo::test::writeToneFile (folder.getChildFile ("Zvuk/a.wav"), 16000, 0.2f);
    brenvo::test::writeToneFile (folder.getChildFile ("Zvuk/b.wav"), 8000, 0.2f);
    brenvo::test::writeToneFile (folder.getChildFile ("Zvuk/c.wav"), 24000, 0.2f);
    brenvo::registerAudioFormats (formats());
    std::atexit ([] { workFolder().deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto expanded = expand (data, size);
    if (expanded != nullptr)
    {
        data = static_cast<const std::uint8_t*> (expanded->getData());
        size = expanded->getSize();
    }

    // Decoded as the guarded reader decodes a file.
    int invalidBytes = 0;
    const auto text = brenvo::decodeFileText (juce::MemoryBlock (data, size), invalidBytes);
    readAsProject (text);
    readAsSettingsJson (text);
    readAsXml (text);

    // XML also arrives inside other files (a plug-in's description in a project), where nothing
    // has made sure it is valid UTF-8.
    const auto raw = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    if (raw != text)
        readAsXml (raw);
    return 0;
}
