/*
 * Shows the audio settings card and carries each choice to the device manager. A choice in a box
 * or a click on a channel calls a helper, keeps its error text in statusText, and then
 * refreshLists reads the device state again and refills the boxes and channels. Item ids in the
 * boxes are list indices plus one. The combo boxes and the name editor are real components inside
 * content; buttons, meter and channel toggles are painted and hit-tested by the dialog itself.
 * Both kinds take their places from one Layout, which also holds the scroll position.
 */
#include "app/AudioSettingsOverlay.h"

#include "look/Palette.h"

using brenvo::Palette;

namespace
{
// The literals hold UTF-8, which juce::String's plain char constructor does not expect.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

constexpr int boxX = 252;       // combo boxes and channel boxes, from the card's left edge
constexpr int rowHeight = 38;
constexpr int togglesPerRow = 4;

// Rounds up to full rows: 4 toggles need one row and 5 need two. No toggles still give one row,
// which leaves space for the no-device text.
int toggleRows (int toggles) { return juce::jmax (1, (toggles + togglesPerRow - 1) / togglesPerRow); }
} // namespace

AudioSettingsOverlay::AudioSettingsOverlay (juce::AudioDeviceManager& dm,
                                            std::function<float()> inputLevelIn,
                                            std::function<int()> getRecordBitsIn,
                                            std::function<void (int)> setRecordBitsIn,
                                            std::function<void()> onCloseIn)
    : deviceManager (dm),
      inputLevel (std::move (inputLevelIn)),
      getRecordBits (std::move (getRecordBitsIn)),
      setRecordBits (std::move (setRecordBitsIn)),
      onClose (std::move (onCloseIn))
{
    // The content only holds the boxes; clicks on what the dialog paints must reach the dialog.
    addAndMakeVisible (content);
    content.setInterceptsMouseClicks (false, true);

    // Without the wheel the boxes never change by accident: it always scrolls the dialog.
    for (auto* box : { &presetBox, &typeBox, &outputBox, &inputBox, &rateBox, &bufferBox, &bitsBox })
    {
        box->setScrollWheelEnabled (false);
        content.addAndMakeVisible (*box);
    }

    content.addChildComponent (nameEditor);
    nameEditor.setFont (juce::Font (14.0f));
    nameEditor.setIndents (10, 0);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.setColour (juce::TextEditor::backgroundColourId, Palette::control);
    nameEditor.setColour (juce::TextEditor::textColourId, Palette::text);
    nameEditor.setColour (juce::TextEditor::outlineColourId, Palette::accent);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    nameEditor.setColour (juce::CaretComponent::caretColourId, Palette::accentLight);
    nameEditor.setTextToShowWhenEmpty (cz ("Název předvolby"), Palette::textDim);
    // Enter commits the name and Escape drops it.
    nameEditor.onReturnKey = [this] { finishNameEdit (true); };
    nameEditor.onEscapeKey = [this] { finishNameEdit (false); };

    // These ids must agree with recordBitsItemId and recordBitsForItemId, which translate between
    // them and the bit depth.
    bitsBox.addItem ("16 bit", 1);
    bitsBox.addItem (cz ("24 bit (doporučeno)"), 2);
    bitsBox.addItem ("32 bit (float)", 3);

    bitsBox.onChange = [this]
    {
        if (! updating && setRecordBits)
            setRecordBits (recordBitsForItemId (bitsBox.getSelectedId()));
    };
    presetBox.onChange = [this]
    {
        if (updating)
            return;

        const int id = presetBox.getSelectedId();
        if (id == newPresetItemId)
        {
            // Rebuilding puts the box back on the preset that is really selected, so it doesn't
            // stay on the entry for a new one while the name is typed.
            rebuildPresetBox();
            startNameEdit (false);
        }
        else if (id >= 1 && id <= (int) presetList.presets.size())
        {
            presetList.selected = id - 1;
            // A copy, so the preset being applied does not depend on presetList while applyPreset
            // saves and refreshes.
            const auto chosen = presetList.presets[(size_t) presetList.selected];
            applyPreset (chosen);
        }
    };
    for (auto* box : { &typeBox, &outputBox, &inputBox, &rateBox, &bufferBox })
        box->onChange = [this, box] { onListChoice (*box); };

    // Presets come first, because refreshLists rebuilds the preset box from them and then lays
    // everything out.
    loadPresets();
    refreshLists();
    // About 30 times a second, for the level meter alone.
    startTimer (33);
}

AudioSettingsOverlay::~AudioSettingsOverlay()
{
    stopTimer();
    // No key handler may call back into the dialog while its members are being destroyed.
    nameEditor.onReturnKey = nullptr;
    nameEditor.onEscapeKey = nullptr;
}

//==============================================================================
AudioSettingsOverlay::Layout AudioSettingsOverlay::computeLayout (int w, int h, int outToggles, int inToggles,
                                                                  bool showDriverHint, int scrollY)
{
    // Works from its arguments alone. rowOffset counts from the top of the scrolled content, while
    // rowY and the rectangles are in dialog coordinates with the scroll already taken off. Only
    // the two channel boxes vary in height: with 2 outputs and 2 inputs each is 48 high, so rows 5
    // and 6 start at 292 and 354 and the content is 560 high without the hint.
    Layout l;
    const int outBoxH = toggleRows (outToggles) * 36 + 12;
    const int inBoxH = toggleRows (inToggles) * 36 + 12;

    int* o = l.rowOffset;
    o[0] = 22; o[1] = 74; o[2] = 126; o[3] = 178; o[4] = 230;
    o[5] = o[4] + outBoxH + 14;
    o[6] = o[5] + inBoxH + 14;
    o[7] = o[6] + 52; o[8] = o[6] + 104; o[9] = o[6] + 156;
    l.hintOffset = o[6] + 208;
    l.contentHeight = o[6] + (showDriverHint ? 272 : 206);

    // 142 is the fixed part of the card: 50 above the view and 92 below it. In a dialog 600 high,
    // content of 560 gets a card of 560 and a view of 418. The card never drops under 260, unless
    // its content needs less.
    const int cardH = juce::jmin (l.contentHeight + 142, juce::jmax (260, h - 40));
    l.card = { w / 2 - Layout::cardWidth / 2, h / 2 - cardH / 2, Layout::cardWidth, cardH };
    l.view = { l.card.getX(), l.card.getY() + 50, Layout::cardWidth, cardH - 142 };
    // Brings an old scroll position back into range when the view has grown or the content has
    // shrunk. In the case above the limit is 560 − 418 = 142.
    l.scrollY = juce::jlimit (0, juce::jmax (0, l.contentHeight - l.view.getHeight()), scrollY);

    const int top = l.view.getY() - l.scrollY;
    const int cx = l.card.getX();
    l.labelX = cx + 26;
    for (int i = 0; i < Layout::numRows; ++i)
        l.rowY[i] = top + o[i];

    // The widths are chosen to line up: the more and test buttons, the meter and the wide boxes
    // all end 674 from the card's left edge.
    l.saveButton = { cx + 552, l.rowY[0], 76, rowHeight };
    l.moreButton = { cx + 634, l.rowY[0], 40, rowHeight };
    l.testButton = { cx + 574, l.rowY[2], 100, rowHeight };
    l.meter = { cx + 622, l.rowY[3], 52, rowHeight };
    l.outChannels = { cx + boxX, l.rowY[4], 422, outBoxH };
    l.inChannels = { cx + boxX, l.rowY[5], 422, inBoxH };
    l.driverHint = showDriverHint ? juce::Rectangle<int> (cx + 26, top + l.hintOffset, 648, 52) : juce::Rectangle<int>();
    l.doneButton = { cx + Layout::cardWidth - 166, l.card.getBottom() - 68, 140, 44 };
    return l;
}

void AudioSettingsOverlay::resized()
{
    // The channel counts decide the height of the toggle boxes, so channels must be up to date
    // before this runs. The old scroll position is passed in and comes back clamped, which keeps
    // the place across layouts.
    int outs = 0, ins = 0;
    for (const auto& t : channels)
        (t.isInput ? ins : outs)++;

    // The ASIO4ALL hint points at a Windows driver; this build has no such device type to miss.
    layout = computeLayout (getWidth(), getHeight(), outs, ins, false, layout.scrollY);
    content.setBounds (layout.view);

    // Children of content are placed relative to the view, so they use the plain offsets less the
    // scroll. content covers just the view, and JUCE clips children to their parent, so rows
    // scrolled away disappear.
    const int s = layout.scrollY;
    const auto* o = layout.rowOffset;
    presetBox.setBounds (boxX, o[0] - s, 292, rowHeight);
    typeBox.setBounds (boxX, o[1] - s, 422, rowHeight);
    outputBox.setBounds (boxX, o[2] - s, 312, rowHeight);
    inputBox.setBounds (boxX, o[3] - s, 358, rowHeight);
    rateBox.setBounds (boxX, o[6] - s, 422, rowHeight);
    bufferBox.setBounds (boxX, o[7] - s, 422, rowHeight);
    bitsBox.setBounds (boxX, o[8] - s, 422, rowHeight);
    nameEditor.setBounds (presetBox.getBounds());

    // Outputs and inputs are counted apart, so each box fills from its own first place. Toggle 5
    // (counting from 0) lands in column 1 of row 1.
    int k[2] = { 0, 0 };
    for (auto& t : channels)
    {
        const auto box = t.isInput ? layout.inChannels : layout.outChannels;
        const int n = k[t.isInput ? 1 : 0]++;
        t.area = { box.getX() + 10 + (n % togglesPerRow) * 100, box.getY() + 8 + (n / togglesPerRow) * 36, 92, 28 };
    }
}

//==============================================================================
void AudioSettingsOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (dimColour));
    drawCard (g, layout.card, cz ("Nastavení zvuku"));

    const auto& l = layout;
    {
        // The clip lasts to the end of this block. What is drawn after it, from the dividing line
        // to the done button, stays put while the rest scrolls.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (l.view);

        static const char* const labels[] = { "Předvolba zvuku", "Zvukový systém", "Výstup (sluchátka)",
                                              "Vstup (mikrofon)", "Kanály výstupu", "Kanály vstupu",
                                              "Vzorkovací frekvence", "Velikost vyrovnávací paměti",
                                              "Bitová hloubka nahrávání", "Zpoždění" };
        g.setFont (juce::Font (13.5f));
        g.setColour (Palette::textDim);
        // The labels follow the order of rowOffset, and there must be one for each of numRows.
        // Beside the channel boxes the label takes the height of one toggle row, so it sits level
        // with the first toggles.
        for (int i = 0; i < Layout::numRows; ++i)
            g.drawText (cz (labels[i]), l.labelX, l.rowY[i], 210, (i == 4 || i == 5) ? 36 : rowHeight,
                        juce::Justification::centredRight, true);

        const auto latency = latencyLine (lists);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.setColour (! latency.hasDevice ? Palette::textDim.colour()
                                         : latency.fast ? juce::Colour (0xff9be9a8) : Palette::text.colour());
        // Squeezed rather than cut: the round trip at its end is what the line is for.
        g.drawFittedText (latency.text, l.labelX + 226, l.rowY[9], 440, rowHeight, juce::Justification::centredLeft, 1, 0.8f);

        // Without a selected preset the button looks disabled and ignores the pointer, matching
        // saveIntoSelectedPreset, which then returns at once.
        const bool selected = presetList.hasSelection();
        const auto save = l.saveButton.toFloat();
        g.setColour (selected ? (hoverItem == 3 ? Palette::control.colour().brighter (0.1f) : Palette::control.colour())
                              : Palette::panel.colour());
        g.fillRoundedRectangle (save, 10.0f);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.setColour (selected ? Palette::text.colour() : Palette::textDim.colour().withAlpha ((juce::uint8) 0x80));
        g.drawText (cz ("Uložit"), save, juce::Justification::centred, true);

        const auto more = l.moreButton;
        g.setColour (hoverItem == 4 ? Palette::control.colour().brighter (0.1f) : Palette::control.colour());
        g.fillRoundedRectangle (more.toFloat(), 10.0f);
        g.setColour (Palette::text);
        const int mx = more.getX() + more.getWidth() / 2, my = more.getY() + more.getHeight() / 2;
        for (int i = -1; i <= 1; ++i)
            g.fillRect (mx - 2 + i * 7, my - 2, 4, 4);

        drawButton (g, l.testButton, cz ("Zkouška"), false, hoverItem == 1);

        // A missing level callback counts as silence.
        const float level = inputLevel ? juce::jlimit (0.0f, 1.0f, inputLevel()) : 0.0f;
        for (int j = 0; j < 6; ++j)
        {
            const float barH = 12.0f + 4.0f * (float) j;
            const float bottom = (float) (l.meter.getBottom() - 6);
            // A bar lights once the level passes its start by 0.15 of a bar: 0.5 lights three of
            // the six, and anything up to 0.025 lights none.
            g.setColour ((float) j + 0.15f < level * 6.0f ? Palette::accent.colour() : Palette::control.colour());
            g.fillRoundedRectangle ((float) (l.meter.getX() + 6 + 8 * j), bottom - barH, 5.0f, barH, 2.0f);
        }

        g.setColour (Palette::bg);
        g.fillRoundedRectangle (l.outChannels.toFloat(), 10.0f);
        g.fillRoundedRectangle (l.inChannels.toFloat(), 10.0f);

        // The text appears only when there are neither outputs nor inputs; if just one side is
        // missing, its box stays blank.
        if (channels.empty())
        {
            g.setFont (juce::Font (13.0f));
            g.setColour (Palette::textDim);
            g.drawText (cz ("Žádné zařízení"), l.outChannels, juce::Justification::centred, true);
            g.drawText (cz ("Žádné zařízení"), l.inChannels, juce::Justification::centred, true);
        }

        g.setFont (juce::Font (14.0f));
        for (const auto& t : channels)
        {
            const juce::Rectangle<float> square ((float) t.area.getX() + 3.0f,
                                                 (float) (t.area.getY() + t.area.getHeight() / 2 - 9), 18.0f, 18.0f);
            g.setColour (t.on ? Palette::accent.colour() : Palette::control.colour());
            g.fillRoundedRectangle (square, 5.0f);
            if (t.on)
            {
                juce::Path tick;
                tick.startNewSubPath (square.getX() + 4.5f, square.getY() + 9.0f);
                tick.lineTo (square.getX() + 7.5f, square.getY() + 12.0f);
                tick.lineTo (square.getX() + 13.0f, square.getY() + 5.5f);
                g.setColour (juce::Colours::white);
                g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
            g.setColour (Palette::text);
            g.drawText (cz ("Kanál ") + juce::String (t.channel + 1),
                        t.area.withTrimmedLeft (28), juce::Justification::centredLeft, true);
        }

        const int viewH = l.view.getHeight();
        if (l.contentHeight > viewH)
        {
            // The thumb's share of the view equals the view's share of the content, but at least
            // 30 pixels so that it stays visible. A view of 418 over 560 gives 312, leaving 106 to
            // travel. The condition above also keeps the division in the next line from being by
            // zero.
            const int thumbH = juce::jmax (30, viewH * viewH / l.contentHeight);
            const int thumbY = l.view.getY() + (viewH - thumbH) * l.scrollY / (l.contentHeight - viewH);
            g.setColour (juce::Colour (0x2effffff));
            g.fillRoundedRectangle ((float) (l.view.getRight() - 9), (float) thumbY, 4.0f, (float) thumbH, 2.0f);
        }
    }

    g.setColour (juce::Colour (0x0fffffff));
    g.fillRect (l.card.getX(), l.view.getBottom(), l.card.getWidth(), 1);

    if (statusText.isNotEmpty())
    {
        g.setColour (Palette::redLight);
        g.setFont (juce::Font (12.5f));
        // The width ends 8 pixels before the done button, so a long message wraps to a second line
        // instead of running under it.
        g.drawFittedText (statusText, l.labelX, l.doneButton.getY() - 4, l.card.getWidth() - 200, 40,
                          juce::Justification::centredLeft, 2);
    }

    drawButton (g, l.doneButton, "Hotovo", true, hoverItem == 2);
}

//==============================================================================
int AudioSettingsOverlay::hoverAt (juce::Point<int> p) const
{
    // The codes 1 to 4 are the ones paint compares with hoverItem. Scrolled buttons keep their
    // rectangles even outside the view, so they count only where the view shows them; the done
    // button lies below it and needs no such test.
    const bool inView = layout.view.contains (p);
    if (inView && layout.testButton.contains (p))
        return 1;
    if (layout.doneButton.contains (p))
        return 2;
    if (inView && layout.saveButton.contains (p))
        return 3;
    if (inView && layout.moreButton.contains (p))
        return 4;
    return 0;
}

// The pointer goes into channels and is good only until refreshLists rebuilds them. mouseUp
// therefore passes on the values, not the pointer.
const AudioSettingsOverlay::ChannelToggle* AudioSettingsOverlay::toggleAt (juce::Point<int> p) const
{
    if (! layout.view.contains (p))
        return nullptr;
    for (const auto& t : channels)
        if (t.area.contains (p))
            return &t;
    return nullptr;
}

void AudioSettingsOverlay::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    const int code = hoverAt (p);
    // Toggles change the cursor but have no hover colour, so they don't enter hoverItem and cause
    // no repaint.
    setMouseCursor (code != 0 || toggleAt (p) != nullptr ? juce::MouseCursor::PointingHandCursor
                                                          : juce::MouseCursor::NormalCursor);
    if (code != hoverItem)
    {
        hoverItem = code;
        repaint();
    }
}

void AudioSettingsOverlay::mouseExit (const juce::MouseEvent&)
{
    hoverItem = 0;
    repaint();
}

void AudioSettingsOverlay::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();

    // Done and the close mark lie outside the scrolled view and are tested first. After that,
    // clicks outside the view are dropped, so a control that has been scrolled away can't be hit.
    if (layout.doneButton.contains (p) || closeBounds (layout.card).contains (p))
        close();
    else if (! layout.view.contains (p))
        return;
    else if (layout.testButton.contains (p))
        deviceManager.playTestSound();
    else if (layout.saveButton.contains (p))
        saveIntoSelectedPreset();
    else if (layout.moreButton.contains (p))
        showMoreMenu();
    else if (const auto* t = toggleAt (p))
        toggleChannel (t->isInput, t->channel);
}

void AudioSettingsOverlay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    const int viewH = layout.view.getHeight();
    if (! layout.view.contains (p) || layout.contentHeight <= viewH)
        return;

    // resized moves the boxes and computes all rectangles again from the new position.
    layout.scrollY = juce::jlimit (0, layout.contentHeight - viewH, layout.scrollY - (int) (wheel.deltaY * 600.0f));
    resized();
    repaint();
}

void AudioSettingsOverlay::timerCallback()
{
    // Repaints just the visible part of the meter, and nothing when it is scrolled out of view.
    const auto area = layout.meter.expanded (4).getIntersection (layout.view);
    if (! area.isEmpty())
        repaint (area);
}

void AudioSettingsOverlay::dismiss()
{
    // The first call during a name edit only ends the edit; the next one closes the dialog.
    if (editingName)
        finishNameEdit (false);
    else
        close();
}

void AudioSettingsOverlay::close()
{
    // Once is enough: a second posted close could hit whatever dialog the owner shows next.
    if (closing)
        return;
    closing = true;

    // The posted call carries its own copy of onClose and doesn't touch the dialog, which may be
    // gone by then.
    postReport ([callback = onClose]
    {
        if (callback)
            callback();
    });
}

int AudioSettingsOverlay::recordBits() const
{
    // 24 bits stand in when the owner gave no getter.
    return getRecordBits ? getRecordBits() : 24;
}

//==============================================================================
void AudioSettingsOverlay::refreshLists()
{
    // While this is set the boxes' change handlers return at once, so filling them can't be taken
    // for a user's choice.
    updating = true;
    lists = readAudioDeviceLists (deviceManager);

    // Blank names are left out, but the others keep index + 1 as their id, so an id still leads to
    // the right entry. A current index of −1 becomes id 0, which JUCE takes as nothing selected.
    const auto fill = [] (juce::ComboBox& box, const juce::StringArray& items, int current)
    {
        box.clear (juce::dontSendNotification);
        for (int i = 0; i < items.size(); ++i)
            if (items[i].isNotEmpty())
                box.addItem (items[i], i + 1);
        box.setSelectedId (current + 1, juce::dontSendNotification);
    };
    fill (typeBox, lists.typeNames, lists.currentType);
    fill (outputBox, lists.outputNames, lists.currentOutput);
    fill (inputBox, lists.inputNames, lists.currentInput);
    fill (rateBox, lists.rateTexts(), lists.currentRate);
    fill (bufferBox, lists.bufferTexts(), lists.currentBuffer);
    bitsBox.setSelectedId (recordBitsItemId (recordBits()), juce::dontSendNotification);

    updating = false;
    rebuildPresetBox();

    // The toggles are made with empty areas; resized below places them and fits the boxes to their
    // number.
    channels.clear();
    for (int c = 0; c < lists.numOutputs; ++c)
        channels.push_back ({ {}, c, false, lists.activeOutputs[c] });
    for (int c = 0; c < lists.numInputs; ++c)
        channels.push_back ({ {}, c, true, lists.activeInputs[c] });

    resized();
    repaint();
}

void AudioSettingsOverlay::onListChoice (juce::ComboBox& box)
{
    if (updating)
        return;

    // With nothing selected the index is −1, which fails the range check and leaves the device
    // alone.
    const int idx = box.getSelectedId() - 1;
    const auto within = [idx] (size_t size) { return idx >= 0 && idx < (int) size; };

    if (&box == &typeBox)
    {
        if (! within ((size_t) lists.typeNames.size()))
            return;
        // This call reports no error text, so an old message is cleared here.
        chooseDeviceType (deviceManager, lists.typeNames[idx]);
        statusText.clear();
        refreshLists();
        return;
    }

    if (&box == &outputBox && within ((size_t) lists.outputNames.size()))
        statusText = chooseOutputDevice (deviceManager, lists.outputNames[idx]);
    else if (&box == &inputBox && within ((size_t) lists.inputNames.size()))
        statusText = chooseInputDevice (deviceManager, lists.inputNames[idx]);
    else if (&box == &rateBox && within (lists.sampleRates.size()))
        statusText = chooseSampleRate (deviceManager, lists.sampleRates[(size_t) idx]);
    else if (&box == &bufferBox && within (lists.bufferSizes.size()))
        statusText = chooseBufferSize (deviceManager, lists.bufferSizes[(size_t) idx]);
    else
        return;

    // Runs after a failed change too, so the boxes return to what the device really uses. The
    // message survives, as refreshLists doesn't touch statusText.
    refreshLists();
}

void AudioSettingsOverlay::applySetup (const std::function<void (juce::AudioDeviceManager::AudioDeviceSetup&)>& change)
{
    statusText = applyAudioSetup (deviceManager, change);
    refreshLists();
}

void AudioSettingsOverlay::toggleChannel (bool isInput, int channel)
{
    juce::String error;
    // A false result leaves the message and the lists as they were.
    if (toggleAudioChannel (deviceManager, isInput, channel, error))
    {
        statusText = error;
        refreshLists();
    }
}

//==============================================================================
void AudioSettingsOverlay::loadPresets()
{
    presetList = loadAudioPresets (presetsFile());
}

void AudioSettingsOverlay::savePresets()
{
    juce::String error;
    // Writes the message on failure only, so a good save doesn't wipe a device error set just
    // before it.
    if (! saveAudioPresets (presetsFile(), presetList, error))
        statusText = error;
}

AudioPreset AudioSettingsOverlay::presetFromCurrent (const juce::String& name)
{
    return presetFromDevice (deviceManager, name, recordBits());
}

void AudioSettingsOverlay::applyPreset (const AudioPreset& preset)
{
    statusText = applyPresetToDevice (deviceManager, preset);
    // The bit depth is set before refreshLists, which reads it back into its box. Saving is needed
    // as well, because the list also holds which preset is selected.
    if (setRecordBits)
        setRecordBits (preset.bits);
    savePresets();
    refreshLists();
}

void AudioSettingsOverlay::rebuildPresetBox()
{
    // refreshLists and others call this, so the earlier value is put back at the end instead of
    // plain false.
    const bool wasUpdating = updating;
    updating = true;

    presetBox.clear (juce::dontSendNotification);
    for (size_t i = 0; i < presetList.presets.size(); ++i)
        if (presetList.presets[i].name.isNotEmpty())
            presetBox.addItem (presetList.presets[i].name, (int) i + 1);
    if (presetBox.getNumItems() > 0)
        presetBox.addSeparator();
    presetBox.addItem (cz ("+ Nová předvolba z aktuálního nastavení…"), newPresetItemId);
    presetBox.setTextWhenNothingSelected (cz ("Bez předvolby"));
    // Id 0 selects nothing, and the box then shows the text for no preset.
    presetBox.setSelectedId (presetList.hasSelection() ? presetList.selected + 1 : 0, juce::dontSendNotification);

    updating = wasUpdating;
}

void AudioSettingsOverlay::startNameEdit (bool rename)
{
    // The editor takes the preset box's place until finishNameEdit swaps them back. A rename
    // starts from the present name, a new preset from an empty field.
    editingName = true;
    renameMode = rename;
    nameEditor.setText (rename && presetList.hasSelection() ? presetList.selectedName() : juce::String(), false);
    nameEditor.setBounds (presetBox.getBounds());
    nameEditor.setVisible (true);
    presetBox.setVisible (false);
    // JUCE expects a component to be on screen before it takes the focus.
    if (nameEditor.isShowing())
        nameEditor.grabKeyboardFocus();
    repaint();
}

void AudioSettingsOverlay::finishNameEdit (bool commit)
{
    if (! editingName)
        return;

    // Cleared before the editor is hidden, so a second call set off by that change ends at the
    // check above.
    editingName = false;
    const auto name = nameEditor.getText().trim();
    nameEditor.setVisible (false);
    presetBox.setVisible (true);

    // A name of spaces alone is trimmed to nothing and works like a cancel. In rename mode the
    // selected preset keeps its settings; otherwise a new one records the device's current setup.
    if (commit && name.isNotEmpty())
    {
        const bool changed = renameMode && presetList.hasSelection() ? presetList.renameSelected (name)
                                                                     : presetList.addNew (name, presetFromCurrent (name));
        if (changed)
            savePresets();
    }

    // Needed after a cancel as well, to return the box to the selected preset.
    rebuildPresetBox();
    if (isShowing())
        grabKeyboardFocus();
    repaint();
}

void AudioSettingsOverlay::saveIntoSelectedPreset()
{
    if (! presetList.hasSelection())
        return;

    // Keeps the preset's name and replaces its settings with the device's current ones and the
    // recording bit depth.
    presetList.replaceSelected (presetFromCurrent (presetList.selectedName()));
    savePresets();
    repaint();
}

void AudioSettingsOverlay::duplicatePreset()
{
    if (presetList.duplicateSelected())
    {
        savePresets();
        rebuildPresetBox();
        repaint();
    }
}

void AudioSettingsOverlay::deletePreset()
{
    // The file is written only if something was deleted, and the box is rebuilt because later
    // presets move to other indices and so to other ids.
    if (presetList.deleteSelected())
    {
        savePresets();
        rebuildPresetBox();
        repaint();
    }
}

void AudioSettingsOverlay::showMoreMenu()
{
    const bool selected = presetList.hasSelection();
    juce::PopupMenu menu;
    menu.addItem (1, cz ("Přejmenovat"), selected);
    menu.addItem (2, "Duplikovat", selected);
    menu.addSeparator();
    menu.addItem (3, cz ("Smazat předvolbu"), selected);

    // The menu answers later, when the dialog may already be destroyed; the pointer then reads as
    // null. A result of 0 means the menu was dismissed.
    juce::Component::SafePointer<AudioSettingsOverlay> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (layout.moreButton)),
                        [safe] (int result)
                        {
                            if (safe == nullptr || result == 0)
                                return;
                            if (result == 1)
                                safe->startNameEdit (true);
                            else if (result == 2)
                                safe->duplicatePreset();
                            else if (result == 3)
                                safe->deletePreset();
                        });
}
