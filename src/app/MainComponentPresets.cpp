// Effect presets on tracks: the built-in chains, the preset browser's host, saving a chain as a
// preset and loading ".vstpreset" files into a track's plug-in.
#include "app/MainComponent.h"

#include "app/PresetBrowserOverlay.h"
#include "app/TextPromptOverlay.h"
#include "effects/plugins/PluginEffect.h"
#include "effects/presets/BuiltinChainPresets.h"
#include "effects/presets/PresetFiles.h"
#include "project/ProcessorPreparation.h"

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

// Replaces the track's whole chain as one undo step. applyPresetChain and fxApplyBuiltinPreset
// both check the track index before they call it.
void MainComponent::setTrackChain (int track, std::vector<brenvo::Effect> chain)
{
    // Sized at the engine's rate before the audio thread can reach it; under the lock only the swap.
    brenvo::prepareChain (chain, project.processingRate.load());
    // Taken before the swap, so that undo brings back the old chain.
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        // swap only exchanges the two vectors' storage: no effect is copied or destroyed while the
        // lock is held. Afterwards chain holds the old effects.
        if (track >= 0 && track < (int) project.tracks.size())
            project.tracks[(size_t) track].effects.swap (chain);
    }
    // The old chain goes here, outside the lock (the undo history still holds its slots).
    chain.clear();
    unsavedChanges = true;
    repaint();
}

void MainComponent::applyPresetChain (int track, std::vector<brenvo::Effect> chain, bool append)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    if (append)
    {
        // Works on a copy, so the track's own chain stays untouched until setTrackChain swaps it.
        // With two effects on the track and three in the preset, the result has five, the preset's
        // last.
        auto joined = project.tracks[(size_t) track].effects;
        for (auto& slot : chain)
            joined.push_back (std::move (slot));
        chain = std::move (joined);
    }
    setTrackChain (track, std::move (chain));
}

void MainComponent::fxApplyBuiltinPreset (int track, int preset)
{
    // Both indexes must lie between 0 and the size minus one; anything else is ignored.
    if (track < 0 || track >= (int) project.tracks.size() || preset < 0 || preset >= (int) brenvo::builtinChainPresets().size())
        return;
    setTrackChain (track, brenvo::makePresetChain (preset, project.nextId));
}

void MainComponent::fxShowPresetMenu (int track, juce::Rectangle<int>)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return;

    juce::Component::SafePointer<MainComponent> self (this);
    brenvo::PresetBrowserOverlay::Host host;
    // Asked while the browser is open, when tracks may have gone, so the upper bound is checked
    // again. A negative index was already ruled out above.
    host.getChain = [self, track]
    {
        if (self == nullptr || track >= (int) self->project.tracks.size())
            return std::vector<brenvo::Effect>();
        return self->project.tracks[(size_t) track].effects;
    };
    // Counts up first, then returns: with nextId at 7 the new effect gets 8, and nextId stays at 8
    // as the last id given out.
    host.newEffectId = [self] { return self != nullptr ? ++self->project.nextId : 0; };
    host.applyChain = [self, track] (std::vector<brenvo::Effect> chain, bool append)
    {
        if (self != nullptr)
            self->applyPresetChain (track, std::move (chain), append);
    };
    host.loadPluginPreset = [self, track] (const juce::File& file)
    {
        return self != nullptr ? self->importVstPreset (track, file) : juce::String();
    };
    host.done = [self]
    {
        if (self != nullptr)
            self->closeOverlay();
    };
    // Registers the browser's file job with the lifecycle, so that closing the program takes it
    // into account.
    host.jobStarted = [self] (JobOverlay& job)
    {
        if (self != nullptr)
            self->followJobCard (job, WindowLifecycle::JobKind::other);
    };
    host.trackName = project.tracks[(size_t) track].name;
    showOverlay (std::make_unique<brenvo::PresetBrowserOverlay> (std::move (host)));
}

// The returned text is the message for the user, on success as well as on failure.
juce::String MainComponent::importVstPreset (int track, const juce::File& file)
{
    if (track < 0 || track >= (int) project.tracks.size())
        return {};

    // These point into the track's own effects vector, so the chain must not change before the
    // last use of target below.
    std::vector<const brenvo::Effect*> plugins;
    // Keeps only slots whose processor is a PluginEffect; built-in effects and empty slots give a
    // null cast.
    for (const auto& slot : project.tracks[(size_t) track].effects)
        if (dynamic_cast<brenvo::PluginEffect*> (slot.processor.get()) != nullptr)
            plugins.push_back (&slot);
    if (plugins.empty())
        return cz ("Na vybrané stopě není žádný plugin VST3. Přidej plugin (třeba z Waves) a import zopakuj.");

    // A preset kept in a folder named after a plug-in goes to that plug-in.
    const auto folderName = file.getParentDirectory().getFileName();
    // The first plug-in is the fallback when no folder name fits. The loop does not stop at a
    // match, so the last one wins: in a folder "Comp Pro", slots "Comp" and then "Comp Pro" both
    // match and the second is taken. An empty slot name is skipped, since every string contains
    // it.
    const brenvo::Effect* target = plugins.front();
    for (const auto* slot : plugins)
        if (slot->name.isNotEmpty() && folderName.contains (slot->name))
            target = slot;

    juce::String error;
    if (! brenvo::PluginEffect::loadVstPreset (*target, file, error))
        return error;
    unsavedChanges = true;
    repaint();
    return cz ("Načteno do pluginu „") + target->name + cz ("“ na stopě ") + project.tracks[(size_t) track].name + ".";
}

void MainComponent::fxAskPresetName (int track)
{
    juce::Component::SafePointer<MainComponent> self (this);
    // The prompt goes up in a later message, after the caller has returned, so the window may be
    // gone by then.
    juce::MessageManager::callAsync ([self, track]
    {
        if (self == nullptr)
            return;
        auto initial = self->getSongName();
        // A song that was never saved has only the placeholder name, so a general one is offered.
        // A saved song with that very name keeps it.
        if (self->projectFile == juce::File() && initial == cz ("Nová skladba"))
            initial = cz ("Můj řetězec");
        juce::Component::SafePointer<MainComponent> owner (self.getComponent());
        self->showOverlay (std::make_unique<TextPromptOverlay> (cz ("Uložit předvolbu"), cz ("Název předvolby:"), initial, cz ("Uložit"),
                                                                [owner, track] (const juce::String& text)
                                                                {
                                                                    if (owner == nullptr)
                                                                        return;
                                                                    // Closed first, because saveChainPreset reports its
                                                                    // result in a message of its own.
                                                                    owner->closeOverlay();
                                                                    // An empty name ends here, with nothing saved.
                                                                    if (text.isNotEmpty())
                                                                        owner->saveChainPreset (track, text);
                                                                }));
    });
}

void MainComponent::saveChainPreset (int track, const juce::String& name)
{
    // Checked only now, as the track may have been removed while the prompt was open.
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    const auto& chain = project.tracks[(size_t) track].effects;
    if (chain.empty())
    {
        showMessage (cz ("Není co uložit"), cz ("Tahle stopa zatím nemá žádné efekty."), {});
        return;
    }
    juce::String error;
    if (brenvo::savePresetFile (name, brenvo::ownFolderName(), chain, error))
        showMessage (cz ("Předvolba uložena"), cz ("Najdeš ji v nabídce Předvolby pod názvem „") + name + cz ("“."), {});
    else
        showMessage (cz ("Předvolbu se nepodařilo uložit"), error, {});
}
