/*
 * Gives the framework's own dialogs Czech wording in two ways. Fixed phrases go through a table of
 * English and Czech pairs, which stays installed process-wide until it is replaced or removed.
 * Sizes and dates are built at run time, so no table could hold them; they are taken apart and
 * rebuilt instead, and text that fails a check is returned as it came.
 */
#include "platform/FrameworkTexts.h"

namespace brenvo
{
juce::String czechFrameworkTexts()
{
    // The framework's translation-file form: "English" = "Czech", one pair a line.
    return juce::String::fromUTF8 (R"texts(language: Czech
countries: cz
"Cancel" = "Zrušit"
"Open" = "Otevřít"
"Save" = "Uložit"
"Choose" = "Vybrat"
"file:" = "soubor:"
"New Folder" = "Nová složka"
"Create Folder" = "Vytvořit složku"
"Please enter the name for the folder" = "Zadej název nové složky"
"Couldn't create the folder!" = "Složku se nepodařilo vytvořit."
"File already exists" = "Soubor už existuje"
"There's already a file called: FLNM" = "Na tomto místě už soubor je: FLNM"
"Are you sure you want to overwrite it?" = "Opravdu ho chceš přepsat?"
"Overwrite" = "Přepsat"
"Go up to parent directory" = "O složku výš"
"Home folder" = "Domovská složka"
"Desktop" = "Plocha"
"Documents" = "Dokumenty"
"Music" = "Hudba"
"Pictures" = "Obrázky"
"Hard Drive" = "Disk"
"CD/DVD drive" = "Mechanika CD/DVD"
"(no recently selected files)" = "(žádné nedávno vybrané soubory)"
)texts");
}

void installCzechFrameworkTexts()
{
    // The framework takes ownership of the new object and deletes the mappings set before. The
    // false keeps key matching case-sensitive.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (czechFrameworkTexts(), false));
}

void removeFrameworkTexts()
{
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

juce::String czechFileSize (const juce::String& frameworkText)
{
    const auto number = frameworkText.upToFirstOccurrenceOf (" ", false, false);
    const auto unit = frameworkText.fromFirstOccurrenceOf (" ", false, false);
    // Text without a space ends up whole in number with an empty unit, so even bare digits match
    // no unit below and pass unchanged.
    if (number.isEmpty() || ! number.containsOnly ("0123456789."))
        return frameworkText;

    if (unit == "byte" || unit == "bytes")
        return number + " B";
    if (unit == "KB")
        return number.replaceCharacter ('.', ',') + " kB";
    if (unit == "MB" || unit == "GB")
        return number.replaceCharacter ('.', ',') + " " + unit;
    return frameworkText;
}

juce::String czechFileTime (const juce::String& frameworkText)
{
    // The framework writes "%d %b '%y %H:%M" with English month abbreviations.
    static const juce::StringArray months { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // With no quote characters given, the apostrophe before the year stays an ordinary character
    // of its token.
    const auto parts = juce::StringArray::fromTokens (frameworkText, " ", "");
    if (parts.size() != 4 || ! parts[0].containsOnly ("0123456789") || parts[0].isEmpty()
        || ! parts[2].startsWithChar ('\'') || parts[2].length() != 3 || ! parts[2].substring (1).containsOnly ("0123456789")
        || ! parts[3].containsOnly ("0123456789:"))
        return frameworkText;

    // An unknown month gives -1 from indexOf, hence 0 here.
    const int month = months.indexOf (parts[1]) + 1;
    if (month == 0)
        return frameworkText;

    const int shortYear = parts[2].substring (1).getIntValue();
    // Two digits split at 70: '70 becomes 1970, '69 becomes 2069.
    const int year = shortYear >= 70 ? 1900 + shortYear : 2000 + shortYear;
    // Going through an integer drops the day's leading zero, "05" to 5.
    return juce::String (parts[0].getIntValue()) + ". " + juce::String (month) + ". " + juce::String (year) + " " + parts[3];
}
} // namespace brenvo
