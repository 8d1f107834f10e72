/*
 * Draws the shortcut dialog and passes mouse, keyboard and search input to ShortcutsEditorModel,
 * which holds the state. Input handlers hand the model's Outcome to handle, the one place that
 * closes, repaints, or opens a file chooser or the set menu. Those choosers and the menu answer
 * later, through callbacks that check whether the overlay still exists before they touch the
 * model. Painting reads the rectangles, rows, hover and scroll that the model computed, so hit
 * areas and drawing stay in step.
 */
#include "app/ShortcutsOverlay.h"

#include "look/Palette.h"
#include "platform/FileChoosers.h"
#include "platform/UserFolders.h"

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

// The model keeps a reference to the manager, which therefore has to outlive the overlay.
ShortcutsOverlay::ShortcutsOverlay (std::function<void()> onCloseIn, ShortcutManager& manager)
    : onClose (std::move (onCloseIn)), model (manager)
{
    search.setTextToShowWhenEmpty (cz ("Hledat akci…"), Palette::textDim);
    search.setFont (juce::Font (13.5f));
    search.setIndents (10, 0);
    search.setJustification (juce::Justification::centredLeft);
    search.setColour (juce::TextEditor::backgroundColourId, Palette::control);
    search.setColour (juce::TextEditor::textColourId, Palette::text);
    // Fully transparent, so the field shows an outline only while it has focus.
    search.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    search.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    search.setColour (juce::CaretComponent::caretColourId, Palette::accentLight);
    // Typing arrives in textEditorTextChanged, which filters the list on each change.
    search.addListener (this);
    // Escape in the field means what it means anywhere in the dialog.
    search.onEscapeKey = [this] { handle (model.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); };
    addAndMakeVisible (search);
}

ShortcutsOverlay::~ShortcutsOverlay()
{
    // The lambda captures this. Unhooking it and the listener first keeps the field from calling
    // into a dialog that is being destroyed.
    search.onEscapeKey = nullptr;
    search.removeListener (this);
}

void ShortcutsOverlay::resized()
{
    // The model has to be laid out first, since that computes searchArea.
    model.layout (getWidth(), getHeight());
    search.setBounds (model.searchArea);
}

void ShortcutsOverlay::textEditorTextChanged (juce::TextEditor&)
{
    model.setSearchText (search.getText());
    repaint();
}

// Closes directly, even while a row waits for a key or a conflict is open.
void ShortcutsOverlay::cancel() { handle (ShortcutsEditorModel::Outcome::close); }

// Acts like a plain Escape: the first call drops a capture or conflict, and a call with neither
// pending closes the dialog.
void ShortcutsOverlay::dismiss() { handle (model.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); }

bool ShortcutsOverlay::keyPressed (const juce::KeyPress& key)
{
    handle (model.keyPressed (key));
    // Reports every key as used, even when the model did nothing with it, so that JUCE doesn't
    // pass it on to parent components and set off something behind the dialog.
    return true;
}

void ShortcutsOverlay::mouseMove (const juce::MouseEvent& e)
{
    // Uses the same ids as press and the painting code. Repainting only when the id changes spares
    // a redraw for each pixel the mouse moves.
    const int now = model.hitTest (e.getPosition());
    if (now != model.hover)
    {
        model.hover = now;
        repaint();
    }
}

void ShortcutsOverlay::mouseDown (const juce::MouseEvent& e)
{
    const int control = model.hitTest (e.getPosition());
    // Read before press, which may change it. Focus is then taken only when a capture begins, not
    // when it moves from one row to another.
    const bool wasCapturing = model.isCapturing();
    handle (model.press (control));
    // Keys go to the dialog, not the search field, once a row waits for one.
    if (model.isCapturing() && ! wasCapturing && isShowing())
        grabKeyboardFocus();
}

void ShortcutsOverlay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    model.wheel (wheel.deltaY);
    repaint();
}

// Carries out what the model can't do itself. By the time it runs, the model has already changed
// its own state, so a change needs no more than a repaint.
void ShortcutsOverlay::handle (ShortcutsEditorModel::Outcome outcome)
{
    using Outcome = ShortcutsEditorModel::Outcome;
    switch (outcome)
    {
        case Outcome::close:
            // The lambda holds its own copy of onClose and no pointer to the overlay, so it
            // doesn't depend on the overlay still being there when it runs.
            postReport ([close = onClose] { if (close) close(); });
            break;
        case Outcome::changed: repaint(); break;
        case Outcome::chooseImportFile: chooseImportFile(); break;
        case Outcome::chooseExportFile: chooseExportFile(); break;
        case Outcome::showSetMenu: showSetMenu(); break;
        case Outcome::nothing: break;
    }
}

void ShortcutsOverlay::chooseImportFile()
{
    // With no file of its own the framework's chooser would open in the working directory.
    chooser = std::make_unique<juce::FileChooser> (cz ("Importovat zkratky"), platform::chooserStart ({}, false), "*.json");
    // The overlay may be closed while the chooser is open. The SafePointer then becomes null,
    // where a captured this would dangle. The chooser itself is a member because it has to live on
    // after this method returns.
    juce::Component::SafePointer<ShortcutsOverlay> self (this);
    platform::launchChooser (*this, *chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              // A cancelled chooser yields an empty File. An import also needs a
                              // file that exists, as a name can be typed in.
                              if (self == nullptr || file == juce::File() || ! file.existsAsFile())
                                  return;
                              self->model.importFile (file);
                              self->repaint();
                          });
}

void ShortcutsOverlay::chooseExportFile()
{
    // Suggests a file name in the documents folder, which the user can change.
    const auto start = platform::chooserStart (platform::documentsFolder().getChildFile ("zkratky-brenvo.json"), true);
    chooser = std::make_unique<juce::FileChooser> (cz ("Exportovat zkratky"), start, "*.json");
    juce::Component::SafePointer<ShortcutsOverlay> self (this);
    platform::launchChooser (*this, *chooser, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [self] (const juce::FileChooser& fc)
                          {
                              const auto file = fc.getResult();
                              // Unlike the import, this doesn't ask whether the file exists, since
                              // an export usually creates it. The warnAboutOverwriting flag above
                              // covers a file that is already there.
                              if (self == nullptr || file == juce::File())
                                  return;
                              self->model.exportFile (file);
                              self->repaint();
                          });
}

void ShortcutsOverlay::showSetMenu()
{
    const auto names = model.manager.listSets();
    juce::PopupMenu menu;
    // Item ids start at 1 because JUCE reports 0 when a menu is dismissed without a choice. The
    // third set has id 3 and is read back as names[2].
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i], true, names[i] == model.manager.getActiveSet());

    juce::Component::SafePointer<ShortcutsOverlay> self (this);
    // The list of names is captured by value, so the result refers to the list that was shown even
    // if the sets change while the menu is open.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (model.setButton)),
                        [self, names] (int result)
                        {
                            if (self == nullptr || result < 1 || result > names.size())
                                return;
                            self->model.switchToSet (names[result - 1]);
                            self->repaint();
                        });
}

//==============================================================================
void ShortcutsOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff050508).withAlpha (0.6f));
    drawCard (g, model.card, cz ("Klávesové zkratky"));

    {
        // Rows at the edges may be partly scrolled out, so drawing is clipped to the list. The
        // clip ends with this block; the banner and footer must be drawn outside it.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (model.listArea);
        const auto& list = model.listArea;
        for (int i = 0; i < (int) model.rows.size(); ++i)
        {
            const auto& row = model.rows[(size_t) i];
            const int top = row.bounds.getY() - model.scroll;
            // Skips rows that are entirely out of view. In a list from 70 to 622 with a scroll of
            // 540, a 38 pixel row at 600 lands at 60 and ends at 98, so it is painted; one at 540
            // ends at 38 and is not.
            if (top + row.bounds.getHeight() >= list.getY() && top <= list.getBottom())
                paintRow (g, row, i);
        }
        // Happens when the search matches no label, since a collapsed group would still have its
        // header.
        if (model.rows.empty())
        {
            g.setColour (Palette::textDim);
            g.setFont (juce::Font (13.5f));
            g.drawText (cz ("Žádná akce neodpovídá hledání."), list.withHeight (60), juce::Justification::centred);
        }
    }

    // Painted after the rows because it lies on top of them.
    if (model.isConflictPending())
        paintBanner (g);

    const auto& footer = model.footerArea;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
    g.drawHorizontalLine (footer.getY(), (float) footer.getX(), (float) (footer.getX() + model.card.getWidth() - 1));

    if (model.footerMessage.isNotEmpty())
    {
        g.setColour (juce::Colour (0xffe0a040));
        g.setFont (juce::Font (13.0f));
        // The message gets the gap between the export and reset buttons. With a card 976 wide at x
        // = 12 that runs from 270 to 694, so 424 pixels for two lines; on a very narrow card the
        // width stops at 0.
        const int left = model.exportButton.getRight() + 14;
        g.drawFittedText (model.footerMessage, juce::Rectangle<int> (left, footer.getY() + 6, std::max (0, model.resetAllButton.getX() - 14 - left), 46),
                          juce::Justification::centredLeft, 2);
    }

    const int hover = model.hover;
    using M = ShortcutsEditorModel;
    drawButton (g, model.importButton, cz ("Importovat…"), false, hover == M::importControl);
    drawButton (g, model.exportButton, cz ("Exportovat…"), false, hover == M::exportControl);
    drawButton (g, model.resetAllButton, cz ("Obnovit výchozí"), false, hover == M::resetAllControl);
    drawButton (g, model.doneButton, cz ("Hotovo"), true, hover == M::doneControl);
    drawButton (g, model.deleteSetButton, cz ("Smazat"), false, hover == M::deleteSetControl);
    drawButton (g, model.newSetButton, cz ("Nová sada"), false, hover == M::newSetControl);
    drawButton (g, model.setButton, model.manager.getActiveSet() + cz (" ▾"), false, hover == M::setControl);
}

void ShortcutsOverlay::paintRow (juce::Graphics& g, const ShortcutsEditorModel::Row& row, int index)
{
    // Row bounds don't include the scroll, so it is taken off here. The index is needed besides
    // the row because hover ids are built from it.
    const auto r = row.bounds.translated (0, -model.scroll);
    const int top = r.getY();

    if (row.isGroupHeader)
    {
        g.setColour (model.hover == ShortcutsEditorModel::firstHeaderControl + index ? Palette::control : Palette::panel);
        g.fillRoundedRectangle (r.toFloat(), 10.0f);

        const float X = (float) r.getX() + 22.0f, c = (float) r.getCentreY();
        juce::Path triangle;
        // Points down for an open group and right for a collapsed one. Asking isGroupOpen rather
        // than collapsedGroups makes the triangles point down during a search, when every group is
        // unfolded.
        if (model.isGroupOpen (row.groupIndex))
            triangle.addTriangle (X - 5.0f, c - 3.0f, X + 5.0f, c - 3.0f, X, c + 4.0f);
        else
            triangle.addTriangle (X - 3.0f, c - 5.0f, X - 3.0f, c + 5.0f, X + 4.0f, c);
        g.setColour (Palette::textDim);
        g.fillPath (triangle);

        g.setColour (Palette::text);
        g.setFont (juce::Font (14.5f, juce::Font::bold));
        g.drawText (row.name, juce::Rectangle<int> (r.getX() + 42, top, std::max (r.getWidth() - 42, 0), r.getHeight()),
                    juce::Justification::centredLeft, true);
        return;
    }

    // Compared by command id, so the highlight follows the command when a search moves it to
    // another index.
    const bool capturing = row.name == model.captureCommand;
    if (capturing)
    {
        g.setColour (juce::Colour (0xff2a2140));
        g.fillRoundedRectangle (r.toFloat(), 8.0f);
    }
    else if (index % 2 == 0)
    {
        // A faint stripe on every other row. Headers count in the index too, so a group's first
        // row may or may not have one.
        g.setColour (juce::Colours::white.withAlpha (0.025f));
        g.fillRoundedRectangle (r.toFloat(), 8.0f);
    }

    const auto* command = model.manager.findCommand (row.name);
    g.setColour (Palette::text);
    g.setFont (juce::Font (13.5f));
    // The 498 pixels kept back hold the keys and the three buttons. In a row 956 wide the label
    // gets 458, ending at 470, while the keys may reach from there to 718. The label keeps at
    // least 80 pixels in a narrow dialog.
    g.drawText (command != nullptr ? command->label : row.name,
                juce::Rectangle<int> (r.getX() + 12, top, std::max (r.getWidth() - 498, 80), r.getHeight()),
                juce::Justification::centredLeft, true);

    // The right edge of the space for keys. changeButton is unscrolled, but scrolling is vertical,
    // so its x holds.
    int R = row.changeButton.getX() - 14;
    const auto keys = model.manager.keysFor (row.name);
    if (capturing)
    {
        const juce::Rectangle<float> pill ((float) (R - 200), (float) (top + 6), 200.0f, 26.0f);
        g.setColour (Palette::bg);
        g.fillRoundedRectangle (pill, 8.0f);
        g.setColour (Palette::accent);
        g.drawRoundedRectangle (pill.reduced (0.5f), 8.0f, 1.2f);
        g.setFont (juce::Font (12.5f));
        // During a conflict this shows the key that was pressed, so the user can see what the
        // banner is asking about.
        g.drawText (model.isConflictPending() ? ShortcutManager::keyText (model.pendingKey) : cz ("Stiskni novou zkratku…"),
                    pill, juce::Justification::centred, true);
    }
    else if (keys.isEmpty())
    {
        g.setColour (Palette::textDim.colour().withAlpha (0.7f));
        g.setFont (juce::Font (12.5f));
        g.drawText (cz ("bez zkratky"), juce::Rectangle<int> (R - 120, top, 120, r.getHeight()), juce::Justification::centredRight);
    }
    else
    {
        const juce::Font chipFont (12.5f, juce::Font::bold);
        g.setFont (chipFont);
        // Chips are packed against the right edge, so the loop runs backwards to leave the first
        // key leftmost. From R = 718, a second chip 50 wide takes 668 to 718, R drops to 662, and
        // a first chip 60 wide takes 602 to 662.
        for (int k = keys.size(); --k >= 0;)
        {
            const auto text = ShortcutManager::keyText (keys[k]);
            // Eleven pixels of padding on each side, with a minimum of 34 so that single letters
            // don't become slivers.
            const int width = std::max ((int) chipFont.getStringWidthFloat (text) + 22, 34);
            const juce::Rectangle<float> chip ((float) (R - width), (float) (top + 6), (float) width, 26.0f);
            g.setColour (Palette::control);
            g.fillRoundedRectangle (chip, 7.0f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 31));
            g.drawRoundedRectangle (chip.reduced (0.5f), 7.0f, 1.0f);
            g.setColour (Palette::text);
            g.drawText (text, chip, juce::Justification::centred, false);
            R -= width + 6;
        }
    }

    g.setFont (juce::Font (12.5f));
    const std::pair<juce::Rectangle<int>, const char*> buttons[] = {
        { row.changeButton, "Změnit" }, { row.addButton, "Přidat" }, { row.resetButton, "Obnovit" }
    };
    // The order of the array has to match hitTest, which numbers these buttons 1 to 3: in row 7, b
    // = 1 is the add button with id 72.
    for (int b = 0; b < 3; ++b)
    {
        g.setColour (model.hover == 10 * index + b + 1 ? Palette::text : Palette::textDim);
        g.drawText (cz (buttons[b].second), buttons[b].first.translated (0, -model.scroll), juce::Justification::centred);
    }
}

void ShortcutsOverlay::paintBanner (juce::Graphics& g)
{
    const auto banner = model.bannerArea.toFloat();
    g.setColour (juce::Colour (0xff2e2412));
    g.fillRoundedRectangle (banner, 10.0f);
    g.setColour (juce::Colour (0xff6b5320));
    g.drawRoundedRectangle (banner.reduced (0.5f), 10.0f, 1.0f);

    const auto& b = model.bannerArea;
    g.setColour (juce::Colour (0xffe0a040));
    g.setFont (juce::Font (13.0f));
    // Leaves 200 pixels for the two buttons. In a banner 956 wide the text runs from 14 to 742 and
    // the first button starts at 766.
    g.drawFittedText (model.conflictText(),
                      juce::Rectangle<int> (b.getX() + 14, b.getY() + 6, std::max (std::max (b.getWidth() - 28, 0) - 200, 0), 46),
                      juce::Justification::centredLeft, 2);

    // Return does the same as this button and a plain Escape the same as the next, through the
    // model's keyPressed.
    drawButton (g, model.takeOverButton, cz ("Převzít"), true, model.hover == ShortcutsEditorModel::takeOverControl);
    drawButton (g, model.cancelConflictButton, cz ("Zrušit"), false, model.hover == ShortcutsEditorModel::cancelConflictControl);
}
} // namespace brenvo
