#include "platform/FileTypeRegistration.h"

#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"
#include "platform/Processes.h"
#include "platform/UserFolders.h"

namespace brenvo
{
juce::String projectMimePackage()
{
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                         "  <mime-type type=\"") + projectMimeType + "\">\n"
         + "    <comment>Projekt Brenvo</comment>\n"
           "    <glob pattern=\"*.brenvo\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

juce::String desktopExecArgument (const juce::File& program)
{
    // The desktop entry format: inside double quotes, ", `, $ and \ take a backslash; as the
    // value is itself a string, each backslash is then doubled; a literal % is written %%.
    juce::String quoted;
    for (auto c : program.getFullPathName())
    {
        if (c == '"' || c == '`' || c == '$')
            quoted << "\\\\" << juce::String::charToString (c);
        else if (c == '\\')
            quoted << "\\\\\\\\";
        else if (c == '%')
            quoted << "%%";
        else
            quoted << juce::String::charToString (c);
    }
    return "\"" + quoted + "\"";
}

juce::String desktopExecLine (const juce::File& program) { return desktopExecArgument (program) + " %f"; }

juce::String desktopEntryFor (const juce::File& program)
{
    return juce::String ("[Desktop Entry]\n"
                         "Type=Application\n"
                         "Name=Brenvo\n")
         + juce::String::fromUTF8 ("Comment=Nahrávání a úprava hudby\n")
         + "Exec=" + desktopExecLine (program) + "\n"
         + "MimeType=" + projectMimeType + ";\n"
         + "Terminal=false\n"
           "Categories=AudioVideo;Audio;\n";
}

namespace
{
// True when the file had to be written; a failed write counts as nothing written and is tried
// again at the next start. The names are the program's own: a link planted there is replaced,
// never written through.
bool writeIfDifferent (const juce::File& file, const juce::String& text)
{
    juce::String existing;
    if (readFileText (file, maxSettingsFileBytes, existing) == ReadProblem::none && existing == text)
        return false;
    juce::String error;
    return replaceWithTextFile (file, text, error);
}
} // namespace

bool registerFileTypeIn (const juce::File& dataHome, const juce::File& program, bool updateDatabases)
{
    const auto mimeFolder = dataHome.getChildFile ("mime");
    const auto applications = dataHome.getChildFile ("applications");

    const bool mimeChanged = writeIfDifferent (mimeFolder.getChildFile ("packages").getChildFile ("brenvo.xml"),
                                               projectMimePackage());
    const bool entryChanged = writeIfDifferent (applications.getChildFile ("brenvo.desktop"),
                                                desktopEntryFor (program));

    if (updateDatabases)
    {
        // Missing tools are fine: the desktop then reads the files directly or not at all.
        if (mimeChanged)
            platform::startDetachedProcess ({ "update-mime-database", mimeFolder.getFullPathName() });
        if (entryChanged)
            platform::startDetachedProcess ({ "update-desktop-database", applications.getFullPathName() });
    }
    return mimeChanged || entryChanged;
}
} // namespace brenvo

void registerFileType()
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    if (program.existsAsFile())
        brenvo::registerFileTypeIn (brenvo::platform::localAppDataFolder(), program, true);
}
