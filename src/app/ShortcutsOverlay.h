#pragma once

#include "app/ModalOverlay.h"
#include "app/ShortcutsEditorModel.h"

#include <functional>
#include <memory>

namespace brenvo
{
// The dialog "Klávesové zkratky": every command with its keys, search, change / add / reset,
// conflicts, import, export and the named sets. It paints its model and turns mouse, wheel and
// keys into the model's operations; the model holds every state.
class ShortcutsOverlay : public ModalOverlay, private juce::TextEditor::Listener
{
public:
    explicit ShortcutsOverlay (std::function<void()> onClose, ShortcutManager& manager = ShortcutManager::instance());
    ~ShortcutsOverlay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void dismiss() override;
    // Replaced in the slot, the dialog closes whatever state it was in.
    void cancel() override;

    ShortcutsEditorModel& getModel() noexcept { return model; }
    juce::TextEditor& getSearch() noexcept { return search; }

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void handle (ShortcutsEditorModel::Outcome outcome);
    void chooseImportFile();
    void chooseExportFile();
    void showSetMenu();
    void paintRow (juce::Graphics&, const ShortcutsEditorModel::Row& row, int index);
    void paintBanner (juce::Graphics&);

    std::function<void()> onClose;
    ShortcutsEditorModel model;
    juce::TextEditor search;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShortcutsOverlay)
};
} // namespace brenvo
