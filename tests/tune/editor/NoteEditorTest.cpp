// The note editor component with a message loop, an engine without a device and a sung excerpt:
// gestures and keys through the component, the render debounce, preview, apply and closing.

#include "EditorTestKit.h"
#include "engine/AudioEngine.h"
#include "project/Project.h"
#include "support/DisplayLock.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"
#include "tune/NoteEditor.h"
#include "tune/notes/SungFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

using brenvo::NoteEditor;
using brenvo::notes::EditNote;
using P = juce::Point<float>;

namespace
{
using brenvo::test::pumpFor;
using brenvo::test::pumpUntil;
using brenvo::test::sungExcerpt;

struct Applied
{
    int calls = 0;
    int channels = 0, samples = 0;
    juce::AudioBuffer<float> audio;
    std::vector<EditNote> notes;
    bool refuse = false;       // the clip's side turns the next applies down
    std::atomic<bool> writing { false }, writtenOnMessageThread { false }, writeStopped { false };
    bool takenOnMessageThread = false;
    int deliveriesAlive = 0;
    juce::WaitableEvent letWrite { true }; // the write waits for it, as a slow disk would
};

// The clip's side as the arrangement has it: a write on the editor's worker, a take that counts.
struct RecordingDelivery : NoteEditor::Delivery
{
    explicit RecordingDelivery (Applied& a) : applied (a) { ++applied.deliveriesAlive; }
    ~RecordingDelivery() override { --applied.deliveriesAlive; }

    void write (const NoteEditor::Buffer&, const NoteEditor::Notes&, const brenvo::notes::ShouldStop& stop) override
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            applied.writtenOnMessageThread = true;
            return; // waiting here would hang the test instead of failing it
        }
        applied.writing = true;
        while (! applied.letWrite.wait (5))
            if (stop())
            {
                applied.writeStopped = true;
                break;
            }
        applied.writing = false;
    }

    bool take (const NoteEditor::Buffer& buffer, const NoteEditor::Notes& notes) override
    {
        applied.takenOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        ++applied.calls;
        applied.channels = buffer.getNumChannels();
        applied.samples = buffer.getNumSamples();
        applied.audio.makeCopyOf (buffer);
        applied.notes = notes;
        return true;
    }

    Applied& applied;
};

struct EditorRig
{
    explicit EditorRig (double seconds, double sourceStart = 1.0, std::vector<EditNote> stored = {})
    {
        project.tracks.clear();
        NoteEditor::Setup setup;
        setup.notes = std::move (stored);
        setup.audio = audio = sungExcerpt (seconds);
        setup.sampleRate = 44100.0;
        setup.sourceStart = sourceStart;
        setup.trackName = juce::String::fromUTF8 ("Zpěv");
        setup.clipName = "Sloka";
        setup.root = 0;
        setup.scale = 2;
        setup.midiTracks = { { 7, "Melodie" } };
        setup.midiNotesFor = [] (int) { return std::vector<NoteEditor::Setup::MidiNote> { { 0.5, 1.5, 64 } }; };
        applied.letWrite.signal();
        editor = std::make_unique<NoteEditor> (engine, std::move (setup), [this]() -> std::unique_ptr<NoteEditor::Delivery>
        {
            if (applied.refuse)
                return nullptr;
            return std::make_unique<RecordingDelivery> (applied);
        });
    }

    // The analysis and the render that follows it.
    void waitUntilReady()
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! editor->isAnalysing(); }));
        ASSERT_FALSE (editor->model().notes.empty());
        ASSERT_TRUE (pumpUntil ([&] { return editor->latestRender() != nullptr; }));
    }

    juce::MouseEvent event (P design, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const auto pos = editor->fromDesign (design);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, editor.get(), editor.get(), now,
                                 editor->fromDesign (pressedAt), now, clicks, false);
    }
    void press (P design, juce::ModifierKeys mods = {})
    {
        pressedAt = design;
        editor->mouseDown (event (design, mods));
    }
    void drag (P design, juce::ModifierKeys mods = {}) { editor->mouseDrag (event (design, mods)); }
    void release (P design) { editor->mouseUp (event (design)); }
    void click (int code)
    {
        const auto c = brenvo::NoteEditModel::controlBounds (code).getCentre();
        press (c);
        release (c);
    }
    bool key (int code, int mods = 0) { return editor->keyPressed (juce::KeyPress (code, juce::ModifierKeys (mods), 0)); }

    // The note whose bar lies widest inside the note area.
    int visibleNote() const
    {
        const auto& m = editor->model();
        int best = -1;
        float width = 0.0f;
        for (int i = 0; i < (int) m.notes.size(); ++i)
        {
            const auto b = m.noteBounds (i).getIntersection (brenvo::NoteEditModel::noteArea);
            if (b.getWidth() > width)
            {
                width = b.getWidth();
                best = i;
            }
        }
        return best;
    }

    brenvo::Project project;
    AudioEngine engine { project };
    std::shared_ptr<juce::AudioBuffer<float>> audio;
    Applied applied;
    P pressedAt;
    std::unique_ptr<NoteEditor> editor;
};

juce::Image paintAt (NoteEditor& editor, int w, int h)
{
    editor.setSize (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    editor.paintEntireComponent (g, false);
    return image;
}

// A software renderer that keeps the bounds of every shape handed to it; a shape far larger than
// the picture is kept but not filled (it is the fault looked for, and filling it could crash).
struct ShapeRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    explicit ShapeRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    bool keep (juce::Rectangle<float> r)
    {
        shapes.push_back (r);
        return r.getWidth() < 1.0e4f && r.getHeight() < 1.0e4f;
    }
    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        if (keep (r.toFloat()))
            juce::LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }
    void fillRect (const juce::Rectangle<float>& r) override
    {
        if (keep (r))
            juce::LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        if (keep (list.getBounds()))
            juce::LowLevelGraphicsSoftwareRenderer::fillRectList (list);
    }
    void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
    {
        if (keep (path.getBoundsTransformed (t)))
            juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
    }

    std::vector<juce::Rectangle<float>> shapes;
};

// Writes the picture where BRENVO_NOTE_EDITOR_SHOTS points, for looking at it.
void keepShot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("BRENVO_NOTE_EDITOR_SHOTS", {});
    if (folder.isEmpty())
        return;
    juce::File file = juce::File (folder).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

TEST (NoteEditor, DraggingANoteMovesItsTargetAndRendersOnceAfterTheDrag)
{
    EditorRig rig (6.0);
    rig.waitUntilReady();
    auto& m = rig.editor->model();
    rig.click (12); // snapping off: the drag moves by exactly the rows dragged
    ASSERT_FALSE (m.snapToNotes);

    const int i = rig.visibleNote();
    ASSERT_GE (i, 0);
    const float before = m.notes[(size_t) i].targetPitch;
    const auto centre = m.noteBounds (i).getCentre();
    const int renders = rig.editor->renderRequests();

    rig.press (centre);
    EXPECT_EQ (m.primary, i);
    for (int step = 1; step <= 4; ++step)
        rig.drag (centre.translated (0.0f, -0.5f * m.rowHeight() * (float) step));
    EXPECT_NEAR (m.notes[(size_t) i].targetPitch, before + 2.0f, 1.0e-3f);
    pumpFor (300); // the timer ticks while the button is held: no render yet
    EXPECT_EQ (rig.editor->renderRequests(), renders);

    rig.release (centre.translated (0.0f, -2.0f * m.rowHeight()));
    ASSERT_TRUE (pumpUntil ([&] { return rig.editor->renderRequests() > renders; })) << "a render asked for";
    pumpFor (300);
    EXPECT_EQ (rig.editor->renderRequests(), renders + 1);
    EXPECT_EQ (m.historyIndex, 1);

    // Snapping back on, Shift still drags finely: a fifth of a row per row.
    rig.click (12);
    const auto moved = m.noteBounds (i).getCentre();
    rig.press (moved, juce::ModifierKeys::shiftModifier);
    rig.drag (moved.translated (0.0f, -m.rowHeight()), juce::ModifierKeys::shiftModifier);
    rig.release (moved);
    EXPECT_NEAR (m.notes[(size_t) i].targetPitch, before + 2.2f, 1.0e-3f);
}

TEST (NoteEditor, ArrowKeysKeepTargetsInMidiRangeAndUndoKeysWalkTheHistory)
{
    EditorRig rig (4.0);
    rig.waitUntilReady();
    auto& m = rig.editor->model();
    const auto start = m.notes;

    EXPECT_TRUE (rig.key (juce::KeyPress::upKey)); // nothing selected: no edit, no undo state
    EXPECT_EQ (m.history.size(), 1u);

    EXPECT_TRUE (rig.key ('a', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (m.selectedIndices().size(), m.notes.size());
    EXPECT_TRUE (rig.key (juce::KeyPress::upKey));
    for (size_t i = 0; i < m.notes.size(); ++i)
        EXPECT_FLOAT_EQ (m.notes[i].targetPitch, std::nearbyint (start[i].targetPitch) + 1.0f);
    EXPECT_TRUE (rig.key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR (m.notes[0].targetPitch, std::nearbyint (start[0].targetPitch) + 0.9f, 1.0e-4f);

    for (int k = 0; k < 140; ++k)
        rig.key (juce::KeyPress::upKey);
    for (const auto& n : m.notes)
        EXPECT_FLOAT_EQ (n.targetPitch, 127.0f);
    for (int k = 0; k < 140; ++k)
        rig.key (juce::KeyPress::downKey);
    for (const auto& n : m.notes)
        EXPECT_FLOAT_EQ (n.targetPitch, 0.0f);

    // Undo with Ctrl+Z (either case), redo with Ctrl+Shift+Z and Ctrl+Y.
    const int top = m.historyIndex;
    EXPECT_TRUE (rig.key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (rig.key ('Z', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (m.historyIndex, top - 2);
    EXPECT_TRUE (rig.key ('Z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (rig.key ('y', juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (m.historyIndex, top);
    EXPECT_FLOAT_EQ (m.notes[0].targetPitch, 0.0f);
    while (m.historyIndex > 0)
        rig.key ('z', juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (m.notes, start));
    EXPECT_FALSE (rig.key ('q'));
}

// Keys pressed while the mouse button is held act as if it had been let go just before them: the
// drag's move so far is one undo step and the rest of the drag changes nothing.
TEST (NoteEditor, UndoRedoAndSelectAllDuringADragEndItFirst)
{
    EditorRig rig (6.0);
    rig.waitUntilReady();
    auto& m = rig.editor->model();
    rig.click (12); // snapping off: rows move by whole semitones
    const int i = rig.visibleNote();
    ASSERT_GE (i, 0);
    const auto start = m.notes;
    const float row = m.rowHeight();
    auto centre = [&] { return m.noteBounds (i).getCentre(); };

    // Ctrl+Z takes back the drag so far, and only it.
    const auto a = centre();
    rig.press (a);
    rig.drag (a.translated (0.0f, -row));
    rig.drag (a.translated (0.0f, -2.0f * row));
    EXPECT_NEAR (m.notes[(size_t) i].targetPitch, start[(size_t) i].targetPitch + 2.0f, 1.0e-3f);
    EXPECT_TRUE (rig.key ('z', juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (m.notes, start));
    rig.drag (a.translated (0.0f, -3.0f * row));
    rig.release (a.translated (0.0f, -3.0f * row));
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (m.notes, start));
    EXPECT_EQ (m.historyIndex, 0);

    // Ctrl+A keeps the move so far; the rest of the drag moves nothing, selected or not.
    rig.press (centre());
    rig.drag (a.translated (0.0f, -row));
    EXPECT_TRUE (rig.key ('a', juce::ModifierKeys::ctrlModifier));
    const auto kept = m.notes;
    EXPECT_NEAR (kept[(size_t) i].targetPitch, start[(size_t) i].targetPitch + 1.0f, 1.0e-3f);
    rig.drag (a.translated (0.0f, -3.0f * row));
    rig.release (a.translated (0.0f, -3.0f * row));
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (m.notes, kept));
    EXPECT_EQ (m.historyIndex, 1);
    rig.key ('z', juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (m.notes, start));

    // A redo that brings a split note back while a note is held, then Ctrl+A: the list is longer
    // than the one captured at the press, and the drag must not reach past that one.
    rig.click (7); // split
    const auto at = centre();
    rig.press (at);
    rig.release (at);
    ASSERT_EQ (m.notes.size(), start.size() + 1);
    rig.key ('z', juce::ModifierKeys::ctrlModifier);
    ASSERT_EQ (m.notes.size(), start.size());
    rig.click (4); // select
    rig.press (centre());
    EXPECT_TRUE (rig.key ('y', juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (rig.key ('a', juce::ModifierKeys::ctrlModifier));
    const auto split = m.notes;
    ASSERT_EQ (split.size(), start.size() + 1);
    for (int k = 1; k <= 3; ++k)
        rig.drag (at.translated (0.0f, -(float) k * row));
    rig.release (at.translated (0.0f, -3.0f * row));
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (m.notes, split));
}

TEST (NoteEditor, ApplyHandsOverTheExcerptsShapeOnceAndIgnoresClicksMeanwhile)
{
    EditorRig rig (8.0);
    rig.waitUntilReady();
    auto& m = rig.editor->model();
    EXPECT_FALSE (rig.editor->hasUnappliedEdits());

    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.key (juce::KeyPress::upKey); // notes the listening render has not seen: the apply renders anew
    const auto edited = m.notes;
    EXPECT_TRUE (rig.editor->hasUnappliedEdits());

    rig.click (3);
    EXPECT_TRUE (rig.editor->isApplying());
    rig.click (3);
    rig.key (juce::KeyPress::downKey); // edits meanwhile do not change what is handed over
    rig.click (3);
    ASSERT_TRUE (pumpUntil ([&] { return rig.applied.calls > 0; }));
    pumpFor (400);
    EXPECT_EQ (rig.applied.calls, 1);
    EXPECT_EQ (rig.applied.channels, rig.audio->getNumChannels());
    EXPECT_EQ (rig.applied.samples, rig.audio->getNumSamples());
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (rig.applied.notes, edited));
    EXPECT_NE (rig.editor->appliedAt(), 0);
    EXPECT_FALSE (rig.editor->isApplying());
    EXPECT_TRUE (rig.editor->hasUnappliedEdits()); // the Down came after the click

    rig.key ('z', juce::ModifierKeys::ctrlModifier);
    EXPECT_FALSE (rig.editor->hasUnappliedEdits());
}

TEST (NoteEditor, ApplyWritesOnTheWorkerWhileTheWindowRunsAndClosingStopsTheWrite)
{
    EditorRig rig (6.0);
    rig.waitUntilReady();
    auto& applied = rig.applied;
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.key (juce::KeyPress::upKey);

    applied.refuse = true; // the clip cannot take a result: nothing is rendered or written
    rig.click (3);
    EXPECT_FALSE (rig.editor->isApplying());
    applied.refuse = false;

    // The disk holds the write up: the window keeps running, the clip takes nothing meanwhile.
    applied.letWrite.reset();
    rig.click (3);
    ASSERT_TRUE (pumpUntil ([&] { return applied.writing.load(); })) << "the write to start";
    EXPECT_FALSE (applied.writtenOnMessageThread.load());
    bool posted = false;
    juce::MessageManager::callAsync ([&] { posted = true; });
    EXPECT_TRUE (pumpUntil ([&] { return posted; })) << "the window to run while the write waits";
    pumpFor (100);
    EXPECT_EQ (applied.calls, 0);
    EXPECT_TRUE (rig.editor->isApplying());
    EXPECT_EQ (rig.editor->appliedAt(), 0);

    applied.letWrite.signal();
    ASSERT_TRUE (pumpUntil ([&] { return applied.calls > 0; }));
    EXPECT_TRUE (applied.takenOnMessageThread);
    EXPECT_NE (rig.editor->appliedAt(), 0);
    EXPECT_FALSE (rig.editor->isApplying());
    EXPECT_EQ (applied.deliveriesAlive, 0);

    // Closed while a write waits: the write is told to stop, the clip takes nothing.
    rig.key (juce::KeyPress::upKey);
    applied.letWrite.reset();
    rig.click (3);
    ASSERT_TRUE (pumpUntil ([&] { return applied.writing.load(); })) << "the write to start";
    const auto before = juce::Time::getMillisecondCounterHiRes();
    rig.editor.reset();
    // A write not told to stop holds the close for the pool's whole 2 s wait; a busy machine has
    // all the rest.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1950.0);
    EXPECT_TRUE (applied.writeStopped.load());
    pumpFor (100);
    EXPECT_EQ (applied.calls, 1);
    EXPECT_EQ (applied.deliveriesAlive, 0);
}

// A note dragged later with "Čas" starts later in the audio the clip takes, measured with
// aubioonset on the excerpt and the result; the phrase after it stays where it was sung.
TEST (NoteEditor, ANoteMovedWithTheTimeToolStartsLaterInTheAppliedAudio)
{
    BRENVO_REQUIRE_TOOL ("aubioonset");
    const double seconds = 16.0, sourceStart = 1.0, move = 0.15;
    EditorRig rig (seconds, sourceStart);
    rig.waitUntilReady();
    auto& m = rig.editor->model();

    // The second note sung alone: silence before and after, so its onset stands out.
    const auto sung = brenvo::notes::fixture::sing (44100.0, seconds);
    std::vector<brenvo::notes::fixture::SungNote> alone;
    for (const auto& n : sung.notes)
        if (n.separated)
            alone.push_back (n);
    ASSERT_GE (alone.size(), 2u);
    const auto sungNote = alone[1];
    double nextPhrase = seconds;
    for (const auto& n : sung.notes)
        if (n.start > sungNote.end + 0.01)
            nextPhrase = std::min (nextPhrase, n.start);
    ASSERT_LT (nextPhrase, seconds - 1.0);
    int i = -1;
    for (int k = 0; k < (int) m.notes.size(); ++k)
        if (std::abs (m.notes[(size_t) k].start - (sungNote.start + sourceStart)) < 0.06)
            i = k;
    ASSERT_GE (i, 0);

    rig.click (6); // "Čas"
    ASSERT_EQ (m.tool, 2);
    const auto centre = m.noteBounds (i).getCentre();
    ASSERT_TRUE (brenvo::NoteEditModel::noteArea.contains (centre));
    const float dx = (float) (move / (m.viewEnd - m.viewStart) * 1126.0);
    rig.press (centre);
    rig.drag (centre.translated (dx / 2.0f, 0.0f), juce::ModifierKeys::shiftModifier); // Shift: no snapping
    rig.drag (centre.translated (dx, 0.0f), juce::ModifierKeys::shiftModifier);
    rig.release (centre.translated (dx, 0.0f));
    ASSERT_NEAR (m.notes[(size_t) i].timeOffset, move, 0.002);
    EXPECT_FLOAT_EQ (m.notes[(size_t) i].targetPitch, m.notes[(size_t) i].sungPitch);

    rig.click (3);
    ASSERT_TRUE (pumpUntil ([&] { return rig.applied.calls > 0; }));
    ASSERT_EQ (rig.applied.samples, rig.audio->getNumSamples());

    const auto onsetsOf = [] (const juce::AudioBuffer<float>& audio)
    {
        const auto wav = juce::File::createTempFile (".wav");
        EXPECT_TRUE (brenvo::test::writeWav (wav, audio, 44100.0));
        std::vector<double> onsets;
        for (const auto& line : juce::StringArray::fromLines (brenvo::test::runTool ({ "aubioonset", "-i", wav.getFullPathName() }).output))
            if (line.trim().isNotEmpty())
                onsets.push_back (line.getDoubleValue());
        wav.deleteFile();
        return onsets;
    };
    const auto nearestTo = [] (const std::vector<double>& values, double x)
    {
        double best = 1.0e9;
        for (double v : values)
            if (std::abs (v - x) < std::abs (best - x))
                best = v;
        return best;
    };
    const auto before = onsetsOf (*rig.audio), after = onsetsOf (rig.applied.audio);
    const double sungOnset = nearestTo (before, sungNote.start), movedOnset = nearestTo (after, sungNote.start + move);
    std::printf ("[ brenvo ] moved +%.2f s with the time tool: onset %.4f -> %.4f s (aubioonset)\n", move, sungOnset,
                 movedOnset);
    ASSERT_NEAR (sungOnset, sungNote.start, 0.05);
    EXPECT_NEAR (movedOnset - sungOnset, move, 0.012);
    EXPECT_NEAR (nearestTo (after, nextPhrase), nearestTo (before, nextPhrase), 0.008) << "the next phrase stays";
}

TEST (NoteEditor, PreviewPlaysTheRenderOrTheExcerptAndYieldsToTheTransport)
{
    EditorRig rig (4.0);
    rig.waitUntilReady();
    auto& engine = rig.engine;

    EXPECT_TRUE (rig.key (juce::KeyPress::spaceKey));
    EXPECT_TRUE (rig.editor->isPreviewing());
    EXPECT_TRUE (engine.previewActive.load());
    EXPECT_EQ (engine.previewBuffer.get(), rig.editor->latestRender().get());

    rig.click (14); // "Původní" restarts with the uncorrected excerpt
    EXPECT_EQ (engine.previewBuffer.get(), rig.audio.get());
    rig.click (15);
    EXPECT_EQ (engine.previewBuffer.get(), rig.editor->latestRender().get());

    engine.playing.store (true); // the arrangement starts: the preview ends within a tick
    ASSERT_TRUE (pumpUntil ([&] { return ! rig.editor->isPreviewing(); })) << "the preview to end at the next tick";
    EXPECT_FALSE (engine.previewActive.load());

    EXPECT_TRUE (rig.key (juce::KeyPress::spaceKey)); // and the preview stops the arrangement
    EXPECT_FALSE (engine.playing.load());
    EXPECT_TRUE (rig.editor->isPreviewing());
    rig.editor.reset();
    EXPECT_FALSE (engine.previewActive.load());
}

TEST (NoteEditor, ClosingMidRenderReturnsAtOnce)
{
    EditorRig rig (90.0);
    rig.waitUntilReady();
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.key (juce::KeyPress::upKey);
    // "Délka" past its middle: every note longer, so the render warps time as well.
    const P length { 1326.0f, brenvo::NoteEditModel::controlBounds (24).getCentreY() };
    rig.press (length);
    rig.release (length);
    ASSERT_TRUE (rig.editor->model().notes[0].hasTimeEdit()); // as far as the time map allows
    const int renders = rig.editor->renderRequests();
    ASSERT_TRUE (pumpUntil ([&] { return rig.editor->renderRequests() > renders; })) << "a render asked for";
    rig.click (3); // an apply render runs beside it
    ASSERT_TRUE (rig.editor->isApplying());
    juce::Thread::sleep (50);

    const auto before = juce::Time::getMillisecondCounterHiRes();
    rig.editor.reset();
    // Renders that do not stop hold the close for the pool's whole 2 s wait.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1950.0);
    pumpFor (200);
    EXPECT_EQ (rig.applied.calls, 0);
}

TEST (NoteEditor, MenusChangeTheTargetsNotTheNotes)
{
    EditorRig rig (4.0);
    rig.waitUntilReady();
    auto& m = rig.editor->model();
    const auto notes = m.notes;

    rig.editor->scaleMenuChosen (201);
    rig.editor->scaleMenuChosen (109);
    EXPECT_EQ (m.scale, 1);
    EXPECT_EQ (m.root, 9);
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (m.notes, notes));

    rig.editor->scaleMenuChosen (11); // MIDI: the first listed track, its notes on the source axis
    EXPECT_TRUE (m.useMidi);
    EXPECT_EQ (m.midiTrackId, 7);
    ASSERT_EQ (m.midiNotes.size(), 1u);
    EXPECT_DOUBLE_EQ (m.midiNotes[0].start, 1.5);
    rig.editor->scaleMenuChosen (10);
    EXPECT_FALSE (m.useMidi);

    rig.editor->scaleMenuChosen (2); // settle every note on A minor
    for (const auto& n : m.notes)
        EXPECT_FLOAT_EQ (n.targetPitch, m.nearestScaleNote (n.sungPitch));
    EXPECT_EQ (m.historyIndex, 1);
}

TEST (NoteEditor, PaintsTheCanvasScaledAndCentred)
{
    EditorRig rig (12.0);
    rig.waitUntilReady();
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    rig.key (juce::KeyPress::escapeKey);
    const int i = rig.visibleNote();
    const auto centre = rig.editor->model().noteBounds (i).getCentre();
    rig.press (centre); // one note selected, shown in the inspector

    const auto keyOfC4 = P (20.0f, rig.editor->model().pitchToY (60.0f));
    const auto expectNote = [&] (const juce::Image& image, float s, P offset)
    {
        const auto c = image.getPixelAt ((int) (centre.x * s + offset.x), (int) (centre.y * s + offset.y));
        EXPECT_GT (c.getBlue(), c.getGreen() + 60) << "a purple note bar";
        const auto k = image.getPixelAt ((int) (keyOfC4.x * s + offset.x), (int) (keyOfC4.y * s + offset.y));
        EXPECT_GT (k.getBrightness(), 0.85f) << "the white key of C4";
    };

    const auto full = paintAt (*rig.editor, 1440, 820);
    expectNote (full, 1.0f, {});
    keepShot (full, "note-editor-1440.png");
    const auto half = paintAt (*rig.editor, 720, 410);
    expectNote (half, 0.5f, {});
    keepShot (half, "note-editor-720.png");

    // A tall window: scale 1 with bars of 410 pixels above and below.
    const auto tall = paintAt (*rig.editor, 1440, 1640);
    expectNote (tall, 1.0f, { 0.0f, 410.0f });
    EXPECT_EQ (tall.getPixelAt (700, 200), juce::Colour (0xff17171c));
    EXPECT_NEAR (rig.editor->toDesign ({ 100.0f, 510.0f }).y, 100.0f, 1.0e-3f);

    // The tool buttons choose the tools in order.
    rig.editor->setSize (1440, 820);
    for (int code = 4; code <= 10; ++code)
        rig.click (code);
    EXPECT_EQ (rig.editor->model().tool, 6);
}

// A selected note of a damaged song reaching 10,000 s either side: every shape painted, outline
// and dashes too, stays near the picture, with any tool and with the note's time moved.
TEST (NoteEditor, ANoteFarBeyondTheViewPaintsOnlyNearIt)
{
    EditNote huge;
    huge.start = -1.0e4;
    huge.end = 1.0e4;
    huge.sungPitch = huge.targetPitch = 64.3f;
    huge.timeOffset = 0.02;
    EditorRig rig (6.0, 1.0, { huge });
    rig.waitUntilReady();
    ASSERT_EQ (rig.editor->model().notes.size(), 1u);
    rig.key ('a', juce::ModifierKeys::ctrlModifier);
    ASSERT_EQ (rig.editor->model().selectedIndices().size(), 1u);
    rig.editor->setSize (1440, 820);
    for (int tool : { 4, 6 })
    {
        rig.click (tool);
        juce::Image image (juce::Image::ARGB, 1440, 820, true, juce::SoftwareImageType());
        ShapeRecorder recorder (image);
        {
            juce::Graphics g (recorder);
            rig.editor->paintEntireComponent (g, false);
        }
        keepShot (image, "note-editor-huge-note-" + juce::String (tool) + ".png");
        const juce::Rectangle<float> near { -100.0f, -100.0f, 1640.0f, 1020.0f };
        for (const auto& r : recorder.shapes)
            EXPECT_TRUE (near.contains (r)) << "tool " << tool << ": a shape at " << r.toString();
        const auto c = image.getPixelAt (600, (int) rig.editor->model().pitchToY (64.3f));
        EXPECT_GT (c.getBlue(), c.getGreen() + 60) << "the note's bar is painted across the view";
    }
}

// The window manager reads the title as the program writes it, dash included; xprop reads it
// back byte by byte, so neither locale can hide a dropped character.
TEST (NoteEditor, TheWindowTitleReachesTheWindowManagerWhole)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display";
    BRENVO_REQUIRE_TOOL ("xprop");
    brenvo::test::DisplayLock display;
    brenvo::Project project;
    AudioEngine engine (project);
    NoteEditor::Setup setup;
    setup.audio = sungExcerpt (1.0);
    setup.sampleRate = 44100.0;
    const auto title = juce::String::fromUTF8 ("Zelvo Tune – Editor not");
    brenvo::NoteEditorWindow window (title, std::make_unique<NoteEditor> (engine, std::move (setup), nullptr), {});
    ASSERT_NE (window.getPeer(), nullptr);
    const auto id = juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle());

    for (const char* property : { "_NET_WM_NAME", "WM_NAME" })
        EXPECT_EQ (brenvo::test::xpropBytesOf (id, property), brenvo::test::xpropBytes (title)) << property;
}

TEST (NoteEditor, Texts)
{
    using namespace brenvo::noteview;
    const std::pair<float, const char*> cents[] = { { 0.35f, "+35 ct" }, { -0.12f, "−12 ct" }, { 0.0f, "0 ct" }, { 0.004f, "0 ct" } };
    for (const auto& [value, expected] : cents)
        EXPECT_EQ (centsText (value), juce::String::fromUTF8 (expected)) << value;
    const std::pair<double, const char*> durations[] = { { 65.3, "1:05,3" }, { 7.0, "0:07,0" }, { 59.97, "1:00,0" }, { 0.0, "0:00,0" } };
    for (const auto& [value, expected] : durations)
        EXPECT_EQ (durationText (value), juce::String (expected)) << value;
    const std::pair<int, const char*> counts[] = { { 0, "0 tónů" }, { 1, "1 tón" }, { 2, "2 tóny" }, { 4, "4 tóny" }, { 5, "5 tónů" }, { 21, "21 tónů" } };
    for (const auto& [value, expected] : counts)
        EXPECT_EQ (notesText (value), juce::String::fromUTF8 (expected)) << value;
}
