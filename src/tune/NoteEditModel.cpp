/*
 * Holds the state of a note editor for one clip, its notes, selection, visible range and undo
 * history, and turns pointer positions into edits. Notes keep their source times, and timeMap,
 * rebuilt by notesChanged, says where edits put them; the drawing and hit-test geometry goes
 * through it. A drag starts with a copy of the notes, each move computes from that copy and not
 * from the last move, and endDrag records the result as one undo step. Edits of timing are checked
 * with timeMapValid while dragging and cut back to what passes. selected runs parallel to notes,
 * and primary is the note the inspector and the edge drags refer to, or -1.
 */
#include "tune/NoteEditModel.h"

#include "effects/TuneParams.h"
#include "tune/notes/NoteDetection.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
using brenvo::notes::EditNote;

// The mappings and the drags repeat these numbers as literals (64, 1126, 96, 594), so a change
// here must be made there too.
const NoteEditModel::Rect NoteEditModel::noteArea { 64.0f, 96.0f, 1126.0f, 594.0f };
const NoteEditModel::Rect NoteEditModel::waveStrip { 64.0f, 690.0f, 1126.0f, 96.0f };

namespace
{
// In the default rounding mode halves go to the even number: 60.5 gives 60 and 61.5 gives 62.
float roundEven (float x) { return std::nearbyint (x); }

// Targets beyond MIDI's range cannot be rendered or stored meaningfully.
float clampPitch (float p) { return juce::jlimit (0.0f, 127.0f, p); }

void makeNeutral (EditNote& n)
{
    n.targetPitch = n.sungPitch;
    n.vibrato = 1.0f;
    n.drift = 1.0f;
    n.formant = 0.0f;
    n.transition = 0.04f;
    n.timeOffset = 0.0;
    n.lengthFactor = 1.0f;
}

// The right and bottom edges are left out, so a point at y 690 belongs to the wave strip and not
// to the note area above it.
bool contains (const NoteEditModel::Rect& r, NoteEditModel::Point p)
{
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}
} // namespace

void NoteEditModel::setExcerpt (double sourceStartSeconds, double lengthSeconds)
{
    sourceStart = sourceStartSeconds;
    clipLength = std::max (0.0, lengthSeconds);
    viewStart = 0.0;
    // A clip of 12 s is shown whole, one of 90 s by its first 15 s. The least span of 0.5 s keeps
    // the mappings from dividing by zero for an empty clip.
    viewEnd = std::max (clipLength <= 20.0 ? clipLength : 15.0, 0.5);
}

void NoteEditModel::loadMidiNotes (const std::vector<EditorMidiNote>& timelineNotes, double clipTimelineStart)
{
    midiNotes.clear();
    for (const auto& m : timelineNotes)
    {
        // Timeline seconds become source seconds, the scale the sung notes use: a note at 10 s
        // over a clip placed at 8 s whose excerpt starts at 3 s lands at 5 s.
        EditorMidiNote s { m.start - clipTimelineStart + sourceStart, m.end - clipTimelineStart + sourceStart, m.note };
        if (s.end > sourceStart - 1.0 && s.start < sourceStart + clipLength + 1.0)
            midiNotes.push_back (s);
    }
}

// Takes over a finished analysis: stored notes that touch the excerpt win, else the detected ones,
// else detection runs here. A null track ends the analysing state and leaves the notes alone.
// Otherwise selection and history start afresh, and the result says whether there are notes.
bool NoteEditModel::takeAnalysis (std::shared_ptr<const brenvo::notes::PitchTrack> track, const Notes& stored, const Notes* detected)
{
    analysing = false;
    if (track == nullptr)
        return false;
    pitchTrack = std::move (track);

    const double a = sourceStart, b = sourceStart + clipLength;
    Notes picked;
    for (const auto& n : stored)
        if (a < n.end && n.start < b)
            picked.push_back (n);

    if (picked.empty())
        picked = detected != nullptr ? *detected : brenvo::notes::detectNotes (*pitchTrack);
    else if (! brenvo::notes::timeMapValid (picked, a, b))
    {
        // A trim after a time edit can leave edits the renderer would drop; keep what is valid
        // so that what is drawn is what gets rendered.
        Notes neutral = picked;
        for (auto& n : neutral)
        {
            n.timeOffset = 0.0;
            n.lengthFactor = 1.0f;
        }
        // Offsets and length factors are all scaled back towards neutral by one common share, so
        // the edits keep their proportions; pitch edits are unaffected.
        picked = largestValidTiming (neutral, picked, a, b).value_or (neutral);
    }

    notes = std::move (picked);
    selected.assign (notes.size(), 0);
    primary = -1;
    // The loaded notes are the first state, so undo cannot go back to before the load.
    history = { notes };
    historyIndex = 0;
    status = notes.empty() ? juce::String::fromUTF8 ("V klipu jsem nenašel žádné tóny. Zkus klip s čistým zpěvem.")
                           : juce::String();

    if (! notes.empty())
    {
        float lo = 200.0f, hi = -1.0f;
        for (const auto& n : notes)
        {
            lo = std::min ({ lo, n.sungPitch, n.targetPitch });
            hi = std::max ({ hi, n.sungPitch, n.targetPitch });
        }
        // Three semitones of room on each side and at least 15 in all: pitches from 57 to 64 give
        // a span of 15 and a view from 53 to 68.
        const float span = std::max (hi - lo + 6.0f, 15.0f);
        pitchLow = std::floor ((lo + hi) / 2.0f - span / 2.0f);
        pitchHigh = pitchLow + std::ceil (span);
    }

    // notesChanged arms the render countdown; loading is no edit, so the old value is put back.
    const int countdown = renderCountdown;
    notesChanged();
    renderCountdown = countdown;
    return ! notes.empty();
}

// ---- Mappings ----

double NoteEditModel::timeToX (double t) const { return (t - viewStart) / (viewEnd - viewStart) * 1126.0 + 64.0; }
// The inverse of timeToX: with a view of 0 to 15 s, 7.5 s is x 627 and x 627 is 7.5 s.
double NoteEditModel::xToTime (double x) const { return (x - 64.0) / 1126.0 * (viewEnd - viewStart) + viewStart; }
// Pixels per semitone, 39.6 when 15 semitones are shown.
float NoteEditModel::rowHeight() const { return 594.0f / (pitchHigh - pitchLow); }
float NoteEditModel::pitchToY (float p) const { return rowHeight() * (pitchHigh - p) + 96.0f; }
float NoteEditModel::yToPitch (float y) const { return pitchHigh - (y - 96.0f) / rowHeight(); }
// From source seconds to seconds from the clip's start as heard after the time edits; sourceAt
// goes the other way.
double NoteEditModel::shownTime (double s) const { return timeMap.toDest (s) - sourceStart; }
double NoteEditModel::sourceAt (double t) const { return timeMap.toSource (t + sourceStart); }

NoteEditModel::Rect NoteEditModel::noteBounds (int index) const
{
    const auto& n = notes[(size_t) index];
    const auto x = (float) timeToX (shownTime (n.start));
    // Very short notes and thin rows still get 3 by 10 pixels, so they can be seen and hit. The
    // box is centred on the target pitch, not the sung one.
    const auto w = std::max ((float) timeToX (shownTime (n.end)) - x, 3.0f);
    const auto h = std::max (10.0f, 0.72f * rowHeight());
    return { x, pitchToY (n.targetPitch) - h / 2.0f, w, h };
}

double NoteEditModel::gridStep() const
{
    // The first step whose lines lie at least 70 pixels apart: over 15 s, 0.5 s is about 38 pixels
    // and 1 s about 75, so 1 s is taken.
    for (double step : { 0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0 })
        if (step / (viewEnd - viewStart) * 1126.0 >= 70.0)
            return step;
    return 30.0;
}

// ---- Texts ----

juce::String NoteEditModel::scaleButtonText() const
{
    if (useMidi)
        return juce::String::fromUTF8 ("Cíl tónů: MIDI ▾");
    static const char* names[] = { "Chromatic", "Minor", "Major", "Vlastní" };
    // The double remainder brings a negative root into 0 to 11: -1 becomes 11.
    return juce::String::fromUTF8 ("Stupnice: ") + pitchClassName (((root % 12) + 12) % 12) + " "
           + juce::String::fromUTF8 (names[juce::jlimit (0, 3, scale)]) + juce::String::fromUTF8 (" ▾");
}

juce::String NoteEditModel::midiButtonText (const juce::String& trackName) const
{
    if (! useMidi)
        return juce::String::fromUTF8 ("Přichytávat k tónům");
    return (trackName.isEmpty() ? juce::String ("MIDI stopa") : trackName) + juce::String::fromUTF8 (" ▾");
}

juce::String NoteEditModel::toolName (int t)
{
    static const char* names[] = { "Výběr", "Posun", "Čas", "Rozdělit", "Narovnat", "Vibrato", "Formant" };
    return juce::String::fromUTF8 (names[juce::jlimit (0, 6, t)]);
}

// ---- Hit test and selection ----

NoteEditModel::Rect NoteEditModel::controlBounds (int code)
{
    static const float toolX[] = { 16, 86, 160, 220, 308, 402, 486 };
    static const float toolW[] = { 62, 66, 52, 80, 86, 76, 80 };
    // Codes 4 to 10 index the two tables; 18 to 24 are rows 42 pixels apart, so code 20 starts at
    // y 270. A code not listed gives an empty rectangle, which no point is in.
    if (code >= 4 && code <= 10)
        return { toolX[code - 4], 56, toolW[code - 4], 30 };
    if (code >= 18 && code <= 24)
        return { 1199, 186.0f + 42.0f * (float) (code - 18), 232, 30 };
    switch (code)
    {
        case 1: return { 1140, 8, 62, 30 };
        case 2: return { 1210, 8, 72, 30 };
        case 3: return { 1290, 8, 134, 30 };
        case 11: return { 590, 56, 162, 30 };
        case 12: return { 760, 56, 158, 30 };
        case 30: return { 926, 56, 150, 30 };
        case 13: return { 1084, 56, 90, 30 };
        case 14: return { 1182, 56, 74, 30 };
        case 15: return { 1262, 56, 90, 30 };
        case 16: return { 1360, 56, 30, 30 };
        case 17: return { 1394, 56, 30, 30 };
        case 25: return { 1205, 546, 106, 30 };
        case 26: return { 1317, 546, 108, 30 };
        case 27: return { 1205, 584, 220, 30 };
        case 31: return { 1205, 622, 220, 30 };
        case 28: return noteArea;
        case 29: return waveStrip;
        default: return {};
    }
}

// The first rectangle in the order that holds the point wins, and 0 means none. Code 30 takes part
// only with a MIDI target and the inspector's codes only with a primary note, so a click cannot
// reach them otherwise.
int NoteEditModel::hitTest (Point p) const
{
    std::vector<int> order { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    if (useMidi)
        order.push_back (30);
    for (int c : { 13, 14, 15, 16, 17 })
        order.push_back (c);
    if (primary >= 0)
        for (int c : { 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 31 })
            order.push_back (c);
    order.push_back (28);
    order.push_back (29);
    for (int c : order)
        if (contains (controlBounds (c), p))
            return c;
    return 0;
}

int NoteEditModel::noteAt (Point p) const
{
    if (! contains (noteArea, p))
        return -1;
    // Boxes are widened by a fifth of a row, at least 4 pixels, above and below. Where such areas
    // overlap, the note whose centre is nearest in height wins, and the earlier one on a tie.
    const float th = std::max (0.2f * rowHeight(), 4.0f);
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < (int) notes.size(); ++i)
    {
        const auto b = noteBounds (i);
        const Rect hit { b.getX() - 2.0f, b.getY() - th, std::max (b.getWidth() + 4.0f, 0.0f),
                         std::max (b.getHeight() + 2.0f * th, 0.0f) };
        if (! contains (hit, p))
            continue;
        const float d = std::abs (b.getCentreY() - p.y);
        if (best < 0 || d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

int NoteEditModel::edgeAt (int index, Point p) const
{
    if (index < 0 || index >= (int) notes.size())
        return 0;
    const auto b = noteBounds (index);
    // At most a quarter of the width for each edge leaves the middle for moving: a note 20 pixels
    // wide has edges of 5, a wide one of 9.
    const float e = std::min (0.25f * b.getWidth(), 9.0f);
    if (p.x < b.getX() + e)
        return 1;
    if (p.x > b.getRight() - e)
        return 2;
    return 0;
}

std::vector<int> NoteEditModel::selectedIndices() const
{
    std::vector<int> out;
    for (int i = 0; i < (int) selected.size(); ++i)
        if (selected[(size_t) i] != 0)
            out.push_back (i);
    return out;
}

// An index out of range, such as -1 from noteAt, clears the selection.
void NoteEditModel::selectOnly (int index)
{
    std::fill (selected.begin(), selected.end(), 0);
    if (index >= 0 && index < (int) selected.size())
    {
        selected[(size_t) index] = 1;
        primary = index;
    }
    else
        primary = -1;
}

void NoteEditModel::selectAll()
{
    // A drag still under way is closed first, so its change enters the history.
    endDrag();
    std::fill (selected.begin(), selected.end(), 1);
    primary = notes.empty() ? -1 : 0;
}

void NoteEditModel::clearSelection()
{
    std::fill (selected.begin(), selected.end(), 0);
    primary = -1;
}

// Each move starts again from the selection at the press, so a note the band has left is dropped
// unless it was selected before. The first selected note becomes primary.
void NoteEditModel::rubberBand (Point p)
{
    const Rect band = Rect::leftTopRightBottom (std::min (pressPoint.x, p.x), std::min (pressPoint.y, p.y),
                                                std::max (pressPoint.x, p.x), std::max (pressPoint.y, p.y));
    primary = -1;
    for (int i = 0; i < (int) notes.size(); ++i)
    {
        const auto b = noteBounds (i);
        // A band without width or height, as at a plain click, hits nothing.
        const bool hit = band.getWidth() > 0 && band.getHeight() > 0 && b.getWidth() > 0 && b.getHeight() > 0
                         && band.intersects (b);
        const bool was = i < (int) selectionAtPress.size() && selectionAtPress[(size_t) i] != 0;
        selected[(size_t) i] = (was || hit) ? 1 : 0;
        if (selected[(size_t) i] != 0 && primary < 0)
            primary = i;
    }
}

// ---- Pitch targets ----

float NoteEditModel::nearestScaleNote (float x) const
{
    const int mask = scaleMask (root, scale, 0xfff);
    const int n = (int) roundEven (x);
    int best = n;
    float bestDistance = -1.0f;
    // Fifteen keys in a row cover each pitch class, so one in the scale is found if the mask has
    // any. The strict comparison lets the lower key win a tie; with an empty mask the rounded
    // pitch stays.
    for (int k = n - 7; k <= n + 7; ++k)
    {
        const int pc = ((k % 12) + 12) % 12;
        if ((mask & (1 << pc)) == 0)
            continue;
        const float d = std::abs ((float) k - x);
        if (bestDistance < 0.0f || d < bestDistance)
        {
            best = k;
            bestDistance = d;
        }
    }
    return (float) best;
}

// Fills out, which must hold 8, with the different MIDI pitches that sound during the note, and
// returns how many. Only those overlapping at least half as long as the longest count: of 0.4,
// 0.25 and 0.1 s the first two stay.
int NoteEditModel::midiCandidates (const EditNote& note, int* out) const
{
    double best = -1.0e9;
    for (const auto& m : midiNotes)
        best = std::max (best, std::min (m.end, note.end) - std::max (m.start, note.start));
    // Less than 30 ms in common counts as no MIDI note, and the callers then fall back to the
    // scale. Without MIDI notes, best stays far below this.
    if (best < 0.03)
        return 0;
    int count = 0;
    for (const auto& m : midiNotes)
    {
        if (std::min (m.end, note.end) - std::max (m.start, note.start) < best / 2.0)
            continue;
        if (std::find (out, out + count, m.note) != out + count)
            continue;
        out[count++] = m.note;
        if (count == 8)
            break;
    }
    return count;
}

std::optional<float> NoteEditModel::midiTarget (const EditNote& note) const
{
    int c[8];
    const int n = midiCandidates (note, c);
    if (n == 0)
        return std::nullopt;
    return (float) nearestMidiTarget (note.sungPitch, c, n, false);
}

// ---- Undo ----

void NoteEditModel::notesChanged()
{
    // What is derived from the notes is rebuilt here, so each edit must end with this call:
    // noteBounds, for one, places notes through timeMap.
    if (pitchTrack != nullptr)
        pitchTrack->buildShiftCurves (notes, pitchShift, formantShift);
    timeMap = brenvo::notes::buildTimeMap (notes, sourceStart, sourceStart + clipLength);
    // Each further edit starts the wait anew, so a run of quick edits leads to one render.
    renderCountdown = 5;
}

bool NoteEditModel::sameNotes (const Notes& a, const Notes& b)
{
    if (a.size() != b.size())
        return false;
    // The tolerance keeps rounding noise from counting as an edit.
    auto near = [] (double x, double y) { return std::abs (x - y) <= 1.0e-7; };
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto &p = a[i], &q = b[i];
        if (! (near (p.start, q.start) && near (p.end, q.end) && near (p.targetPitch, q.targetPitch)
               && near (p.vibrato, q.vibrato) && near (p.drift, q.drift) && near (p.formant, q.formant)
               && near (p.transition, q.transition) && near (p.timeOffset, q.timeOffset)
               && near (p.lengthFactor, q.lengthFactor)))
            return false;
    }
    return true;
}

// True once, on the fifth tick after the last change; ticks during a drag do not count. The -1 set
// then keeps it quiet until notesChanged arms it again.
bool NoteEditModel::tickRenderCountdown (bool dragging)
{
    if (renderCountdown <= 0 || dragging)
        return false;
    if (--renderCountdown > 0)
        return false;
    renderCountdown = -1;
    return true;
}

void NoteEditModel::pushUndo()
{
    // A drag or command that left everything as it was adds no step.
    if (historyIndex >= 0 && sameNotes (history[(size_t) historyIndex], notes))
        return;
    // A new edit after an undo drops the states ahead: with 5 states and index 2, three are kept
    // and the new one becomes index 3.
    history.resize ((size_t) (historyIndex + 1));
    history.push_back (notes);
    historyIndex = (int) history.size() - 1;
    if ((int) history.size() > maxUndoStates)
    {
        history.erase (history.begin());
        // Removing the oldest state moves the others down by one, and the index with them.
        --historyIndex;
    }
}

void NoteEditModel::setNotes (Notes n)
{
    notes = std::move (n);
    // Another state may hold other notes at the same indices, so the selection cannot be carried
    // over.
    selected.assign (notes.size(), 0);
    primary = -1;
    notesChanged();
}

bool NoteEditModel::undo()
{
    // An unfinished drag is recorded first, so this undo takes back just that drag.
    endDrag();
    if (historyIndex <= 0)
        return false;
    --historyIndex;
    setNotes (history[(size_t) historyIndex]);
    return true;
}

bool NoteEditModel::redo()
{
    // If an unfinished drag changed something, recording it drops the states ahead and there is
    // nothing left to redo.
    endDrag();
    if (historyIndex < 0 || historyIndex + 1 >= (int) history.size())
        return false;
    ++historyIndex;
    setNotes (history[(size_t) historyIndex]);
    return true;
}

// ---- Edits ----

void NoteEditModel::beginDrag (Point p)
{
    pressPoint = p;
    dragStartNotes = notes;
    // primary must be chosen before this call, since the edge is judged on that note alone.
    dragEdge = edgeAt (primary, p);
    dragging = true;
}

bool NoteEditModel::endDrag()
{
    if (! dragging)
        return false;
    dragging = false;
    pushUndo();
    return true;
}

// Guards the indexing in the drag methods: the notes may be replaced while the button is down, for
// instance by takeAnalysis, and the copy then no longer fits them.
bool NoteEditModel::dragMatchesNotes() const
{
    return dragging && dragStartNotes.size() == notes.size() && selected.size() == notes.size();
}

void NoteEditModel::dragPitch (Point p, bool fine)
{
    if (! dragMatchesNotes())
        return;
    // Up is positive. At 39.6 pixels a row, 79.2 pixels up are 2 semitones, or 0.4 when fine.
    const float delta = (pressPoint.y - p.y) / rowHeight() * (fine ? 0.2f : 1.0f);
    for (int i : selectedIndices())
    {
        float v = dragStartNotes[(size_t) i].targetPitch + delta;
        // A fine drag skips the snap, or its small steps would vanish in the rounding to whole
        // notes.
        if (snapToNotes && ! fine)
        {
            int c[8];
            const int n = useMidi ? midiCandidates (notes[(size_t) i], c) : 0;
            v = n > 0 ? (float) nearestMidiTarget (v, c, n, true) : nearestScaleNote (v);
        }
        notes[(size_t) i].targetPitch = clampPitch (v);
    }
    notesChanged();
}

void NoteEditModel::dragParameter (Point p, bool fine)
{
    if (! dragMatchesNotes())
        return;
    // 150 pixels are one unit. Drift falls as the pointer goes up while vibrato and formant rise;
    // 75 pixels up add 0.5 to vibrato and 2 to formant.
    const float delta = (pressPoint.y - p.y) / 150.0f * (fine ? 0.25f : 1.0f);
    for (int i : selectedIndices())
    {
        const auto& s = dragStartNotes[(size_t) i];
        auto& n = notes[(size_t) i];
        if (tool == 4)
            n.drift = juce::jlimit (0.0f, 1.0f, s.drift - delta);
        else if (tool == 5)
            n.vibrato = juce::jlimit (0.0f, 2.0f, s.vibrato + delta);
        else if (tool == 6)
            n.formant = juce::jlimit (-4.0f, 4.0f, s.formant + 4.0f * delta);
    }
    notesChanged();
}

void NoteEditModel::clickStraighten()
{
    if (primary < 0 || primary >= (int) notes.size())
        return;
    // The primary note decides the direction and the whole selection gets the same value, so mixed
    // notes come out alike. No history entry is made here; the next pushUndo, such as endDrag's,
    // takes the change in.
    const float value = notes[(size_t) primary].drift > 0.5f ? 0.0f : 1.0f;
    for (int i : selectedIndices())
        notes[(size_t) i].drift = value;
    notesChanged();
}

void NoteEditModel::snapNotes (bool all)
{
    bool visited = false;
    for (int i = 0; i < (int) notes.size(); ++i)
    {
        if (! all && selected[(size_t) i] == 0)
            continue;
        auto& n = notes[(size_t) i];
        const auto midi = useMidi ? midiTarget (n) : std::nullopt;
        // Starts from the sung pitch and not the current target, so snapping twice gives the same
        // as once.
        n.targetPitch = clampPitch (midi ? *midi : nearestScaleNote (n.sungPitch));
        visited = true;
    }
    if (visited)
    {
        notesChanged();
        pushUndo();
    }
}

void NoteEditModel::splitNote (int index, double clipTime)
{
    if (pitchTrack == nullptr || index < 0 || index >= (int) notes.size())
        return;
    const double s = sourceAt (clipTime);
    EditNote first = notes[(size_t) index];
    // Both halves must keep at least 30 ms of source, else nothing is split.
    if (s < first.start + 0.03 || s > first.end - 0.03)
        return;
    EditNote second = first;
    second.start = s;
    // The second half begins where the first now ends in the output. With start 2, offset 0.2,
    // factor 1.5 and a cut at 3, the first ends at 3.7 and the second gets offset 0.7.
    second.timeOffset = first.lengthFactor * (s - first.start) + (first.start + first.timeOffset) - s;
    first.end = s;

    // Each half gets its own sung pitch and keeps the correction the note had: sung 60.2 with
    // target 61 and a half measured at 60.4 gives target 61.2. Where nothing is measured the old
    // values stay.
    auto remeasure = [this] (EditNote& n)
    {
        const auto& t = *pitchTrack;
        const int f0 = std::max (0, (int) std::floor ((n.start - t.startTime) / t.hop + 0.5));
        // f1 is one past the last frame, hence the 1 added, and is held to the track's length.
        const int f1 = std::min (t.frames(), (int) std::floor ((n.end - t.startTime) / t.hop + 0.5) + 1);
        const float m = f1 > f0 ? brenvo::notes::measureSungPitch (t, f0, f1) : 0.0f;
        if (! (m > 0.0f))
            return;
        n.targetPitch = clampPitch (m + (n.targetPitch - n.sungPitch));
        n.sungPitch = m;
    };
    remeasure (first);
    remeasure (second);

    notes[(size_t) index] = first;
    notes.insert (notes.begin() + index + 1, second);
    // Inserted at the same place as the note, to keep selected parallel to notes.
    selected.insert (selected.begin() + index + 1, 0);
    selectOnly (index + 1);
    notesChanged();
    pushUndo();
}

void NoteEditModel::dragTime (float x, bool noSnap)
{
    if (! dragMatchesNotes() || primary < 0 || primary >= (int) dragStartNotes.size())
        return;
    const auto& p = dragStartNotes[(size_t) primary];
    const double span = viewEnd - viewStart;
    double g = (x - pressPoint.x) / 1126.0 * span;

    if (! noSnap)
    {
        // Built from the notes at the press, so the edges to snap to stay put while the drag
        // changes the live map.
        const auto map = brenvo::notes::buildTimeMap (dragStartNotes, sourceStart, sourceStart + clipLength);
        // Six pixels in seconds is the reach; each nearer edge found tightens it, so the closest
        // wins.
        double best = span * 6.0 / 1126.0, correction = 0.0;
        std::vector<double> edges;
        // Only moving edges look for a partner: the start alone, the end alone, or both when the
        // whole note moves.
        if (dragEdge != 2)
            edges.push_back (p.start + p.timeOffset + g);
        if (dragEdge != 1)
            edges.push_back ((p.end - p.start) * p.lengthFactor + p.start + p.timeOffset + g);
        for (double e : edges)
            for (size_t i = 0; i < dragStartNotes.size(); ++i)
            {
                // Selected notes move along with the drag and so cannot be what it snaps to.
                if (i < selected.size() && selected[i] != 0)
                    continue;
                for (double t : { dragStartNotes[i].start, dragStartNotes[i].end })
                {
                    const double mapped = map.toDest (t);
                    if (std::abs (mapped - e) < best)
                    {
                        best = std::abs (mapped - e);
                        correction = mapped - e;
                    }
                }
            }
        g += correction;
    }

    Notes candidate = dragStartNotes;
    for (int i : selectedIndices())
    {
        const auto& s = dragStartNotes[(size_t) i];
        auto& c = candidate[(size_t) i];
        // e and f are where the note starts and ends in the output before this drag.
        const double d = s.end - s.start, e = s.start + s.timeOffset, f = e + s.lengthFactor * d;
        const double dd = std::max (d, 0.001);
        if (dragEdge == 0)
            c.timeOffset = s.timeOffset + g;
        else if (dragEdge == 2)
            c.lengthFactor = (float) juce::jlimit (0.5, 2.0, (f + g - e) / dd);
        else
        {
            // The end f stays put while the start moves. A note from 1 to 2 s dragged by 0.25 gets
            // factor 0.75 and offset 0.25, so it runs from 1.25 to 2. At the factor's limits the
            // start stops following the pointer.
            const double w = juce::jlimit (0.5, 2.0, (f - (e + g)) / dd);
            c.lengthFactor = (float) w;
            c.timeOffset = f - w * dd - s.start;
        }
    }
    applyTimeEdit (candidate);
}

// Searches by halving for the largest share of the way from `from` to `to` that timeMapValid
// accepts. Only offset and length factor are blended; the rest comes from `to`. The callers have
// already found `to` itself not valid, so the full share is not tried.
std::optional<NoteEditModel::Notes> NoteEditModel::largestValidTiming (const Notes& from, const Notes& to, double a,
                                                                       double b)
{
    auto blend = [&] (double f)
    {
        Notes n = to;
        for (size_t i = 0; i < n.size() && i < from.size(); ++i)
        {
            n[i].timeOffset = from[i].timeOffset + (to[i].timeOffset - from[i].timeOffset) * f;
            n[i].lengthFactor = (float) (from[i].lengthFactor + (to[i].lengthFactor - from[i].lengthFactor) * f);
        }
        return n;
    };
    double lo = 0.0, hi = 1.0;
    // Fourteen halvings narrow the share to 1/16384. lo moves only to shares that passed, so the
    // result errs on the valid side.
    for (int k = 0; k < 14; ++k)
    {
        const double f = (lo + hi) / 2.0;
        if (brenvo::notes::timeMapValid (blend (f), a, b))
            lo = f;
        else
            hi = f;
    }
    auto result = blend (lo);
    // If no share passed, lo is still 0 and the timing of `from` may itself be invalid; then there
    // is no result.
    if (! brenvo::notes::timeMapValid (result, a, b))
        return std::nullopt;
    return result;
}

// A candidate that goes too far is shortened towards the notes at the press, so the note stops at
// the limit. If no share is valid, the notes stay as the last move left them.
void NoteEditModel::applyTimeEdit (const Notes& candidate)
{
    const double a = sourceStart, b = sourceStart + clipLength;
    if (brenvo::notes::timeMapValid (candidate, a, b))
        notes = candidate;
    else if (auto reduced = largestValidTiming (dragStartNotes, candidate, a, b))
        notes = std::move (*reduced);
    notesChanged();
}

void NoteEditModel::setInspectorValue (int slider, float x, bool begin)
{
    if (primary < 0 || primary >= (int) notes.size())
        return;
    // The first call of a slider drag takes the copy that later calls compute from; endDrag then
    // records one undo step.
    if (begin)
    {
        dragStartNotes = notes;
        dragging = true;
    }
    if (! dragMatchesNotes())
        return;
    // The slider's track runs from x 1205 to 1425 and gives 0 to 1, held at its ends.
    const float d = juce::jlimit (0.0f, 1.0f, (x - 1205.0f) / 220.0f);
    const auto p = dragStartNotes[(size_t) primary];
    Notes copy = dragStartNotes;
    for (int j : selectedIndices())
    {
        const auto& s = dragStartNotes[(size_t) j];
        auto& n = notes[(size_t) j];
        switch (slider)
        {
            // The primary note lands on the slider's value from -2 to 2 semitones and the others
            // move by the same amount. At d 0.75 the value is 1; a primary now at 0.4 moves the
            // selection by 0.6.
            case 0: n.targetPitch = clampPitch (s.targetPitch + ((4.0f * d - 2.0f) - (p.targetPitch - p.sungPitch))); break;
            // Whole notes from 36 to 84, keeping fractions: d 0.5 means 60, so a primary at 57.3
            // moves all by 3 to 60.3.
            case 1: n.targetPitch = clampPitch (s.targetPitch + (roundEven (36.0f + 48.0f * d) - roundEven (p.targetPitch))); break;
            case 2: n.vibrato = 2.0f * d; break;
            case 3: n.transition = 0.2f * d; break;
            case 4: n.formant = 8.0f * d - 4.0f; break;
            case 5: copy[(size_t) j].timeOffset = s.timeOffset + ((d - 0.5) - p.timeOffset); break;
            case 6:
                // Two straight pieces put factor 1 in the middle: d 0 gives 0.5, d 0.5 gives 1 and
                // d 1 gives 2.
                copy[(size_t) j].lengthFactor = juce::jlimit (0.5f, 2.0f, d <= 0.5f ? d + 0.5f : (d - 0.5f) * 2.0f + 1.0f);
                break;
            default: break;
        }
    }
    // Timing was set on the copy only, so it reaches the notes through the validity check; the
    // other sliders wrote to the notes directly.
    if (slider == 5 || slider == 6)
        applyTimeEdit (copy);
    else
        notesChanged();
}

void NoteEditModel::straightenSelected()
{
    for (int i : selectedIndices())
        notes[(size_t) i].drift = 0.0f;
    notesChanged();
    // With nothing selected the notes are unchanged and pushUndo adds no step.
    pushUndo();
}

void NoteEditModel::neutraliseSelected()
{
    for (int i : selectedIndices())
        makeNeutral (notes[(size_t) i]);
    notesChanged();
    pushUndo();
}

void NoteEditModel::resetTimingSelected()
{
    for (int i : selectedIndices())
    {
        notes[(size_t) i].timeOffset = 0.0;
        notes[(size_t) i].lengthFactor = 1.0f;
    }
    notesChanged();
    pushUndo();
}

void NoteEditModel::nudgeSelected (bool up, bool fine)
{
    const float sign = up ? 1.0f : -1.0f;
    for (int i : selectedIndices())
    {
        auto& t = notes[(size_t) i].targetPitch;
        // A coarse step rounds first, so 60.4 goes up to 61; a fine one goes to 60.5.
        t = clampPitch (fine ? t + 0.1f * sign : roundEven (t) + sign);
    }
    notesChanged();
    pushUndo();
}

void NoteEditModel::straightenOnDoubleClick (int index)
{
    if (index < 0 || index >= (int) notes.size())
        return;
    for (int i : selectedIndices())
        notes[(size_t) i].drift = 0.0f;
    // The clicked note is straightened even when it is not in the selection.
    notes[(size_t) index].drift = 0.0f;
    notesChanged();
    pushUndo();
}

// ---- View ----

void NoteEditModel::zoomTime (double f, double anchor)
{
    const double span = viewEnd - viewStart;
    // The new span stays between 0.3 s and the clip's length.
    const double n = span * f < 0.3 ? 0.3 : std::min (std::max (clipLength, 0.3), span * f);
    // The time under the anchor keeps its place on screen: a view of 0 to 10 s halved around 4 s
    // becomes 2 to 7 s, with 4 s still at two fifths.
    double start = anchor - (anchor - viewStart) / span * n;
    start = start < 0.0 ? 0.0 : std::min (std::max (clipLength - n, 0.0), start);
    viewStart = start;
    viewEnd = start + n;
}

void NoteEditModel::scrollPitch (float wheelDelta)
{
    const float r = pitchHigh - pitchLow;
    const float v = pitchLow + 6.0f * wheelDelta;
    // Moves the range without resizing it, held between pitches 24 and 100.
    pitchLow = v < 24.0f ? 24.0f : std::min (100.0f - r, v);
    pitchHigh = pitchLow + r;
}

void NoteEditModel::scrollTime (float wheelDelta)
{
    const double span = viewEnd - viewStart;
    // A positive delta goes back in time, by 30 percent of the visible span per unit.
    double start = viewStart - wheelDelta * span * 0.3;
    start = juce::jlimit (0.0, std::max (clipLength - span, 0.0), start);
    viewStart = start;
    viewEnd = start + span;
}

void NoteEditModel::followPlayhead (double playhead)
{
    if (playhead >= viewStart && playhead <= viewEnd)
        return;
    const double span = viewEnd - viewStart;
    // Leaves a tenth of the span before the playhead: at 15.2 s, a view of 0 to 15 s jumps to 13.7
    // to 28.7 s if the clip is that long. Near the end the view stops at the clip's last second.
    viewStart = juce::jlimit (0.0, std::max (clipLength - span, 0.0), playhead - span / 10.0);
    viewEnd = viewStart + span;
}
} // namespace brenvo
