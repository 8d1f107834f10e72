/*
 * Builds the benchmark's huge song in memory and writes it to a project file, reporting the note
 * count and the file size.
 */
#include "DspTool.h"

#include "../HugeSong.h"
#include "project/ProjectJson.h"

#include <iostream>

// The huge song of bench_huge_song as a file, for opening it in the real program.
namespace
{
int runHugeSong (const juce::StringArray& args)
{
    if (args.size() != 1)
    {
        std::cerr << "usage: brenvo-dsp huge-song out.brenvo" << std::endl;
        return 2;
    }
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    brenvo::Project project;
    const auto notes = bench::buildHugeSong (project);
    juce::String error;
    // Creates the target folder if needed, before the file is written into it.
    file.getParentDirectory().createDirectory();
    if (! brenvo::writeProjectFile (project, file, error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    // Whole millions of bytes: 2700000 bytes print as 2 MB.
    std::cout << "wrote " << notes << " notes, " << file.getSize() / 1000000 << " MB: " << file.getFullPathName() << std::endl;
    return 0;
}

const DspCommand hugeSong ("huge-song", "huge-song out.brenvo", runHugeSong);
} // namespace
