/*
 * Turns mouse gestures into writes on a shared parameter block and keeps the editor's picture in
 * step with the running effect. Mouse positions are divided by the scale into design units,
 * matched to a control id by te::controlAt and handed to pressControl, dragTo or wheelAt, which
 * store normalised values, call onChanged and repaint. Independently, a 33 ms timer takes the
 * effect's published state, compares it with what the last tick saw and repaints the areas that
 * differ. The same timer paces OpenGL frames at quality 1 and animates the picture itself while
 * glReady is false.
 */
#include "tune/TuneEditor.h"

#include "effects/EffectTypes.h"
#include "effects/TuneFx.h"
#include "effects/TuneParams.h"
#include "tune/OpenGLAvailability.h"
#include "tune/TuneEditorModel.h"
#include "tune/TunePresetFiles.h"
#include "tune/VoiceMapWindow.h"

#include <algorithm>
#include <cmath>

namespace te = brenvo::tuneeditor;

std::atomic<bool> TuneEditor::failShadersForTests { false };
std::atomic<bool> TuneEditor::measureGlFrames { false };

namespace
{
// The user area of the display that holds the component, else the main one; 1920 x 1080 when the
// desktop reports none.
juce::Rectangle<int> userAreaFor (const juce::Component* c)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    if (c != nullptr && c->isOnDesktop())
        display = displays.getDisplayForRect (c->getScreenBounds());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int> { 0, 0, 1920, 1080 };
}

float paramDefault (int index)
{
    return brenvo::effectTypeInfo (brenvo::EffectType::tune).params[(size_t) index].defaultValue;
}

bool isKnob (int id)
{
    return id >= te::knobFirst && id < te::knobFirst + (int) te::knobs.size();
}

// The id must already have passed isKnob, because the table index is not checked here.
const te::Knob& knobOf (int id)
{
    return te::knobs[(size_t) (id - te::knobFirst)];
}
} // namespace

TuneEditor::TuneEditor (std::shared_ptr<brenvo::TuneFx> effect, std::shared_ptr<brenvo::EffectParams> block,
                        std::function<void()> changed, MidiTracks tracks, GroupMembers members)
    : fx (std::move (effect)), params (std::move (block)), onChanged (changed),
      midiTracks (std::move (tracks)), groupMembers (std::move (members))
{
    presetName = brenvo::tuneStyleName (te::choiceOf (*params, 9));

    const auto area = userAreaFor (nullptr);
    // The tightest of the three limits wins, so the editor keeps its proportions, fits the main
    // display and does not open larger than its design size.
    const float s0 = std::min ({ 1.0f, 0.88f * (float) area.getHeight() / (float) designHeight,
                                 0.95f * (float) area.getWidth() / (float) designWidth });
    setSize (juce::roundToInt ((float) designWidth * s0), juce::roundToInt ((float) designHeight * s0));

    // The OpenGL thread asks for the quality; reading it here fills the cache first.
    brenvo::orbQuality();
    // JUCE wants the renderer and the painting flag set before the context is attached, so both
    // come ahead of attachContextForQuality.
    glContext.setRenderer (this);
    glContext.setComponentPaintingEnabled (true);
    attachContextForQuality();

    startTimer (33);
}

TuneEditor::~TuneEditor()
{
    // The order matters: no tick may run during teardown, and detach waits for the OpenGL thread,
    // so a frame still waiting for the timer has to be released first. Detaching here also ends
    // rendering while the members it may use still exist.
    stopTimer();
    glFrameDue.signal(); // a frame waiting for the timer ends now
    glContext.detach();
    aliveToken.reset();
    voiceMapWindow.reset();
    nameEditor.reset();
}

void TuneEditor::attachContextForQuality()
{
    // Quality 2 and above, or a display without OpenGL, leaves the context detached and the
    // components paint in software.
    const int quality = brenvo::orbQuality();
    if (quality >= 2 || ! brenvo::displayOffersOpenGL())
        return;
    // "Střední" draws at the timer's 30 frames a second. Asking the driver for a swap interval of
    // 2 instead raises a fatal GLXBadContextTag under Mesa's GLX (Xvfb), so the timer paces it:
    // the context repaints continuously and each frame waits for the timer's signal. The
    // framework's triggerRepaint would also repaint the components, and it holds the message
    // thread's lock for the whole frame to do so, which starved the timer under llvmpipe.
    glContext.setContinuousRepainting (true);
    glContext.attachTo (*this);
}

//==============================================================================
// Operations

void TuneEditor::setParam (int index, float value, bool userEdit)
{
    if (index < 0 || index >= brenvo::numEffectParams)
        return;
    params->params[(size_t) index].store (te::quantiseParam (index, value));
    // A hand edit to a value that belongs to a style means the style no longer holds, so parameter
    // 9 drops to 0. It is stored directly rather than through setParam, which keeps the whole edit
    // to one onChanged call.
    if (userEdit && te::editMakesStyleCustom (index))
    {
        params->params[9].store (0.0f);
        presetName = brenvo::tuneStyleName (0);
    }
    if (onChanged)
        onChanged();
    repaint();
}

void TuneEditor::setChoice (int index, int choice)
{
    // Choices are spread evenly over 0 to 1: choice 2 of 4 is stored as 2 / 3, about 0.667. With
    // one choice or none the value is 0, which avoids dividing by zero.
    const int n = brenvo::tuneParamChoiceCount (index);
    setParam (index, n <= 1 ? 0.0f : (float) juce::jlimit (0, n - 1, choice) / (float) (n - 1), true);
}

bool TuneEditor::isMidiEnabled() const
{
    // Parameter 18 packs the MIDI options into a number from 0 to 7; the upper half, 4 to 7, means
    // MIDI is the source.
    return te::choiceOf (*params, 18) >= 4;
}

juce::String TuneEditor::midiTrackLabel() const
{
    return te::midiTrackLabel (params->params[19].load(), midiTracks ? midiTracks() : std::vector<std::pair<int, juce::String>> {});
}

void TuneEditor::togglePitchClass (int pitchClass)
{
    const int root = te::choiceOf (*params, 5), type = te::choiceOf (*params, 6);
    // The custom scale is a 12-bit mask, one bit for each pitch class, stored as mask / 4095.
    // Toggling starts from the mask of the scale now in force, so a built-in scale becomes the
    // starting point of the custom one. For example, mask 2741 with pitch class 1 flipped gives
    // 2743, stored as about 0.6698, and multiplying by 4095 and rounding gives 2743 again.
    const int custom = juce::jlimit (0, 4095, juce::roundToInt (te::clampedParam (*params, 7) * 4095.0f));
    const int mask = juce::jlimit (0, 4095, brenvo::scaleMask (root, type, custom) ^ (1 << juce::jlimit (0, 11, pitchClass)));
    params->params[7].store ((float) mask / 4095.0f);
    params->params[6].store (1.0f);
    notifyChanged();
}

void TuneEditor::setMidiOptions (bool midiSource, int whenSilent, int octave)
{
    const int options = te::midiOptionsWith (te::choiceOf (*params, 18), midiSource, whenSilent, octave);
    // The packed number goes back as sevenths, so options 5 is stored as 5 / 7, about 0.714.
    params->params[18].store (te::quantiseParam (18, (float) options / 7.0f));
    notifyChanged();
    // Old samples were taken under the previous options, so the trace starts afresh.
    clearHistory();
    repaint();
}

void TuneEditor::clearHistory()
{
    historyPos = 0;
    history.fill ({});
}

void TuneEditor::notifyChanged()
{
    if (onChanged)
        onChanged();
    repaint();
}

void TuneEditor::resetValues()
{
    brenvo::resetTuneParams (*params);
    // Strength and level live outside the params array and are set here separately.
    params->strength.store (1.0f);
    params->level.store (0.6667f);
    presetName = brenvo::tuneStyleName (te::choiceOf (*params, 9));
    notifyChanged();
}

void TuneEditor::toggleBypass()
{
    params->on.store (! params->on.load());
    notifyChanged();
}

void TuneEditor::toggleAdvanced()
{
    // This has to flip before setSize, because resized() reads it to choose the design width that
    // the scale is worked out from.
    showAdvanced = ! showAdvanced;
    auto* top = getTopLevelComponent();
    const auto area = userAreaFor (top);
    float s = scale.load();
    // Opening the wider layout shrinks the scale if it would pass 97 % of the display's width.
    // Closing it keeps the current scale, so a size reduced on opening does not grow back.
    if (showAdvanced)
        s = std::min (s, 0.97f * (float) area.getWidth() / te::advancedDesignWidth);
    const float d = showAdvanced ? te::advancedDesignWidth : te::designWidth;
    setSize (juce::roundToInt (d * s), juce::roundToInt (te::designHeight * s));

    // The wider editor can push its window past the display's edge; the window is then moved back
    // inside.
    if (top != nullptr && top != this && top->isOnDesktop() && ! area.contains (top->getBounds()))
        top->setBounds (top->getBounds().constrainedWithin (area));
    repaint();
}

void TuneEditor::setGroup (int group)
{
    // Groups 0 to 4 are stored in quarters, so group 3 becomes 0.75.
    params->params[20].store ((float) juce::jlimit (0, 4, group) * 0.25f);
    notifyChanged();
}

void TuneEditor::setQuality (int quality)
{
    juce::String error;
    // A failed save is reported, but the context is still rebuilt for whatever quality
    // orbQuality() then returns.
    if (! brenvo::setOrbQuality (quality, error))
        showProblem (juce::String::fromUTF8 ("Nastavení se neuložilo"), error);
    // As in the destructor, a waiting frame is released before detach. Clearing glReady sends the
    // timer to its software branch.
    glFrameDue.signal();
    glContext.detach();
    glReady.store (false);
    attachContextForQuality();
    repaint();
}

void TuneEditor::openVoiceMap()
{
    // The window's callback may come after the editor is gone; the SafePointer is null by then and
    // the callback does nothing.
    juce::Component::SafePointer<TuneEditor> self (this);
    voiceMapWindow = std::make_unique<VoiceMapWindow> ([self] {
        if (self != nullptr)
            self->voiceMapWindow.reset();
    });
}

void TuneEditor::showProblem (const juce::String& title, const juce::String& text)
{
    // A non-empty title is what marks a problem as pending, so pressControl swallows the next
    // press and clears both strings.
    problemTitle = title;
    problemText = text;
    repaint();
}

//==============================================================================
// Gestures

void TuneEditor::pressControl (int control, juce::Point<float> p, bool shift)
{
    juce::ignoreUnused (shift);
    if (problemTitle.isNotEmpty())
    {
        // The first click after a problem only puts its card away.
        problemTitle.clear();
        problemText.clear();
        dragControl = te::none;
        repaint();
        return;
    }

    // Stored before the dispatch below, since dragTo finds the knob or slider to move through it.
    dragControl = control;
    dragStart = p;

    // Control ids come in consecutive blocks, and the distance from a block's first id is the
    // choice: voiceFirst + 2 selects choice 2 of parameter 12.
    if (control >= te::voiceFirst && control < te::voiceFirst + 4)
        return setChoice (12, control - te::voiceFirst);
    if (control >= te::stabiliserFirst && control < te::stabiliserFirst + 4)
        return setParam (8, (float) (control - te::stabiliserFirst) / 3.0f, true);
    if (isKnob (control))
    {
        const auto& knob = knobOf (control);
        // A discrete knob steps on the press and wraps, so choice 4 of 5 goes to 0. The divisor is
        // at least 2 so that a count of zero cannot reach the modulo. A continuous knob only notes
        // its value, which dragTo then measures from.
        if (knob.discrete)
        {
            const int n = brenvo::tuneParamChoiceCount (knob.param);
            setChoice (knob.param, (te::choiceOf (*params, knob.param) + 1) % std::max (n, 2));
        }
        else
        {
            dragStartValue = te::clampedParam (*params, knob.param);
        }
        return;
    }
    if (control >= te::scaleTypeFirst && control < te::scaleTypeFirst + 3)
        return setChoice (6, control - te::scaleTypeFirst);
    // The keyboard has 15 black and 21 white keys, three octaves, and the same note in any octave
    // toggles the same pitch class.
    if (control >= te::blackKeyFirst && control < te::blackKeyFirst + 15)
        return togglePitchClass (te::blackKeyPitchClass (control - te::blackKeyFirst));
    if (control >= te::whiteKeyFirst && control < te::whiteKeyFirst + 21)
        return togglePitchClass (te::whiteKeyPitchClass (control - te::whiteKeyFirst));
    // The strict comparison leaves out style 0, so applyStyle receives 1 to 4.
    if (control > te::styleFirst && control <= te::styleFirst + 4)
        return applyStyle (control - te::styleFirst);
    if (control >= te::sliderFirst && control < te::sliderFirst + (int) te::sliderRows.size())
        return runSlider (control - te::sliderFirst, p.x);

    switch (control)
    {
        case te::presetBox: showPresetMenu(); break;
        case te::holdScaleButton: holdMyScale = ! holdMyScale; repaint(); break;
        case te::saveButton: beginSave(); break;
        case te::resetButton: resetValues(); break;
        case te::slotAButton: switchSlot (0); break;
        case te::slotBButton: switchSlot (1); break;
        case te::copySlotButton: copyToOtherSlot(); break;
        case te::sourceScaleCell: setMidiOptions (false, -1, -1); break;
        case te::sourceMidiCell: setMidiOptions (true, -1, -1); break;
        case te::sourceBox: isMidiEnabled() ? showMidiTrackMenu() : showScaleMenu(); break;
        case te::midiTrackSelector: showMidiTrackMenu(); break;
        case te::midiSilentSelector: showMidiOptionMenu (true); break;
        case te::midiOctaveSelector: showMidiOptionMenu (false); break;
        case te::advancedButton: toggleAdvanced(); break;
        case te::bypassButton: toggleBypass(); break;
        case te::voiceMapButton:
            // An open window is brought forward instead of being replaced by a second one.
            if (voiceMapWindow != nullptr)
            {
                voiceMapWindow->toFront (true);
                voiceMapWindow->grabKeyboardFocus();
            }
            else
            {
                openVoiceMap();
            }
            break;
        case te::qualityButton: showQualityMenu(); break;
        case te::groupButton: showGroupMenu(); break;
        default: break;
    }
}

void TuneEditor::runSlider (int row, float designX)
{
    const auto track = te::sliderTrack (row);
    // Only the horizontal position counts, and it is clamped at the track's ends. On a track
    // starting at 100 and 200 wide, a press at 150 gives 0.25.
    const float v = juce::jlimit (0.0f, 1.0f, (designX - track.getX()) / track.getWidth());
    const auto& r = te::sliderRows[(size_t) row];
    // Kind 0 rows go through setParam with its quantising and style check; kind 1 is strength and
    // the rest are level, stored as they are.
    if (r.kind == 0)
        return setParam (r.param, v, true);
    (r.kind == 1 ? params->strength : params->level).store (v);
    notifyChanged();
}

void TuneEditor::dragTo (juce::Point<float> p, bool shift)
{
    if (isKnob (dragControl) && ! knobOf (dragControl).discrete)
    {
        const int param = knobOf (dragControl).param;
        // The value is worked out from the start of the drag, not from the previous event, so
        // rounding does not build up. Moving up raises the distance: from y 200 to 180 it is 20.
        setParam (param, te::knobDragValue (param, dragStartValue, dragStart.y - p.y, shift), true);
    }
    else if (dragControl >= te::sliderFirst && dragControl < te::sliderFirst + (int) te::sliderRows.size())
    {
        runSlider (dragControl - te::sliderFirst, p.x);
    }
}

void TuneEditor::release()
{
    dragControl = te::none;
}

void TuneEditor::doubleClickAt (juce::Point<float> p)
{
    const int control = te::controlAt (p, isMidiEnabled(), showAdvanced);
    // The two presses of a double click have already stepped a discrete knob; the default
    // overwrites that.
    if (isKnob (control))
        setParam (knobOf (control).param, paramDefault (knobOf (control).param), true);
}

void TuneEditor::wheelAt (juce::Point<float> p, float deltaX, float deltaY, bool shift)
{
    const int control = te::controlAt (p, isMidiEnabled(), showAdvanced);
    if (! isKnob (control))
        return;
    const auto& knob = knobOf (control);
    const float delta = te::wheelDelta (deltaX, deltaY);
    const float v = te::clampedParam (*params, knob.param);
    if (knob.discrete)
    {
        // A discrete knob moves one choice per wheel event however large the movement, and stops
        // at the ends where a click would wrap.
        const int sign = delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);
        const int n = brenvo::tuneParamChoiceCount (knob.param);
        setChoice (knob.param, juce::jlimit (0, n - 1, te::choiceOf (*params, knob.param) + sign));
        return;
    }
    setParam (knob.param, te::knobWheelValue (knob.param, v, delta, shift), true);
}

//==============================================================================
// Mouse and size

namespace
{
juce::Point<float> toDesign (juce::Point<float> p, float scale)
{
    // At scale 0.5 a pixel position of 100 is 200 in the design. The floor of 0.01 prevents
    // division by zero before the editor has a size.
    return p / std::max (scale, 0.01f);
}
} // namespace

void TuneEditor::mouseMove (const juce::MouseEvent& e)
{
    const int control = te::controlAt (toDesign (e.position, scale.load()), isMidiEnabled(), showAdvanced);
    // Movement within one control needs no repaint; only a change of control does.
    if (control == hoverId)
        return;
    hoverId = control;
    setMouseCursor (control != te::none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void TuneEditor::mouseExit (const juce::MouseEvent&)
{
    if (hoverId == te::none)
        return;
    hoverId = te::none;
    repaint();
}

void TuneEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = toDesign (e.position, scale.load());
    pressControl (te::controlAt (p, isMidiEnabled(), showAdvanced), p, e.mods.isShiftDown());
}

void TuneEditor::mouseDrag (const juce::MouseEvent& e)
{
    dragTo (toDesign (e.position, scale.load()), e.mods.isShiftDown());
}

void TuneEditor::mouseUp (const juce::MouseEvent&)
{
    release();
}

void TuneEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    doubleClickAt (toDesign (e.position, scale.load()));
}

void TuneEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    wheelAt (toDesign (e.position, scale.load()), wheel.deltaX, wheel.deltaY, e.mods.isShiftDown());
}

void TuneEditor::resized()
{
    const float d = showAdvanced ? te::advancedDesignWidth : te::designWidth;
    // The smaller ratio wins so the whole design fits: room for 0.9 in height but 0.8 in width
    // gives 0.8.
    const float s = std::min ((float) getHeight() / te::designHeight, (float) getWidth() / d);
    scale.store (s);
    currentWidth.store (getWidth());
    currentHeight.store (getHeight());
    if (nameEditor != nullptr)
    {
        // The name field is a real child component, so its design bounds are scaled by hand; at
        // 0.5 its 258 by 24 units become 129 by 12 pixels.
        nameEditor->setBounds (juce::roundToInt (56.0f * s), juce::roundToInt (11.0f * s),
                               juce::roundToInt (258.0f * s), juce::roundToInt (24.0f * s));
        nameEditor->applyFontToAllText (juce::Font (13.0f * s));
    }
}

void TuneEditor::repaintDesign (juce::Rectangle<float> area)
{
    lastTickRepaints.push_back (area);
    // The rectangle is rounded outwards so no edge pixel stays stale: at scale 0.5, x from 553 to
    // 793 covers pixels 276 to 397.
    repaint ((area * scale.load()).getSmallestIntegerContainer());
}

//==============================================================================
// Timer

void TuneEditor::timerCallback()
{
    ++timerTicks;
    lastTickRepaints.clear();
    // One snapshot serves the whole tick, so the note, the history and the strips agree with each
    // other.
    const auto published = fx->publishedState();

    // A new note changes its name and two bars on the keyboard; the keys themselves stay.
    const int note = published.voiced ? juce::roundToInt (published.correctedPitch) : -1;
    if (note != lastNote || published.voiced != lastVoiced)
    {
        repaintDesign (te::noteTextArea.expanded (2.0f));
        if (! isMidiEnabled())
            for (const int n : { lastNote, note })
                if (const auto bar = te::noteMarkerRect (n, te::choiceOf (*params, 12)); ! bar.isEmpty())
                    repaintDesign (bar.expanded (2.0f));
        lastNote = note;
        lastVoiced = published.voiced;
    }
    if (const int hearing = te::hearingKey (published.voiced, published.sungPitch); hearing != lastHearing)
    {
        lastHearing = hearing;
        repaintDesign (te::hearingTextArea.expanded (2.0f));
    }

    const int tenths = te::speedTenths (*params);
    const auto hash = te::paramHash (*params);
    // The hash catches parameter changes by any route, including those not made through this
    // editor.
    if (tenths != lastSpeedTenths || hash != lastParamHash)
    {
        const int style = te::choiceOf (*params, 9);
        // A newly seen style renames the preset, except style 0, which leaves the present name
        // alone. A previous hash of 0 counts as nothing to compare with.
        if (hash != lastParamHash && lastParamHash != 0 && style != lastStyle && style != 0)
            presetName = brenvo::tuneStyleName (style);
        lastStyle = style;
        lastSpeedTenths = tenths;
        lastParamHash = hash;
        // The full repaint bypasses repaintDesign, so its area is recorded here by hand.
        lastTickRepaints.push_back ({ 0, 0, te::advancedDesignWidth, te::designHeight });
        repaint();
    }

    if (isMidiEnabled())
    {
        // The history is a ring: the position advances first and wraps, so historyPos is the
        // newest sample after each tick.
        historyPos = (historyPos + 1) % (int) history.size();
        history[(size_t) historyPos] = { published.sungPitch, published.correctedPitch, published.midiNoteInUse, published.voiced };
        // The view glides towards the MIDI note by 4 % of the distance per tick: from 60 towards
        // 72 the first step reaches 60.48. Without a note it follows the sung pitch at 2 %, and in
        // silence it stays put.
        if (published.midiNoteInUse >= 0)
            midiViewCentre += ((float) published.midiNoteInUse - midiViewCentre) * 0.04f;
        else if (published.voiced)
            midiViewCentre += (published.sungPitch - midiViewCentre) * 0.02f;
        repaintDesign ({ 34, 446, 1112, 250 });
    }

    // One signal per tick lets one waiting frame go, about 30 a second.
    if (glReady.load() && brenvo::orbQuality() == 1)
        glFrameDue.signal();
    if (! glReady.load())
    {
        const float level = published.inputLevel;
        // The meter rises fast and falls slowly: from 0 towards 1 it reaches 0.6 and then 0.84,
        // while from 1 towards 0 the first tick only drops it to 0.88.
        meterLevel += (level - meterLevel) * (level > meterLevel ? 0.6f : 0.12f);
        repaintDesign ({ 553, 112, 240, 240 });
        // The strips change only where their bars were and are.
        const int voice = te::choiceOf (*params, 12);
        for (int k = 0; k < 2; ++k)
        {
            // Strip 0 follows the sung pitch and strip 1 the corrected one; the last bar is kept
            // so the next tick can erase it.
            const auto bar = te::stripMarkerRect (k, published.voiced, k == 0 ? published.sungPitch : published.correctedPitch, voice);
            for (const auto& r : { lastStripBars[(size_t) k], bar })
                if (! r.isEmpty())
                    repaintDesign (r.expanded (2.0f));
            lastStripBars[(size_t) k] = bar;
        }
    }
}
