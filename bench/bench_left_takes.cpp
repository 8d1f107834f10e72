// The window's part of the left takes a killed run left, each under 50 ms:
//  - the song taking them after "Vložit do skladby": 1,000 to 100,000 takes that only touch (one
//    lane), and 1,000 to 10,000 that all lie over each other (a track each), into a song whose own
//    track holds a clip every other second; it grows no faster than n log n;
//  - matching 1,000 left takes against a song of 1,000 sources (each path looked up once; the
//    pairwise look-up it replaced is timed on a sample and its whole figure estimated);
//  - the answers with 10,000 records: the question, "Nechat v souborech", Escape, and the save
//    after 10,000 placed takes; the window's part of each, and the worker's that clears the records;
//  - the files held open while 1,200 placed takes wait for the save.
// Prints the wall time per case; exits 1 when a case misses its target.

#include "app/TakeRecovery.h"
#include "platform/JsonText.h"
#include "platform/SamePath.h"
#include "project/Source.h"

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <thread>

namespace
{
constexpr double targetMs = 50.0; // for 10,000 takes

struct Case
{
    const char* name;
    int takes;
    bool overlapping;
    bool ownSong;
};

double placeMs (const Case& c)
{
    const juce::File song ("/tmp/brenvo-bench-left-takes.brenvo");
    brenvo::Project project;
    project.reset();
    auto& own = project.tracks[0];
    own.name = "Zpev";
    auto drums = std::make_shared<brenvo::Source>();
    drums->sampleRate = 48000.0;
    drums->buffer.setSize (1, 48000);
    for (int i = 0; i < c.takes / 10; ++i)
    {
        brenvo::Clip clip;
        clip.source = drums;
        clip.start = 2.0 * i;
        clip.length = 1.0;
        clip.id = ++project.nextId;
        own.clips.push_back (clip);
    }

    auto take = std::make_shared<brenvo::Source>();
    take->sampleRate = 48000.0;
    take->buffer.setSize (1, 4800); // 0.1 s
    std::vector<TakeRecovery::Loaded> loaded ((size_t) c.takes);
    for (int i = 0; i < c.takes; ++i)
    {
        auto& l = loaded[(size_t) i];
        l.offer.record = { juce::File ("/tmp/Nahravka-" + juce::String (i) + ".wav"), c.ownSong ? song.getFullPathName() : juce::String(),
                           own.uid, "Zpev", c.overlapping ? 0.05 * (i % 2) : 0.1 * i, 0.0 };
        l.source = take;
    }

    const auto began = std::chrono::steady_clock::now();
    const auto placed = TakeRecovery::place (project, loaded, song);
    const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
    if ((int) placed.takes.size() != c.takes)
    {
        std::printf ("%s: placed %d of %d\n", c.name, (int) placed.takes.size(), c.takes);
        return 1.0e9;
    }
    return ms;
}
} // namespace

double msSince (std::chrono::steady_clock::time_point began)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
}

int openFiles()
{
    int n = 0;
    if (DIR* fds = ::opendir ("/proc/self/fd"))
    {
        while (const auto* d = ::readdir (fds))
            n += d->d_name[0] != '.';
        ::closedir (fds);
    }
    return n;
}

// A take file (a few frames of silence) and the record a killed run left for it, written plainly:
// thousands of records through the program's own writer would wait for the disk each.
struct LeftTakes
{
    juce::File folder, records;
    std::vector<juce::File> takes;

    LeftTakes (const juce::String& name, int count, bool withFiles)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("brenvo-bench-left-takes-" + name))
    {
        folder.deleteRecursively();
        records = folder.getChildFile ("zaznamy");
        records.createDirectory();
        folder.getChildFile ("Nahravky").createDirectory();
        const auto ended = brenvo::platform::ProcessRun { 1, 1, "a run of another boot" };
        juce::MemoryBlock wav;
        {
            auto* out = new juce::MemoryOutputStream (wav, false); // the writer's own
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out, 48000.0, 1, 16, {}, 0));
            juce::AudioBuffer<float> silence (1, 480);
            silence.clear();
            writer->writeFromAudioSampleBuffer (silence, 0, 480);
            writer.reset();
        }
        for (int i = 0; i < count; ++i)
        {
            const auto take = folder.getChildFile ("Nahravky/Nahravka-" + juce::String (i) + ".wav");
            if (withFiles)
                take.replaceWithData (wav.getData(), wav.getSize());
            takes.push_back (take);
            brenvo::takes::Record r { take, {}, 1, "Zpev", 0.1 * i, 0.0 };
            r.identity = brenvo::wav::identityOf (take);
            r.run = ended;
            records.getChildFile ("take-1-" + juce::String (1700000000000 + i) + "-" + juce::String (i) + ".json")
                .replaceWithText (brenvo::toJsonText (brenvo::takes::toVar (r), brenvo::LineEnd::lf));
        }
    }
    ~LeftTakes() { folder.deleteRecursively(); }
};

int jsonFiles (const juce::File& folder) { return folder.findChildFiles (juce::File::findFiles, false, "*.json").size(); }

struct Figure
{
    const char* what;
    double ms;
    double targetMs; // 0: told, not held to a target
};

// Clears records as the window does: on a thread of their own.
struct Clearer
{
    std::vector<std::thread> threads;
    std::chrono::steady_clock::time_point began;
    double workerMs = 0.0;
    void operator() (TakeRecovery::Records records)
    {
        auto held = std::make_shared<TakeRecovery::Records> (std::move (records));
        threads.emplace_back ([held, this] {
            const auto start = std::chrono::steady_clock::now();
            for (auto& r : *held)
                r->remove();
            held->clear();
            workerMs += msSince (start);
        });
    }
    void wait()
    {
        for (auto& t : threads)
            t.join();
        threads.clear();
    }
};

std::vector<Figure> answers()
{
    std::vector<Figure> figures;
    constexpr int count = 10000;

    // The question and "Nechat v souborech".
    {
        LeftTakes left ("keep", count, true);
        TakeRecovery recovery;
        auto began = std::chrono::steady_clock::now();
        auto offers = TakeRecovery::look (left.records, {});
        figures.push_back ({ "10,000 records: looking for them (worker)", msSince (began), 0.0 });
        began = std::chrono::steady_clock::now();
        recovery.found (std::move (offers));
        recovery.settleUnasked ({});
        const auto notice = recovery.offerNotice();
        figures.push_back ({ "10,000 records: the question (window)", msSince (began), targetMs });
        began = std::chrono::steady_clock::now();
        auto kept = recovery.keepAsked();
        figures.push_back ({ "10,000 records: \"Nechat v souborech\" (window)", msSince (began), targetMs });
        began = std::chrono::steady_clock::now();
        const auto done = TakeRecovery::keepFiles (kept, [] (double) { return true; });
        figures.push_back ({ "10,000 records: mended and cleared (worker)", msSince (began), 0.0 });
        if (done.kept.size() != (size_t) count || jsonFiles (left.records) != 0)
            figures.push_back ({ "10,000 records: NOT ALL CLEARED", 1.0e9, targetMs });
    }

    // Escape with 10,000 takes gone: told, their records go.
    {
        LeftTakes left ("gone", count, false);
        TakeRecovery recovery;
        Clearer clearer;
        recovery.clearRecords = [&clearer] (TakeRecovery::Records r) { clearer (std::move (r)); };
        recovery.found (TakeRecovery::look (left.records, {}));
        recovery.settleUnasked ({});
        const auto began = std::chrono::steady_clock::now();
        recovery.postpone();
        figures.push_back ({ "10,000 gone takes: Escape (window)", msSince (began), targetMs });
        clearer.wait();
        figures.push_back ({ "10,000 gone takes: records cleared (worker)", clearer.workerMs, 0.0 });
        if (jsonFiles (left.records) != 0)
            figures.push_back ({ "10,000 gone takes: NOT ALL CLEARED", 1.0e9, targetMs });
    }

    // 10,000 placed, then the song saved with them.
    {
        LeftTakes left ("placed", count, false);
        TakeRecovery recovery;
        Clearer clearer;
        recovery.clearRecords = [&clearer] (TakeRecovery::Records r) { clearer (std::move (r)); };
        std::vector<std::shared_ptr<brenvo::Source>> song;
        auto began = std::chrono::steady_clock::now();
        for (const auto& found : brenvo::takes::findLeft (left.records))
        {
            song.push_back (std::make_shared<brenvo::Source>());
            song.back()->file = brenvo::BytePath::of (found.record.take);
            recovery.placed (brenvo::takes::OpenRecord::adopt (found.recordFile), song.back());
        }
        figures.push_back ({ "10,000 placed takes: held (worker)", msSince (began), 0.0 });
        began = std::chrono::steady_clock::now();
        recovery.songWritten (recovery.placementMark(), song);
        figures.push_back ({ "10,000 placed takes: the save's end (window)", msSince (began), targetMs });
        clearer.wait();
        figures.push_back ({ "10,000 placed takes: records cleared (worker)", clearer.workerMs, 0.0 });
        if (jsonFiles (left.records) != 0)
            figures.push_back ({ "10,000 placed takes: NOT ALL CLEARED", 1.0e9, targetMs });
    }

    // The files 1,200 placed takes hold open until the save.
    {
        LeftTakes left ("open", 1200, true);
        const int before = openFiles();
        TakeRecovery recovery;
        for (const auto& found : brenvo::takes::findLeft (left.records))
            recovery.placed (brenvo::takes::OpenRecord::create (left.records, found.record));
        const int held = openFiles() - before;
        std::printf ("%-60s %6d\n", "1,200 placed takes: files held open", held);
        if (held > 2)
            figures.push_back ({ "1,200 placed takes: A FILE HELD OPEN FOR EACH", 1.0e9, targetMs });
        recovery.songGone();
    }
    return figures;
}

std::vector<Figure> matching()
{
    // 1,000 left takes, 100 of which the song in the window plays (its autosave was restored),
    // against the song's 1,000 sources.
    constexpr int count = 1000;
    LeftTakes left ("match", count, true);
    const auto audio = left.folder.getChildFile ("Skladba/Zvuk");
    audio.createDirectory();
    std::vector<std::shared_ptr<brenvo::Source>> song;
    for (int i = 0; i < count; ++i)
    {
        song.push_back (std::make_shared<brenvo::Source>());
        const auto file = i % 10 == 0 ? left.takes[(size_t) i] : audio.getChildFile ("Zvuk-" + juce::String (i) + ".wav");
        file.create();
        song.back()->file = brenvo::BytePath::of (file);
    }

    std::vector<Figure> figures;
    // As it was: both paths of each pair looked up.
    constexpr int samplePairs = 2000;
    auto began = std::chrono::steady_clock::now();
    int same = 0;
    for (int i = 0; i < samplePairs; ++i)
        same += brenvo::platform::samePlace (song[(size_t) (i % count)]->file.frameworkFile(), left.takes[(size_t) (i / count)]);
    const double pairMs = msSince (began) / samplePairs;
    figures.push_back ({ "1,000 x 1,000: pairwise look-ups as before (estimated)", pairMs * count * count, 0.0 });

    TakeRecovery recovery;
    began = std::chrono::steady_clock::now();
    auto offers = TakeRecovery::look (left.records, {});
    figures.push_back ({ "1,000 x 1,000: looking for the takes (worker)", msSince (began), 0.0 });
    recovery.found (std::move (offers));
    began = std::chrono::steady_clock::now();
    recovery.settleUnasked (song);
    figures.push_back ({ "1,000 x 1,000: matched against the song (window)", msSince (began), targetMs });
    if (recovery.placedCount() != count / 10 || recovery.asked().size() != (size_t) (count - count / 10) || same < 0)
        figures.push_back ({ "1,000 x 1,000: MATCHED WRONGLY", 1.0e9, targetMs });
    recovery.songGone();
    return figures;
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const Case cases[] = {
        { "touching, never-saved song", 1000, false, false },
        { "touching, never-saved song", 10000, false, false },
        { "touching, never-saved song", 100000, false, false },
        { "touching, own song's track", 10000, false, true },
        { "touching, own song's track", 100000, false, true },
        { "all over each other", 1000, true, false },
        { "all over each other", 10000, true, false },
    };
    bool ok = true;
    for (const auto& c : cases)
    {
        const double ms = placeMs (c);
        const double allowed = targetMs * c.takes / 10000.0 * (c.takes > 10000 ? 1.5 : 1.0);
        const bool met = ms <= std::max (allowed, targetMs / 10.0);
        ok = ok && met;
        std::printf ("%-28s %6d takes: %8.1f ms (%.2f us a take)%s\n", c.name, c.takes, ms, 1000.0 * ms / c.takes, met ? "" : "  MISSED");
    }
    for (const auto& group : { matching(), answers() })
        for (const auto& f : group)
        {
            const bool met = f.targetMs <= 0.0 || f.ms <= f.targetMs;
            ok = ok && met;
            std::printf ("%-60s %9.1f ms%s\n", f.what, f.ms, met ? "" : "  MISSED");
        }
    return ok ? 0 : 1;
}
