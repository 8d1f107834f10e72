// The clip's right-click menu and the clip commands only it reaches.
#include "app/MainComponent.h"

#include "app/ClipMenu.h"
#include "app/ShortcutManager.h"
#include "app/TextPromptOverlay.h"
#include "arrangement/ClipEdits.h"
#include "platform/Processes.h"

namespace
{
// Czech literals hold accented letters as UTF-8 bytes, and juce::String's plain const char*
// constructor expects ASCII, so text for the user has to be converted here.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

// Selects the clip, copies its state into plain values, and lets cm::build turn these and the
// actions into a menu. The menu is only returned here; showClipMenu puts it on screen.
ActionMenu MainComponent::clipMenu (ClipRef ref, double time)
{
    menuTime = time;
    timeline.view.selectedClip = ref;
    repaint();

    namespace cm = brenvo::clipmenu;
    // A snapshot for drawing the menu. When the clip isn't found, only the clipboard flag and the
    // shortcut texts are filled in and the rest keeps its defaults.
    cm::State s;
    if (const auto* clip = timeline.findClip (ref))
    {
        s.exists = true;
        s.midi = clip->midi;
        s.locked = clip->locked;
        s.reversed = clip->reversed;
        s.muted = clip->muted;
        s.fileShown = ! clip->midi && clip->source != nullptr && clip->source->file.isRegularFile();
        s.fadeIn = clip->fadeIn;
        s.fadeOut = clip->fadeOut;
        s.gain = clip->gain;
        s.colour = (juce::uint32) clip->colour;
    }
    s.clipboardHasClip = clipboard != nullptr;
    s.keyText = [] (const juce::String& id) { return ShortcutManager::instance().shortcutText (id); };

    // Every action holds the component safely and the plain values it needs; the clip is found
    // again by its track and id when the action runs.
    juce::Component::SafePointer<MainComponent> self (this);
    // Wraps actions that take no arguments. Those the menu calls with a value, such as retime and
    // transpose, check self on their own.
    const auto call = [self] (auto f) {
        return [self, f] {
            if (self != nullptr)
                f (*self);
        };
    };
    const auto edit = [self, ref] (std::function<void (brenvo::Clip&)> change) {
        if (self != nullptr)
            self->editClip (ref, change);
    };

    cm::Actions a;
    a.openInEditor = call ([ref] (MainComponent& m) { m.selectClip (ref); });
    a.split = call ([ref, time] (MainComponent& m) { m.clipCommand ("split", ref, time); });
    a.cut = call ([ref] (MainComponent& m) { m.cutClip (ref); });
    a.copy = call ([ref, time] (MainComponent& m) { m.clipCommand ("copy", ref, time); });
    a.paste = call ([ref, time] (MainComponent& m) { m.pasteAt (time, ref.track); });
    a.duplicate = call ([ref, time] (MainComponent& m) { m.clipCommand ("duplicate", ref, time); });
    a.remove = call ([ref, time] (MainComponent& m) { m.clipCommand ("delete", ref, time); });
    a.toggleMute = call ([ref, time] (MainComponent& m) { m.clipCommand ("muteClip", ref, time); });
    a.rename = call ([ref] (MainComponent& m) { m.renameClip (ref); });
    // Each fade is capped at the clip's length: 2 s asked of a 0.5 s clip stores 0.5.
    a.setFade = [edit] (bool out, double seconds) {
        edit ([out, seconds] (brenvo::Clip& c) { (out ? c.fadeOut : c.fadeIn) = std::min (c.length, seconds); });
    };
    // The toggles invert what the clip holds when the action runs, not the snapshot taken for the
    // menu.
    a.toggleReversed = [edit] { edit ([] (brenvo::Clip& c) { c.reversed = ! c.reversed; }); };
    a.toggleLocked = [edit] { edit ([] (brenvo::Clip& c) { c.locked = ! c.locked; }); };
    a.setGain = [edit] (float g) { edit ([g] (brenvo::Clip& c) { c.gain = g; }); };
    a.setColour = [edit] (juce::uint32 colour) { edit ([colour] (brenvo::Clip& c) { c.colour = (int) colour; }); };
    a.normalise = call ([ref] (MainComponent& m) { m.normaliseClip (ref); });
    a.retime = [self, ref] (double factor, double semitones) {
        if (self != nullptr)
            self->changeClipTempoPitch (ref, factor, semitones);
    };
    a.noteEditor = call ([ref] (MainComponent& m) { m.openNoteEditor (ref); });
    a.transpose = [self, ref] (int semitones) {
        if (self != nullptr)
            self->transposeClip (ref, semitones);
    };
    if (s.fileShown)
    {
        // fileShown is true only for a clip that was found and has a source, so neither pointer
        // needs another check. The action keeps its own copy of the file and doesn't look the clip
        // up again.
        const auto file = timeline.findClip (ref)->source->file;
        a.reveal = [file] { brenvo::platform::revealInFileManager (file); };
    }

    auto menu = cm::build (s, a);
    lastShownMenu = menu.menu;
    return menu;
}

void MainComponent::showClipMenu (ClipRef ref, double time)
{
    const auto menu = clipMenu (ref, time);
    const auto mouse = juce::Desktop::getMousePosition();
    showActionMenu (menu, { mouse.x, mouse.y, 1, 1 }, 240);
}

// The shared path for changes to one clip's fields: one undo step, then the change under the
// project lock, then the unsaved mark. Keep the passed function short, since the lock is held
// while it runs.
void MainComponent::editClip (ClipRef ref, const std::function<void (brenvo::Clip&)>& change)
{
    if (ref.track < 0 || ref.track >= (int) project.tracks.size())
        return;
    // Taken before the change, so that the undo step holds the old values.
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        for (auto& clip : project.tracks[(size_t) ref.track].clips)
            if (clip.id == ref.clip)
            {
                change (clip);
                break;
            }
    }
    unsavedChanges = true;
    repaint();
}

void MainComponent::normaliseClip (ClipRef ref)
{
    // The scan reads the shared source, which never changes once loaded, outside the lock: a
    // long clip would otherwise silence the output for the time of one pass over its samples.
    const auto* clip = timeline.findClip (ref);
    if (clip == nullptr || clip->source == nullptr)
    {
        editClip (ref, [] (brenvo::Clip&) {});
        return;
    }
    const auto source = clip->source;
    const float gain = brenvo::clipmenu::normalisedGain (brenvo::clipmenu::clipPeak (*source, clip->offset, clip->length));
    editClip (ref, [gain, source] (brenvo::Clip& c) {
        // The gain was measured on this source, so it is applied only if the clip still plays the
        // same one.
        if (c.source == source)
            c.gain = gain;
    });
}

void MainComponent::renameClip (ClipRef ref)
{
    const auto* clip = timeline.findClip (ref);
    if (clip == nullptr)
        return;
    // Copied now, because the prompt opens later and the clip pointer may no longer be valid by
    // then.
    const auto name = clip->name;
    juce::Component::SafePointer<MainComponent> self (this);
    juce::MessageManager::callAsync ([self, ref, name] {
        if (self == nullptr)
            return;
        self->showOverlay (std::make_unique<TextPromptOverlay> (
            cz ("Přejmenovat část"), cz ("Název části:"), name, cz ("Přejmenovat"), [self, ref] (const juce::String& text) {
                if (self == nullptr)
                    return;
                self->closeOverlay();
                // An empty name or a clip that has gone ends the rename before an undo step is
                // taken.
                if (text.isEmpty() || self->timeline.findClip (ref) == nullptr)
                    return;
                self->pushUndo();
                {
                    const brenvo::ScopedLock hold (self->project.lock);
                    brenvo::resolveClip (self->project.tracks, ref)->name = text;
                }
                self->unsavedChanges = true;
                self->repaint();
            }));
    });
}

void MainComponent::cutClip (ClipRef ref)
{
    // The cut branch of clipCommand doesn't use the time; menuTime only fills the parameter.
    clipCommand ("cut", ref, menuTime);
}

// A missing, audio or locked clip is left alone and takes no undo step.
void MainComponent::transposeClip (ClipRef ref, int semitones)
{
    const auto* clip = timeline.findClip (ref);
    if (clip == nullptr || ! clip->midi || clip->locked)
        return;
    pushUndo();
    {
        const brenvo::ScopedLock hold (project.lock);
        // Pitches stay within MIDI's 0 to 127, so a shift can lose intervals: 120 up 12 becomes
        // 127, and down 12 again gives 115, not 120. Only undo restores the notes exactly.
        for (auto& note : brenvo::resolveClip (project.tracks, ref)->notes.edit())
            note.pitch = juce::jlimit (0, 127, note.pitch + semitones);
    }
    unsavedChanges = true;
    repaint();
}
