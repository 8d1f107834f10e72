/*
 * Moves settings between presets, files and the two comparison slots, and opens the pop-up menus
 * that change them. A preset travels as a juce::var: files and slots both go through loadPreset,
 * which writes it into params and refreshes the name shown. Saving takes two stages, as beginSave
 * puts up a text field and finishSave later reads and removes it. The menus are asynchronous too:
 * popUp returns at once and later hands the chosen number to a callback that turns it into a
 * setting.
 */
#include "tune/TuneEditor.h"

#include "look/Palette.h"
#include "effects/TuneParams.h"
#include "platform/FileNames.h"
#include "platform/Processes.h"
#include "tune/TuneEditorModel.h"
#include "tune/TunePresetFiles.h"

namespace te = brenvo::tuneeditor;
using brenvo::Palette;

namespace
{
// The Czech labels are UTF-8 literals, and juce::String's plain char constructor expects ASCII, so
// accented text has to come through here.
juce::String cz (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

void TuneEditor::applyStyle (int style)
{
    brenvo::applyTuneStyle (*params, style);
    presetName = brenvo::tuneStyleName (juce::jlimit (0, 4, style));
    notifyChanged();
}

juce::var TuneEditor::presetToVar() const
{
    return te::presetToVar (*params, presetName);
}

void TuneEditor::loadPreset (const juce::var& preset, bool keepScale)
{
    const auto name = te::loadPresetInto (*params, preset, keepScale);
    if (preset.hasProperty ("name"))
        presetName = name;
    // The name shown is the preset's: the timer must not take the style it carries for a style
    // chosen elsewhere and rename it.
    lastStyle = te::choiceOf (*params, 9);
    if (onChanged)
        onChanged();
    repaint();
}

bool TuneEditor::loadPresetFile (const juce::File& file)
{
    juce::var preset;
    juce::String error;
    if (! brenvo::readTunePreset (file, preset, error))
    {
        showProblem (cz ("Předvolbu nejde načíst"), error);
        return false;
    }
    loadPreset (preset, holdMyScale);
    // The file's name wins over a name stored inside it, so this has to follow loadPreset, which
    // would set the stored one.
    presetName = file.getFileNameWithoutExtension();
    repaint();
    return true;
}

void TuneEditor::beginSave()
{
    nameEditor = std::make_unique<juce::TextEditor>();
    auto& ed = *nameEditor;
    ed.setColour (juce::TextEditor::backgroundColourId, Palette::panel);
    ed.setColour (juce::TextEditor::textColourId, Palette::text);
    ed.setColour (juce::TextEditor::outlineColourId, Palette::accent);
    ed.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accentLight);
    ed.setTextToShowWhenEmpty (cz ("Název předvolby, Enter uloží"), Palette::textDim);
    ed.setFont (juce::Font (13.0f * scale.load()));
    // Font and text colour apply to text inserted afterwards, so this comes after them. With style
    // 0 the field starts with the current preset name, otherwise empty.
    ed.setText (te::choiceOf (*params, 9) == 0 ? presetName : juce::String(), false);

    // Finishing deletes the editor that raised the event, so it runs after the event returns.
    juce::Component::SafePointer<TuneEditor> self (this);
    const auto post = [self] (bool commit) {
        juce::MessageManager::callAsync ([self, commit] {
            if (self != nullptr)
                self->finishSave (commit);
        });
    };
    ed.onReturnKey = [post] { post (true); };
    ed.onEscapeKey = [post] { post (false); };
    ed.onFocusLost = [post] { post (false); };

    addAndMakeVisible (ed);
    resized();
    if (ed.isShowing())
        ed.grabKeyboardFocus();
    repaint();
}

void TuneEditor::finishSave (bool commit)
{
    // Enter can be followed by a loss of focus, which queues a second call. The first has removed
    // the field by then, so the second stops here and cannot undo the choice.
    if (nameEditor == nullptr)
        return;
    const auto typed = nameEditor->getText().trim();
    nameEditor.reset();

    // A name that legalFileName reduces to nothing closes the field without saving and without a
    // message.
    if (commit && brenvo::platform::legalFileName (typed).isNotEmpty())
    {
        juce::String saved, error;
        auto preset = te::presetToVar (*params, typed);
        if (brenvo::saveTunePreset (brenvo::tunePresetsFolder(), typed, preset, saved, error))
            presetName = saved;
        else
            showProblem (cz ("Předvolba se neuložila"), error);
    }
    repaint();
}

// Stores the live settings in the slot being left, then loads the other one. A slot that is still
// void is first filled with those same settings, so the first switch from 0 to 1 starts from a
// copy.
void TuneEditor::switchSlot (int slot)
{
    if (slot == abSlot || slot < 0 || slot > 1)
        return;
    const auto current = presetToVar();
    abSlots[(size_t) abSlot] = current;
    if (abSlots[(size_t) slot].isVoid())
        abSlots[(size_t) slot] = presetToVar();
    // Set before loading, because loadPreset calls onChanged, and the handler then sees the new
    // slot number.
    abSlot = slot;
    loadPreset (abSlots[(size_t) slot], false);
}

void TuneEditor::copyToOtherSlot()
{
    abSlots[(size_t) (1 - abSlot)] = presetToVar();
    repaint();
}

//==============================================================================
// Menus

void TuneEditor::popUp (int control, juce::PopupMenu menu, std::function<void (int)> onResult)
{
    const auto area = (te::controlRect (control) * scale.load()).getSmallestIntegerContainer();
    juce::Component::SafePointer<TuneEditor> self (this);
    // A child of the editor, so that the OpenGL surface over the editor cannot hide it.
    menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (this).withTargetScreenArea (localAreaToGlobal (area)),
                        [self, onResult = std::move (onResult)] (int result) {
                            // JUCE reports 0 for a menu closed without a choice, so item numbers
                            // have to start at 1. self is tested first, which lets the callbacks
                            // below capture a bare this.
                            if (self != nullptr && result != 0)
                                onResult (result);
                        });
}

void TuneEditor::showPresetMenu()
{
    const auto files = brenvo::tunePresetFiles (brenvo::tunePresetsFolder());
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileNameWithoutExtension());
    // 1 to 4 are styles, 50 opens the folder, and 100 upwards index files, so 102 loads files[2].
    // The callback holds its own copy of the list, so the numbers still fit if the folder changes
    // while the menu is open.
    popUp (te::presetBox, te::toPopupMenu (te::presetMenu (te::choiceOf (*params, 9), names, presetName)),
           [this, files] (int r) {
               if (r >= 1 && r <= 4)
                   applyStyle (r);
               else if (r == 50)
               {
                   const auto folder = brenvo::tunePresetsFolder();
                   folder.createDirectory();
                   if (folder.isDirectory())
                       brenvo::platform::openWithDesktop (folder.getFullPathName());
                   else
                       showProblem (cz ("Složka nejde vytvořit"), cz ("Složku s předvolbami se nepodařilo vytvořit: ")
                                                                      + folder.getFullPathName());
               }
               else if (r >= 100 && r - 100 < files.size())
                   loadPresetFile (files[r - 100]);
           });
}

void TuneEditor::showScaleMenu()
{
    const int scaleType = te::choiceOf (*params, 6);
    // Results 1 to 12 become roots 0 to 11, and 20 to 22 become scale types 0 to 2. Type 3, the
    // custom scale, cannot be chosen here.
    popUp (te::sourceBox, te::toPopupMenu (te::scaleMenu (te::choiceOf (*params, 5), scaleType)), [this] (int r) {
        if (r >= 1 && r <= 12)
            setChoice (5, r - 1);
        else if (r >= 20 && r <= 22)
            setChoice (6, r - 20);
    });
}

void TuneEditor::showMidiTrackMenu()
{
    const auto tracks = midiTracks ? midiTracks() : std::vector<std::pair<int, juce::String>> {};
    const int target = isMidiEnabled() ? te::midiTrackSelector : te::sourceBox;
    // The track number is stored as a fraction of 4096: result 1005 gives 5 / 4096, and 1000 gives
    // 0, which paintMidi treats as no track chosen.
    popUp (target, te::toPopupMenu (te::midiTrackMenu (params->params[19].load(), tracks)), [this] (int r) {
        if (r >= 1000)
            setParam (19, (float) juce::jlimit (0, 4096, r - 1000) / 4096.0f, false);
    });
}

void TuneEditor::showMidiOptionMenu (bool whenSilent)
{
    popUp (whenSilent ? te::midiSilentSelector : te::midiOctaveSelector,
           te::toPopupMenu (te::midiOptionMenu (whenSilent, te::choiceOf (*params, 18))), [this, whenSilent] (int r) {
               // One menu serves two options, and -1 fills the argument of the one not offered.
               // Result 2 in the silence menu calls setMidiOptions (true, 1, -1).
               if (r == 1 || r == 2)
                   setMidiOptions (true, whenSilent ? r - 1 : -1, whenSilent ? -1 : r - 1);
           });
}

void TuneEditor::showGroupMenu()
{
    const auto members = groupMembers ? groupMembers() : std::array<juce::StringArray, 5> {};
    popUp (te::groupButton, te::toPopupMenu (te::groupMenu (te::choiceOf (*params, 20), members)), [this] (int r) {
        if (r >= 1 && r <= 5)
            setGroup (r - 1);
    });
}

void TuneEditor::showQualityMenu()
{
    popUp (te::qualityButton, te::toPopupMenu (te::qualityMenu (brenvo::orbQuality())), [this] (int r) {
        if (r >= 1 && r <= 3)
            setQuality (r - 1);
    });
}
