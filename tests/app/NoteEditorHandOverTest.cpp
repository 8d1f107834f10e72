// Handing a vocal clip to the note editor and its result back: refusals, the excerpt and the
// record the editor gets, the MIDI notes it reads, applying with undo, failures that leave
// nothing behind, the question before unapplied edits are dropped, and when the editor closes.
#include "CommandsTestKit.h"

#include "app/NoteEditorHandOver.h"
#include "app/UpdateOverlay.h"
#include "arrangement/RenderEdits.h"
#include "effects/EffectSlots.h"
#include "effects/TuneParams.h"
#include "project/Autosave.h"
#include "support/DisplayLock.h"
#include "support/Tools.h"

#include <sys/resource.h>

#include <csignal>

using namespace brenvo::test;
using brenvo::notes::EditNote;

namespace
{
constexpr double rate = 44100.0;

// A sung-like glide from 220 to 330 Hz, with a little level movement, `seconds` long.
juce::AudioBuffer<float> glide (double seconds, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, (int) (seconds * rate));
    double phase = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double f = 220.0 + 110.0 * i / b.getNumSamples();
        phase += juce::MathConstants<double>::twoPi * f / rate;
        const float v = (float) (0.3 * std::sin (phase) * (1.0 + 0.2 * std::sin (i * 1.0e-4)));
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, ch == 0 ? v : 0.5f * v);
    }
    return b;
}

std::shared_ptr<brenvo::Source> sourceFile (MainComponent& main, const juce::String& name, double seconds)
{
    const auto file = freshFolder ("tune-handover").getChildFile (name);
    writeWav (file, glide (seconds), rate, 24);
    return brenvo::loadSource (main.engine.formatManager, brenvo::BytePath::of (file));
}

EditNote editedNote (double start, double end, float target)
{
    EditNote n;
    n.start = start;
    n.end = end;
    n.sungPitch = 57.0f;
    n.targetPitch = target;
    return n;
}

// An apply's two steps run one after the other on this thread (the editor writes on its worker).
bool applyNow (MainComponent& main, const brenvo::NoteEditTarget& target, const juce::AudioBuffer<float>& audio,
               const std::vector<EditNote>& notes)
{
    auto delivery = main.deliverNoteEdit (target);
    if (delivery == nullptr)
        return false;
    delivery->write (audio, notes, {});
    return delivery->take (audio, notes);
}

int filesIn (const juce::File& folder)
{
    return folder.isDirectory() ? folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") : 0;
}

// A song with a vocal clip on track 0 ("Zpěv") and a second, empty audio track; the editor's
// window is replaced by the bare editor, so nothing is shown on a display.
struct HandOver
{
    // The editor opens in a window of its own, which takes the focus on a shared display.
    brenvo::test::DisplayLock display;
    std::unique_ptr<MainComponent> main = makeMainComponent();
    std::shared_ptr<brenvo::Source> voice;
    std::function<void()> onClose;
    juce::String title;
    int clipId = 0;

    HandOver()
    {
        voice = sourceFile (*main, cz ("hlas.wav"), 3.0);
        auto& p = main->project;
        const brenvo::ScopedLock hold (p.lock);
        p.tracks.clear();
        auto track = p.createTrack (1);
        track.name = cz ("Zpěv");
        auto clip = silentClip (p, 1.0, 2.0);
        clip.source = voice;
        clip.offset = 0.5;
        clip.name = {};
        clip.fadeIn = 0.3;
        clip.fadeOut = 1.9;
        clipId = clip.id;
        track.clips.push_back (clip);
        p.tracks.push_back (std::move (track));
        p.tracks.push_back (p.createTrack (2));

        main->noteEditorWindow.makeWindow = [this] (const juce::String& t, std::unique_ptr<brenvo::NoteEditor> editor,
                                                    std::function<void()> close) -> std::unique_ptr<juce::Component>
        {
            title = t;
            onClose = std::move (close);
            return editor;
        };
    }

    brenvo::Clip& clip() { return main->project.tracks[0].clips[0]; }
    MainComponent::ClipRef ref() const { return { 0, clipId }; }
    const brenvo::NoteEditTarget& target() { return main->noteEditorWindow.target(); }

    // Another clip on track 0 with the same audio.
    int addClip (double start)
    {
        auto clip = silentClip (main->project, start, 1.0);
        clip.source = voice;
        main->project.tracks[0].clips.push_back (clip);
        return clip.id;
    }

    // The excerpt rendered "edited": the editor's part of the voice at half level.
    juce::AudioBuffer<float> rendered()
    {
        const auto& t = target();
        const int first = (int) std::round (t.start * rate);
        juce::AudioBuffer<float> b (2, (int) std::round (clip().length * rate));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, 0.5f * t.source->buffer.getSample (ch, first + i));
        return b;
    }
};
} // namespace

TEST (NoteEditorHandOver, ClipsTheEditorCannotTakeAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<void (brenvo::Clip&)> change;
        const char* title; // nullptr: opens; "": refused without a message
    };
    const Case cases[] = {
        { "a long clip", [] (brenvo::Clip&) {}, nullptr },
        { "exactly a fifth of a second", [] (brenvo::Clip& c) { c.length = 0.2; }, nullptr },
        { "0.19 s", [] (brenvo::Clip& c) { c.length = 0.19; }, "Část je moc krátká" },
        { "0.19 s left at the end of its audio", [] (brenvo::Clip& c) { c.offset = 2.81; }, "Část je moc krátká" },
        { "reversed", [] (brenvo::Clip& c) { c.reversed = true; }, "Část je otočená" },
        { "a MIDI clip", [] (brenvo::Clip& c) { c.midi = true; c.source = nullptr; }, "" },
        { "audio that could not be loaded", [] (brenvo::Clip& c) { c.source = nullptr; }, "" },
    };
    for (const auto& c : cases)
    {
        HandOver h;
        c.change (h.clip());
        h.main->openNoteEditor (h.ref());
        pumpMessages (5);
        auto* message = messageOf (*h.main);
        if (c.title == nullptr)
        {
            EXPECT_TRUE (h.main->noteEditorWindow.isOpen()) << c.what;
            EXPECT_EQ (message, nullptr) << c.what;
            EXPECT_EQ (h.title, cz ("Zelvo Tune – Editor not")) << c.what;
            continue;
        }
        EXPECT_FALSE (h.main->noteEditorWindow.isOpen()) << c.what;
        if (*c.title == 0)
            EXPECT_EQ (message, nullptr) << c.what;
        else if (message == nullptr)
            ADD_FAILURE() << c.what << ": no message";
        else
            EXPECT_EQ (message->getTitle(), cz (c.title)) << c.what;
    }

    // A clip that is gone, or a track index out of range, does nothing at all.
    HandOver h;
    h.main->openNoteEditor ({ 0, 9999 });
    h.main->openNoteEditor ({ 5, h.clipId });
    EXPECT_FALSE (h.main->noteEditorWindow.isOpen());
    EXPECT_EQ (h.main->getOverlay(), nullptr);
}

TEST (NoteEditorHandOver, TheRecordCarriesTheUneditedExcerptTheStoredNotesAndTheKey)
{
    HandOver h;
    auto& p = h.main->project;
    auto& clip = h.clip();
    const auto edited = sourceFile (*h.main, cz ("hlas_zelvo.wav"), 2.0);
    const std::vector<EditNote> stored { editedNote (0.8, 1.4, 59.0f), editedNote (1.5, 2.2, 60.0f) };
    // An edited clip later trimmed by 0.1 s at its start: it plays the edited file, but the
    // editor starts again from the unedited voice, at the same place.
    clip.source = edited;
    clip.offset = 0.1;
    clip.length = 1.5;
    clip.tuneSource = h.voice;
    clip.tuneOffset = 0.6;
    clip.tuneEdits = brenvo::notes::toVar (stored);

    auto tune = brenvo::makeEffect (brenvo::EffectType::tune, ++p.nextId);
    tune.params->params[5].store (brenvo::tuneChoiceToNormalised (5, 7));  // G
    tune.params->params[6].store (brenvo::tuneChoiceToNormalised (6, 3));  // the custom scale
    tune.params->params[18].store (brenvo::tuneChoiceToNormalised (18, 4)); // MIDI on
    tune.params->params[19].store (brenvo::tuneMidiTrackToNormalised (4000));
    p.tracks[0].effects.push_back (tune);

    auto opening = brenvo::prepareNoteEditor (p.tracks, 0, h.clipId);
    ASSERT_TRUE (opening.ok);
    const auto& s = opening.setup;
    const int first = (int) std::round (0.7 * rate);
    ASSERT_EQ (s.audio->getNumChannels(), 2);
    ASSERT_EQ (s.audio->getNumSamples(), (int) std::round (1.5 * rate));
    for (int i : { 0, 1000, s.audio->getNumSamples() - 1 })
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (s.audio->getSample (ch, i), h.voice->buffer.getSample (ch, first + i)) << i;
    EXPECT_DOUBLE_EQ (s.sourceStart, first / rate);
    EXPECT_EQ (s.sampleRate, rate);
    ASSERT_EQ (s.notes.size(), 2u);
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (s.notes, stored));
    EXPECT_EQ (s.trackName, cz ("Zpěv"));
    EXPECT_EQ (s.clipName, cz ("hlas")); // no clip name: the unedited file's
    EXPECT_EQ (s.root, 7);
    EXPECT_EQ (s.scale, 2);
    EXPECT_EQ (s.clipTimelineStart, 1.0);
    EXPECT_EQ (opening.target.source, h.voice);
    EXPECT_EQ (opening.target.trackUid, p.tracks[0].uid);

    // MIDI on, but no MIDI track has the id: off. With such a track it stays on and is listed.
    EXPECT_FALSE (s.useMidi);
    EXPECT_TRUE (s.midiTracks.empty());
    auto keys = p.createTrack (3);
    keys.kind = 1;
    keys.uid = 4000;
    keys.name = cz ("Klavír");
    p.tracks.push_back (keys);
    opening = brenvo::prepareNoteEditor (p.tracks, 0, h.clipId);
    EXPECT_TRUE (opening.setup.useMidi);
    EXPECT_EQ (opening.setup.midiTrackId, 4000);
    ASSERT_EQ (opening.setup.midiTracks.size(), 1u);
    EXPECT_EQ (opening.setup.midiTracks[0].first, 4000);

    // Stored notes count only with the unedited audio they were made on; without an effect the
    // key is C chromatic.
    clip.tuneSource = nullptr;
    p.tracks[0].effects.clear();
    opening = brenvo::prepareNoteEditor (p.tracks, 0, h.clipId);
    EXPECT_TRUE (opening.setup.notes.empty());
    EXPECT_EQ (opening.setup.root, 0);
    EXPECT_EQ (opening.setup.scale, 0);
    EXPECT_FALSE (opening.setup.useMidi);
}

// A hand-edited or damaged song may store any finite times: the editor gets each note limited
// to its excerpt, [0.7, 2.2] s of the voice, and none that lies wholly outside it.
TEST (NoteEditorHandOver, StoredNotesAreLimitedToTheExcerpt)
{
    HandOver h;
    auto& clip = h.clip();
    clip.source = sourceFile (*h.main, cz ("hlas_zelvo.wav"), 2.0);
    clip.offset = 0.0;
    clip.length = 1.5;
    clip.tuneSource = h.voice;
    clip.tuneOffset = 0.7;
    clip.tuneEdits = brenvo::notes::toVar ({ editedNote (-3.0e5, 0.9, 58.0f), editedNote (-1.0e4, 1.0e4, 59.0f),
                                             editedNote (1.0, 1.2, 60.0f), editedNote (1.0e6, 2.0e6, 61.0f),
                                             editedNote (-5.0e7, 0.7, 62.0f) });
    const auto opening = brenvo::prepareNoteEditor (h.main->project.tracks, 0, h.clipId);
    ASSERT_TRUE (opening.ok);
    const auto& n = opening.setup.notes;
    ASSERT_EQ (n.size(), 3u);
    const double from = std::round (0.7 * rate) / rate, to = from + 1.5;
    EXPECT_DOUBLE_EQ (n[0].start, from);
    EXPECT_DOUBLE_EQ (n[0].end, 0.9);
    EXPECT_EQ (n[0].targetPitch, 58.0f);
    EXPECT_DOUBLE_EQ (n[1].start, from);
    EXPECT_DOUBLE_EQ (n[1].end, to);
    EXPECT_EQ (n[1].targetPitch, 59.0f);
    EXPECT_DOUBLE_EQ (n[2].start, 1.0);
    EXPECT_DOUBLE_EQ (n[2].end, 1.2);
}

TEST (NoteEditorHandOver, MidiNotesAreTheUnmutedClipsNotesOnTheTimeline)
{
    std::vector<brenvo::Track> tracks (2);
    tracks[0].uid = 11;
    tracks[1].uid = 12;
    tracks[1].kind = 1;
    brenvo::Clip a;
    a.midi = true;
    a.start = 10.0;
    a.offset = 1.0;
    a.length = 2.0;
    a.notes = { { 1, 0.5, 0.2, 50 },  // before the offset: not heard
                { 2, 1.0, 0.5, 60 },  // at the offset
                { 3, 2.5, 1.0, 62 },  // cut at the clip's end
                { 4, 3.0, 0.5, 64 } }; // at the clip's end: not heard
    auto muted = a;
    muted.muted = true;
    tracks[1].clips = { a, muted };
    tracks[0].clips = { a };

    const auto notes = brenvo::midiNotesOfTrack (tracks, 12);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_DOUBLE_EQ (notes[0].start, 10.0);
    EXPECT_DOUBLE_EQ (notes[0].end, 10.5);
    EXPECT_EQ (notes[0].note, 60);
    EXPECT_DOUBLE_EQ (notes[1].start, 11.5);
    EXPECT_DOUBLE_EQ (notes[1].end, 12.0);
    EXPECT_TRUE (brenvo::midiNotesOfTrack (tracks, 11).empty()); // an audio track
    EXPECT_TRUE (brenvo::midiNotesOfTrack (tracks, 99).empty());
}

TEST (NoteEditorHandOver, ApplyingSwapsTheAudioAsOneUndoStepAndWithoutEditsRestoresTheUnedited)
{
    HandOver h;
    const auto folder = brenvo::editedAudioFolder();
    folder.deleteRecursively();
    h.main->openNoteEditor (h.ref());
    ASSERT_TRUE (h.main->noteEditorWindow.isOpen());
    const auto target = h.target();
    EXPECT_DOUBLE_EQ (target.start, 0.5);
    auto audio = h.rendered();
    audio.setSize (2, (int) (1.5 * rate), true); // notes made shorter: shorter than the fade-out
    const std::vector<EditNote> notes { editedNote (0.6, 1.2, 59.0f) };
    const auto undoDepth = h.main->undoHistory.undoCount();

    ASSERT_TRUE (applyNow (*h.main, target, audio, notes));
    EXPECT_EQ (h.main->getOverlay(), nullptr);
    EXPECT_EQ (h.main->undoHistory.undoCount(), undoDepth + 1);
    EXPECT_TRUE (h.main->unsavedChanges);
    {
        const auto& c = h.clip();
        EXPECT_EQ (c.source->file, brenvo::BytePath::of (folder.getChildFile (cz ("hlas_zelvo.wav"))));
        EXPECT_EQ (c.offset, 0.0);
        EXPECT_EQ (c.tuneSource, h.voice);
        EXPECT_DOUBLE_EQ (c.tuneOffset, 0.5);
        EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (brenvo::notes::fromVar (c.tuneEdits), notes));
        EXPECT_DOUBLE_EQ (c.length, 1.5);
        EXPECT_DOUBLE_EQ (c.fadeOut, 1.5);
        EXPECT_DOUBLE_EQ (c.fadeIn, 0.3);
        // The file holds the result at 24 bits.
        ASSERT_EQ (c.source->getNumSamples(), audio.getNumSamples());
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (c.source->buffer.getSample (ch, i) - audio.getSample (ch, i)));
        EXPECT_LT (worst, 1.0e-6f);
    }

    // The editor reopened on the edited clip starts from the unedited voice with the notes.
    const auto again = brenvo::prepareNoteEditor (h.main->project.tracks, 0, h.clipId);
    ASSERT_TRUE (again.ok);
    EXPECT_EQ (again.target.source, h.voice);
    EXPECT_DOUBLE_EQ (again.setup.sourceStart, 0.5);
    EXPECT_EQ (again.setup.audio->getSample (0, 100), h.voice->buffer.getSample (0, (int) (0.5 * rate) + 100));
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (again.setup.notes, notes));

    // Ctrl+Z in the main window brings the voice back, redo the result.
    h.main->undo();
    EXPECT_EQ (h.clip().source, h.voice);
    EXPECT_EQ (h.clip().offset, 0.5);
    EXPECT_EQ (h.clip().tuneSource, nullptr);
    h.main->redo();
    EXPECT_EQ (h.clip().source->file.displayName(), cz ("hlas_zelvo.wav"));

    // A second result is numbered; one without an edited note goes back to the unedited audio.
    ASSERT_TRUE (applyNow (*h.main, target, audio, notes));
    EXPECT_EQ (h.clip().source->file.displayName(), cz ("hlas_zelvo(2).wav"));
    auto plain = notes;
    plain[0].targetPitch = plain[0].sungPitch;
    ASSERT_FALSE (plain[0].isEdited());
    ASSERT_TRUE (applyNow (*h.main, target, audio, plain));
    const auto& c = h.clip();
    EXPECT_EQ (c.source, h.voice);
    EXPECT_DOUBLE_EQ (c.offset, 0.5);
    EXPECT_EQ (c.tuneSource, nullptr);
    EXPECT_EQ (c.tuneOffset, 0.0);
    EXPECT_TRUE (c.tuneEdits.isVoid());
    EXPECT_EQ (filesIn (folder), 2);
}

TEST (NoteEditorHandOver, AResultWhoseClipIsGoneOrLockedIsRefused)
{
    struct Case
    {
        const char* what;
        std::function<void (HandOver&)> change;
        const char* title;
    };
    const Case cases[] = {
        { "deleted", [] (HandOver& h) { h.main->project.tracks[0].clips.clear(); }, "Část už neexistuje" },
        { "moved to another track",
          [] (HandOver& h) {
              auto& t = h.main->project.tracks;
              t[1].clips.push_back (t[0].clips[0]);
              t[0].clips.clear();
          },
          "Část už neexistuje" },
        { "track deleted", [] (HandOver& h) { h.main->project.tracks.erase (h.main->project.tracks.begin()); }, "Část už neexistuje" },
        { "locked", [] (HandOver& h) { h.clip().locked = true; }, "Část je zamčená" },
    };
    const auto folder = brenvo::editedAudioFolder();
    const std::vector<EditNote> notes { editedNote (0.6, 1.2, 59.0f) };
    for (const auto& c : cases)
        for (const bool whileWriting : { false, true })
        {
            folder.deleteRecursively();
            HandOver h;
            h.main->openNoteEditor (h.ref());
            const auto target = h.target();
            const auto audio = h.rendered();
            const auto undoDepth = h.main->undoHistory.undoCount();
            std::unique_ptr<brenvo::NoteEditDelivery> delivery;
            if (whileWriting)
            {
                // The song changes while the editor's worker writes the file.
                delivery = h.main->deliverNoteEdit (target);
                ASSERT_NE (delivery, nullptr) << c.what;
                delivery->write (audio, notes, {});
                EXPECT_EQ (filesIn (folder), 1) << c.what;
                c.change (h);
                EXPECT_FALSE (delivery->take (audio, notes)) << c.what;
                delivery.reset();
            }
            else
            {
                c.change (h);
                EXPECT_EQ (h.main->deliverNoteEdit (target), nullptr) << c.what;
            }
            ASSERT_NE (messageOf (*h.main), nullptr) << c.what;
            EXPECT_EQ (messageOf (*h.main)->getTitle(), cz (c.title)) << c.what;
            EXPECT_EQ (h.main->undoHistory.undoCount(), undoDepth) << c.what;
            EXPECT_EQ (filesIn (folder), 0) << c.what << (whileWriting ? ", while writing" : "");
        }
}

TEST (NoteEditorHandOver, AFailedWriteChangesNothingAndLeavesNoFile)
{
    const auto folder = brenvo::editedAudioFolder();
    struct Case
    {
        const char* what;
        std::function<void()> before, after;
        const char* textStart;
        const char* reason;
    };
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = SIG_DFL;
    const Case cases[] = {
        // (Tests may run as root, whom a read-only mode does not stop.)
        { "the results folder's place taken by a file",
          [&] { folder.getParentDirectory().createDirectory(); ASSERT_TRUE (folder.replaceWithText ("x")); },
          [&] { folder.deleteFile(); },
          "Soubor se nepodařilo vytvořit: ", "smíš zapisovat" },
        { "a disk that fills up part way",
          [&] {
              oldHandler = std::signal (SIGXFSZ, SIG_IGN);
              rlimit limited = saved;
              limited.rlim_cur = 100000;
              setrlimit (RLIMIT_FSIZE, &limited);
          },
          [&] {
              setrlimit (RLIMIT_FSIZE, &saved);
              std::signal (SIGXFSZ, oldHandler);
          },
          "Nepodařilo se zapsat WAV.", "příliš velký" },
    };
    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        HandOver h;
        h.main->openNoteEditor (h.ref());
        const auto target = h.target();
        const auto audio = h.rendered();
        const auto undoDepth = h.main->undoHistory.undoCount();
        const auto before = h.clip();

        c.before();
        const bool applied = applyNow (*h.main, target, audio, { editedNote (0.6, 1.2, 59.0f) });
        c.after();

        EXPECT_FALSE (applied) << c.what;
        ASSERT_NE (messageOf (*h.main), nullptr) << c.what;
        EXPECT_EQ (messageOf (*h.main)->getTitle(), cz ("Použití se nepovedlo")) << c.what;
        EXPECT_TRUE (messageOf (*h.main)->getText().startsWith (cz (c.textStart))) << messageOf (*h.main)->getText();
        EXPECT_TRUE (messageOf (*h.main)->getText().contains (cz (c.reason))) << messageOf (*h.main)->getText();
        EXPECT_EQ (h.clip().source, before.source) << c.what;
        EXPECT_EQ (h.clip().tuneSource, nullptr) << c.what;
        EXPECT_EQ (h.clip().length, before.length) << c.what;
        EXPECT_EQ (h.main->undoHistory.undoCount(), undoDepth) << c.what;
        EXPECT_EQ (filesIn (folder), 0) << c.what; // hidden temporaries included
    }
}

// The editor's apply writes on its worker, the clip takes the file back on the message thread;
// a write that fails there (a disk that fills up) shows why and changes nothing.
TEST (NoteEditorHandOver, TheEditorsApplyWritesOnItsWorkerAndAFailedWriteChangesNothing)
{
    HandOver h;
    const auto folder = brenvo::editedAudioFolder();
    folder.deleteRecursively();
    h.main->openNoteEditor (h.ref());
    auto* editor = h.main->noteEditorWindow.editor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (waitFor ([&] { return ! editor->model().analysing; }, 20000));
    auto& model = const_cast<brenvo::NoteEditModel&> (editor->model());
    model.notes = { editedNote (0.6, 1.2, 59.0f) };
    model.selected = { 0 };
    model.pushUndo();

    const auto undoDepth = h.main->undoHistory.undoCount();
    editor->applyToClip();
    EXPECT_EQ (h.clip().tuneSource, nullptr); // nothing taken before the worker wrote the file
    ASSERT_TRUE (waitFor ([&] { return editor->appliedAt() != 0; }, 20000));
    EXPECT_EQ (h.main->getOverlay(), nullptr);
    EXPECT_EQ (h.clip().source->file, brenvo::BytePath::of (folder.getChildFile (cz ("hlas_zelvo.wav"))));
    EXPECT_EQ (h.clip().tuneSource, h.voice);
    EXPECT_EQ (h.main->undoHistory.undoCount(), undoDepth + 1);
    EXPECT_FALSE (h.main->noteEditorWindow.hasUnappliedEdits());

    model.notes[0].targetPitch = 60.0f;
    model.pushUndo();
    const auto before = h.clip();
    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 100000;
    setrlimit (RLIMIT_FSIZE, &limited);
    editor->applyToClip();
    const bool answered = waitFor ([&] { return ! editor->isApplying(); }, 20000);
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);
    ASSERT_TRUE (answered);
    ASSERT_NE (messageOf (*h.main), nullptr);
    EXPECT_EQ (messageOf (*h.main)->getTitle(), cz ("Použití se nepovedlo"));
    EXPECT_TRUE (messageOf (*h.main)->getText().contains (cz ("příliš velký"))) << messageOf (*h.main)->getText();
    EXPECT_EQ (h.clip().source, before.source);
    EXPECT_EQ (h.main->undoHistory.undoCount(), undoDepth + 1);
    EXPECT_EQ (filesIn (folder), 1);
    EXPECT_TRUE (h.main->noteEditorWindow.hasUnappliedEdits());
}

TEST (NoteEditorHandOver, OpeningAnotherClipAsksBeforeUnappliedEditsGo)
{
    HandOver h;
    const int other = h.addClip (4.0);
    h.main->openNoteEditor (h.ref());
    auto* editor = h.main->noteEditorWindow.editor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (waitFor ([&] { return ! editor->model().analysing; }, 20000));

    // Nothing edited yet: the other clip opens without a question, and back again.
    h.main->openNoteEditor ({ 0, other });
    EXPECT_EQ (h.main->getOverlay(), nullptr);
    EXPECT_EQ (h.target().clipId, other);
    h.main->openNoteEditor (h.ref());
    editor = h.main->noteEditorWindow.editor();
    ASSERT_TRUE (waitFor ([&] { return ! editor->model().analysing; }, 20000));

    // A user's edit, as the editor's tools make it.
    auto& model = const_cast<brenvo::NoteEditModel&> (editor->model());
    model.notes.push_back (editedNote (0.6, 1.2, 61.0f));
    model.selected.push_back (0);
    model.pushUndo();

    // The same clip again keeps the editor as it is.
    h.main->openNoteEditor (h.ref());
    EXPECT_EQ (h.main->getOverlay(), nullptr);
    EXPECT_EQ (h.main->noteEditorWindow.editor(), editor);

    // Another clip asks; cancelling keeps the editor and its edits.
    h.main->openNoteEditor ({ 0, other });
    auto* question = messageOf (*h.main);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getTitle(), cz ("Zahodit úpravy not?"));
    EXPECT_EQ (h.main->noteEditorWindow.editor(), editor);
    question->choose (0);
    ASSERT_TRUE (waitFor ([&] { return h.main->getOverlay() == nullptr; }));
    EXPECT_EQ (h.target().clipId, h.clipId);

    // Once the clip took the edits there is nothing to lose.
    ASSERT_TRUE (applyNow (*h.main, h.target(), h.rendered(), model.notes));
    h.main->openNoteEditor ({ 0, other });
    EXPECT_EQ (h.main->getOverlay(), nullptr);
    EXPECT_EQ (h.target().clipId, other);

    // Edits again, and this time the user lets them go.
    h.main->openNoteEditor (h.ref());
    editor = h.main->noteEditorWindow.editor();
    ASSERT_TRUE (waitFor ([&] { return ! editor->model().analysing; }, 20000));
    auto& again = const_cast<brenvo::NoteEditModel&> (editor->model());
    ASSERT_FALSE (again.notes.empty()); // the stored notes
    again.notes[0].targetPitch += 1.0f;
    again.pushUndo();
    h.main->openNoteEditor ({ 0, other });
    ASSERT_NE (messageOf (*h.main), nullptr);
    messageOf (*h.main)->choose (1);
    ASSERT_TRUE (waitFor ([&] { return h.main->getOverlay() == nullptr; }));
    EXPECT_EQ (h.target().clipId, other);
}

// Closing the editor with edits its clip lacks asks first, over the editor, as opening another
// clip does; an undo of the apply in the main window makes the edits unapplied again.
TEST (NoteEditorHandOver, ClosingAsksBeforeUnappliedEditsGoAndUndoOfTheApplyCounts)
{
    HandOver h;
    h.main->openNoteEditor (h.ref());
    auto* editor = h.main->noteEditorWindow.editor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (waitFor ([&] { return ! editor->model().analysing; }, 20000));
    // One edited note (the editor keeps its list in order by start, as the song stores it).
    auto& model = const_cast<brenvo::NoteEditModel&> (editor->model());
    model.notes = { editedNote (0.6, 1.2, 61.0f) };
    model.selected = { 0 };
    model.pushUndo();
    ASSERT_TRUE (editor->hasUnappliedEdits());
    EXPECT_TRUE (editor->statusText().endsWith (cz (" · změněno 1 · zatím nepoužito"))) << editor->statusText();

    // The close button asks; a second click meanwhile asks nothing more; cancel keeps everything.
    h.onClose();
    auto* question = dynamic_cast<MessageOverlay*> (h.main->noteEditorWindow.question());
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getTitle(), cz ("Zahodit úpravy not?"));
    EXPECT_EQ (question->getParentComponent(), editor);
    EXPECT_EQ (question->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (h.main->getOverlay(), nullptr);
    h.onClose();
    EXPECT_EQ (h.main->noteEditorWindow.question(), question);
    question->choose (0);
    ASSERT_TRUE (waitFor ([&] { return h.main->noteEditorWindow.question() == nullptr; }));
    EXPECT_EQ (h.main->noteEditorWindow.editor(), editor);
    EXPECT_TRUE (editor->hasUnappliedEdits());

    // Applied: the status says so and closing would not ask. Undone in the main window: it asks
    // again; redone: it does not.
    ASSERT_TRUE (applyNow (*h.main, h.target(), h.rendered(), model.notes));
    EXPECT_FALSE (editor->hasUnappliedEdits());
    EXPECT_TRUE (editor->statusText().endsWith (cz (" · změněno 1 · použito na klip"))) << editor->statusText();
    h.main->undo();
    EXPECT_TRUE (editor->hasUnappliedEdits());
    EXPECT_TRUE (editor->statusText().endsWith (cz ("zatím nepoužito")));
    h.main->redo();
    EXPECT_FALSE (editor->hasUnappliedEdits());

    // A second apply undone goes back to the first one's notes: the edit since then is unapplied.
    model.notes.back().targetPitch = 62.0f;
    model.pushUndo();
    ASSERT_TRUE (applyNow (*h.main, h.target(), h.rendered(), model.notes));
    h.main->undo();
    EXPECT_TRUE (editor->hasUnappliedEdits());
    model.notes.back().targetPitch = 61.0f;
    EXPECT_FALSE (editor->hasUnappliedEdits());

    // Discarding closes the editor, after the click returned.
    model.notes.back().targetPitch = 63.0f;
    h.onClose();
    question = dynamic_cast<MessageOverlay*> (h.main->noteEditorWindow.question());
    ASSERT_NE (question, nullptr);
    question->choose (1);
    EXPECT_TRUE (h.main->noteEditorWindow.isOpen());
    EXPECT_TRUE (waitFor ([&] { return ! h.main->noteEditorWindow.isOpen(); }));
}

namespace
{
// An editor with one edited note its clip has not taken.
brenvo::NoteEditor* editing (HandOver& h)
{
    h.main->openNoteEditor (h.ref());
    auto* editor = h.main->noteEditorWindow.editor();
    if (editor == nullptr || ! waitFor ([&] { return ! editor->model().analysing; }, 20000))
        return nullptr;
    auto& model = const_cast<brenvo::NoteEditModel&> (editor->model());
    model.notes = { editedNote (0.6, 1.2, 61.0f) };
    model.selected = { 0 };
    model.pushUndo();
    return editor->hasUnappliedEdits() ? editor : nullptr;
}

// The question before unapplied edits go is up, with `confirm` as its second button.
bool asked (HandOver& h, const char* confirm)
{
    auto* question = messageOf (*h.main);
    return question != nullptr && question->getTitle() == cz ("Zahodit úpravy not?")
           && question->getButtons().size() == 2 && question->getButtons()[1].label == cz (confirm);
}

void answer (HandOver& h, int choice)
{
    messageOf (*h.main)->choose (choice);
    pumpMessages (30);
}
} // namespace

// Whatever takes the song away takes the editor with it: quitting, a new song, opening a song or a
// package, and a recovered song ask the editor's question first, in the main window. "Zrušit"
// keeps everything as it was.
TEST (NoteEditorHandOver, ReplacingTheSongOrQuittingAsksBeforeUnappliedEditsGo)
{
    int quits = 0;
    struct Way
    {
        const char* what;
        std::function<void (MainComponent&)> start;
        const char* confirm;
    };
    const std::vector<Way> ways {
        { "konec", [] (MainComponent& m) { m.requestQuit(); }, "Zahodit a zavřít" },
        { "nový projekt", [] (MainComponent& m) { m.newProject (-1); }, "Zahodit a pokračovat" },
        { "otevřít", [] (MainComponent& m) { m.openProject(); }, "Zahodit a pokračovat" },
        { "otevřít balík", [] (MainComponent& m) { m.openPackage(); }, "Zahodit a pokračovat" },
        { "aktualizace",
          [] (MainComponent& m) {
              m.pendingUpdate = std::make_unique<brenvo::update::Info>();
              m.openUpdate();
          },
          "Zahodit a pokračovat" },
        { "skladba předaná při startu",
          [] (MainComponent& m) { m.openHandedOverSong (freshFolder ("tune-handover-song").getChildFile ("Jina.brenvo")); },
          "Zahodit a pokračovat" },
        { "obnova",
          [] (MainComponent& m) {
              // The question is asked from the window's timer, once nothing holds it back.
              m.offerRecovery();
              if (waitFor ([&m] { return messageOf (m) != nullptr; }))
                  messageOf (m)->choose (0); // "Obnovit"
              pumpMessages (30);
          },
          "Zahodit a pokračovat" },
    };

    const auto recovery = brenvo::recovery::folder();
    {
        HandOver h;
        h.main->quitApplication = [&quits] { ++quits; };
        auto* editor = editing (h);
        ASSERT_NE (editor, nullptr);

        // What a crashed run left, waiting for its answer.
        {
            brenvo::Project crashed;
            crashed.reset();
            crashed.tracks[0].name = "Zachranit";
            juce::String error;
            ASSERT_TRUE (brenvo::recovery::writeAutosaveFiles (crashed, recovery, {}, {}, error)) << error;
            ASSERT_NE (brenvo::recovery::setAside (recovery), juce::File());
        }
        for (const auto& way : ways)
        {
            way.start (*h.main);
            ASSERT_TRUE (asked (h, way.confirm)) << way.what;
            answer (h, 0); // "Zrušit"
            if (std::string (way.what) == "obnova")
            {
                // The recovery question again, unanswered.
                ASSERT_TRUE (waitFor ([&h] { return messageOf (*h.main) != nullptr; }));
                EXPECT_EQ (messageOf (*h.main)->getButtons()[0].label, cz ("Obnovit"));
                EXPECT_TRUE (h.main->isRecoveryPending());
                h.main->closeOverlay();
            }
            EXPECT_EQ (h.main->getOverlay(), nullptr) << way.what;
            EXPECT_EQ (h.main->noteEditorWindow.editor(), editor) << way.what;
            EXPECT_TRUE (editor->hasUnappliedEdits()) << way.what;
            EXPECT_EQ (h.main->project.tracks[0].name, cz ("Zpěv")) << way.what;
            EXPECT_EQ (h.main->fileChooser, nullptr) << way.what;
            EXPECT_EQ (quits, 0);
        }

        // Edits made while an update downloaded are not handed to the installer's quit.
        EXPECT_TRUE (h.main->installUpdate (juce::File()).startsWith (cz ("Editor tónů má nepoužité úpravy.")));
        EXPECT_EQ (quits, 0);

        // Let go: the way goes on. Unsaved changes are asked about next.
        h.main->unsavedChanges = true;
        h.main->openProject();
        answer (h, 1);
        ASSERT_NE (messageOf (*h.main), nullptr);
        EXPECT_EQ (messageOf (*h.main)->getTitle(), cz ("Uložit změny?"));
        answer (h, 0);
        EXPECT_EQ (h.main->fileChooser, nullptr);
        EXPECT_EQ (h.main->noteEditorWindow.editor(), editor);
        h.main->unsavedChanges = false;

        h.main->offerRecovery();
        ASSERT_TRUE (waitFor ([&h] { return messageOf (*h.main) != nullptr; }));
        answer (h, 0); // "Obnovit"
        ASSERT_TRUE (asked (h, "Zahodit a pokračovat"));
        answer (h, 1);
        ASSERT_TRUE (waitFor ([&] { return ! h.main->isRecoveryPending(); }));
        EXPECT_EQ (h.main->project.tracks[0].name, "Zachranit");
        EXPECT_FALSE (h.main->noteEditorWindow.isOpen());
    }
    {
        // A quit goes on once the edits are let go (it ends the window's life: the last step).
        HandOver q;
        q.main->quitApplication = [&quits] { ++quits; };
        ASSERT_NE (editing (q), nullptr);
        q.main->unsavedChanges = false;
        q.main->requestQuit();
        ASSERT_TRUE (asked (q, "Zahodit a zavřít"));
        answer (q, 1);
        EXPECT_TRUE (waitFor ([&quits] { return quits == 1; }));
    }
    {
        HandOver g;
        ASSERT_NE (editing (g), nullptr);
        g.main->newProject (-1);
        answer (g, 1);
        EXPECT_FALSE (g.main->noteEditorWindow.isOpen());
        EXPECT_EQ (g.main->project.tracks[0].name, "Stopa 1");
    }
    recovery.deleteRecursively();
}

// The song stays open while an update downloads: letting the edits go closes the editor there
// and then, so the installer is not refused for the very edits the user gave up.
TEST (NoteEditorHandOver, LettingTheEditsGoForAnUpdateClosesTheEditorAndTheUpdateGoesOn)
{
    HandOver h;
    int quits = 0;
    h.main->quitApplication = [&quits] { ++quits; };
    h.main->unsavedChanges = false;
    ASSERT_NE (editing (h), nullptr);

    h.main->pendingUpdate = std::make_unique<brenvo::update::Info>();
    h.main->openUpdate();
    ASSERT_TRUE (asked (h, "Zahodit a pokračovat"));
    answer (h, 1);
    EXPECT_NE (dynamic_cast<UpdateOverlay*> (h.main->getOverlay()), nullptr);
    EXPECT_FALSE (h.main->noteEditorWindow.isOpen());

    // What the dialog hands a verified installer to.
    const auto installer = freshFolder ("installer").getChildFile ("setup.sh");
    installer.replaceWithText ("#!/bin/sh\nexit 0\n", false, false, "\n");
    EXPECT_EQ (h.main->installUpdate (installer), "");
    EXPECT_TRUE (waitFor ([&] { return quits == 1; }, 10000));
}

TEST (NoteEditorHandOver, TheEditorClosesWithItsWindowTheSongAndItsClip)
{
    {
        HandOver h;
        h.main->openNoteEditor (h.ref());
        ASSERT_TRUE (h.main->noteEditorWindow.isOpen());
        h.onClose();
        EXPECT_FALSE (h.main->noteEditorWindow.isOpen());

        // A moved clip keeps its editor (its result is refused); a deleted one closes it.
        h.main->openNoteEditor (h.ref());
        auto& tracks = h.main->project.tracks;
        tracks[1].clips.push_back (tracks[0].clips[0]);
        tracks[0].clips.clear();
        h.main->runTimerTick();
        EXPECT_TRUE (h.main->noteEditorWindow.isOpen());
        tracks[1].clips.clear();
        h.main->runTimerTick();
        EXPECT_FALSE (h.main->noteEditorWindow.isOpen());
    }

    // A song that cannot be opened leaves the editor; a new song closes it.
    HandOver g;
    g.main->openNoteEditor (g.ref());
    const auto bad = freshFolder ("bad-song").getChildFile ("zly.brenvo");
    bad.replaceWithText ("{ nope");
    EXPECT_FALSE (brenvo::test::openSong (*g.main, bad));
    EXPECT_TRUE (g.main->noteEditorWindow.isOpen());
    g.main->closeOverlay();
    g.main->startNewProject (-1);
    EXPECT_FALSE (g.main->noteEditorWindow.isOpen());
}

TEST (NoteEditorHandOver, SavedSongsReopenWithTheStoredNotesAndTheUneditedAudio)
{
    HandOver h;
    h.main->openNoteEditor (h.ref());
    const std::vector<EditNote> notes { editedNote (0.6, 1.2, 59.0f), editedNote (1.3, 2.0, 62.5f) };
    ASSERT_TRUE (applyNow (*h.main, h.target(), h.rendered(), notes));
    const auto file = freshFolder ("tuned-song").getChildFile ("Pisen").getChildFile ("Pisen.brenvo");
    ASSERT_TRUE (h.main->writeProjectFile (file).isEmpty());
    const auto editedFile = h.clip().source->file;
    h.main.reset();

    auto other = makeMainComponent();
    ASSERT_TRUE (brenvo::test::openSong (*other, file));
    other->closeOverlay();
    const auto& clip = other->project.tracks[0].clips[0];
    ASSERT_NE (clip.source, nullptr);
    EXPECT_EQ (clip.source->file, editedFile);
    const auto opening = brenvo::prepareNoteEditor (other->project.tracks, 0, clip.id);
    ASSERT_TRUE (opening.ok);
    EXPECT_EQ (opening.target.source->file.displayName(), cz ("hlas.wav"));
    EXPECT_DOUBLE_EQ (opening.setup.sourceStart, 0.5);
    EXPECT_TRUE (brenvo::NoteEditModel::sameNotes (opening.setup.notes, notes));
}

// The editor's preview stops the song's transport: a take running then ends first, as Stop ends it.
TEST (NoteEditorHandOver, ThePreviewEndsARunningTakeFirst)
{
    HandOver h;
    auto& main = *h.main;
    h.main->openNoteEditor (h.ref());
    auto* editor = main.noteEditorWindow.editor();
    ASSERT_NE (editor, nullptr);

    main.addTrack (1, 0);
    const auto& keys = main.project.tracks[2];
    main.midiRecordTarget = { keys.uid, keys.kind, 0, keys.name };
    ASSERT_TRUE (main.engine.startMidiRecording (keys.uid));
    {
        const juce::ScopedLock hold (main.engine.midiLock);
        main.engine.recordedNotes = { { 0.1, 60, 100, true }, { 0.3, 60, 0, false } };
    }
    main.engine.position.store (0.5);

    editor->togglePlay();
    EXPECT_TRUE (editor->isPreviewing());
    EXPECT_FALSE (main.engine.midiRecording.load());
    EXPECT_FALSE (main.engine.playing.load());
    ASSERT_EQ (main.project.tracks[2].clips.size(), 1u);
    EXPECT_EQ (main.project.tracks[2].clips[0].notes.size(), 1u);
    editor->togglePlay();
}
