/*
 * Holds the Czech table for the framework's file dialogs and sets or clears it as JUCE's current
 * mapping, which is global to the program.
 */
#include "app/FrameworkTexts.h"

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
    // JUCE takes ownership of the object and deletes it when the mapping is replaced.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (czechFrameworkTexts(), false));
}

void removeFrameworkTexts()
{
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}
} // namespace brenvo
