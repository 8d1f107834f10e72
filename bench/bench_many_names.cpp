// Every kind of file the program reads, given 200,000 distinct key or attribute names (about
// 3 MB), through the reader the program uses for it, under a temporary HOME. Each must refuse the
// file in under a second: the names are counted before any reaches the framework's pool of names,
// where each new one would cost a move of the whole pool. Prints the wall time per reader; exits 1
// when a reader takes the file or misses the target.

#include "app/Layouts.h"
#include "app/ShortcutManager.h"
#include "effects/VoiceProfile.h"
#include "effects/presets/PresetFiles.h"
#include "engine/AudioPresets.h"
#include "panels/MasteringPresets.h"
#include "panels/RulePresets.h"
#include "platform/GuardedReader.h"
#include "project/AudioFormats.h"
#include "project/ProjectJson.h"
#include "tune/TunePresetFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace brenvo;

namespace
{
// Both builders use this count, so the names run from k0 to k199999.
constexpr int numNames = 200000;
constexpr double targetSeconds = 1.0;

// "head" then "k0": 0, "k1": 0, … then "}".
juce::String jsonObject (const juce::String& head)
{
    // The head comes first, so the fields that mark a file's kind precede the flood of names. With
    // an empty head the first name must go without a comma: {"k0": 0, "k1": 0}. A name costs 8
    // bytes and its digits, about 2.7 MB in all.
    juce::MemoryOutputStream text;
    text << "{" << head;
    for (int i = 0; i < numNames; ++i)
        text << (i == 0 && head.isEmpty() ? "" : ", ") << "\"k" << i << "\": 0";
    text << "}";
    return text.toString();
}

// One self-closing element that carries all the names as attributes, such as <KNOWNPLUGINS k0="0"
// k1="0"/>, about 2.3 MB. Callers give the same tag to the reader.
juce::String xmlElement (const char* tag)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" << tag;
    for (int i = 0; i < numNames; ++i)
        text << " k" << i << "=\"0\"";
    text << "/>\n";
    return text.toString();
}

// One row of the table. The path stands twice, in file and inside read, and the two must agree:
// main writes to file, while read opens the path it builds itself.
struct Kind
{
    const char* name;
    juce::File file;
    juce::String text;
    std::function<bool()> read; // true when the file was taken
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;

    // createTempFile only picks an unused name, so the directory is made separately. The variables
    // are set before any reader runs or the shortcut manager exists, to keep their lookups out of
    // the real home.
    const auto home = juce::File::createTempFile ("bench-names-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    const auto files = home.getChildFile ("soubory");
    files.createDirectory();
    const auto at = [&] (const char* name) { return files.getChildFile (name); };

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    Project song;
    // load() takes no path, so the folder given here must be the one where zkratky.json is
    // written.
    ShortcutManager shortcuts (files);

    // All the texts are built here, before any clock starts. The lambdas hold references to the
    // locals above, which outlive the loop.
    const std::vector<Kind> kinds = {
        { "hlasový profil", at ("hlas.json"), jsonObject ({}), [&] { return VoiceProfile::instance().loadFrom (at ("hlas.json")); } },
        { "stav zařízení", at ("zarizeni.xml"), xmlElement ("DEVICESETUP"),
          [&] { return readSettingsXml (at ("zarizeni.xml"), "DEVICESETUP") != nullptr; } },
        { "zkratky", at ("zkratky.json"), jsonObject ("\"hraj\": \"space\""),
          [&]
          {
              // load() reports nothing here, so a refusal is recognised by the second file it
              // leaves beside the first. The folder is new in each run, so no such file can be
              // left from before.
              shortcuts.load();
              return ! at ("zkratky-poskozene.json").existsAsFile();
          } },
        { "projekt", at ("Song.brenvo"), jsonObject ("\"format\": \"brenvo-project\", \"version\": 3, \"tracks\": []"),
          [&]
          {
              Project p;
              std::vector<Track> tracks;
              int missing = 0;
              juce::String error;
              return readProjectFile (at ("Song.brenvo"), p, formats, tracks, missing, error);
          } },
        { "předvolba efektů", at ("predvolby/Jedna.bvfx"), jsonObject ("\"format\": \"brenvo-effects\", \"effects\": []"),
          [&]
          {
              // The scan takes a folder, not a file, so this preset has a folder of its own, apart
              // from the other kinds. A single entry counts as taken.
              std::vector<PresetEntry> entries;
              scanPresetFolder (entries, at ("predvolby"), "Moje");
              return ! entries.empty();
          } },
        { "balík předvoleb", at ("balik.bvpresets"), jsonObject ("\"format\": \"brenvo-presets\", \"presets\": []"),
          [&]
          {
              // Zero presets without an error message also counts as taken: a refusal has to say
              // why.
              juce::String error;
              return readPresetFile (at ("balik.bvpresets"), error) > 0 || error.isEmpty();
          } },
        { "rozvržení", at ("rozvrzeni.json"), jsonObject ({}), [&] {
              juce::String error;
              return ! readLayoutFile (at ("rozvrzeni.json"), error).isVoid();
          } },
        { "předvolby zvuku", at ("zvuk-predvolby.json"), jsonObject ("\"presets\": []"),
          [&]
          {
              loadAudioPresets (at ("zvuk-predvolby.json"));
              return ! at ("zvuk-predvolby-poskozene.json").existsAsFile();
          } },
        { "předvolby masteru", at ("master.json"), "[" + jsonObject ({}) + "]",
          [&]
          {
              // Here the names sit in an object inside an array, one level deeper than in the
              // other JSON files.
              juce::String problem;
              mastering::readPresets (at ("master.json"), problem);
              return problem.isEmpty();
          } },
        { "pravidla taktů", at ("pravidla.json"), jsonObject ("\"rules\": []"),
          [&]
          {
              int nextId = 100, skipped = 0;
              std::vector<BarRule> rules;
              return pattern::rulesFromPreset (at ("pravidla.json"), song.tracks[0], nextId, rules, skipped);
          } },
        { "předvolba Tune", at ("tune.json"), jsonObject ({}),
          [&]
          {
              juce::var preset;
              juce::String error;
              return readTunePreset (at ("tune.json"), preset, error);
          } },
        { "seznam pluginů", at ("pluginy.xml"), xmlElement ("KNOWNPLUGINS"),
          [&] { return readSettingsXml (at ("pluginy.xml"), "KNOWNPLUGINS") != nullptr; } },
        { "nastavení", at ("nastaveni.json"), jsonObject ({}), [&] { return ! readSettingsJson (at ("nastaveni.json")).isVoid(); } },
    };

    bool allMet = true;
    for (const auto& kind : kinds)
    {
        // The preset in predvolby needs its folder made first. Writing ends before the clock
        // starts, so only the reader is timed.
        kind.file.getParentDirectory().createDirectory();
        kind.file.replaceWithText (kind.text);

        const auto start = std::chrono::steady_clock::now();
        const bool taken = kind.read();
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        // Speed alone is not enough: a file refused in 0.4 s passes, one refused in 1.3 s fails,
        // and one taken in 0.1 s fails too. The loop goes on after a miss, so every reader gets
        // its line.
        const bool met = ! taken && seconds < targetSeconds;
        allMet = allMet && met;
        std::printf ("%-22s %5.1f MB  %7.3f s  %s\n", kind.name, (double) kind.file.getSize() / 1.0e6, seconds,
                     taken ? "PŘIJAT" : met ? "odmítnut" : "odmítnut, POMALU");
    }

    home.deleteRecursively();
    return allMet ? 0 : 1;
}
