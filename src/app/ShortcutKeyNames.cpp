/*
 * Turns the text of a key name into a key press, or into a Czech reason why not. White space is
 * evened out first, then modifiers are peeled off the front one by one, and what remains is looked
 * up as a single key: by name, as a function key, a numeric pad key, a hexadecimal code or one
 * character. A key that Shift would turn into another character is refused, and the branches after
 * that only choose the reason.
 */
#include "app/ShortcutKeyNames.h"

#include <locale.h>
#include <wctype.h>

namespace brenvo
{
namespace
{
// The texts here hold Czech letters and arrows, so they must be decoded as UTF-8; the plain String
// constructor expects ASCII.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Returns 0 for a word that is no modifier, which no listed flag equals. Outside macOS the
// framework's command flag is its ctrl flag, so "cmd" reads as ctrl there.
int modifierFlag (const juce::String& word)
{
    const struct
    {
        const char* name;
        int flag;
    } modifiers[] = {
        { "ctrl", juce::ModifierKeys::ctrlModifier },     { "control", juce::ModifierKeys::ctrlModifier },
        { "ctl", juce::ModifierKeys::ctrlModifier },      { "command", juce::ModifierKeys::commandModifier },
        { "cmd", juce::ModifierKeys::commandModifier },   { "shift", juce::ModifierKeys::shiftModifier },
        { "shft", juce::ModifierKeys::shiftModifier },    { "alt", juce::ModifierKeys::altModifier },
        { "option", juce::ModifierKeys::altModifier },
    };
    for (const auto& m : modifiers)
        if (word.equalsIgnoreCase (m.name))
            return m.flag;
    return 0;
}

// The key without modifiers; 0 when the text names none.
int keyCodeOf (const juce::String& text)
{
    const struct
    {
        const char* name;
        int code;
    } names[] = {
        // as the framework writes them
        { "spacebar", juce::KeyPress::spaceKey },        { "return", juce::KeyPress::returnKey },
        { "escape", juce::KeyPress::escapeKey },         { "backspace", juce::KeyPress::backspaceKey },
        { "cursor left", juce::KeyPress::leftKey },      { "cursor right", juce::KeyPress::rightKey },
        { "cursor up", juce::KeyPress::upKey },          { "cursor down", juce::KeyPress::downKey },
        { "page up", juce::KeyPress::pageUpKey },        { "page down", juce::KeyPress::pageDownKey },
        { "home", juce::KeyPress::homeKey },             { "end", juce::KeyPress::endKey },
        { "delete", juce::KeyPress::deleteKey },         { "insert", juce::KeyPress::insertKey },
        { "tab", juce::KeyPress::tabKey },               { "play", juce::KeyPress::playKey },
        { "stop", juce::KeyPress::stopKey },             { "fast forward", juce::KeyPress::fastForwardKey },
        { "rewind", juce::KeyPress::rewindKey },
        // as the editor shows them, and plain synonyms
        { "space", juce::KeyPress::spaceKey },           { "mezerník", juce::KeyPress::spaceKey },
        { "enter", juce::KeyPress::returnKey },          { "esc", juce::KeyPress::escapeKey },
        { "del", juce::KeyPress::deleteKey },            { "left", juce::KeyPress::leftKey },
        { "right", juce::KeyPress::rightKey },           { "up", juce::KeyPress::upKey },
        { "down", juce::KeyPress::downKey },             { "←", juce::KeyPress::leftKey },
        { "→", juce::KeyPress::rightKey },               { "↑", juce::KeyPress::upKey },
        { "↓", juce::KeyPress::downKey },
    };
    for (const auto& n : names)
        if (text.equalsIgnoreCase (cz (n.name)))
            return n.code;

    // A leading zero is refused, so "F05" names no key. A bare F gets in too, counts as 0, fits no
    // range and falls through to the single character below.
    if ((text[0] == 'f' || text[0] == 'F') && text.length() <= 3 && text.substring (1).containsOnly ("0123456789")
        && text[1] != '0')
    {
        // Each block of codes has its own base: F20 is F17Key + 3.
        const int n = text.substring (1).getIntValue();
        if (n >= 1 && n <= 16)
            return juce::KeyPress::F1Key + n - 1;
        if (n >= 17 && n <= 24)
            return juce::KeyPress::F17Key + n - 17;
        if (n >= 25 && n <= 35)
            return juce::KeyPress::F25Key + n - 25;
    }

    if (text.startsWithIgnoreCase ("numpad "))
    {
        // Skips the seven characters of the prefix: "numpad 7" leaves "7".
        const auto what = text.substring (7);
        if (what.length() == 1 && juce::CharacterFunctions::isDigit (what[0]))
            return juce::KeyPress::numberPad0 + (int) (what[0] - '0');
        const struct
        {
            const char* name;
            int code;
        } pad[] = {
            { "+", juce::KeyPress::numberPadAdd },           { "-", juce::KeyPress::numberPadSubtract },
            { "*", juce::KeyPress::numberPadMultiply },      { "/", juce::KeyPress::numberPadDivide },
            { ".", juce::KeyPress::numberPadDecimalPoint },  { "=", juce::KeyPress::numberPadEquals },
            { "separator", juce::KeyPress::numberPadSeparator }, { "delete", juce::KeyPress::numberPadDelete },
        };
        for (const auto& p : pad)
            if (what.equalsIgnoreCase (p.name))
                return p.code;
        return 0;
    }

    // "#11b": the framework's form for keys without a name; only codes it writes that way.
    if (text.length() >= 2 && text.length() <= 9 && text[0] == '#' && text.substring (1).containsOnly ("0123456789abcdefABCDEF"))
    {
        // Eight digits at most fit 32 bits; a value with the top bit set turns negative and is
        // refused. A code counts only if the framework would describe it in this same form: 5a is
        // the Z key, described as "Z", so "#5a" is refused.
        const int code = text.substring (1).getHexValue32();
        if (code > 0 && juce::KeyPress (code).getTextDescription().equalsIgnoreCase ("#" + juce::String::toHexString (code))
            && juce::String::toHexString (code).equalsIgnoreCase (text.substring (1).trimCharactersAtStart ("0")))
            return code;
        return 0;
    }

    // One printable character: letters as the upper-case key, the framework's way; others as typed.
    if (text.length() == 1)
    {
        const auto c = text[0];
        if (c >= 'a' && c <= 'z')
            return (int) (c - 'a' + 'A');
        // Space, control characters and 0x7f to 0xa0 name no key. From 0xb0 up the lower-case form
        // is the key's code.
        if ((c > ' ' && c < 0x7f) || c > 0xa0)
            return (int) (c >= 0xb0 ? juce::CharacterFunctions::toLowerCase (c) : c);
    }
    return 0;
}

// Unicode's capital of a character whatever the process's locale: the framework's case functions
// follow it, and in the "C" locale know only ASCII.
wint_t capitalOf (wint_t c)
{
    // Made once, on the first call, and kept for the life of the process. Where the system has no
    // such locale, the process's own decides.
    static const locale_t unicode = ::newlocale (LC_CTYPE_MASK, "C.UTF-8", (locale_t) 0);
    return unicode != (locale_t) 0 ? ::towupper_l (c, unicode) : ::towupper (c);
}

// A key arrives as the character it types, and keys compare blind to case only below 256: with
// Shift, a letter above that types its capital (or another character), never the letter itself.
bool neverTypedWithShift (int code, int mods)
{
    // ě is 283 and its capital 282, so Shift with ě is refused; é is 233, below 256, and passes.
    // From 0x110000 up there are no Unicode characters.
    return (mods & juce::ModifierKeys::shiftModifier) != 0 && code >= 256 && code < 0x110000
        && capitalOf ((wint_t) code) != (wint_t) code;
}
} // namespace

bool parseKeyName (const juce::String& name, juce::KeyPress& key, juce::String& reason)
{
    // Spacing is free: runs of white space count as one, around "+" as none.
    auto words = juce::StringArray::fromTokens (name, " \t\r\n", {});
    words.removeEmptyStrings();
    const auto whole = words.joinIntoString (" ").trim();
    auto rest = whole;
    if (rest.isEmpty())
    {
        reason = cz ("prázdný název");
        return false;
    }

    int mods = 0;
    for (;;)
    {
        // A plus in first place is the key itself, as in "ctrl + +", so it ends the search.
        // "numpad +" stops at the next test, since "numpad" is no modifier.
        const int plus = rest.indexOfChar ('+');
        if (plus <= 0)
            break;
        const int flag = modifierFlag (rest.substring (0, plus).trim());
        if (flag == 0)
            break;
        mods |= flag;
        // "Ctrl+Shift+Z" leaves "Shift+Z" and, a round later, "Z".
        rest = rest.substring (plus + 1).trim();
        if (rest.isEmpty())
        {
            reason = cz ("chybí klávesa");
            return false;
        }
    }

    const int code = keyCodeOf (rest);
    if (code != 0 && neverTypedWithShift (code, mods))
    {
        reason = cz ("s klávesou Shift se „") + juce::String::charToString ((juce::juce_wchar) code)
               + cz ("“ nenapíše, zkratka by nikdy nefungovala");
        return false;
    }
    if (code != 0)
    {
        // The only place the key is written, so a refusal leaves it alone. Text character 0 makes
        // the key match a press whatever character that press carries.
        key = juce::KeyPress (code, juce::ModifierKeys (mods), 0);
        return true;
    }

    // Modifiers with no key after them, such as "ctrl" or "ctrl + shift".
    if (modifierFlag (rest) != 0)
    {
        reason = cz ("chybí klávesa");
        return false;
    }
    // "hyper + Q": a word before a "+" that is no modifier (Ctrl, Shift, Alt).
    if (const int plus = rest.indexOfChar ('+'); plus > 0 && rest.substring (plus + 1).trim().isNotEmpty())
    {
        reason = cz ("„") + rest.substring (0, plus).trim() + cz ("“ není přídavná klávesa (jen Ctrl, Shift, Alt)");
        return false;
    }
    // Once modifiers were taken off, only the part that failed is quoted: "ctrl + foo" complains
    // about "foo".
    reason = rest == whole ? cz ("není název klávesy") : cz ("„") + rest + cz ("“ není název klávesy");
    return false;
}
} // namespace brenvo
