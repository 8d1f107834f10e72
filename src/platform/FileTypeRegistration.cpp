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

namespace
{
// The text as one quoted argument of a desktop entry's Exec value.
juce::String desktopExecArgument (const juce::String& text)
{
    // The desktop entry format: inside double quotes, ", `, $ and \ take a backslash; as the
    // value is itself a string, each backslash is then doubled, and a line break, tab or carriage
    // return is written as its escape; a literal % is written %%.
    juce::String quoted;
    for (auto c : text)
    {
        if (c == '"' || c == '`' || c == '$')
            quoted << "\\\\" << juce::String::charToString (c);
        else if (c == '\\')
            quoted << "\\\\\\\\";
        else if (c == '%')
            quoted << "%%";
        else if (c == '\n')
            quoted << "\\n";
        else if (c == '\t')
            quoted << "\\t";
        else if (c == '\r')
            quoted << "\\r";
        else
            quoted << juce::String::charToString (c);
    }
    return "\"" + quoted + "\"";
}
} // namespace

juce::String desktopExecCommand (const juce::File& program)
{
    const auto path = program.getFullPathName();
    if (! path.containsChar ('%'))
        return desktopExecArgument (path);
    // The launchers (GLib's, KDE's) look the program up by the first argument before they turn
    // %% into %, find no such file and drop the entry: the shell, found at once, is started
    // instead and runs the program, which arrives as its $0 with %% turned into % by then.
    return "/bin/sh -c " + desktopExecArgument ("exec \"$0\" \"$@\"") + " " + desktopExecArgument (path);
}

juce::String desktopExecLine (const juce::File& program) { return desktopExecCommand (program) + " %f"; }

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
