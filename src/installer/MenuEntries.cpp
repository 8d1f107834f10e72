/*
 * Builds the text of a desktop entry as one string, which InstallJob stages with the other
 * entries.
 */
#include "installer/MenuEntries.h"

#include "installer/SetupPaths.h"
#include "platform/FileTypeRegistration.h"

namespace brenvo::installer
{
juce::String uninstallEntryFor (const juce::File& uninstaller)
{
    // The Czech lines need fromUTF8, since juce::String takes a plain char literal as ASCII.
    return juce::String ("[Desktop Entry]\n"
                         "Type=Application\n")
         + juce::String::fromUTF8 ("Name=Odinstalovat Brenvo\n")
         + juce::String::fromUTF8 ("Comment=Odebere program Brenvo, nahrávky a nastavení zůstanou\n")
         + "Exec=" + desktopExecCommand (uninstaller) + " " + uninstallArgument + "\n"
         + "Terminal=false\n"
           "Categories=AudioVideo;Audio;\n";
}
} // namespace brenvo::installer
