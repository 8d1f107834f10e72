/*
 * Sets up a new song from one of three fixed layouts of named tracks and effect chains.
 * startNewProject resets the project first; applyProjectTemplate then builds the tracks, prepares
 * them at the project's processing rate and sets tempo and master volume.
 */
#include "project/ProjectTemplates.h"

#include "effects/EffectSlots.h"
#include "project/ProcessorPreparation.h"

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

ProjectTemplate projectTemplate (int index)
{
    using T = EffectType;
    if (index == 0)
        return { "Rap", 90.0,
                 { { "Beat", {} },
                   { cz ("Hlavní vokál"), { T::gate, T::eq, T::compressor, T::deesser, T::reverb } },
                   { cz ("Zdvojení"), { T::eq, T::compressor } },
                   { "Ad-libs", { T::eq, T::delay, T::reverb } } } };
    if (index == 1)
        return { "Podcast", 120.0,
                 { { "Hlas 1", { T::gate, T::eq, T::compressor, T::deesser } },
                   { "Hlas 2", { T::gate, T::eq, T::compressor, T::deesser } },
                   { "Hudba", {} } } };
    return { "Stream", 120.0,
             { { "Mikrofon", { T::gate, T::eq, T::compressor, T::limiter } },
               { "Hudba", {} },
               { cz ("Hosté"), { T::gate, T::compressor } } } };
}

void applyProjectTemplate (Project& project, int index)
{
    const auto preset = projectTemplate (index);

    // Held to the end, so that whoever takes the lock never meets a half-built track list or the
    // new tracks at the old tempo.
    const ScopedLock hold (project.lock);
    project.tracks.clear();

    int n = 0;
    for (const auto& t : preset.tracks)
    {
        auto track = project.createTrack (++n);
        track.name = t.name;
        for (const int type : t.effects)
            track.effects.push_back (makeEffect (type, ++project.nextId));
        project.tracks.push_back (std::move (track));
    }
    prepareTracks (project.tracks, project.processingRate.load());

    // Copying the first point keeps its metre: a song in 3/4 at 120 given the Rap template stays
    // in 3/4 and plays at 90.
    auto first = project.tempoMap.empty() ? TempoPoint {} : project.tempoMap.front();
    first.bar = 0;
    first.bpm = preset.bpm;
    setTempoPoint (project.tempoMap, first);

    project.masterVolume.exchange (0.8f);
}

void startNewProject (Project& project, int templateIndex)
{
    project.reset();
    // A negative index leaves the project as reset made it.
    if (templateIndex >= 0)
        applyProjectTemplate (project, templateIndex);
}
} // namespace brenvo
