/*
 * Takes a project file to an installed song and words the messages about what happened on the way.
 * readProjectContents does the slow reading, openReadContents turns its result into project
 * members and a separate list of tracks, and installLoadedTracks prepares those tracks and swaps
 * them in. After a successful openReadContents the project already has its new members but still
 * its old tracks, so the install must follow. The counts and lists gathered in OpenedProject then
 * feed openedNotice, or openFailedNotice when the reading failed.
 */
#include "project/ProjectOpening.h"

#include "effects/EffectSlots.h"
#include "platform/ShortList.h"
#include "project/ProcessorPreparation.h"
#include "project/ProjectJson.h"

#include <algorithm>

namespace brenvo
{
namespace
{
// juce::String expects plain ASCII from a bare char pointer, so the Czech literals have to go
// through fromUTF8.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Plug-ins are only remembered while a project is read; the flag must drop again on every path.
struct DeferredPlugins
{
    // The flag is shared and the destructor sets it to false, not to its earlier value, so two of
    // these must not be nested.
    DeferredPlugins() { deferPluginLoading() = true; }
    ~DeferredPlugins() { deferPluginLoading() = false; }
};
} // namespace

OpenedProject readProjectForOpening (const juce::File& file, Project& project, juce::AudioFormatManager& formats)
{
    auto contents = readProjectContents (file, formats, [] (double) { return true; });
    return openReadContents (contents, project);
}

// The contents serve one opening: they are const here, but the notes behind their pointer are
// moved out as the clips are read. A cancelled reading comes out just as ok being false, so a
// caller that can cancel has to look at contents.cancelled itself.
OpenedProject openReadContents (const ProjectFileContents& contents, Project& project)
{
    OpenedProject result;
    const DeferredPlugins deferred;
    result.error = contents.error;
    result.readProblem = contents.readProblem;
    // The test of contents.ok comes first because audio is dereferenced in the call, and a failed
    // reading need not have one.
    result.ok = contents.ok
                && readProjectValue (contents.value, project, *contents.audio, result.tracks, result.missingClips, result.error,
                                     contents.notes.get(), &result.droppedClips);
    if (! result.ok)
    {
        // Whatever a failed reading had gathered is dropped, so missingAudioFiles below gets an
        // empty list; error and readProblem stay for the message.
        result.tracks.clear();
        result.missingClips = 0;
        result.droppedClips.clear();
    }
    else
    {
        result.markersLeftOut = markersLeftOut (contents.value);
        result.tempoPointsLeftOut = tempoPointsLeftOut (contents.value);
        result.invalidBytes = contents.invalidBytes;
        result.markedNames = contents.markedNames;
    }
    result.missingFiles = missingAudioFiles (result.tracks);
    return result;
}

std::vector<MissingAudioFile> missingAudioFiles (const std::vector<Track>& tracks)
{
    std::vector<MissingAudioFile> files;
    for (const auto& track : tracks)
        for (const auto& clip : track.clips)
        {
            if (! isMissingAudio (clip) || ! clip.kept->audioMissing)
                continue;
            const auto& kept = *clip.kept;
            // Two clips of one missing file give one entry, with the reason of the first. A MIDI
            // clip has no file to compare, so each one gets its own entry.
            const bool known = ! kept.notes && std::any_of (files.begin(), files.end(), [&] (const MissingAudioFile& f) {
                return ! f.notes && f.file == kept.audioFile;
            });
            if (! known)
                files.push_back ({ kept.audioFile, kept.reason, kept.notes });
        }
    return files;
}

// Takes the lock itself and looks at the tracks' effects; the master chain is not counted.
int countPendingPlugins (Project& project)
{
    const ScopedLock hold (project.lock);
    int pending = 0;
    for (const auto& track : project.tracks)
        for (const auto& effect : track.effects)
            if (effect.hasKeptState)
                ++pending;
    return pending;
}

int installLoadedTracks (Project& project, std::vector<Track>& loaded)
{
    // Done before the lock is taken, so that the audio thread does not wait for the preparation
    // and meets tracks that are ready at the current rate.
    prepareTracks (loaded, project.processingRate.load());
    {
        const ScopedLock hold (project.lock);
        project.tracks.swap (loaded);
        loaded.clear();
    }
    return countPendingPlugins (project);
}

bool openProject (const juce::File& file, Project& project, juce::AudioFormatManager& formats, SongFile& song,
                  OpenedProject& result)
{
    result = readProjectForOpening (file, project, formats);
    if (! result.ok)
        return false;
    // This empties result.tracks; missingFiles and the counts were worked out before and still
    // serve openedNotice.
    installLoadedTracks (project, result.tracks);
    song.file = file;
    song.unsaved = false;
    return true;
}

Notice openFailedNotice (const juce::File& file, const OpenedProject& opened)
{
    const auto title = cz ("Projekt se nepodařilo otevřít");
    if (opened.readProblem != ReadProblem::none)
        return { title, opened.error.isNotEmpty() ? opened.error : readProblemText (opened.readProblem, file), {} };
    return { title, cz ("Soubor není projekt Brenvo nebo je poškozený: ") + file.getFullPathName(), opened.error };
}

namespace
{
// The marked bytes of a song, told with the names that carry them.
Notice withInvalidBytes (Notice notice, const OpenedProject& opened)
{
    if (opened.invalidBytes <= 0)
        return notice;
    auto text = cz ("Soubor obsahoval bajty, které nejsou platným textem UTF-8 (") + juce::String (opened.invalidBytes)
              + cz ("). Program je označil znakem „\xef\xbf\xbd“ a zbytek načetl; když projekt uložíš, uloží se už takhle.");
    // The separator closes one quotation and opens the next, so names A and B come out as „A“,
    // „B“.
    if (! opened.markedNames.isEmpty())
        text << cz (" Označené názvy: ") << cz ("„") << opened.markedNames.joinIntoString (cz ("“, „")) << cz ("“.");
    if (notice.title.isEmpty())
        return { cz ("Neplatné znaky v projektu"), text, {} };
    notice.detail = (notice.detail.isEmpty() ? juce::String() : notice.detail + "\n") + text;
    return notice;
}
} // namespace

// The first finding gives the title and text, and each later one is added to the detail. An empty
// title means that nothing has been found yet, so the order of the checks decides which finding
// leads.
Notice openedNotice (const OpenedProject& opened)
{
    Notice notice;
    if (opened.missingClips > 0)
        notice = missingAudioNotice (opened.missingClips, opened.missingFiles);

    const auto add = [&notice] (const juce::String& title, const juce::String& line) {
        if (notice.title.isEmpty())
            notice = { title, line, {} };
        else
            notice.detail = (notice.detail.isEmpty() ? juce::String() : notice.detail + "\n") + line;
    };
    // With a limit of 10000 and 7 left out, this says that the first 10000 were loaded and 7 more
    // were not. The sentence is left open for the caller to finish with what will be gone after
    // saving.
    const auto kept = [] (int count, int leftOut) {
        return cz (". Načetl jsem prvních ") + juce::String (count) + cz (" a dalších ") + juce::String (leftOut)
               + cz (" jsem vynechal. Soubor na disku zůstal celý; když projekt uložíš, vynechané ");
    };
    if (opened.markersLeftOut > 0)
        add (cz ("Některé značky se nenačetly"),
             cz ("Projekt má víc značek, než Brenvo udrží (nejvýš ") + juce::String (maxProjectMarkers) + ")"
                 + kept (maxProjectMarkers, opened.markersLeftOut) + cz ("značky v něm už nebudou."));
    if (! opened.droppedClips.isEmpty())
    {
        const auto lines = platform::shortList (opened.droppedClips, platform::listedItems,
                                                [] (int n) { return platform::countedText (n, "část", "části", "částí"); });
        const auto text = cz ("Z některých částí by nic nehrálo, a tak se nenačetly (počet: ")
                          + juce::String (opened.droppedClips.size())
                          + cz ("). Soubor na disku zůstal celý; když projekt uložíš, tyto části v něm už nebudou.");
        // As the first finding, the names go into the detail by themselves. Otherwise the text and
        // names are added together, with no title because add ignores it by then.
        if (notice.title.isEmpty())
            notice = { cz ("Některé části se nenačetly"), text, lines.joinIntoString ("\n") };
        else
            add ({}, text + "\n" + lines.joinIntoString ("\n"));
    }
    if (opened.tempoPointsLeftOut > 0)
        add (cz ("Některé změny tempa se nenačetly"),
             cz ("Projekt má víc změn tempa, než Brenvo udrží (nejvýš ") + juce::String (maxTempoPoints) + ")"
                 + kept (maxTempoPoints, opened.tempoPointsLeftOut) + cz ("změny tempa v něm už nebudou."));
    return withInvalidBytes (notice, opened);
}

Notice missingAudioNotice (int missingClips, const std::vector<MissingAudioFile>& files)
{
    auto notice = missingAudioNotice (missingClips);
    constexpr int shown = 3;
    juce::StringArray named;
    // Stops after four entries, one more than is shown, however many files there are; the full
    // count is passed to shortList separately.
    for (size_t i = 0; i < files.size() && i <= (size_t) shown; ++i)
    {
        const auto name = files[i].file.isEmpty() ? cz ("(bez souboru)") : files[i].file.displayText();
        named.add (files[i].notes ? files[i].reason : cz ("„") + name + cz ("“: ") + files[i].reason);
    }
    auto lines = platform::shortList (named, shown, [] (int n) { return platform::countedText (n, "soubor", "soubory", "souborů"); },
                                      (int) files.size());
    // Only MIDI clips on audio tracks: no file to bring back.
    if (! files.empty() && std::all_of (files.begin(), files.end(), [] (const MissingAudioFile& f) { return f.notes; }))
    {
        // all_of is true for an empty list, so without the test for emptiness a call with no files
        // would get this wording. The hint about the audio folder is dropped here, since no file
        // could be put back.
        notice.title = cz ("Některé části nehrají");
        notice.text = cz ("Počet částí, které nehrají: ") + juce::String (missingClips)
                      + cz (". Zůstaly ve skladbě, jsou vyšrafované a uloží se, jak byly.");
    }
    else
    {
        // The folder hint becomes the last line, below the files, before the joined lines replace
        // the detail.
        lines.add (notice.detail);
    }
    notice.detail = lines.joinIntoString ("\n");
    return notice;
}

Notice missingAudioNotice (int missingClips)
{
    return { cz ("Chybí zvukové soubory"),
             cz ("Počet chybějících částí: ") + juce::String (missingClips) + cz (". Zůstaly ve skladbě, jsou vyšrafované a nehrají. Až soubory vrátíš na jejich místo, při dalším otevření projektu zase zazní."),
             cz ("Zvuk je ve složce Zvuk vedle souboru projektu (u starších projektů název projektu a _zvuk).") };
}
} // namespace brenvo
