#pragma once

#include "app/ModalOverlay.h"
#include "project/Project.h"
#include "tune/NoteEditor.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// Handing a vocal clip to the note editor and taking its result back: plain steps over the track
// list, which MainComponent runs on the message thread. The clip is always found again by the
// ids of its track and itself, never by a position, since the song changes while the editor is open.
namespace brenvo
{
// Where an editor's result goes: the clip, and the unedited audio the editor worked on.
struct NoteEditTarget
{
    int trackUid = 0;
    int clipId = 0;
    std::shared_ptr<Source> source; // the excerpt's source: the clip's unedited audio
    double start = 0.0;             // the excerpt's first sample, in seconds of that source
};

// The samples [first, end) of `source` that the editor works on: the clip's part of its unedited
// audio when it has some, else of its audio.
struct NoteEditExcerpt
{
    std::shared_ptr<Source> source;
    int first = 0, end = 0;
};
NoteEditExcerpt noteEditExcerpt (const Clip& clip);

struct HandOverNotice
{
    juce::String title, text;
    bool isEmpty() const noexcept { return title.isEmpty(); }
};

// Opening the editor on a clip: either a refusal (an empty notice for the silent ones: no clip,
// a MIDI clip, no audio) or the editor's record and where its result goes. The caller sets
// setup.midiNotesFor.
struct NoteEditorOpening
{
    bool ok = false;
    HandOverNotice refusal;
    NoteEditor::Setup setup;
    NoteEditTarget target;
};
NoteEditorOpening prepareNoteEditor (const std::vector<Track>& tracks, int trackIndex, int clipId);

// The notes of the unmuted MIDI clips of a MIDI track, on the timeline and cut at their clip's end.
std::vector<NoteEditor::Setup::MidiNote> midiNotesOfTrack (const std::vector<Track>& tracks, int trackId);

// Why a result cannot go to its clip now (gone, moved to another track, locked); empty when it can.
HandOverNotice checkNoteEditTarget (const std::vector<Track>& tracks, const NoteEditTarget& target);

// Writes the rendered excerpt into `folder` as the source's name + "_zelvo" (numbered when taken)
// and loads it. On failure returns nothing with the reason in `error`, and leaves no file; so
// does a stop, without a reason. Touches only files: it runs on the editor's worker.
std::shared_ptr<Source> writeNoteEditResult (juce::AudioFormatManager& formats, const juce::AudioBuffer<float>& audio,
                                             const NoteEditTarget& target, const juce::File& folder, juce::String& error,
                                             const notes::ShouldStop& shouldStop = {});

// The clip's side of one apply: the result written into `folder` on the editor's worker when a
// note is edited (without edits the clip goes back to its unedited audio and nothing is
// written), then taken by the clip on the message thread through `taker`. A file written but
// never kept is deleted with this.
class NoteEditDelivery : public NoteEditor::Delivery
{
public:
    using Taker = std::function<bool (NoteEditDelivery&, const juce::AudioBuffer<float>&, const NoteEditor::Notes&)>;

    NoteEditDelivery (juce::AudioFormatManager& formats, NoteEditTarget target, juce::File folder, Taker taker);
    ~NoteEditDelivery() override;

    void write (const juce::AudioBuffer<float>& audio, const NoteEditor::Notes& notes, const notes::ShouldStop& stop) override;
    bool take (const juce::AudioBuffer<float>& audio, const NoteEditor::Notes& notes) override;

    const NoteEditTarget target;
    bool writeFailed = false;
    juce::String error;             // why the write failed
    std::shared_ptr<Source> result; // the written file, loaded; nothing when no note is edited
    bool kept = false;              // the clip holds the result

private:
    juce::AudioFormatManager& formats;
    juce::File folder;
    Taker taker;
};

// Under the project lock: the clip plays `result` from its start and keeps the unedited audio and
// the notes, or without a result goes back to its unedited audio. False when the clip is gone.
bool applyNoteEditEdit (std::vector<Track>& tracks, const NoteEditTarget& target, std::shared_ptr<Source> result,
                        double length, const juce::var& edits);

// The one open note editor: its window (or, in tests, the bare editor) and the clip it edits.
class NoteEditorSlot
{
public:
    using WindowMaker = std::function<std::unique_ptr<juce::Component> (const juce::String& title, std::unique_ptr<NoteEditor>,
                                                                         std::function<void()> onClose)>;

    // Makes a NoteEditorWindow unless replaced.
    WindowMaker makeWindow;

    void open (std::unique_ptr<NoteEditor> editor, NoteEditTarget target, std::function<void()> onClose);
    void close();

    bool isOpen() const noexcept { return window != nullptr; }
    NoteEditor* editor() const;
    juce::Component* getWindow() const noexcept { return window.get(); }
    const NoteEditTarget& target() const noexcept { return current; }

    // The clip took these notes' result; the editor counts its edits from them.
    void applied (const std::vector<notes::EditNote>& notes);
    // Tells the editor what its clip holds now (after an undo or redo in the main window).
    void followClip (const std::vector<Track>& tracks);
    bool hasUnappliedEdits() const;

    // A question laid over the editor, which goes with it. answered() is true, and takes the
    // question away, only inside the report of the question shown now.
    void ask (std::unique_ptr<ModalOverlay> question);
    ModalOverlay* question() const noexcept { return asking.get(); }
    bool answered();

private:
    std::unique_ptr<ModalOverlay> asking;
    std::unique_ptr<juce::Component> window;
    NoteEditTarget current;
};

} // namespace brenvo
