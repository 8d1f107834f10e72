// Files holding far longer lists than the program uses: a "zkratky.json" of 600 kB with some
// 50,000 keys on one command, read as at the start and imported through the shortcut editor (a
// 1 MB file), and a song whose tempo map has 100,000 points, opened and then asked for bars as
// the ruler and the engine ask. Each is read only as far as the program uses it, in time linear
// in the file: the target is under a second each (the start, the import and the opening) and
// under 10 ms for a thousand bar queries. Prints the wall times; exits 1 when a target is missed.

#include "app/ShortcutManager.h"
#include "project/AudioFormats.h"
#include "project/ProjectOpening.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace brenvo;

namespace
{
constexpr double targetSeconds = 1.0;
constexpr double queriesTargetMs = 10.0;

double secondsOf (const std::function<void()>& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
}

// {"play": ["ctrl + A", "ctrl + B", …]} over every letter and modifier mix, as many keys as fit
// in `bytes`; `count` is how many.
juce::String manyKeys (int bytes, int& count)
{
    static const char* mods[] = { "", "ctrl + ", "alt + ", "shift + ", "ctrl + alt + ", "ctrl + shift + ", "alt + shift + " };
    juce::MemoryOutputStream text;
    text << "{\"play\": [";
    for (count = 0; (int) text.getDataSize() < bytes - 40; ++count)
        text << (count == 0 ? "" : ", ") << "\"" << mods[(count / 26) % 7]
             << juce::String::charToString ((juce::juce_wchar) ('A' + count % 26)) << "\"";
    text << "]}";
    return text.toString();
}

bool report (const char* what, double seconds, double target)
{
    const bool met = seconds < target;
    std::printf ("  %-52s %8.3f s  %s\n", what, seconds, met ? "ok" : "TOO SLOW");
    return met;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;

    const auto home = juce::File::createTempFile ("bench-lists-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    bool ok = true;

    const auto settings = home.getChildFile ("nastaveni");
    settings.createDirectory();
    int count = 0;
    const auto start = manyKeys (600 << 10, count);
    settings.getChildFile ("zkratky.json").replaceWithText (start);
    std::printf ("\"zkratky.json\" of %d kB, %d keys on one command:\n", (int) (start.getNumBytesAsUTF8() >> 10), count);
    std::unique_ptr<ShortcutManager> shortcuts;
    ok = report ("read at the start", secondsOf ([&] { shortcuts = std::make_unique<ShortcutManager> (settings); }), targetSeconds)
         && ok;
    const auto imported = home.getChildFile ("import.json");
    imported.replaceWithText (manyKeys ((1 << 20) - 1000, count));
    std::printf ("An import of %d kB, %d keys on one command:\n", (int) (imported.getSize() >> 10), count);
    ok = report ("imported", secondsOf ([&] { shortcuts->importFrom (imported); }), targetSeconds) && ok;

    juce::MemoryOutputStream song;
    song << "{\"format\": \"brenvo-project\", \"version\": 3, \"tracks\": [], \"tempoMap\": [";
    for (int i = 0; i < 100000; ++i)
        song << (i == 0 ? "" : ", ") << "[" << i << ", " << (100 + i % 50) << ", 4, 4]";
    song << "]}";
    const auto songFile = home.getChildFile ("Tempo.brenvo");
    songFile.replaceWithText (song.toString());
    std::printf ("A song of %d kB with 100,000 tempo points:\n", (int) (songFile.getSize() >> 10));
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    Project project;
    ok = report ("opened", secondsOf ([&] { readProjectForOpening (songFile, project, formats); }), targetSeconds) && ok;

    // A ruler's worth of bars at the song's end, and the engine's bar of each.
    volatile double sink = 0.0;
    const auto& map = project.tempoMap;
    const double queries = secondsOf ([&] {
        const int last = map.back().bar + 10;
        for (int b = last - 1000; b < last; ++b)
            sink = sink + secondsAtBar (map, b) + barAtTime (map, secondsAtBar (map, b) + 0.1);
    });
    ok = report ("1,000 bar queries at the song's end", queries, queriesTargetMs / 1000.0) && ok;
    std::printf ("Target: under %.0f s to read each, under %.0f ms for the queries.\n", targetSeconds, queriesTargetMs);

    home.deleteRecursively();
    return ok ? 0 : 1;
}
