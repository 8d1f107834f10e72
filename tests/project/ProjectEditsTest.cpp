/*
 * Checks two edits of a Project: createMidiTrack, which returns a new track with its own
 * synthesiser without adding it, and setMasterPreset, which rebuilds the whole master chain. The
 * preset tests check the stored number, the effects it builds, their parameters and their ids. The
 * last test holds the project's lock in one thread while another sets a preset, so the swap has to
 * wait for the lock.
 */
#include "effects/EffectRecords.h"
#include "engine/synth/Instrument.h"
#include "project/Project.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace brenvo;

TEST (ProjectEdits, MidiTracksAreNamedAfterTheirInstrument)
{
    struct Case { int n, type; const char* name; juce::uint32 colour; int expectedType; };
    // The colour follows the track number, not the instrument: numbers 2 and 8 share one, while 1
    // to 6 all differ.
    const Case cases[] = {
        { 3, 4, "Bicí 3", 0xff7d7af7, 4 },
        { 1, 0, "Syntezátor 1", 0xffa05cf2, 0 },
        { 2, 1, "Basa 2", 0xffcf6fe0, 1 },
        { 8, 2, "Elektrické piano 8", 0xffcf6fe0, 2 },
        { 4, 3, "Drnkání 4", 0xff98a0c0, 3 },
        // A type outside the table falls to its nearest end instead of a nameless track.
        { 5, 9, "Bicí 5", 0xffbda2ff, 4 },
        { 6, -1, "Syntezátor 6", 0xffe070b0, 0 },
    };

    Project p;
    for (const auto& c : cases)
    {
        // nextId holds the last id handed out, so the new track must get exactly one more.
        const int before = p.nextId;
        const Track t = p.createMidiTrack (c.n, c.type);
        EXPECT_EQ (t.name, juce::String::fromUTF8 (c.name));
        EXPECT_EQ (t.colour, c.colour) << c.name;
        EXPECT_EQ (t.kind, 1);
        ASSERT_NE (t.instrument, nullptr);
        EXPECT_EQ (t.instrument->getType(), c.expectedType);
        EXPECT_EQ (t.uid, before + 1);
        EXPECT_EQ (t.volume, 0.8f);
        EXPECT_EQ (t.height, 76.0f);
    }
    EXPECT_EQ (p.tracks.size(), 1u); // not added

    // Every track gets a synthesiser of its own.
    EXPECT_NE (p.createMidiTrack (1, 0).instrument, p.createMidiTrack (1, 0).instrument);
}

TEST (ProjectEdits, MasterPresetsBuildTheirChains)
{
    struct Case { int asked, stored; std::vector<int> types; };
    const Case cases[] = {
        { 0, 0, {} },
        { 1, 1, { EffectType::eq, EffectType::compressor, EffectType::limiter } },
        { 2, 2, { EffectType::eq, EffectType::compressor, EffectType::limiter } },
        { 3, 3, { EffectType::eq, EffectType::limiter } },
        { 7, 3, { EffectType::eq, EffectType::limiter } },
        { -2, 0, {} },
    };

    // One project serves all cases, so a preset also has to clear the chain before it: the last
    // case, -2, is stored as 0 and empties the two effects left by 7, which was stored as 3.
    Project p;
    for (const auto& c : cases)
    {
        p.setMasterPreset (c.asked);
        EXPECT_EQ (p.masterPreset, c.stored) << c.asked;
        ASSERT_EQ (p.masterChain.size(), c.types.size()) << c.asked;
        for (size_t i = 0; i < c.types.size(); ++i)
        {
            EXPECT_EQ (p.masterChain[i].type, c.types[i]);
            ASSERT_NE (p.masterChain[i].params, nullptr);
            ASSERT_NE (p.masterChain[i].processor, nullptr);
            EXPECT_EQ (p.masterChain[i].params->strength.load(), 1.0f);
        }
    }
}

TEST (ProjectEdits, MasterPresetValuesAndFreshIds)
{
    Project p;
    p.setMasterPreset (2);
    const auto& eq = *p.masterChain[0].params;
    const float eqValues[] = { 0.5625f, 0.5f, 0.583f, 0.5f, 0.45f, 0.15f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (eq.params[(size_t) i].load(), eqValues[i]) << i;
    const auto& comp = *p.masterChain[1].params;
    EXPECT_EQ (comp.params[1].load(), 0.326f);
    EXPECT_EQ (comp.params[4].load(), 0.11f);
    const auto& limiter = *p.masterChain[2].params;
    EXPECT_EQ (limiter.params[0].load(), 0.9167f);
    EXPECT_EQ (limiter.params[1].load(), 0.4f);
    EXPECT_EQ (limiter.params[2].load(), 0.5f);

    // Parameters the preset does not list keep the factory's values: the Jemně EQ has its own.
    p.setMasterPreset (3);
    EXPECT_EQ (p.masterChain[0].params->params[5].load(), 0.1f);
    EXPECT_EQ (p.masterChain[1].params->params[1].load(), 0.06f);

    // The set starts with the first track's uid because tracks and effects draw from the same
    // counter.
    std::set<int> ids { p.tracks[0].uid };
    for (int round = 0; round < 3; ++round)
    {
        p.setMasterPreset (1);
        for (const auto& e : p.masterChain)
            EXPECT_TRUE (ids.insert (e.id).second) << "id " << e.id << " drawn twice";
    }
    // Equal to the highest id seen, so the counter moved for nothing else.
    EXPECT_EQ (p.nextId, *ids.rbegin());
}

TEST (ProjectEdits, MasterPresetWaitsForTheLock)
{
    Project p;
    {
        const ScopedLock held (p.lock); // re-entrant for its owner
        p.setMasterPreset (1);
    }
    EXPECT_EQ (p.masterChain.size(), 3u);

    p.lock.enter();
    std::atomic<bool> done { false };
    std::thread panel ([&] { p.setMasterPreset (3); done = true; });
    // The pause gives the other thread time to reach the lock. If it starts late, done is still
    // false, so a slow machine cannot fail the check.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (done.load());
    EXPECT_EQ (p.masterChain.size(), 3u); // the audio thread's view stays whole meanwhile
    // The lock has to go before the join, or both threads would wait for each other.
    p.lock.exit();
    panel.join();
    EXPECT_EQ (p.masterPreset, 3);
    EXPECT_EQ (p.masterChain.size(), 2u);
}
