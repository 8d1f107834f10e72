/*
 * Handles the master column's layout, input and meter updates. resized() builds the rectangles in
 * L, which the mouse handlers test presses against; new values go into the project's atomics,
 * followed by mixChanged() and a repaint. updateMeters() collects the engine's readings and
 * repaints only if something shown has changed. The open state of the two sections is shared by
 * the live panels, read from a file on first use and saved on each toggle, after which every panel
 * is laid out again.
 */
#include "panels/MasterPanel.h"

#include "engine/AudioEngine.h"
#include "engine/ReferenceLoader.h"
#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"
#include "platform/UserFolders.h"

#include <algorithm>

namespace
{
// Index 0 is the mastering section, 1 the loudness section. Read them through sectionOpen(), which
// loads the file first; until then they hold only the defaults.
std::array<bool, 2> sectionFlags { true, true };
bool sectionFlagsRead = false;

// The panels alive now (message thread only), so a change of the shared flags reaches each.
std::vector<MasterPanel*>& livePanels()
{
    static std::vector<MasterPanel*> panels;
    return panels;
}
} // namespace

MasterPanel::MasterPanel (MixActions* a, int m) : actions (a), mode (m)
{
    // The list holds plain pointers and owns nothing; the destructor must take this one out, or
    // layoutAllPanels() would call a destroyed panel.
    livePanels().push_back (this);
}

MasterPanel::~MasterPanel()
{
    auto& panels = livePanels();
    panels.erase (std::remove (panels.begin(), panels.end(), this), panels.end());
    cancelLoad();
}

//==============================================================================
juce::File MasterPanel::sectionStateFile() { return brenvo::platform::appDataFolder().getChildFile ("master-sekce.txt"); }

bool MasterPanel::sectionOpen (int section)
{
    if (! sectionFlagsRead)
    {
        // Set before the read, so a missing or unreadable file is tried once and the sections stay
        // open, instead of being read again at every layout.
        sectionFlagsRead = true;
        juce::String text;
        if (brenvo::readFileText (sectionStateFile(), 1024, text) == brenvo::ReadProblem::none)
            sectionFlags = brenvo::master::sectionsFromText (text);
    }
    return sectionFlags[section == 0 ? 0 : 1];
}

void MasterPanel::saveSectionState()
{
    // Going through sectionOpen() loads the stored flags first if needed, so a save cannot
    // overwrite an unread file with the defaults.
    const auto text = brenvo::master::sectionsText ({ sectionOpen (0), sectionOpen (1) });
    juce::String error;
    // The panel works on with its flags; only the next start would forget them.
    if (! brenvo::writeTextFileAtomically (sectionStateFile(), text, error))
        juce::Logger::writeToLog (sectionStateFile().getFullPathName() + ": " + error);
}

void MasterPanel::forgetSectionState()
{
    sectionFlags = { true, true };
    sectionFlagsRead = false;
    // With a panel alive, this layout already reads the file again through resized().
    layoutAllPanels();
}

void MasterPanel::toggleSection (int section)
{
    const int index = section == 0 ? 0 : 1;
    // sectionOpen() loads the file before the flip, so the first toggle starts from the stored
    // state: "01" becomes "11" for section 0.
    sectionFlags[(size_t) index] = ! sectionOpen (index);
    saveSectionState();
    layoutAllPanels();
}

void MasterPanel::layoutAllPanels()
{
    for (auto* panel : livePanels())
    {
        // Called directly because the panel's size has not changed, so JUCE would not call it by
        // itself.
        panel->resized();
        panel->repaint();
    }
}

//==============================================================================
void MasterPanel::resized()
{
    const float h = (float) getHeight();
    L = brenvo::master::layout ((float) getWidth(), h, mode, sectionOpen (0), sectionOpen (1), scroll,
                                brenvo::master::statusHeightFor (statusText, h));
    // Keeping the clamped value stops overshoot from piling up: otherwise, turning the wheel back
    // would first have to undo the distance past the end.
    scroll = L.scroll;
    // Both rows are empty while the section is closed, so this area then takes no press.
    loudnessArea = L.shortTermRow.getUnion (L.integratedRow);
}

void MasterPanel::setStatusText (const juce::String& text)
{
    if (text == statusText)
        return;
    statusText = text;
    // The strip takes its height from the view, so text that appears or goes changes the scroll
    // range too.
    resized();
    repaint();
}

void MasterPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (L.maxScroll() <= 0.0f)
        return juce::Component::mouseWheelMove (e, wheel);
    // Wheel up is positive and moves towards the top: a delta of 0.25 scrolls 30 px. A purely
    // sideways wheel scrolls too. resized() clamps the result.
    scroll -= (wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX) * 120.0f;
    resized();
    repaint();
}

void MasterPanel::updateMeters (float input)
{
    auto& engine = actions->mixEngine();
    brenvo::master::EngineValues now;
    // exchange() reads and zeroes in one step, so a peak stored in between cannot be lost. It also
    // uses the peak up: another reader would take it from this panel.
    now.left = engine.masterPeakLeft.exchange (0.0f);
    now.right = engine.masterPeakRight.exchange (0.0f);
    now.input = input;
    for (size_t b = 0; b < now.bands.size(); ++b)
        now.bands[b] = engine.bandLevels[b].load();
    now.shortTerm = engine.shortTermLufs.load();
    now.integrated = engine.integratedLufs.load();
    now.clears = engine.meterClears.load();

    const bool moved = brenvo::master::step (shown, now);
    // A load started in the other panel, or A/B switched there, changes this one's buttons too.
    const auto buttons = referenceButtonText() + (actions->mixEngine().abActive.load() ? "B" : "A");
    // The added letter makes an A/B switch count even when the button's text stays the same and no
    // meter moves.
    if (moved || buttons != shownButtons)
    {
        shownButtons = buttons;
        repaint();
    }
}

//==============================================================================
void MasterPanel::setVolumeFromY (float y)
{
    // A fader without height gives no value, and the volume stays as it was.
    if (const auto v = brenvo::master::volumeFromY (L.fader, y))
    {
        actions->mixProject().masterVolume.store (*v);
        actions->mixChanged();
        repaint();
    }
}

void MasterPanel::setWidthFromX (float x)
{
    if (const auto w = brenvo::master::widthFromX (L.widthSlider, x))
    {
        actions->mixProject().stereoWidth.store (*w);
        actions->mixChanged();
        repaint();
    }
}

void MasterPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Ends a drag that never got its mouseUp, before the early returns below.
    volumeDrag = widthDrag = false;
    // What is scrolled out of view, or lies under the status strip, takes no press.
    if (! L.view.contains (p))
        return;

    // toggleSection() replaces L through resized(), so the handler returns at once; going on would
    // test the same point against controls that have moved.
    for (int section = 0; section < 2; ++section)
        if ((section == 0 ? L.masteringHeader : L.loudnessHeader).contains (p))
            return toggleSection (section);

    auto& project = actions->mixProject();
    if (L.limiterButton.contains (p))
    {
        project.masterLimiter.store (! project.masterLimiter.load());
        actions->mixChanged();
        repaint();
    }
    else if (L.masteringButton.contains (p))
        showMasteringMenu();
    else if (L.widthSlider.contains (p))
    {
        // The press already sets the value; the flag lets mouseDrag() go on from there.
        widthDrag = true;
        setWidthFromX (p.x);
    }
    else if (L.abButton.contains (p))
        toggleAb();
    else if (L.referenceButton.contains (p))
        showReferenceMenu();
    else if (loudnessArea.contains (p))
        actions->mixEngine().meterResetRequested.store (true);
    else if (L.peakRow.contains (p))
    {
        // Only this panel's hold is dropped. The next step raises it again to the current peak.
        shown.peakHold = 0.0f;
        repaint();
    }
    else if (brenvo::master::faderHitArea (L.fader).contains (p))
    {
        volumeDrag = true;
        setVolumeFromY (p.y);
    }
}

void MasterPanel::mouseDrag (const juce::MouseEvent& e)
{
    // The flags decide, not the position, so a drag continues after the pointer leaves the
    // control; the helpers clamp the value.
    if (widthDrag)
        setWidthFromX (e.position.x);
    else if (volumeDrag)
        setVolumeFromY (e.position.y);
}

void MasterPanel::mouseUp (const juce::MouseEvent&)
{
    volumeDrag = widthDrag = false;
}

void MasterPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The presses of the double click have already moved the value through mouseDown(); this
    // replaces it with the neutral one, width 1 or volume 0.8, which masterGain() turns into a
    // gain of 1.
    auto& project = actions->mixProject();
    if (! L.view.contains (e.position))
        return;
    if (L.widthSlider.contains (e.position))
        project.stereoWidth.store (1.0f);
    else if (brenvo::master::faderHitArea (L.fader).contains (e.position))
        project.masterVolume.store (0.8f);
    else
        return;
    // Reached only when a value was reset; a double click elsewhere has returned above without a
    // notification.
    actions->mixChanged();
    repaint();
}
