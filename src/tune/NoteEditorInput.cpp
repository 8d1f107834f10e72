// The note editor's mouse and keyboard: every gesture is turned into the model's edits.

#include "tune/NoteEditor.h"

#include "engine/AudioEngine.h"

namespace brenvo
{
namespace
{
// These modes change notes, so letting go must close the model's drag and ask for a render. Modes
// 3 and 5 only move the selection or the play position and need neither.
bool editsNotes (int dragMode) { return dragMode == 1 || dragMode == 2 || dragMode == 4 || dragMode == 6; }
} // namespace

void NoteEditor::mouseDown (const juce::MouseEvent& e)
{
    // JUCE asserts when a component that is not on screen asks for the focus, so the test comes
    // first.
    if (isShowing())
        grabKeyboardFocus();
    const auto p = toDesign (e.position);
    const int code = state.hitTest (p);
    // A press that starts no gesture leaves the mode at 0, which makes mouseDrag return early and
    // endGesture do nothing.
    dragMode = 0;
    dragMoved = false;
    state.pressPoint = lastPoint = p;

    // Codes from 18 up reach the sliders, the note area, the strip and the editing buttons, which
    // have to wait for the detected notes. The lower codes of the top bar and toolbar keep
    // working.
    if (state.analysing && code >= 18)
        return;

    switch (code)
    {
        case 1: undo(); break;
        case 2: redo(); break;
        case 3: applyToClip(); break;
        case 4: case 5: case 6: case 7: case 8: case 9: case 10:
            // Button codes 4 to 10 are tools 0 to 6, so code 6 picks tool 2, the one that drags
            // notes in time.
            state.tool = code - 4;
            repaint();
            break;
        case 11: showScaleMenu(); break;
        case 12:
            if (state.useMidi)
                showMidiTrackMenu();
            else
            {
                state.snapToNotes = ! state.snapToNotes;
                repaint();
            }
            break;
        case 30: state.snapNotes (true); repaint(); break;
        case 13: togglePlay(); break;
        case 14: case 15:
            playEdited = code == 15;
            restartPreview();
            repaint();
            break;
        // The factors 1.5 and 2/3 are reciprocal, so one click on each button asks for the old
        // span again. Both zoom about the middle of the view.
        case 16: state.zoomTime (1.5, (state.viewStart + state.viewEnd) / 2.0); repaint(); break;
        case 17: state.zoomTime (2.0 / 3.0, (state.viewStart + state.viewEnd) / 2.0); repaint(); break;
        case 18: case 19: case 20: case 21: case 22: case 23: case 24:
            dragMode = 4;
            sliderIndex = code - 18;
            // The press already sets the value under the pointer, so a click without a drag is an
            // edit too. The last argument tells this first call of a gesture from the later ones
            // in mouseDrag.
            state.setInspectorValue (sliderIndex, p.x, true);
            repaint();
            break;
        case 25: state.straightenSelected(); repaint(); break;
        case 26: state.neutraliseSelected(); repaint(); break;
        case 27: state.snapNotes (false); repaint(); break;
        case 31: state.resetTimingSelected(); repaint(); break;
        case 28:
            if (state.pitchTrack != nullptr)
                pressNoteArea (p, e.mods);
            break;
        case 29:
        {
            dragMode = 5;
            // A press past the end of a 10 s clip parks the play position at 10 s. A running
            // preview is started anew from there.
            playStart = playhead = juce::jlimit (0.0, state.clipLength, state.xToTime (p.x));
            if (previewing)
                engine.startPreview (previewBuffer(), setup.sampleRate, playhead);
            repaint();
            break;
        }
        default: break;
    }
}

void NoteEditor::pressNoteArea (juce::Point<float> p, juce::ModifierKeys mods)
{
    const int h = state.noteAt (p);
    // Splitting is finished by the press itself. The mode stays 0, so moving the mouse afterwards
    // drags nothing.
    if (state.tool == 3)
    {
        if (h >= 0)
        {
            state.splitNote (h, state.xToTime (p.x));
            repaint();
        }
        return;
    }

    const bool shift = mods.isShiftDown(), ctrl = mods.isCtrlDown() || mods.isCommandDown();
    if (h >= 0)
    {
        // The flags run parallel to the notes. A plain press on an unselected note replaces the
        // selection, while one on a selected note keeps it, so a whole group can be dragged by any
        // of its members.
        auto& flags = state.selected;
        if (flags[(size_t) h] == 0)
        {
            if (! shift && ! ctrl)
                std::fill (flags.begin(), flags.end(), 0);
            flags[(size_t) h] = 1;
        }
        else if (ctrl)
        {
            flags[(size_t) h] = 0;
            // With no primary note the inspector falls back to its help text, even when other
            // notes stay selected. Returning here also keeps the press from starting a drag.
            state.primary = -1;
            repaint();
            return;
        }
        state.primary = h;
        state.beginDrag (p);
        // Tool 2 drags time, tools 0 and 1 drag pitch, and tools 4 to 6 drag a parameter; tool 3
        // has returned above.
        dragMode = state.tool == 2 ? 6 : (state.tool <= 1 ? 1 : 2);
    }
    else if (state.tool == 0)
    {
        dragMode = 3;
        if (! shift && ! ctrl)
            state.clearSelection();
        // The copy is taken after the clearing, so a band drawn without Shift or Ctrl starts from
        // an empty selection and one drawn with them starts from the old one.
        state.selectionAtPress = state.selected;
    }
    else
        state.clearSelection();
    repaint();
}

void NoteEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = toDesign (e.position);
    lastPoint = p;
    if (! dragMoved)
    {
        // Less than 3 design units of travel still counts as a click, which mouseUp relies on.
        // Once passed, the threshold stays passed, so a drag can come back to its starting point.
        if (p.getDistanceFrom (state.pressPoint) < 3.0f)
            return;
        dragMoved = true;
    }
    const bool fine = e.mods.isShiftDown();
    switch (dragMode)
    {
        case 1: state.dragPitch (p, fine); break;
        case 2: state.dragParameter (p, fine); break;
        case 3: state.rubberBand (p); break;
        case 4: state.setInspectorValue (sliderIndex, p.x, false); break;
        case 5: playStart = playhead = juce::jlimit (0.0, state.clipLength, state.xToTime (p.x)); break;
        case 6: state.dragTime (p.x, fine); break;
        default: return;
    }
    repaint();
}

void NoteEditor::mouseUp (const juce::MouseEvent&)
{
    // Has to run before endGesture, which closes the drag and clears the mode tested here.
    if (dragMode == 2 && ! dragMoved && state.tool == 4 && state.primary >= 0)
        state.clickStraighten();
    endGesture();
    repaint();
}

void NoteEditor::endGesture()
{
    // After a key has ended the gesture the mode is 0, so the later release of the button adds no
    // second undo step.
    if (editsNotes (dragMode))
    {
        state.endDrag();
        state.renderCountdown = 1;
    }
    dragMode = 0;
}

void NoteEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int n = state.noteAt (toDesign (e.position));
    // The split tool is left out because the presses of the double click have already split the
    // note in mouseDown.
    if (n < 0 || state.tool == 3)
        return;
    state.straightenOnDoubleClick (n);
    repaint();
}

void NoteEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = toDesign (e.position);
    int code = state.hitTest (p);
    const int note = code == 28 ? state.noteAt (p) : -1;
    // 1028 is no control code of the model; it marks a note within area 28, so that moving between
    // a note and the empty background counts as a change.
    if (note >= 0)
        code = 1028;

    // The time tool's cursor differs between a note's edges and its middle while the code stays
    // 1028, so it is set on each move and not only when the code changes.
    if (code == 1028 && state.tool == 2)
        setMouseCursor (state.edgeAt (note, p) != 0 ? juce::MouseCursor::LeftRightResizeCursor
                                                    : juce::MouseCursor::DraggingHandCursor);
    else if (code != hoverCode)
    {
        if (code == 0 || code == 28)
            setMouseCursor (juce::MouseCursor::NormalCursor);
        else if (code == 1028)
            setMouseCursor (state.tool == 3 ? juce::MouseCursor::IBeamCursor : juce::MouseCursor::UpDownResizeCursor);
        else
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    if (code != hoverCode)
    {
        // Updated only after the cursor choice above has compared the new code with the old one.
        // The repaint redraws the hover highlight.
        hoverCode = code;
        repaint();
    }
}

void NoteEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Ctrl zooms, a mainly vertical turn scrolls the pitch, and Shift or a mainly sideways turn
    // scrolls time by the larger delta. Shift with dx 0 and dy 0.2 scrolls time by 0.2.
    const float dx = wheel.deltaX, dy = wheel.deltaY;
    if (e.mods.isCtrlDown() || e.mods.isCommandDown())
        state.zoomTime (dy > 0.0f ? 0.8 : 1.25, state.xToTime (toDesign (e.position).x));
    else if (! e.mods.isShiftDown() && std::abs (dx) <= std::abs (dy))
        state.scrollPitch (dy);
    else
        state.scrollTime (std::abs (dx) > std::abs (dy) ? dx : dy);
    repaint();
}

bool NoteEditor::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto mods = key.getModifiers();
    if (code == juce::KeyPress::spaceKey)
    {
        togglePlay();
        return true;
    }
    const bool command = mods.isCtrlDown() || mods.isCommandDown();
    // Letters count only with Ctrl or Command; otherwise the letter is 0 and a plain Z goes
    // unhandled.
    const auto letter = command ? juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code) : 0;
    const bool editKey = letter == 'Z' || letter == 'Y' || letter == 'A' || code == juce::KeyPress::backspaceKey
                         || code == juce::KeyPress::deleteKey || code == juce::KeyPress::escapeKey
                         || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    // Decided before endGesture, so an unrelated key does not cut a running drag short.
    if (! editKey)
        return false;
    // The key acts as if the button had been let go just before it: the drag's edit so far is
    // one undo step and the rest of the drag does nothing.
    endGesture();

    const bool anySelected = ! state.selectedIndices().empty(); // no render for an edit of nothing
    if (letter == 'Z')
        mods.isShiftDown() ? redo() : undo();
    else if (letter == 'Y')
        redo();
    else if (letter == 'A')
        state.selectAll();
    else if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        if (anySelected)
            state.neutraliseSelected();
    }
    else if (code == juce::KeyPress::escapeKey)
        state.clearSelection();
    else if (anySelected)
        state.nudgeSelected (code == juce::KeyPress::upKey, mods.isShiftDown());
    repaint();
    return true;
}
} // namespace brenvo
