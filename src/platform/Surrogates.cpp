#include "platform/Surrogates.h"

#include <cstring>
#include <string>
#include <string_view>

namespace brenvo
{
namespace
{
// The code of the surrogate whose three bytes start at s, or 0.
unsigned surrogateAt (const char* s, size_t left)
{
    if (left < 3 || (unsigned char) s[0] != 0xed || ((unsigned char) s[1] & 0xe0) != 0xa0 || ((unsigned char) s[2] & 0xc0) != 0x80)
        return 0;
    return 0xd000u | (((unsigned char) s[1] & 0x3fu) << 6) | ((unsigned char) s[2] & 0x3fu);
}

bool isHigh (unsigned code) { return code >= 0xd800 && code <= 0xdbff; }
bool isLow (unsigned code) { return code >= 0xdc00 && code <= 0xdfff; }
bool isByte (unsigned code) { return code >= 0xdc80 && code <= 0xdcff; }

void appendUtf8 (std::string& out, unsigned c)
{
    out += (char) (0xf0 | (c >> 18));
    out += (char) (0x80 | ((c >> 12) & 0x3f));
    out += (char) (0x80 | ((c >> 6) & 0x3f));
    out += (char) (0x80 | (c & 0x3f));
}

// Walks the text's surrogates, a pair at a time: `lone` is told each surrogate that is no half of
// a pair and answers whether it wrote something in its place; a pair is written as its character
// when joinPairs. False when nothing was changed.
template <typename Lone>
bool rewrite (const juce::String& text, juce::String& result, bool joinPairs, Lone&& lone)
{
    const std::string_view bytes (text.toRawUTF8(), std::strlen (text.toRawUTF8()));
    // Every surrogate's three bytes start ED A0 ... ED BF.
    if (bytes.find ('\xed') == std::string_view::npos)
        return false;
    std::string out;
    bool changed = false;
    size_t copiedTo = 0;
    for (size_t at = 0; at < bytes.size();)
    {
        const auto code = surrogateAt (bytes.data() + at, bytes.size() - at);
        if (code == 0)
        {
            ++at;
            continue;
        }
        const auto next = isHigh (code) ? surrogateAt (bytes.data() + at + 3, bytes.size() - at - 3) : 0u;
        if (isLow (next))
        {
            if (joinPairs)
            {
                out.append (bytes.data() + copiedTo, at - copiedTo);
                appendUtf8 (out, 0x10000 + ((code - 0xd800) << 10) + (next - 0xdc00));
                copiedTo = at + 6;
                changed = true;
            }
            at += 6;
            continue;
        }
        std::string replacement;
        if (lone (code, replacement))
        {
            out.append (bytes.data() + copiedTo, at - copiedTo);
            out += replacement;
            copiedTo = at + 3;
            changed = true;
        }
        at += 3;
    }
    if (! changed)
        return false;
    out.append (bytes.data() + copiedTo, bytes.size() - copiedTo);
    result = juce::String (juce::CharPointer_UTF8 (out.data()), juce::CharPointer_UTF8 (out.data() + out.size()));
    return true;
}
} // namespace

bool resolveSurrogates (const juce::String& text, juce::String& resolved)
{
    return rewrite (text, resolved, true, [] (unsigned code, std::string& replacement) {
        if (! isByte (code))
            return false;
        replacement = (char) (code - 0xdc00);
        return true;
    });
}

bool joinSurrogatePairs (const juce::String& text, juce::String& joined)
{
    return rewrite (text, joined, true, [] (unsigned, std::string&) { return false; });
}

bool markLoneSurrogates (const juce::String& text, juce::String& marked, int& count)
{
    // A pair that the parser did not join (an escaped high half before a raw byte's mark) is
    // joined here, so that nothing of a surrogate is left.
    return rewrite (text, marked, true, [&count] (unsigned, std::string& replacement) {
        replacement = "\xef\xbf\xbd";
        ++count;
        return true;
    });
}
} // namespace brenvo
