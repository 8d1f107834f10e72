/*
 * Cuts the part of a vocal clip's unedited audio that the note editor works on, and afterwards
 * points the clip at the file rendered from it or back at that audio. prepareNoteEditor() fills
 * the editor's record and a NoteEditTarget; checking, writing and applying all work from that
 * target. NoteEditDelivery writes and loads the render, then offers itself to its taker, and owns
 * the file until `kept` is set. applyNoteEditEdit() stores the source and start that
 * noteEditExcerpt() needs to find the same audio next time. NoteEditorSlot keeps the window, its
 * target and a question laid over the editor.
 */
#include "app/NoteEditorHandOver.h"

#include "effects/TuneParams.h"
#include "engine/RenderedWav.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "project/Source.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
// JUCE's plain constructor from a char pointer expects ASCII, so accented texts must come through
// here.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

const Track* trackWithUid (const std::vector<Track>& tracks, int uid)
{
    for (const auto& t : tracks)
        if (t.uid == uid)
            return &t;
    return nullptr;
}

const Clip* clipWithId (const Track& track, int id)
{
    for (const auto& c : track.clips)
        if (c.id == id)
            return &c;
    return nullptr;
}

const Track* midiTrackWithUid (const std::vector<Track>& tracks, int uid)
{
    const auto* t = trackWithUid (tracks, uid);
    return t != nullptr && t->kind == 1 ? t : nullptr;
}

// Nearest sample to a time, kept within [low, high]; low must not exceed high. The limit is
// applied while the value is still a double, because casting a double beyond the int range is
// undefined.
int sampleAt (double seconds, double rate, int low, int high)
{
    const double n = std::round (seconds * rate);
    // Plus infinity gives high; minus infinity and NaN give low, as NaN > 0 is false.
    if (! std::isfinite (n))
        return n > 0 ? high : low;
    return (int) juce::jlimit ((double) low, (double) high, n);
}
} // namespace

NoteEditExcerpt noteEditExcerpt (const Clip& clip)
{
    NoteEditExcerpt e;
    e.source = clip.tuneSource != nullptr ? clip.tuneSource : clip.source;
    if (e.source == nullptr)
        return e;
    // In a clip with edits, `offset` counts from the start of the rendered file, which itself
    // begins at `tuneOffset` in the unedited audio, so the two add up. With tuneOffset 12.0,
    // offset 1.5 and length 2.0 at 48000 Hz the excerpt runs from sample 648000 to 744000.
    const double from = clip.offset + (clip.tuneSource != nullptr ? clip.tuneOffset : 0.0);
    const double rate = e.source->sampleRate;
    const int total = e.source->getNumSamples();
    e.first = sampleAt (from, rate, 0, total);
    // Taking `first` as the lower limit keeps the excerpt's length from going negative, whatever
    // the clip's length holds.
    e.end = sampleAt (from + clip.length, rate, e.first, total);
    return e;
}

NoteEditorOpening prepareNoteEditor (const std::vector<Track>& tracks, int trackIndex, int clipId)
{
    NoteEditorOpening opening;
    if (trackIndex < 0 || trackIndex >= (int) tracks.size())
        return opening;
    const auto& track = tracks[(size_t) trackIndex];
    const auto* clip = clipWithId (track, clipId);
    if (clip == nullptr || clip->midi || clip->source == nullptr)
        return opening;

    if (clip->reversed)
    {
        opening.refusal = { cz ("Část je otočená"), cz ("Otočenou část nejde upravit v editoru not. Nejdřív ji otoč zpátky.") };
        return opening;
    }

    const auto excerpt = noteEditExcerpt (*clip);
    const auto& source = *excerpt.source;
    const int length = excerpt.end - excerpt.first;
    // Measured on the excerpt, not on the clip's length, so a long clip that reaches past the end
    // of its source can be refused too. At 44100 Hz the least is 8820 samples.
    if (length < (int) (source.sampleRate * 0.2))
    {
        opening.refusal = { cz ("Část je moc krátká"), cz ("Editor not potřebuje aspoň pětinu sekundy zvuku.") };
        return opening;
    }

    auto& setup = opening.setup;
    const int channels = std::max (1, source.buffer.getNumChannels());
    setup.audio = std::make_shared<juce::AudioBuffer<float>> (channels, length);
    // A new JUCE buffer holds undefined samples, so the silent case has to clear it. A source
    // without channels has nothing to copy into the one channel made for it above.
    if (source.buffer.hasBeenCleared() || source.buffer.getNumChannels() == 0)
        setup.audio->clear();
    else
        for (int ch = 0; ch < channels; ++ch)
            setup.audio->copyFrom (ch, 0, source.buffer, ch, excerpt.first, length);

    setup.sampleRate = source.sampleRate;
    // Taken from the rounded sample, not from the clip's offset, so that the start handed on in
    // the target is exactly where the copied audio begins.
    setup.sourceStart = excerpt.first / source.sampleRate;
    if (clip->tuneSource != nullptr)
    {
        // A hand-edited or damaged song may hold any finite times; the editor shows only the clip.
        setup.notes = notes::fromVar (clip->tuneEdits);
        // Both limits are seconds of the unedited source, not of the clip or the timeline.
        notes::limitNotes (setup.notes, setup.sourceStart, excerpt.end / source.sampleRate);
    }
    setup.trackName = track.name;
    setup.clipName = clip->name.isNotEmpty() ? clip->name : source.file.displayStem();

    // The key comes from the track's pitch correction; its custom scale has no mask here, so
    // the editor gets major for it.
    setup.root = 0;
    setup.scale = 0;
    for (const auto& effect : track.effects)
    {
        // The first pitch correction with parameters decides, because the loop breaks after it;
        // without one, the defaults above stay.
        if (effect.type != EffectType::tune || effect.params == nullptr)
            continue;
        const auto& p = effect.params->params;
        setup.root = tuneChoiceFromNormalised (5, p[5].load());
        // Choices above 2 all become 2, so the editor never gets a higher scale number.
        setup.scale = std::min (2, tuneChoiceFromNormalised (6, p[6].load()));
        setup.useMidi = decodeTuneMidiOptions (p[18].load()).on;
        setup.midiTrackId = tuneMidiTrackFromNormalised (p[19].load());
        break;
    }

    for (const auto& t : tracks)
        if (t.kind == 1)
            setup.midiTracks.emplace_back (t.uid, t.name);
    // The effect may still name a track that was deleted or is not a MIDI track. Following is then
    // switched off, as that id is not among the tracks listed for the editor.
    if (setup.useMidi && midiTrackWithUid (tracks, setup.midiTrackId) == nullptr)
        setup.useMidi = false;
    setup.clipTimelineStart = clip->start;

    opening.target = { track.uid, clip->id, excerpt.source, setup.sourceStart };
    opening.ok = true;
    return opening;
}

// Moves notes from clip time to the timeline. For a clip at 10 s with offset 2 and length 4, a
// note at 5 lasting 3 starts at 5 - 2 + 10 = 13 and is cut from 16 to 14; a note at 6 would start
// at 14, the clip's end, and is left out. The result follows the order of clips and notes and is
// not sorted by time.
std::vector<NoteEditor::Setup::MidiNote> midiNotesOfTrack (const std::vector<Track>& tracks, int trackId)
{
    std::vector<NoteEditor::Setup::MidiNote> out;
    const auto* track = midiTrackWithUid (tracks, trackId);
    if (track == nullptr)
        return out;
    for (const auto& clip : track->clips)
    {
        if (! clip.midi || clip.muted)
            continue;
        const double clipEnd = clip.start + clip.length;
        for (const auto& note : clip.notes)
        {
            // A note that begins before the clip's visible part is dropped whole, even if it would
            // sound into it. The small tolerance keeps a note lying right on the offset despite
            // rounding.
            if (note.start < clip.offset - 1.0e-9)
                continue;
            const double t = note.start - clip.offset + clip.start;
            if (t >= clipEnd)
                continue;
            out.push_back ({ t, std::min (clipEnd, t + note.length), note.pitch });
        }
    }
    return out;
}

// Looks only on the track the editor was opened from, so a clip moved elsewhere counts as gone.
// Run it before applyNoteEditEdit(), which does not look at the lock itself.
HandOverNotice checkNoteEditTarget (const std::vector<Track>& tracks, const NoteEditTarget& target)
{
    const auto* track = trackWithUid (tracks, target.trackUid);
    const auto* clip = track != nullptr ? clipWithId (*track, target.clipId) : nullptr;
    if (clip == nullptr)
        return { cz ("Část už neexistuje"), cz ("Část, kterou upravuješ, byla smazaná nebo přesunutá na jinou stopu.") };
    if (clip->locked)
        return { cz ("Část je zamčená"), cz ("Zamčenou část nejde změnit. Odemkni ji a zkus to znovu.") };
    return {};
}

std::shared_ptr<Source> writeNoteEditResult (juce::AudioFormatManager& formats, const juce::AudioBuffer<float>& audio,
                                             const NoteEditTarget& target, const juce::File& folder, juce::String& error,
                                             const notes::ShouldStop& shouldStop)
{
    // Cleared first, so that a missing source returns nothing with an empty reason instead of an
    // old one.
    error.clear();
    if (target.source == nullptr)
        return nullptr;
    folder.createDirectory(); // a folder that cannot be made is reported by the writer
    removeStaleTemporariesIn (folder);

    // The render is the program's own file: named by what the user sees of the source's name.
    const auto stem = target.source->file.displayStem() + "_zelvo";
    auto file = platform::freeChildFileNamed (folder, stem, ".wav", true);
    // An empty File means that no name could be had from the source's stem, so a general one is
    // tried.
    if (file == juce::File())
        file = platform::freeChildFileNamed (folder, "zvuk_zelvo", ".wav", true);
    if (! writeRenderedWav (audio, audio.getNumSamples(), target.source->sampleRate, file, error, shouldStop))
        return nullptr;

    auto result = loadSource (formats, BytePath::of (file));
    if (result == nullptr)
    {
        // With no Source returned, nothing else would know of this file or delete it.
        file.deleteFile();
        error = cz ("Upravený zvuk se nepodařilo načíst.");
    }
    return result;
}

// The format manager is held by reference and must outlive the delivery.
NoteEditDelivery::NoteEditDelivery (juce::AudioFormatManager& formatsIn, NoteEditTarget targetIn, juce::File folderIn,
                                    Taker takerIn)
    : target (std::move (targetIn)), formats (formatsIn), folder (std::move (folderIn)), taker (std::move (takerIn))
{
}

NoteEditDelivery::~NoteEditDelivery()
{
    // Whoever gives the result to a clip must set `kept`, or the file that the clip plays is
    // deleted here.
    if (result != nullptr && ! kept)
        result->file.removeFile();
}

void NoteEditDelivery::write (const juce::AudioBuffer<float>& audio, const NoteEditor::Notes& notes,
                              const notes::ShouldStop& stop)
{
    // Leaves `result` null and `writeFailed` false, which is how the taker tells a return to the
    // unedited audio from a failed write.
    if (std::none_of (notes.begin(), notes.end(), [] (const auto& n) { return n.isEdited(); }))
        return;
    result = writeNoteEditResult (formats, audio, target, folder, error, stop);
    writeFailed = result == nullptr;
}

bool NoteEditDelivery::take (const juce::AudioBuffer<float>& audio, const NoteEditor::Notes& notes)
{
    return taker && taker (*this, audio, notes);
}

// `result` decides the direction: a source installs the render, null restores the unedited audio.
// Both keep the clip's id and its place on the timeline.
bool applyNoteEditEdit (std::vector<Track>& tracks, const NoteEditTarget& target, std::shared_ptr<Source> result,
                        double length, const juce::var& edits)
{
    for (auto& track : tracks)
    {
        if (track.uid != target.trackUid)
            continue;
        for (auto& clip : track.clips)
        {
            if (clip.id != target.clipId)
                continue;
            if (result != nullptr)
            {
                clip.source = std::move (result);
                // The render begins with the excerpt's first sample, so the clip plays it from 0
                // and the excerpt's start moves to `tuneOffset`. With a start of 13.5,
                // noteEditExcerpt() again finds 0 + 13.5.
                clip.offset = 0.0;
                clip.tuneSource = target.source;
                clip.tuneOffset = target.start;
                clip.tuneEdits = edits;
            }
            else
            {
                clip.source = target.source;
                clip.offset = target.start;
                clip.tuneSource = nullptr;
                clip.tuneOffset = 0.0;
                clip.tuneEdits = juce::var();
            }
            clip.length = length;
            // A fade must not outlast the new length: a fade of 3 s on a result of 2 s becomes 2
            // s.
            clip.fadeIn = std::min (clip.fadeIn, length);
            clip.fadeOut = std::min (clip.fadeOut, length);
            return true;
        }
    }
    return false;
}

//==============================================================================
void NoteEditorSlot::open (std::unique_ptr<NoteEditor> editor, NoteEditTarget target, std::function<void()> onClose)
{
    // close() empties `current`, so the new target may be stored only after it.
    close();
    current = std::move (target);
    const auto title = juce::String::fromUTF8 ("Zelvo Tune – Editor not");
    if (makeWindow)
        window = makeWindow (title, std::move (editor), std::move (onClose));
    else
        window = std::make_unique<NoteEditorWindow> (title, std::move (editor), std::move (onClose));
}

void NoteEditorSlot::close()
{
    // The question lies on the editor as its child, so it goes while the editor still exists. It
    // is dropped without cancel().
    asking.reset();
    window.reset();
    current = {};
}

// Finds the editor in its window or as the bare component; null when nothing is open.
NoteEditor* NoteEditorSlot::editor() const
{
    if (auto* w = dynamic_cast<NoteEditorWindow*> (window.get()))
        return w->editor();
    return dynamic_cast<NoteEditor*> (window.get());
}

void NoteEditorSlot::applied (const std::vector<notes::EditNote>& notes)
{
    if (auto* e = editor())
        e->takenByClip (notes);
}

void NoteEditorSlot::followClip (const std::vector<Track>& tracks)
{
    auto* e = editor();
    const auto* track = trackWithUid (tracks, current.trackUid);
    const auto* clip = track != nullptr ? clipWithId (*track, current.clipId) : nullptr;
    // If the clip is gone, the editor keeps what it last knew.
    if (e == nullptr || clip == nullptr)
        return;
    // Without unedited audio of its own the clip holds no edits, so the editor is given an empty
    // list.
    e->clipHolds (clip->tuneSource != nullptr ? notes::fromVar (clip->tuneEdits) : std::vector<notes::EditNote> {});
}

void NoteEditorSlot::ask (std::unique_ptr<ModalOverlay> question)
{
    auto* e = editor();
    if (e == nullptr)
        return;
    // The old question's report runs later from the message loop. By then `asking` has another
    // serial, so answered() returns false for it and the new question stays: report 7 does not
    // close question 8.
    if (asking != nullptr)
        asking->cancel();
    asking = std::move (question);
    e->addAndMakeVisible (*asking);
    asking->setBounds (e->getLocalBounds());
    // JUCE expects a component to be on the screen when it takes the keyboard focus.
    if (asking->isShowing())
        asking->grabKeyboardFocus();
}

// Outside a report the reporting serial is 0, which matches no dialog. On a match the focus goes
// back to the editor, since the question that held it is gone.
bool NoteEditorSlot::answered()
{
    if (asking == nullptr || asking->getSerial() != ModalOverlay::reportingSerial())
        return false;
    asking.reset();
    if (auto* e = editor(); e != nullptr && e->isShowing())
        e->grabKeyboardFocus();
    return true;
}

bool NoteEditorSlot::hasUnappliedEdits() const
{
    const auto* e = editor();
    return e != nullptr && e->hasUnappliedEdits();
}
} // namespace brenvo
