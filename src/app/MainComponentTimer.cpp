// The 33 ms timer: the main component's heartbeat. Each tick hands settings to the engine, keeps
// the song's deferred parts coming in, reads the engine's meters and flags, and repaints only
// when something moved.
#include "app/MainComponent.h"

#include "app/ShortcutManager.h"
#include "arrangement/ClipEdits.h"
#include "arrangement/TimelineGeometry.h"
#include "effects/EffectSlots.h"
#include "effects/VoiceProfile.h"
#include "effects/plugins/PluginEffect.h"
#include "platform/ShortList.h"
#include "effects/plugins/PluginWindow.h"
#include "panels/MeterStep.h"
#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <set>
#include <sstream>

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

constexpr int midiPollTicks = 60; // about every 2 s

// Appends one line; an unwritable log must not keep the notice from showing, so failures pass.
void appendSpikeLog (const juce::String& line)
{
    const auto folder = brenvo::platform::appDataFolder();
    if (folder.getFullPathName().isEmpty() || folder.createDirectory().failed())
        return;

    // FileOutputStream keeps what is there and writes at the end, into whatever the name leads to.
    const auto log = folder.getChildFile ("prasknuti-spicky.txt");
    if (juce::String leftAlone; ! brenvo::mayReplace (log, leftAlone))
        return;
    juce::FileOutputStream out (log);
    if (! out.openedOk())
        return;
    out.writeText (line, false, false, nullptr);
    out.flush();
}

// Wrap-around multiply-and-add, as the hash is defined on 32-bit signed integers.
juce::uint32 mix (juce::uint32 h, int value) noexcept { return h * 31u + (juce::uint32) value; }

int truncatedThousandths (float value) noexcept
{
    const float scaled = value * 1000.0f;
    if (! std::isfinite (scaled))
        return 0;
    return (int) std::clamp (std::trunc (scaled), (float) std::numeric_limits<int>::min(), 2147483520.0f);
}
} // namespace

void MainComponent::timerCallback()
{
    const double position = engine.position.load();
    const bool playing = engine.playing.load();
    const bool recordingAudio = engine.recording.load();
    const bool recordingMidi = engine.midiRecording.load();

    // The loop fields change in many places (loading, recovery, gap edits); the engine plays
    // only what reaches it here.
    publishLoop();
    recordAutomation();

    if (patternPanel.isVisible())
        patternPanel.setPlayPosition (position);

    writeAutosave();
    // No device being opened (it has opened, or a window-less song has none): what waits for it may come.
    if (! engine.isOpeningDevices())
        lifecycle.deviceOpened();
    takeHandedOverSong();
    askStartQuestion();
    loadNextPendingPlugin();
    if (! waitingLayoutWindows.empty())
        openWaitingLayoutWindows();
    brenvo::servicePluginEffects();

    juce::String ignored; // a failed profile save is tried again at the next request and at quit
    VoiceProfile::instance().saveIfRequested (ignored);

    syncTuneGroups();

    // The audio thread counts the spike before it stores the peak; a spike's peak is never 0, so
    // a 0 means the report is not complete yet and waits for the next tick. It also waits for an
    // open dialog to be answered instead of taking its place.
    if (! spikeNoticeShown() && overlay == nullptr && engine.spikeCount.load() > 0 && engine.spikePeak.load() != 0.0f)
        reportSpike();

    // Settings files found damaged (at the start, or when first read) gave way to defaults and
    // were kept aside: said once no other card is open.
    if (overlay == nullptr)
        if (const auto kept = brenvo::takeKeptAsideSettings(); ! kept.isEmpty())
            showMessage (cz ("Poškozené nastavení"),
                         kept.size() == 1 ? cz ("Soubor nastavení se nedal použít, program místo něj používá výchozí nastavení.")
                                          : cz ("Soubory nastavení se nedaly použít, program místo nich používá výchozí nastavení."),
                         brenvo::platform::shortList (kept).joinIntoString ("\n"));

    // What the start left out of the shortcuts file or moved, as an import would say it.
    if (overlay == nullptr)
        if (const auto report = ShortcutManager::instance().takeLoadReport(); ! report.lines.isEmpty())
            showMessage (cz ("Klávesové zkratky"), report.text, report.lines.joinIntoString ("\n"));
    if (overlay == nullptr)
        if (const auto cut = ShortcutManager::instance().takeStartNotice(); cut.isNotEmpty())
            showMessage (cz ("Zkratky se nenačetly celé"), cut, ShortcutManager::instance().shortcutsFile().getFullPathName());
    if (overlay == nullptr)
        if (const auto marked = brenvo::takeMarkedSettings(); ! marked.isEmpty())
            showMessage (cz ("Neplatné znaky v nastavení"),
                         cz ("Nastavení obsahovalo bajty, které nejsou platným textem. Program je označil a zbytek použil."),
                         brenvo::platform::shortList (marked).joinIntoString ("\n"));

    // A writer that found a pipe, device, folder or socket where its file belongs left it alone.
    if (overlay == nullptr)
        if (const auto leftAlone = brenvo::takeLeftAloneFiles(); ! leftAlone.isEmpty())
            showMessage (cz ("Soubor se neuložil"), brenvo::platform::shortList (leftAlone).joinIntoString ("\n"), {});

    // Every three hours while no newer version is known.
    if (pendingUpdate == nullptr && autoUpdateChecker != nullptr && ! autoUpdateChecker->isThreadRunning())
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now - lastAutoCheckMs > brenvo::update::autoCheckIntervalMs)
        {
            lastAutoCheckMs = now;
            autoUpdateChecker->caFile = updateCaFile;
            autoUpdateChecker->startThread();
        }
    }

    const int chainHash = selectedChainHash();
    chainPanel.setTrack (timeline.view.selectedTrack, chainHash);

    patternPanel.setTrack (timeline.view.selectedTrack, chainHash);

    // No tempo map is copied here: the audio thread reads the song's one map under the project lock.

    if (const auto* clip = brenvo::resolveClip (project.tracks, timeline.view.selectedClip); clip != nullptr && clip->midi)
    {
        const int trackId = project.tracks[(size_t) timeline.view.selectedClip.track].uid;
        pianoRoll.setClip (trackId, clip->id);
        stepSequencer.setClip (trackId, clip->id);
    }

    if (! pluginWindows.empty())
    {
        std::set<int> liveIds;
        for (const auto& track : project.tracks)
            for (const auto& effect : track.effects)
                liveIds.insert (effect.id);

        for (auto it = pluginWindows.begin(); it != pluginWindows.end();)
            it = liveIds.count (it->first) == 0 ? pluginWindows.erase (it) : std::next (it);
    }
    closeNoteEditorOfDeletedClip();

    // An export holds the project lock for its whole length; the window must not wait for it, so
    // the flag keeps its last value until the render is over.
    if (const brenvo::ScopedLockUnlessHeldLong hold (project.lock); hold.isLocked())
    {
        bool monitor = false;
        for (const auto& track : project.tracks)
            monitor = monitor || (track.kind == 0 && ! track.mute && track.monitor && track.input >= 0);
        engine.monitoring.store (monitor);
    }

    iconButtons[IconButton::play].setToggleState (playing, juce::dontSendNotification);
    iconButtons[IconButton::record].setToggleState (recordingAudio || recordingMidi, juce::dontSendNotification);

    const bool midiTrackSelected = timeline.view.selectedTrack >= 0 && timeline.view.selectedTrack < (int) project.tracks.size()
                                && project.tracks[(size_t) timeline.view.selectedTrack].kind == 1;
    // A running MIDI recording keeps the track it started on.
    if (! recordingMidi)
        engine.midiTargetTrack.store (midiTrackSelected ? project.tracks[(size_t) timeline.view.selectedTrack].uid : -1);

    // Edits mark the song changed in many places, and not every one repaints the top bar.
    if (songSaveState() != barShows)
        repaint (topBarRect.getSmallestIntegerContainer());

    if (timerTicks++ % midiPollTicks == 0)
    {
        const auto before = engine.midiInputNames();
        engine.refreshMidiInputs();
        if (engine.midiInputNames() != before)
            repaint (topBarRect.toNearestInt());
    }

    const float levelBefore = inputLevel;
    const float inputPeak = engine.inputPeak.exchange (0.0f);
    inputLevel = brenvo::meterStep (inputLevel, inputPeak);

    masterPanel.setStatusText (deviceError);

    if (mixerShown)
        mixerView.updateMeters (inputLevel);
    else
        masterPanel.updateMeters (inputLevel);

    if (recordingAudio)
        recordWaveform.emplace_back (position, inputPeak);

    const bool transportRuns = playing || recordingAudio || recordingMidi;
    if (transportRuns)
        timeline.followPlayhead (position);

    const double moved = position - lastPlayPosition;
    lastPlayPosition = position;
    if (transportRuns || std::abs (moved) > 0.000001 || inputLevel > 0.0f || levelBefore > 0.0f)
        repaint();
}

//==============================================================================
// Deferred plug-ins

void MainComponent::loadNextPendingPlugin()
{
    if (pendingPluginTotal == 0)
    {
        startedPlugin.reset(); // another song was opened meanwhile
        return;
    }

    if (! startedPlugin.has_value())
    {
        int waiting = 0;
        StartedPlugin next;
        {
            // Held by an export: the plug-in waits for a later tick.
            const brenvo::ScopedLockUnlessHeldLong hold (project.lock);
            if (! hold.isLocked())
                return;
            for (const auto& track : project.tracks)
                for (const auto& effect : track.effects)
                    if (effect.hasKeptState && waiting++ == 0)
                    {
                        next.trackId = track.uid;
                        next.effectId = effect.id;
                        next.pluginText = effect.plugin;
                        next.stateText = effect.keptState;
                    }
        }

        pendingPluginsLoaded = std::max (0, pendingPluginTotal - waiting);
        if (waiting == 0)
        {
            pendingPluginTotal = pendingPluginsLoaded = 0;
            repaint();
            return;
        }

        // Outside the lock: a plug-in can take long to start, and the audio must go on meanwhile.
        juce::MemoryBlock state;
        if (! state.fromBase64Encoding (next.stateText))
            state.reset();
        if (auto& factory = brenvo::pluginEffectFactory())
            next.processor = factory (next.pluginText, state);
        if (next.processor != nullptr)
            next.processor->prepareFor (project.processingRate.load()); // not on the audio thread's first block
        startedPlugin = std::move (next);
    }

    {
        // A render that began while the plug-in started holds the lock for its whole length: the
        // started instance waits here instead of the window waiting for the render.
        const brenvo::ScopedLockUnlessHeldLong hold (project.lock);
        if (! hold.isLocked())
            return;

        // Found again: the track list may have changed (or another song opened) meanwhile.
        const auto& started = *startedPlugin;
        for (auto& track : project.tracks)
        {
            if (track.uid != started.trackId)
                continue;
            for (auto& effect : track.effects)
            {
                if (effect.id != started.effectId || ! effect.hasKeptState || effect.plugin != started.pluginText
                    || effect.keptState != started.stateText)
                    continue;
                effect.processor = started.processor;
                effect.hasKeptState = false;
                if (started.processor != nullptr)
                    effect.keptState.clear(); // the plug-in holds the state now
                else if (effect.params != nullptr)
                    effect.params->on.store (false); // silent, but the kept state is saved back unchanged
            }
        }
    }
    // Dropped outside the lock: an instance nobody took ends here, on the message thread.
    startedPlugin.reset();

    ++pendingPluginsLoaded;
    repaint();
}

//==============================================================================
// Chain hash

int MainComponent::selectedChainHash() const
{
    const int s = timeline.view.selectedTrack;
    if (s < 0 || s >= (int) project.tracks.size())
        return s + 1;

    const auto& track = project.tracks[(size_t) s];
    auto h = mix ((juce::uint32) (s + 1), 0) + (juce::uint32) track.uid;
    for (const auto& effect : track.effects)
        h = mix (h, effect.id);
    for (const auto& rule : track.barRules)
    {
        const auto r = 23u * (rule.on ? 1u : 0u) + 29u * (juce::uint32) truncatedThousandths (rule.value)
                     + 19u * (juce::uint32) rule.ramp + 17u * (juce::uint32) rule.target + 13u * (juce::uint32) rule.when
                     + 3u * (juce::uint32) rule.effect + 7u * (juce::uint32) rule.every + (juce::uint32) rule.id;
        h = h * 31u + r;
    }
    return (int) h;
}

//==============================================================================
// Audio spike notice

bool& MainComponent::spikeNoticeShown()
{
    static bool shown = false;
    return shown;
}

juce::String MainComponent::spikePlace (const std::vector<brenvo::Track>& tracks, int trackId)
{
    auto place = cz ("hlavní stopa (efekty na masteru)");
    for (const auto& track : tracks)
        if (track.uid == trackId)
            place = "stopa " + track.name;
    return place;
}

juce::String MainComponent::spikeValueText (float peak)
{
    // The engine marks a sample that was not a number with 1e30; a NaN read is no number either.
    if (! (peak < 1.0e29f))
        return cz ("nečíselná hodnota");

    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << 20.0 * std::log10 (std::max ((double) peak, 0.000001));
    return juce::String (out.str()) + " dB";
}

juce::String MainComponent::spikeLogLine (juce::Time when, const juce::String& place, const juce::String& value)
{
    return when.toString (true, true, true, false) + "  " + place + "  " + value + "\r\n";
}

void MainComponent::reportSpike()
{
    spikeNoticeShown() = true;

    const auto place = spikePlace (project.tracks, engine.spikeTrack.load());
    const auto value = spikeValueText (engine.spikePeak.load());
    appendSpikeLog (spikeLogLine (juce::Time::getCurrentTime(), place, value));

    showMessage (cz ("Zvuk se na chvíli zbláznil"),
                 "V " + place + cz (" se objevila špička ") + value
                     + cz (". Program ten zvuk ztlumil, aby nepoškodil reproduktory ani uši. Zkus, který efekt nebo "
                           "plugin na té stopě to dělá, a napiš mi to. Zapsal jsem to i do souboru prasknuti-spicky.txt "
                           "ve složce Brenvo."),
                 {});
}
