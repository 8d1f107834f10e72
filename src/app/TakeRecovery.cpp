/*
 * Finds recordings whose records were left behind, offers them song by song, and puts them into a
 * project or leaves them as files. look builds the offers, found queues them grouped by song, and
 * settleUnasked drops those that need no question. The asked group is the front of the waiting
 * list; removeAsked takes it off for keeping, placing or postponing. A record outlives its offer
 * until the take is accounted for: keepFiles forgets it, or placed holds it until songWritten or
 * songGone clears it. A record that is not cleared brings its take back at a later look.
 */
#include "app/TakeRecovery.h"

#include "platform/GuardedReader.h"
#include "platform/SamePath.h"
#include "platform/ShortList.h"
#include "project/ProjectJson.h"
#include "project/Source.h"
#include "project/UnfinishedWav.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <queue>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace
{
using FileState = TakeRecovery::FileState;

juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Clips closer than this (far less than a sample) only touch: adjacent takes whose lengths were
// rounded differently do not lie over each other.
constexpr double touching = 1.0e-6;

// Paths with their links resolved, each folder looked up once: matching takes against a song's
// audio costs a look-up per path, not per pair. A file that is itself a link is resolved whole.
class PlaceKeys
{
public:
    // Two spellings of one file give the same key, because the folder's links are resolved and the
    // name is added to the result. An empty path gives an empty key.
    std::string keyOf (const brenvo::BytePath& file)
    {
        if (file.isEmpty())
            return {};
        if (file.isLink())
            return file.realFolder().bytes();
        const auto parent = file.parent();
        auto it = folders.find (parent.bytes());
        if (it == folders.end())
            it = folders.emplace (parent.bytes(), parent.realFolder()).first;
        return it->second.child (file.name()).bytes();
    }
    std::string keyOf (const juce::File& file) { return file == juce::File() ? std::string() : keyOf (brenvo::BytePath::of (file)); }

private:
    std::unordered_map<std::string, brenvo::BytePath> folders;
};

// "0:40", "20:03", "1:02:03"
juce::String lengthText (double seconds)
{
    // Parts of a second are cut off, not rounded: 40.9 gives "0:40", and 3723 gives "1:02:03".
    const auto s = (juce::int64) seconds;
    auto text = juce::String (s % 60).paddedLeft ('0', 2);
    if (s >= 3600)
        return juce::String (s / 3600) + ":" + juce::String ((s / 60) % 60).paddedLeft ('0', 2) + ":" + text;
    return juce::String (s / 60) + ":" + text;
}

// "1 nahrávka", "3 nahrávky", "40 nahrávek"
juce::String takesText (size_t n)
{
    return juce::String ((juce::int64) n) + (n == 1 ? cz (" nahrávka") : n >= 2 && n <= 4 ? cz (" nahrávky") : cz (" nahrávek"));
}

// "stopy „Zpěv“ neuložené skladby", "stopy „Zpěv“ skladby „Demo“"
juce::String whoseText (const brenvo::takes::Record& r)
{
    return cz ("stopy „") + r.trackName + cz ("“ ")
         + (r.song.isEmpty() ? cz ("neuložené skladby") : cz ("skladby „") + juce::File (r.song).getFileNameWithoutExtension() + cz ("“"));
}

// The seconds of audio a file holds as the program reads it: a header that names no data reads
// all there is; otherwise what the header names, as far as it is there.
double secondsIn (const brenvo::wav::DataLayout& layout, bool all)
{
    if (layout.sampleRate <= 0.0 || layout.frameBytes <= 0)
        return 0.0;
    const auto bytes = all || layout.claimedBytes == 0 ? layout.presentBytes : std::min (layout.claimedBytes, layout.presentBytes);
    // The division comes before the conversion, so a frame cut short at the end of the file does
    // not count: 1003 bytes in frames of 4 are 250 frames.
    return (double) (bytes / layout.frameBytes) / layout.sampleRate;
}

// What is at the record's file now. An empty take that is provably the recording's own is removed
// here with its record (nothing of it is lost): false then.
bool classify (TakeRecovery::Offer& offer)
{
    const auto& take = offer.record.take;
    const auto now = brenvo::wav::identityOf (take);
    const bool itsOwn = now && offer.record.identity && *now == *offer.record.identity;
    const auto layout = brenvo::wav::inspect (take);

    // Deleting needs proof that the file is the recorded one, by its identity, and that it holds
    // less than two frames with nothing after the data. A file that has bytes but no readable
    // layout is kept.
    if (itsOwn && (take.getSize() == 0 || (layout && ! layout->chunksAfterData && layout->presentBytes < 2 * layout->frameBytes)))
    {
        take.deleteFile();
        brenvo::takes::forget (offer.recordFile);
        return false;
    }

    // Only a file with the recorded identity, a readable layout and no chunks after its data
    // counts as the take. Anything else that is there is changed, which later keeps mend from
    // writing to it.
    if (itsOwn && layout && ! layout->chunksAfterData)
        offer.state = FileState::take;
    else if (layout || take.existsAsFile())
        offer.state = FileState::changed;
    else
        offer.state = FileState::gone;
    // For the take itself all bytes present count, even if its header names fewer, since an
    // interrupted recording may not have its final header. For a changed file the header's claim
    // is the limit.
    offer.seconds = layout ? secondsIn (*layout, offer.state == FileState::take) : 0.0;
    if (offer.seconds <= 0.0)
        offer.state = FileState::gone; // nothing to place: told once
    return true;
}

void listLines (juce::StringArray& lines, const std::vector<TakeRecovery::Offer>& offers, bool withLength)
{
    // Only those that can be named are put into words.
    juce::StringArray items;
    // Makes at most one item more than the list names. The real number of offers goes to shortList
    // separately, so the count it is given is right although the items stop early.
    for (size_t i = 0; i < offers.size() && i <= (size_t) brenvo::platform::listedItems; ++i)
        items.add (whoseText (offers[i].record) + (withLength ? " (" + lengthText (offers[i].seconds) + ")" : juce::String()) + ": "
                   + offers[i].record.take.getFullPathName());
    for (const auto& line : brenvo::platform::shortList (items, brenvo::platform::listedItems, [] (int n) { return takesText ((size_t) n); },
                                                         (int) offers.size()))
        lines.add (cz ("• ") + line);
}
} // namespace

// Returns an empty list when the song cannot be read or parsed, or when keepGoing stops the work;
// the caller cannot tell these from a song without audio. In look this errs towards offering a
// take again, not towards forgetting its record.
std::vector<brenvo::BytePath> TakeRecovery::audioNamedBy (const juce::File& file, const std::function<bool()>& keepGoing)
{
    const brenvo::ReadProgress progress = [&keepGoing] (double) { return ! keepGoing || keepGoing(); };
    juce::String text, error;
    juce::var value;
    // Bytes that are no UTF-8 kept as the song's reader keeps them, so that its paths name their files.
    if (brenvo::readFileText (file, brenvo::maxProjectFileBytes, text, progress, nullptr, brenvo::ByteMark::surrogate)
            != brenvo::ReadProblem::none
        || ! brenvo::parseProjectText (text, value, error, progress))
        return {};
    // The parsed value is all that is needed from here on, so the song's text is let go before the
    // paths are gathered.
    text = {};
    std::vector<brenvo::BytePath> files;
    const auto folder = brenvo::BytePath::of (file.getParentDirectory());
    for (const auto& path : brenvo::projectAudioPaths (value))
        if (path.isNotEmpty())
            files.push_back (brenvo::BytePath::resolve (folder, path));
    return files;
}

std::vector<TakeRecovery::Offer> TakeRecovery::look (const juce::File& folder, const juce::Array<juce::File>& autosaves,
                                                     const std::function<bool()>& keepGoing)
{
    // Each song is read once, however many of its takes were left, and each path is looked up once.
    PlaceKeys keys;
    std::map<juce::String, std::unordered_set<std::string>> named;
    const auto audioOf = [&] (const juce::File& song) -> const std::unordered_set<std::string>& {
        const auto key = song.getFullPathName();
        if (auto it = named.find (key); it != named.end())
            return it->second;
        // The entry is made before the song is read, so a missing or unreadable song is remembered
        // as naming nothing and is not tried again. References into the map stay valid when later
        // songs are added.
        auto& files = named[key];
        if (song.existsAsFile())
            for (const auto& f : audioNamedBy (song, keepGoing))
                files.insert (keys.keyOf (f));
        return files;
    };

    std::map<juce::String, juce::File> songs; // each song's path resolved once
    std::vector<Offer> offers;
    for (auto& left : brenvo::takes::findLeft (folder))
    {
        // A stop keeps the offers made so far; the records not reached stay untouched for another
        // look.
        if (keepGoing && ! keepGoing())
            break;
        const auto& take = left.record.take;
        const auto takeKey = keys.keyOf (take);
        const juce::File song (left.record.song);
        // The saved song already names this take, so only the record goes and the file stays. This
        // must come before classify, which may delete a nearly empty file.
        if (left.record.song.isNotEmpty() && audioOf (song).count (takeKey) > 0)
        {
            brenvo::takes::forget (left.recordFile);
            continue;
        }
        Offer offer;
        offer.recordFile = left.recordFile;
        offer.record = left.record;
        offer.takeKey = takeKey;
        if (! classify (offer))
            continue;
        // The song is set only if its file exists. Takes of unsaved songs and of vanished ones
        // therefore share the empty file as their song, and found puts them into one group.
        if (left.record.song.isNotEmpty() && song.existsAsFile())
        {
            auto [it, isNew] = songs.try_emplace (left.record.song);
            if (isNew)
                it->second = brenvo::platform::resolvedFile (song);
            offer.song = it->second;
        }
        // The autosaves are only noted here; whether they still exist is checked in settleUnasked,
        // which may run later.
        for (const auto& autosave : autosaves)
            if (audioOf (autosave).count (takeKey) > 0)
                offer.inAutosaves.add (autosave);
        offers.push_back (offer);
    }
    return offers;
}

void TakeRecovery::found (std::vector<Offer> offers)
{
    // The takes of one song stand together, in the order their songs first come.
    std::map<juce::String, size_t> groupOf;
    std::vector<std::vector<Offer>> groups;
    for (auto& o : offers)
    {
        // The map gives each song the index of its group, so offers of the songs A, B, A come out
        // as A, A, B. askedCount relies on each song's takes standing side by side.
        const auto [it, isNew] = groupOf.try_emplace (o.song.getFullPathName(), groups.size());
        if (isNew)
            groups.emplace_back();
        groups[it->second].push_back (std::move (o));
    }
    waiting.clear();
    for (auto& group : groups)
        std::move (group.begin(), group.end(), std::back_inserter (waiting));
    looked = true;
}

// Sorts the waiting takes three ways. One whose file the song already plays counts as placed, tied
// to that source. One named by an autosave that still exists leaves the list with its record
// untouched. The rest stay to be asked about.
bool TakeRecovery::settleUnasked (const std::vector<std::shared_ptr<brenvo::Source>>& songAudio)
{
    PlaceKeys keys;
    std::unordered_map<std::string, std::shared_ptr<brenvo::Source>> played;
    for (const auto& source : songAudio)
        if (source != nullptr)
            played.emplace (keys.keyOf (source->file), source);
    std::vector<Offer> still;
    for (auto& offer : waiting)
    {
        // The key from look is used again where there is one, which saves resolving the path a
        // second time.
        if (const auto in = played.find (! offer.takeKey.empty() ? offer.takeKey : keys.keyOf (offer.record.take)); in != played.end())
            placed (brenvo::takes::OpenRecord::adopt (offer.recordFile), in->second);
        else if (std::none_of (offer.inAutosaves.begin(), offer.inAutosaves.end(), [] (const juce::File& f) { return f.existsAsFile(); }))
            still.push_back (std::move (offer)); // else it waits with that autosave for the next start
    }
    waiting = std::move (still);
    return hasOffer();
}

// Counts the leading takes that share the first one's song: for the songs A, A, B it gives 2. On
// an empty list the size check fails first, so front() is not reached.
size_t TakeRecovery::askedCount() const
{
    // The question's takes come first in the waiting list.
    size_t n = 0;
    while (n < waiting.size() && waiting[n].song == waiting.front().song)
        ++n;
    return n;
}

std::vector<TakeRecovery::Offer> TakeRecovery::asked() const
{
    return { waiting.begin(), waiting.begin() + (std::ptrdiff_t) askedCount() };
}

// False when all asked takes are gone or the list is empty: there is then something to tell at
// most, but nothing to place.
bool TakeRecovery::askedHasTakes() const
{
    const auto n = (std::ptrdiff_t) askedCount();
    return std::any_of (waiting.begin(), waiting.begin() + n, [] (const Offer& o) { return o.state != FileState::gone; });
}

// A take goes into the open song if its own song was unsaved, is the open one or no longer exists.
// Only another song that is still there has to be opened first.
TakeRecovery::Placement TakeRecovery::placementFor (const brenvo::takes::Record& record, const juce::File& currentSong)
{
    if (record.song.isEmpty())
        return Placement::intoCurrentSong;
    const juce::File song (record.song);
    if (brenvo::platform::samePlace (song, currentSong) || ! song.existsAsFile())
        return Placement::intoCurrentSong;
    return Placement::openTakesSong;
}

// Two unsaved songs never count as the same one: with no path on either side nothing shows that
// the take belongs here, so place gives it a new track.
bool TakeRecovery::isOwnSong (const brenvo::takes::Record& record, const juce::File& currentSong)
{
    return record.song.isNotEmpty() && currentSong != juce::File() && brenvo::platform::samePlace (juce::File (record.song), currentSong);
}

// Works in three steps: takes that fit go back on their own tracks, the others are dealt out to
// new tracks, and only then are the clips made. The result's takes are indexes into the given
// list, in the order of placing, not in the order given.
TakeRecovery::Placed TakeRecovery::place (brenvo::Project& project, const std::vector<Loaded>& takes, const juce::File& currentSong)
{
    Placed result;
    std::map<int, size_t> rowOf; // track uid -> row, for the own tracks
    for (size_t row = 0; row < project.tracks.size(); ++row)
        rowOf.emplace (project.tracks[row].uid, row);
    std::map<size_t, Room> rooms; // of the own tracks that take some
    std::set<juce::String> toldOfNewTrack;
    std::map<juce::String, bool> ownSongs; // each song's path is looked up once
    const auto isOwn = [&] (const brenvo::takes::Record& r)
    {
        const auto [it, isNew] = ownSongs.try_emplace (r.song);
        if (isNew)
            it->second = isOwnSong (r, currentSong);
        return it->second;
    };

    // Where a take's clip lies and what of its file it skips, as a finished take is placed.
    struct Span
    {
        double start, length, offset;
        double end() const { return start + length; }
    };
    const auto spanOf = [] (const Loaded& take)
    {
        const auto& source = *take.source;
        const auto& r = take.offer.record;
        const double fileLength = source.sampleRate > 0.0 ? (double) source.buffer.getNumSamples() / source.sampleRate : 0.0;
        // Skips the recording latency at the head of the file, but at most half of it, so that
        // some sound is left: 0.1 s of latency in 10 s leaves a clip of 9.9 s, while 0.8 s in a
        // file of 1 s skips only 0.5. A negative latency skips nothing.
        const double offset = r.latency < 0.0 ? 0.0 : std::min (r.latency, fileLength / 2.0);
        const double start = std::max (r.start, 0.0);
        return Span { start, fileLength - offset, offset };
    };
    // Each placed take and its row, in the order they go in: the clips are made once every row
    // is known, into room made for them.
    std::vector<std::pair<size_t, size_t>> rows;
    rows.reserve (takes.size());

    // Held until the function returns, so that whoever takes the same lock sees either none of the
    // new tracks and clips or all of them.
    const brenvo::ScopedLock hold (project.lock);
    // Those that go on their own tracks first, in their order; the rest by recorded track.
    using Recorded = std::tuple<juce::String, int, juce::String>; // its song, track number and name
    std::map<Recorded, std::vector<size_t>> homeless;
    std::vector<Recorded> homelessOrder;
    for (size_t i = 0; i < takes.size(); ++i)
    {
        const auto& r = takes[i].offer.record;
        const auto own = isOwn (r) ? rowOf.find (r.trackUid) : rowOf.end();
        // The uid alone is not enough: the track must also still have the recorded name and be of
        // kind 0. A take of a renamed track goes to a new one.
        if (own != rowOf.end() && project.tracks[own->second].kind == 0 && project.tracks[own->second].name == r.trackName)
        {
            const auto span = spanOf (takes[i]);
            // The room starts with the track's clips and grows by each take put there, so that the
            // takes do not cover one another either.
            auto& room = rooms.try_emplace (own->second, project.tracks[own->second]).first->second;
            if (room.isFree (span.start, span.end()))
            {
                room.take (span.start, span.end());
                rows.emplace_back (i, own->second);
                continue;
            }
            // One note per track name, however many of its takes had to move.
            if (toldOfNewTrack.insert (r.trackName).second)
                result.notes.add (cz ("Nahrávka stopy „") + r.trackName + cz ("“ je na nové stopě, aby nepřekryla jiný klip."));
        }
        Recorded key { r.song, r.trackUid, r.trackName };
        auto [group, isNew] = homeless.try_emplace (key);
        // The map sorts by key, so this list keeps the order in which the recorded tracks first
        // came; the new tracks are added in that order.
        if (isNew)
            homelessOrder.push_back (key);
        group->second.push_back (i);
    }

    // Each take of a recorded track, from the earliest, on its new track that is free soonest where
    // that is free by its start; on a track of its own otherwise.
    for (const auto& key : homelessOrder)
    {
        auto& group = homeless[key];
        std::stable_sort (group.begin(), group.end(), [&takes] (size_t a, size_t b)
                          { return takes[a].offer.record.start < takes[b].offer.record.start; });
        using Lane = std::pair<double, size_t>; // where it is free from, its row
        // The smallest end is on top, so one look tells whether any lane is free. Takes at 0-10,
        // 5-15 and 12-20 need two tracks: the second finds 10 > 5 and opens a new one, the third
        // finds 10 and goes on the first.
        std::priority_queue<Lane, std::vector<Lane>, std::greater<>> lanes;
        for (const size_t i : group)
        {
            const auto& name = takes[i].offer.record.trackName;
            const auto span = spanOf (takes[i]);
            size_t row = 0;
            if (! lanes.empty() && lanes.top().first <= span.start + touching)
            {
                row = lanes.top().second;
                lanes.pop();
            }
            else
            {
                auto track = project.createTrack ((int) project.tracks.size() + 1);
                if (name.isNotEmpty())
                    track.name = name;
                project.tracks.push_back (std::move (track));
                row = project.tracks.size() - 1;
                ++result.addedTracks;
            }
            lanes.push ({ span.end(), row });
            rows.emplace_back (i, row);
        }
    }

    // Counted first, so that each row's clips get their room in one go instead of growing clip by
    // clip.
    std::map<size_t, size_t> added; // clips per row
    for (const auto& [take, row] : rows)
        ++added[row];
    for (const auto& [row, count] : added)
        project.tracks[row].clips.reserve (project.tracks[row].clips.size() + count);
    for (const auto& [take, row] : rows)
    {
        auto& track = project.tracks[row];
        const auto span = spanOf (takes[take]);
        brenvo::Clip clip;
        clip.id = ++project.nextId;
        clip.source = takes[take].source;
        clip.start = span.start;
        clip.offset = span.offset;
        clip.length = span.length;
        clip.name = track.name;
        // Overwritten on each round, so the last take placed remains.
        result.lastTrack = (int) row;
        result.lastClip = clip.id;
        track.clips.push_back (std::move (clip));
        result.takes.push_back (take);
    }
    return result;
}

// Clips that overlap or meet are merged by take, which leaves the spans apart, as isFree needs
// them.
TakeRecovery::Room::Room (const brenvo::Track& track)
{
    std::vector<std::pair<double, double>> all;
    for (const auto& c : track.clips)
        all.emplace_back (c.start, c.start + c.length);
    std::sort (all.begin(), all.end());
    for (const auto& [start, end] : all)
        take (start, end);
}

bool TakeRecovery::Room::isFree (double start, double end) const
{
    // The spans are apart, so the last one starting before `end` reaches furthest of them.
    const auto after = spans.lower_bound (end - touching);
    // With the spans 0-10 and 20-30, the stretch 10-20 is free: the last span starting before its
    // end is 0-10, which ends where it begins. 9-20 is not, as 10 lies past 9 by more than the
    // tolerance.
    return after == spans.begin() || std::prev (after)->second <= start + touching;
}

void TakeRecovery::Room::take (double start, double end)
{
    // First joins the span before, if it reaches the start, then swallows those that begin by the
    // end. Adding 8-22 to 0-10 and 20-30 first gives 0-22, then one span 0-30.
    auto it = spans.upper_bound (start);
    if (it != spans.begin() && std::prev (it)->second >= start)
    {
        --it;
        start = it->first;
        end = std::max (end, it->second);
        it = spans.erase (it);
    }
    while (it != spans.end() && it->first <= end)
    {
        end = std::max (end, it->second);
        it = spans.erase (it);
    }
    spans.emplace (start, end);
}

brenvo::Notice TakeRecovery::offerNotice() const
{
    const auto offers = asked();
    std::vector<Offer> takes, gone;
    // Takes with sound and lost ones are told apart: only the former lead to a question, the
    // latter are just reported.
    for (const auto& o : offers)
        (o.state == FileState::gone ? gone : takes).push_back (o);

    juce::StringArray lines;
    if (takes.size() == 1)
    {
        const auto& o = takes.front();
        lines.add (cz ("Program skončil dřív, než se nahrávka dostala do uložené skladby. Nahrávka ") + whoseText (o.record) + " ("
                   + lengthText (o.seconds) + cz (") zůstala v souboru ") + o.record.take.getFullPathName() + ".");
    }
    else if (! takes.empty())
    {
        // The Czech verb follows the number: one form for 2 to 4 takes, another from 5 up.
        lines.add (cz ("Program skončil dřív, než se nahrávky dostaly do uložené skladby. V souborech ")
                   + (takes.size() <= 4 ? cz ("zůstaly ") : cz ("zůstalo ")) + takesText (takes.size()) + ":");
        listLines (lines, takes, true);
    }
    const auto changed = std::count_if (takes.begin(), takes.end(), [] (const Offer& o) { return o.state == FileState::changed; });
    // With a recorded identity the file is told as changed; without one there was nothing to
    // compare it with, so the text says only that it cannot be verified.
    if (takes.size() == 1 && changed == 1)
        lines.add (takes.front().record.identity ? cz ("Soubor se od nahrávání změnil, proto ho nechám, jak je.")
                                                 : cz ("Nejde ověřit, že je soubor pořád ta nahrávka, proto ho nechám, jak je."));
    else if (changed > 0)
        lines.add (cz ("Soubory, které nejsou prokazatelně ty nahrané (") + juce::String ((int) changed) + cz ("), nechám, jak jsou."));

    if (! gone.empty())
    {
        lines.add (gone.size() == 1 ? cz ("Soubor nahrávky ") + whoseText (gone.front().record) + cz (" už neexistuje nebo v něm není žádný zvuk: ")
                                          + gone.front().record.take.getFullPathName() + "."
                                    : cz ("Tyto soubory nahrávek už neexistují nebo v nich není žádný zvuk:"));
        if (gone.size() > 1)
            listLines (lines, gone, false);
    }

    const auto text = lines.joinIntoString ("\n");
    // No question in the third field when there is nothing to place.
    if (takes.empty())
        return { cz ("Nahrávka z přerušeného spuštění chybí"), text, {} };

    // All asked takes share one song, so the first one speaks for them. An empty song means that
    // the takes go to new tracks of the open song.
    const bool intoOwnSong = takes.front().song != juce::File();
    const bool one = takes.size() == 1;
    return { one ? cz ("Nahrávka z přerušeného spuštění") : cz ("Nahrávky z přerušeného spuštění"), text,
             intoOwnSong ? (one ? cz ("Vložit ji do skladby na místo, kde začala?") : cz ("Vložit je do skladby na místa, kde začaly?"))
                         : (one ? cz ("Její skladba není uložená: vložit ji do otevřené skladby na novou stopu, na místo, kde začala?")
                                : cz ("Jejich skladby nejsou uložené: vložit je do otevřené skladby na nové stopy, na místa, kde začaly?")) };
}

// Returns an empty text when there is nothing to tell, be it that the header is right, was mended
// or is not to be touched. Only the take itself, with its identity, is written to.
juce::String TakeRecovery::mend (const Offer& offer)
{
    // A file gone since the look is told by whoever reads it next, not as a header left unmended.
    if (offer.state != FileState::take || ! offer.record.identity || ! offer.record.take.existsAsFile())
        return {};
    juce::String error;
    // The identity goes along, so that a file replaced since the look comes back as notTheTake and
    // is reported, not mended.
    switch (brenvo::wav::repairHeader (offer.record.take, *offer.record.identity, error))
    {
        case brenvo::wav::Repair::alreadyRight:
        case brenvo::wav::Repair::mended: return {};
        case brenvo::wav::Repair::notTheTake:
            return cz ("Soubor ") + offer.record.take.getFullPathName() + cz (" se mezitím změnil, proto zůstal, jak je.");
        case brenvo::wav::Repair::failed: break;
    }
    // The error stands inside brackets within the sentence, so its own full stop is cut off.
    return cz ("Hlavičku souboru ") + offer.record.take.getFullPathName() + cz (" se nepodařilo opravit (") + error.trimCharactersAtEnd (".")
         + cz ("), jiné programy z něj proto nemusí přečíst celý zvuk.");
}

// Takes the asked group off the list. Records of lost takes are cleared here, since they have been
// told about; the others are returned with their records still in place, for the caller to finish.
std::vector<TakeRecovery::Offer> TakeRecovery::removeAsked()
{
    const auto n = (std::ptrdiff_t) askedCount();
    std::vector<Offer> offers (std::make_move_iterator (waiting.begin()), std::make_move_iterator (waiting.begin() + n));
    waiting.erase (waiting.begin(), waiting.begin() + n);
    Records told;
    std::vector<Offer> files;
    for (auto& o : offers)
    {
        if (o.state != FileState::gone)
            files.push_back (std::move (o));
        else if (auto record = brenvo::takes::OpenRecord::adopt (o.recordFile))
            told.push_back (std::move (record));
    }
    clear (std::move (told));
    return files;
}

void TakeRecovery::clear (Records records)
{
    if (records.empty())
        return;
    // A set clearRecords takes over the records and their removal; without it they are removed
    // right here.
    if (clearRecords)
    {
        clearRecords (std::move (records));
        return;
    }
    for (auto& r : records)
        r->remove();
}

std::vector<TakeRecovery::Offer> TakeRecovery::keepAsked()
{
    return removeAsked();
}

// Each take is finished before the next begins: mended, then its record forgotten, even if mending
// left a note. Stopped before the third of four, it returns two kept and two left, and those two
// keep their records.
TakeRecovery::Kept TakeRecovery::keepFiles (const std::vector<Offer>& offers, const std::function<bool (double)>& keepGoing)
{
    Kept result;
    for (size_t i = 0; i < offers.size(); ++i)
    {
        if (keepGoing && ! keepGoing ((double) i / (double) offers.size()))
        {
            result.left = offers.size() - i;
            break;
        }
        const auto& o = offers[i];
        if (const auto note = mend (o); note.isNotEmpty())
            result.notes.add (note);
        brenvo::takes::forget (o.recordFile);
        result.kept.push_back (o);
    }
    return result;
}

// With nothing kept and nothing left over the notice is empty. With nothing kept after a stop, it
// says only that the recordings stayed as they were.
brenvo::Notice TakeRecovery::keptNotice (const Kept& kept)
{
    juce::StringArray lines;
    if (kept.kept.size() == 1)
        lines.add (kept.kept.front().record.take.getFullPathName());
    else
        listLines (lines, kept.kept, false);
    lines.addArray (brenvo::platform::shortList (kept.notes));
    if (kept.left > 0)
        lines.add (cz ("Práci jsem na tvůj pokyn přerušil. Zbylé nahrávky (") + takesText (kept.left)
                   + cz (") jsou v souborech, jak byly, a nabídnu je znovu při příštím spuštění."));
    if (kept.kept.empty())
        return kept.left > 0 ? brenvo::Notice { cz ("Nahrávky zůstaly, jak byly"), lines.joinIntoString ("\n"), {} } : brenvo::Notice {};
    const bool one = kept.kept.size() == 1;
    return { one ? cz ("Nahrávka zůstala v souboru") : cz ("Nahrávky zůstaly v souborech"), lines.joinIntoString ("\n"),
             one ? cz ("Do skladby ji vložíš kdykoli později jako zvukový soubor.")
                 : cz ("Do skladby je vložíš kdykoli později jako zvukové soubory.") };
}

std::vector<TakeRecovery::Offer> TakeRecovery::takeAsked()
{
    return removeAsked();
}

void TakeRecovery::postpone()
{
    // The returned offers are dropped without touching their records, so another look finds these
    // takes again. Lost ones are cleared all the same.
    removeAsked();
}

// Each placement gets the next serial number, which songWritten compares with its mark. A null
// record is ignored and uses up no number.
void TakeRecovery::placed (std::unique_ptr<brenvo::takes::OpenRecord> record)
{
    if (record != nullptr)
        placedTakes.push_back ({ std::move (record), ++placements, false, {} });
}

// Marks the take as left and ties it to its source, so a written song clears it by containing that
// source, not by its serial number.
void TakeRecovery::placed (std::unique_ptr<brenvo::takes::OpenRecord> record, const std::shared_ptr<brenvo::Source>& source)
{
    if (record != nullptr)
        placedTakes.push_back ({ std::move (record), ++placements, true, source });
}

void TakeRecovery::songWritten (int mark, const std::vector<std::shared_ptr<brenvo::Source>>& written)
{
    std::unordered_set<const brenvo::Source*> holds;
    for (const auto& source : written)
        holds.insert (source.get());
    Records done;
    std::vector<PlacedRecord> still;
    for (auto& p : placedTakes)
    {
        const auto source = p.source.lock();
        // Two rules: a left take is done only if its source is still alive and among those
        // written, any other if it was placed by the mark. With a mark of 3 the placements 1 to 3
        // are done, while a fourth waits for a later write.
        if (p.left ? source != nullptr && holds.count (source.get()) > 0 : p.serial <= mark)
            done.push_back (std::move (p.record));
        else
            still.push_back (std::move (p));
    }
    placedTakes = std::move (still);
    clear (std::move (done));
}

// Takes placed without a source are done with when the song goes, so their records are cleared.
// Left ones are not, because the song did not prove that it holds them.
void TakeRecovery::songGone()
{
    Records done;
    for (auto& p : placedTakes)
        if (! p.left)
            done.push_back (std::move (p.record));
    placedTakes.clear(); // a left take's record is let go: offered at the next start
    clear (std::move (done));
}
