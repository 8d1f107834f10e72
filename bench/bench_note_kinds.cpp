// Note detection over the ways a voice sings, kind by kind: of the notes sung, the share found
// right (one note of its own, covering at least 60 % of it, its pitch within 15 ct; see
// fixture::judgeNotes). Every kind must reach 97 %. Kinds:
//   held      1-3 legato notes of 1-4 s, no vibrato or one of 3.5-8 Hz and up to +-1 semitone
//   runs      8 legato notes of 0.12-0.3 s, steps of 1-3 semitones, glides of 8 ms or 30-80 ms
//   mixed     held vibrato notes of 1-2.5 s between runs of 2-4 notes of 0.15-0.3 s; "beside
//             held" counts the fast notes touching a held one
//   trills    a note, a trill of 6-10 notes of 0.12-0.2 s a semitone or a tone away, a note
//   repeated  one pitch sung again and again after a short stop, now and then a new pitch
//   slides    2-3 notes of 0.6-1.5 s joined by slides of 0.2-0.4 s
//   soft      notes alone rising over 0.1-0.3 s
//   breath    phrases with loud breath between them and a breathy voice
// Every take is synthesised from its seed (tests/tune/notes/SungTakes.h), at 44.1 and 48 kHz in
// turn, and analysed as a clip is. Figures (right of sung) of the detector before fast notes
// kept their own frames beside held vibrato notes, after, after a trill's notes were told from
// a vibrato's swings by their flat tops, and after a slide's pieces were told from notes by
// moving fastest in their middle:
//   kind          before              after               trills              slides
//   held           96 of  96 100.0 %   96 of  96 100.0 %   96 of  96 100.0 %   96 of  96 100.0 %
//   runs          376 of 384  97.9 %  378 of 384  98.4 %  378 of 384  98.4 %  378 of 384  98.4 %
//   mixed         445 of 478  93.1 %  475 of 478  99.4 %  475 of 478  99.4 %  475 of 478  99.4 %
//     beside held 166 of 192  86.5 %  191 of 192  99.5 %  191 of 192  99.5 %  191 of 192  99.5 %
//   trills        163 of 322  50.6 %  245 of 322  76.1 %  322 of 322 100.0 %  322 of 322 100.0 %
//   repeated      197 of 197 100.0 %  197 of 197 100.0 %  197 of 197 100.0 %  197 of 197 100.0 %
//   slides         17 of  80  21.2 %   60 of  80  75.0 %   60 of  80  75.0 %   78 of  80  97.5 %
//   soft           95 of  95 100.0 %   95 of  95 100.0 %   95 of  95 100.0 %   95 of  95 100.0 %
//   breath        153 of 153 100.0 %  153 of 153 100.0 %  153 of 153 100.0 %  153 of 153 100.0 %
// Arguments: --kind=NAME runs one kind, --list lists the notes found wrong, --jobs=N threads (3).

#include "tune/notes/NoteDetection.h"
#include "tune/notes/SungTakes.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace
{
using namespace brenvo::notes;
using fixture::NoteToSing;

struct Take
{
    double sampleRate;
    std::vector<NoteToSing> notes;
    fixture::TakeStyle style;
};

struct Kind
{
    const char* name;
    std::vector<Take> takes;
};

struct Dice
{
    juce::Random random;
    double uniform (double a, double b) { return a + (b - a) * random.nextDouble(); }
    int between (int a, int b) { return a + random.nextInt (b - a + 1); }
    // A step of `least` to `most` semitones either way that stays within the voice's range.
    double step (double from, int least, int most)
    {
        const double s = between (least, most) * (random.nextBool() ? 1.0 : -1.0);
        return from + (from + s < 45.0 || from + s > 79.0 ? -s : s);
    }
};

Take take (int i, juce::int64 seed)
{
    Take t { i % 2 == 0 ? 44100.0 : 48000.0, {}, {} };
    t.style.seed = seed;
    return t;
}

std::vector<Kind> kinds()
{
    std::vector<Kind> out;
    {
        Kind k { "held", {} };
        Dice d { juce::Random (101) };
        for (int i = 0; i < 48; ++i)
        {
            auto t = take (i, 1000 + i);
            double midi = d.between (48, 72);
            const bool vibrato = i % 6 != 0;
            const double rate = d.uniform (3.5, 8.0), cents = i % 8 == 1 ? 100.0 : d.uniform (15.0, 100.0);
            const double delay = i % 2 == 0 ? 0.0 : d.uniform (0.1, 0.4);
            for (int n = 0; n <= i % 3; ++n)
            {
                NoteToSing s;
                s.midi = midi;
                s.seconds = d.uniform (1.0, 4.0);
                s.vibratoCents = vibrato ? cents * d.uniform (0.85, 1.0) : 0.0;
                s.vibratoRate = rate * d.uniform (0.95, 1.05);
                s.vibratoDelay = delay;
                s.glide = d.uniform (0.04, 0.12);
                t.notes.push_back (s);
                midi = d.step (midi, 1, 5);
            }
            k.takes.push_back (t);
        }
        out.push_back (k);
    }
    const auto run = [] (Dice& d, double& midi, int count, double shortest, double longest, double cents, double rate, double glide,
                         std::vector<NoteToSing>& notes)
    {
        const double tempo = d.uniform (shortest, longest);
        for (int n = 0; n < count; ++n)
        {
            NoteToSing s;
            s.midi = midi;
            s.seconds = juce::jlimit (shortest, longest, tempo * d.uniform (0.9, 1.1));
            s.vibratoCents = cents;
            s.vibratoRate = rate;
            s.glide = glide > 0.0 ? std::min (glide, 0.5 * s.seconds) : 0.008;
            notes.push_back (s);
            midi = d.step (midi, 1, 3);
        }
    };
    {
        Kind k { "runs", {} };
        Dice d { juce::Random (202) };
        for (int i = 0; i < 48; ++i)
        {
            auto t = take (i, 2000 + i);
            double midi = d.between (50, 72);
            run (d, midi, 8, 0.12, 0.3, i % 3 == 0 ? 0.0 : d.uniform (5.0, 25.0), d.uniform (5.0, 6.5), i % 2 == 0 ? 0.0 : d.uniform (0.03, 0.08),
                 t.notes);
            k.takes.push_back (t);
        }
        out.push_back (k);
    }
    {
        Kind k { "mixed", {} };
        Dice d { juce::Random (303) };
        for (int i = 0; i < 48; ++i)
        {
            auto t = take (i, 3000 + i);
            double midi = d.between (50, 70);
            for (int part = 0; part < 5; ++part)
            {
                if ((part + i) % 2 == 0)
                {
                    NoteToSing s;
                    s.midi = midi;
                    s.seconds = d.uniform (1.0, 2.5);
                    s.vibratoCents = d.uniform (30.0, 100.0);
                    s.vibratoRate = d.uniform (3.5, 8.0);
                    s.vibratoDelay = i % 3 == 0 ? 0.0 : d.uniform (0.1, 0.3);
                    s.glide = d.uniform (0.03, 0.07);
                    t.notes.push_back (s);
                    midi = d.step (midi, 1, 3);
                }
                else
                    run (d, midi, d.between (2, 4), 0.15, 0.3, i % 2 == 0 ? 0.0 : d.uniform (5.0, 15.0), d.uniform (5.0, 6.5),
                         i % 4 == 1 ? 0.0 : d.uniform (0.03, 0.07), t.notes);
            }
            k.takes.push_back (t);
        }
        out.push_back (k);
    }
    {
        Kind k { "trills", {} };
        Dice d { juce::Random (404) };
        for (int i = 0; i < 32; ++i)
        {
            auto t = take (i, 4000 + i);
            const double a = d.between (50, 72), b = a + (i % 2 == 0 ? 1.0 : 2.0) * (i % 4 < 2 ? 1.0 : -1.0);
            const double tempo = d.uniform (0.12, 0.2), glide = d.uniform (0.02, 0.05), cents = d.uniform (0.0, 30.0);
            const int count = d.between (6, 10);
            t.notes.push_back ({ a, d.uniform (0.5, 1.0), cents, 5.5, 0.2, glide });
            for (int n = 0; n < count; ++n)
                t.notes.push_back ({ n % 2 == 0 ? b : a, tempo * d.uniform (0.95, 1.05), 0.0, 5.5, 0.0, glide });
            t.notes.push_back ({ count % 2 == 0 ? b : a, d.uniform (0.5, 1.0), cents, 5.5, 0.2, glide });
            k.takes.push_back (t);
        }
        out.push_back (k);
    }
    {
        Kind k { "repeated", {} };
        Dice d { juce::Random (505) };
        for (int i = 0; i < 32; ++i)
        {
            auto t = take (i, 5000 + i);
            double midi = d.between (50, 72);
            const double cents = i % 2 == 0 ? 0.0 : d.uniform (5.0, 25.0);
            const int count = d.between (4, 8);
            for (int n = 0; n < count; ++n)
            {
                NoteToSing s { midi, d.uniform (0.15, 0.5), cents, d.uniform (5.0, 6.5), 0.0, 0.05, 0.0, d.uniform (0.01, 0.03) };
                const bool same = d.random.nextInt (10) < 7;
                const double next = same ? midi : d.step (midi, 1, 3);
                s.gapAfter = same || d.random.nextBool() ? d.uniform (0.06, 0.12) : 0.0;
                t.notes.push_back (s);
                midi = next;
            }
            k.takes.push_back (t);
        }
        out.push_back (k);
    }
    {
        Kind k { "slides", {} };
        Dice d { juce::Random (606) };
        for (int i = 0; i < 32; ++i)
        {
            auto t = take (i, 6000 + i);
            double midi = d.between (50, 72);
            const double cents = d.uniform (0.0, 40.0), rate = d.uniform (5.0, 6.5);
            for (int n = 0; n <= 1 + i % 2; ++n)
            {
                t.notes.push_back ({ midi, d.uniform (0.6, 1.5), cents, rate, 0.2, d.uniform (0.2, 0.4) });
                midi = d.step (midi, 2, 7);
            }
            k.takes.push_back (t);
        }
        out.push_back (k);
    }
    {
        Kind k { "soft", {} };
        Dice d { juce::Random (707) };
        for (int i = 0; i < 32; ++i)
        {
            auto t = take (i, 7000 + i);
            double midi = d.between (50, 72);
            for (int n = 0; n < 2 + i % 3; ++n)
            {
                t.notes.push_back ({ midi, d.uniform (0.5, 1.5), d.uniform (0.0, 40.0), d.uniform (5.0, 6.5), d.uniform (0.2, 0.4), 0.05,
                                     d.uniform (0.2, 0.5), d.uniform (0.1, 0.3) });
                midi = d.step (midi, 1, 5);
            }
            k.takes.push_back (t);
        }
        out.push_back (k);
    }
    {
        Kind k { "breath", {} };
        Dice d { juce::Random (808) };
        for (int i = 0; i < 32; ++i)
        {
            auto t = take (i, 8000 + i);
            t.style.breath = d.uniform (0.01, 0.03);
            t.style.breathiness = d.uniform (0.05, 0.2);
            double midi = d.between (50, 72);
            const int count = d.between (3, 6);
            for (int n = 0; n < count; ++n)
            {
                NoteToSing s { midi, d.uniform (0.3, 1.2), d.uniform (0.0, 35.0), d.uniform (5.0, 6.5), 0.2, d.uniform (0.04, 0.08) };
                s.gapAfter = n % 2 == 1 ? d.uniform (0.3, 0.6) : 0.0;
                t.notes.push_back (s);
                midi = d.step (midi, 1, 4);
            }
            k.takes.push_back (t);
        }
        out.push_back (k);
    }
    return out;
}

struct Tally
{
    int sung = 0, right = 0, notOnce = 0, spanning = 0, short_ = 0, offPitch = 0;
    double worstCents = 0.0;

    void add (const fixture::Judged& j)
    {
        ++sung;
        right += j.right ? 1 : 0;
        if (j.found != 1)
            ++notOnce;
        else if (j.spanning)
            ++spanning;
        else
        {
            short_ += j.covered < 0.6 ? 1 : 0;
            offPitch += std::abs (j.error) > 0.15 ? 1 : 0;
            worstCents = std::max (worstCents, std::abs (j.error) * 100.0);
        }
    }

    void print (const char* name) const
    {
        std::printf ("  %-13s %4d of %4d  %5.1f %%   not once %3d, spanning %3d, under 60 %% %3d, over 15 ct %3d, worst %3.0f ct\n", name, right, sung,
                     100.0 * right / std::max (1, sung), notOnce, spanning, short_, offPitch, worstCents);
    }
};

// A fast note touching a held one.
bool besideHeld (const std::vector<NoteToSing>& notes, size_t i)
{
    if (notes[i].seconds >= 0.5)
        return false;
    return (i > 0 && notes[i - 1].gapAfter <= 0.0 && notes[i - 1].seconds >= 1.0)
        || (i + 1 < notes.size() && notes[i].gapAfter <= 0.0 && notes[i + 1].seconds >= 1.0);
}
} // namespace

int main (int argc, char** argv)
{
    juce::String only;
    bool list = false;
    int jobs = 3;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a.startsWith ("--kind="))
            only = a.substring (7);
        else if (a == "--list")
            list = true;
        else if (a.startsWith ("--jobs="))
            jobs = juce::jlimit (1, 16, a.substring (7).getIntValue());
    }

    bool met = true;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    std::printf ("Notes found right, per kind of singing\n");
    for (const auto& kind : kinds())
    {
        if (only.isNotEmpty() && only != kind.name)
            continue;
        std::vector<std::vector<fixture::Judged>> judged (kind.takes.size());
        std::vector<std::vector<EditNote>> found (kind.takes.size());
        std::vector<std::vector<fixture::SungNote>> truth (kind.takes.size());
        std::atomic<size_t> next { 0 };
        std::vector<std::thread> threads;
        for (int j = 0; j < jobs; ++j)
            threads.emplace_back ([&] {
                for (size_t i; (i = next++) < kind.takes.size();)
                {
                    const auto& t = kind.takes[i];
                    const auto sung = fixture::singTake (t.sampleRate, t.notes, t.style);
                    found[i] = detectNotes (analyseClip (sung.samples.data(), (int) sung.samples.size(), sung.sampleRate, 0.0));
                    judged[i] = fixture::judgeNotes (sung, found[i]);
                    truth[i] = sung.notes;
                }
            });
        for (auto& t : threads)
            t.join();

        Tally all, beside;
        for (size_t i = 0; i < kind.takes.size(); ++i)
            for (size_t n = 0; n < judged[i].size(); ++n)
            {
                const auto& j = judged[i][n];
                all.add (j);
                if (juce::String (kind.name) == "mixed" && besideHeld (kind.takes[i].notes, n))
                    beside.add (j);
                if (list && ! j.right)
                {
                    const auto& s = truth[i][n];
                    std::printf ("    %s take %zu note %zu: %.3f-%.3f at %.0f (%.0f ct at %.1f Hz): found %d, %s, covered %.0f %%, %+.0f ct\n", kind.name,
                                 i, n, s.start, s.end, s.midi, kind.takes[i].notes[n].vibratoCents, kind.takes[i].notes[n].vibratoRate, j.found,
                                 j.spanning ? "spanning" : "own", 100.0 * j.covered, 100.0 * j.error);
                }
            }
        if (list)
            for (size_t i = 0; i < kind.takes.size(); ++i)
                if (std::any_of (judged[i].begin(), judged[i].end(), [] (const auto& j) { return ! j.right; }))
                {
                    std::printf ("    %s take %zu found:", kind.name, i);
                    for (const auto& n : found[i])
                        std::printf (" %.3f-%.3f %.2f", n.start, n.end, (double) n.sungPitch);
                    std::printf ("\n");
                }
        all.print (kind.name);
        if (beside.sung > 0)
            beside.print ("  beside held");
        met &= all.right >= 0.97 * all.sung;
    }
    std::printf ("(%.0f s)\n", (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    return met ? 0 : 1;
}
