#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <unistd.h>

// A temporary WAV file no other thread or process can be handed too: the benchmarks run sox on
// several threads and side by side, and names drawn from a shared random generator collided.
class UniqueTempWav
{
public:
    UniqueTempWav()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("brenvo-sox-XXXXXX.wav").getFullPathName().toStdString();
        if (const int fd = ::mkstemps (pattern.data(), 4); fd >= 0)
        {
            ::close (fd);
            file = juce::File (juce::String::fromUTF8 (pattern.c_str()));
        }
    }
    ~UniqueTempWav() { file.deleteFile(); }
    UniqueTempWav (const UniqueTempWav&) = delete;
    UniqueTempWav& operator= (const UniqueTempWav&) = delete;

    bool made() const { return file != juce::File(); }
    const juce::File& getFile() const { return file; }

private:
    juce::File file;
};
