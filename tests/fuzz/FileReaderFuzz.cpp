// libFuzzer target over the project reader: any bytes given as a project file must either load
// into a sane project or be refused with a reason, and what loaded must write and read back the same.
#include "platform/Locks.h"
#include "project/AudioFormats.h"
#include "project/ProjectJson.h"
#include "support/ToneFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <cstdlib>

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
        fprintf (stderr, "project reader fuzz: %s\n", what);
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
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& folder = workFolder();
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brenvo-fuzz", "");
    folder.createDirectory();
    // The seeds play Zvuk/a.wav, b.wav and c.wav beside the project file.
    brenvo::test::writeToneFile (folder.getChildFile ("Zvuk/a.wav"), 16000, 0.2f);
    brenvo::test::writeToneFile (folder.getChildFile ("Zvuk/b.wav"), 8000, 0.2f);
    brenvo::test::writeToneFile (folder.getChildFile ("Zvuk/c.wav"), 24000, 0.2f);
    brenvo::registerAudioFormats (formats());
    std::atexit ([] { workFolder().deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto projectFile = workFolder().getChildFile ("projekt.brenvo");

    brenvo::Project project;
    juce::String error;
    if (! load (text, project, error))
    {
        check (error.isNotEmpty(), "a refusal gives a reason");
        return 0;
    }

    // Loading what was written changes nothing more: the reader's repairs are complete in one pass.
    const auto written = brenvo::projectToText (project, projectFile);
    brenvo::Project again;
    check (load (written, again, error), "a written project reads back");
    check (brenvo::projectToText (again, projectFile) == written, "a written project reads back the same");
    return 0;
}
