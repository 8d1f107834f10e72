#pragma once

#include "platform/AtomicFile.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace brenvo::installer
{
// Every file and folder the installer writes goes through here, so that it writes only its own
// names and can take back what it did. A file is staged whole as a ReplacementFile beside its name
// and put in place only by `commit`, which replaces whatever stands at the name: a link goes
// itself, and what it leads to is never written. Missing folders are made one step at a time and
// remembered; a folder that exists is used as it is, a link to one included (the user's own
// layout of their data and desktop folders). Unless committed, everything goes again with the
// object.
class StagedFiles
{
public:
    StagedFiles() = default;
    ~StagedFiles();

    StagedFiles (const StagedFiles&) = delete;
    StagedFiles& operator= (const StagedFiles&) = delete;

    // The folder with its missing parents. False with a Czech error naming the folder.
    bool makeFolder (const juce::File& folder, juce::String& error);

    // A new file for `target` to write into and finish (its folder is made when missing); null
    // with a Czech error naming the target when a folder stands at its name or it cannot be made.
    ReplacementFile* open (const juce::File& target, juce::String& error);

    bool stageText (const juce::File& target, const juce::String& text, int mode, juce::String& error);
    bool stageCopy (const juce::File& source, const juce::File& target, int mode, juce::String& error);

    // Puts every staged file in place, in the order staged; false at the first that fails, with a
    // Czech error naming it. Those put in place before it stay until `takeBack`.
    bool commit (juce::String& error);

    // Undoes what it can: files not in place yet go, files put in place where nothing stood
    // before go, and the folders made go when empty. A file that replaced another stays.
    void takeBack();

    // Full paths of the staged files, and of those in place now.
    juce::StringArray targets() const;
    juce::StringArray inPlace() const;

private:
    struct Staged
    {
        juce::File target;
        std::unique_ptr<ReplacementFile> file; // gone once taken back
        bool nameWasFree = false;
        bool inPlace = false;
    };

    std::vector<Staged> files;
    juce::Array<juce::File> madeFolders; // parents before children
    bool committed = false;
};

// One file written that way at once.
bool replaceFile (const juce::File& target, const juce::String& text, int mode, juce::String& error);

// "Nepodařilo se zapsat soubor " + the path, as the installer reports a file it could not write.
juce::String writeFailedText (const juce::File& file);
} // namespace brenvo::installer
