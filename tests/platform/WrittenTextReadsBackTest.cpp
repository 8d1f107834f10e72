// What the program's JSON and XML writers write, its guarded readers read back byte for byte, for
// every name a Linux file system can hold: bytes that are no UTF-8, surrogates, control characters.
// JSON holds such a name as a path's stored text (its bytes that are no UTF-8 escaped), never as
// the bytes themselves.

#include "platform/BytePath.h"
#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/XmlText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace brenvo;

namespace
{
juce::String textOf (const std::string& bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

std::string bytesOf (const juce::String& text) { return text.toRawUTF8(); }

bool isUtf8 (const juce::String& text)
{
    const auto* raw = text.toRawUTF8();
    return firstInvalidUtf8 (raw, std::strlen (raw)) == std::strlen (raw);
}

const std::vector<std::pair<const char*, std::string>> oddNames {
    { "Czech", "/home/u/.vst3/Zp\xc4\x9bv \xe2\x80\x93 refr\xc3\xa9n.vst3" },
    { "a 0xFF byte", "/opt/vst3/Plug\xff.vst3" },
    { "a Latin-1 name", "/opt/vst3/Caf\xe9 Verb.vst3" },
    { "a lone surrogate's bytes", "/opt/\xed\xa0\x80/x.vst3" },
    { "the bytes of the surrogate an escape uses", "/opt/\xed\xb2\x80" },
    { "a surrogate pair's bytes", "\xed\xa0\xbd\xed\xb2\x80" },
    { "above U+10FFFF", "/opt/\xf4\x90\x80\x80" },
    { "an overlong slash", "/opt/\xc0\xaf" },
    { "a stray continuation byte", "/opt/a\x80" "b" },
    { "control characters", "a\x01\x1f\x7f\tb\nc\rd" },
    { "markup", "<a href=\"x\">&amp; 'y'</a>" },
    { "a four-byte character", "\xf0\x9f\x8e\xb5" },
    { "a replacement mark", "\xef\xbf\xbd" },
};
} // namespace

TEST (WrittenTextReadsBack, JsonAndXmlKeepEveryNameByteForByte)
{
    for (const auto& [what, bytes] : oddNames)
    {
        SCOPED_TRACE (what);
        const auto name = textOf (bytes);
        ASSERT_EQ (bytesOf (name), bytes);

        // JSON, as a value and as a key: the stored text of a path of these bytes.
        const auto stored = storedTextOf (bytes);
        auto* object = new juce::DynamicObject();
        const juce::var value (object);
        object->setProperty ("file", stored);
        object->setProperty (juce::Identifier (stored), 1);
        const auto json = toJsonText (value);
        EXPECT_TRUE (isUtf8 (json)) << json;
        juce::var back;
        juce::String error;
        ASSERT_TRUE (parseJsonChecked (json, back, error)) << error;
        EXPECT_EQ (bytesOfStoredText (back["file"].toString()), bytes);
        ASSERT_EQ (back.getDynamicObject()->getProperties().size(), 2);
        EXPECT_EQ (bytesOfStoredText (back.getDynamicObject()->getProperties().getName (1).toString()), bytes);
        EXPECT_EQ (toJsonText (back), json);

        // XML, as an attribute and as a text.
        juce::XmlElement root ("KNOWNPLUGINS");
        auto* plugin = root.createNewChildElement ("PLUGIN");
        plugin->setAttribute ("file", name);
        plugin->addTextElement (name);
        const auto xml = toXmlText (root);
        EXPECT_TRUE (isUtf8 (xml)) << xml;
        const auto read = parseXmlChecked (xml, error);
        ASSERT_NE (read, nullptr) << error << "\n" << xml;
        ASSERT_NE (read->getChildElement (0), nullptr);
        EXPECT_EQ (bytesOf (read->getChildElement (0)->getStringAttribute ("file")), bytes);
        // As XML reads line ends, a carriage return in a text comes back as a line feed (the
        // program's own files hold their names in attributes).
        EXPECT_EQ (bytesOf (read->getChildElement (0)->getAllSubText()), bytesOf (name.replace ("\r", "\n")));
    }
}

// A list written before: the framework wrote a lone surrogate as its number, which reads back as
// the bytes it came from instead of making the list damaged; the numbers of a pair are the one
// character the pair stands for.
TEST (WrittenTextReadsBack, SurrogateNumbersTheFrameworkWroteAreRead)
{
    juce::String error;
    const auto xml = parseXmlChecked ("<KNOWNPLUGINS><PLUGIN file=\"/opt/&#55296;/x.vst3\" name=\"&#xDC80;&#55357;&#56448;\"/></KNOWNPLUGINS>", error);
    ASSERT_NE (xml, nullptr) << error;
    EXPECT_EQ (bytesOf (xml->getChildElement (0)->getStringAttribute ("file")), "/opt/\xed\xa0\x80/x.vst3");
    // A lone U+DC80 is the byte 80; as the second half of a pair it is part of U+1F480.
    EXPECT_EQ (bytesOf (xml->getChildElement (0)->getStringAttribute ("name")), "\x80\xf0\x9f\x92\x80");
}
