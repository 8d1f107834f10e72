// The chain edits on plain track lists: ids, link groups, shared and own parameter blocks, the
// places where copies land, and plug-ins that cannot be created again.

#include "effects/EffectSlots.h"
#include "effects/PluginStandIns.h"
#include "project/EffectEdits.h"

#include <gtest/gtest.h>

using namespace brenvo;
using brenvo::effectstest::PluginScope;

namespace
{
// The list's elements are copied, but the copies share processors and parameter blocks with the
// temporaries. Once the calling statement ends, the track's slots are the remaining owners.
Track trackWith (std::initializer_list<Effect> effects)
{
    Track t;
    t.effects = effects;
    return t;
}

// A plug-in slot as a loaded song holds it; "missing" names one this computer does not have.
Effect pluginSlot (int id, const juce::String& description)
{
    // The stub is put in directly, not through the plug-in factory, so even a "missing" slot has a
    // live processor and it is the copying that fails.
    auto e = makeEffect (EffectType::plugin, id);
    e.plugin = description;
    e.processor = std::make_shared<effectstest::StubPlugin> (juce::MemoryBlock ("state", 5));
    return e;
}

// Keeps the chain's order, so comparing against a list of ids checks positions as well as
// membership.
std::vector<int> ids (const std::vector<Effect>& chain)
{
    std::vector<int> result;
    for (const auto& e : chain)
        result.push_back (e.id);
    return result;
}
} // namespace

TEST (EffectEdits, CopiesTakeNewIdsAndLinkGroupsAsAsked)
{
    const PluginScope plugins;
    // Worked through for the fourth row: the sources start in groups 0, 3 and 0 with lastLink at
    // 5, so the first takes 6, the second keeps 3 and the third takes 7, which is also the final
    // lastLink.
    struct Case
    {
        const char* what;
        int effectId;          // -1: all
        bool linked;
        int sourceGroupOfB;    // link group the second source effect starts in
        int target;            // track index; 0 is the source itself
        std::vector<int> expectedTargetIds;
        // Linking writes to the source too: one without a group gets the new group along with its
        // copy.
        std::vector<int> expectedSourceLinks;
        int expectedLastLink;
    };
    // Source chain ids 1 (equaliser), 2 (compressor), 3 (plug-in); the target track 1 holds 4. lastLink starts at 5.
    const Case cases[] = {
        { "all unlinked", -1, false, 0, 1, { 4, 11, 12, 13 }, { 0, 0, 0 }, 5 },
        { "one linked takes a new group", 2, true, 0, 1, { 4, 11 }, { 0, 6, 0 }, 6 },
        { "one linked that is grouped keeps its group", 2, true, 3, 1, { 4, 11 }, { 0, 3, 0 }, 5 },
        { "all linked: a new group for each without one", -1, true, 3, 1, { 4, 11, 12, 13 }, { 6, 3, 7 }, 7 },
        { "onto the same track", -1, false, 0, 0, { 1, 2, 3, 11, 12, 13 }, { 0, 0, 0 }, 5 },
        { "an effect that is not there", 99, true, 0, 1, { 4 }, { 0, 0, 0 }, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built anew for each row, since the edit changes the source's links as well as the
        // target's chain.
        std::vector<Track> tracks { trackWith ({ makeEffect (EffectType::eq, 1), makeEffect (EffectType::compressor, 2), pluginSlot (3, "gain") }),
                                    trackWith ({ makeEffect (EffectType::reverb, 4) }) };
        tracks[0].effects[1].link = c.sourceGroupOfB;
        // Gives the source a value set after creation, which an unlinked copy's own block has to
        // carry over.
        tracks[0].effects[0].params->params[0].store (0.25f);
        // Both counters hold the last number handed out and are raised before use, so the first
        // copy gets id 11 and the first new group is 6.
        int nextId = 10, lastLink = 5;

        // The copies are built first, which needs nextId but leaves the tracks alone; groups are
        // given out in the edit, which is why lastLink goes there.
        auto copies = makeEffectCopies (tracks, c.target, 0, c.effectId, c.linked, nextId);
        // Nothing is published before the edit under the lock.
        EXPECT_EQ (tracks[(size_t) c.target].effects.size(), c.target == 0 ? 3u : 1u);
        copyEffectsEdit (tracks, std::move (copies), lastLink);

        const auto& target = tracks[(size_t) c.target].effects;
        EXPECT_EQ (ids (target), c.expectedTargetIds);
        EXPECT_EQ (lastLink, c.expectedLastLink);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (tracks[0].effects[i].link, c.expectedSourceLinks[i]) << "source " << i;

        // Each copy: its source's group and block when linked, else its own block with the same values.
        const size_t firstCopy = c.target == 0 ? 3 : 1;
        // In the row with the unknown effect the target still has one effect, so this loop does
        // not run.
        for (size_t i = firstCopy; i < target.size(); ++i)
        {
            const auto& copy = target[i];
            // Copies have new ids, so the source is found by type, which works because the three
            // source effects differ in type. On the same track the originals come first and are
            // found before their copies.
            const auto& source = *std::find_if (tracks[0].effects.begin(), tracks[0].effects.end(),
                                                [&] (const Effect& e) { return e.type == copy.type; });
            ASSERT_NE (copy.processor, nullptr);
            // Linked effects share the parameter block but not the processor.
            EXPECT_NE (copy.processor, source.processor);
            if (c.linked)
            {
                EXPECT_EQ (copy.params, source.params);
                EXPECT_EQ (copy.link, source.link);
            }
            else
            {
                EXPECT_NE (copy.params, source.params);
                EXPECT_EQ (copy.link, 0);
                effectstest::expectSameValues (*copy.params, *source.params);
            }
        }
    }
}

TEST (EffectEdits, LinkedCopiesShareValuesAndUnlinkingKeepsThem)
{
    std::vector<Track> tracks { trackWith ({ makeEffect (EffectType::eq, 1) }), trackWith ({}) };
    int nextId = 1, lastLink = 0;
    copyEffectsEdit (tracks, makeEffectCopies (tracks, 1, 0, 1, true, nextId), lastLink);
    // These references last only as long as neither chain gains or loses an effect; unlinking
    // changes the slot in place.
    auto& original = tracks[0].effects[0];
    auto& copy = tracks[1].effects[0];

    copy.params->params[0].store (0.9f); // a knob moved on either moves both
    EXPECT_EQ (original.params->params[0].load(), 0.9f);

    // The new block is prepared from the current values before the edit, which then installs this
    // very block in the slot.
    auto own = ownParamsFor (tracks, 1, copy.id);
    unlinkEffectEdit (tracks, 1, copy.id, own);
    EXPECT_EQ (copy.link, 0);
    EXPECT_EQ (copy.params, own);
    EXPECT_EQ (copy.params->params[0].load(), 0.9f);
    EXPECT_EQ (original.link, 1); // the group stays, with one member
    copy.params->params[0].store (0.1f);
    EXPECT_EQ (original.params->params[0].load(), 0.9f);

    // An unknown effect id and a track index past the end both give a null block.
    EXPECT_EQ (ownParamsFor (tracks, 1, 77), nullptr);
    EXPECT_EQ (ownParamsFor (tracks, 5, copy.id), nullptr);
}

TEST (EffectEdits, PlugInsThatCannotBeCreatedAgainAreLeftOut)
{
    const PluginScope plugins; // its factory fails for "missing"
    std::vector<Track> tracks { trackWith ({ pluginSlot (1, "missing"), makeEffect (EffectType::gate, 2) }), trackWith ({}) };
    int nextId = 10, lastLink = 0;

    // The failed plug-in copy uses up id 11, so the gate's copy gets 12.
    copyEffectsEdit (tracks, makeEffectCopies (tracks, 1, 0, -1, false, nextId), lastLink);
    ASSERT_EQ (tracks[1].effects.size(), 1u);
    EXPECT_EQ (tracks[1].effects[0].type, EffectType::gate);
    EXPECT_EQ (tracks[1].effects[0].id, 12);
    EXPECT_EQ (nextId, 12); // the id of the missing copy is not given back

    // The duplicate of the missing plug-in has no processor, and the edit then leaves the chain as
    // it was.
    duplicateEffectEdit (tracks, 0, 1, makeDuplicate (tracks, 0, 1, ++nextId));
    EXPECT_EQ (ids (tracks[0].effects), (std::vector<int> { 1, 2 }));

    // A slot whose plug-in never loaded has nothing to copy either.
    tracks[0].effects[0].processor.reset();
    // With a name the factory can create, the refusal has to come from the empty processor and not
    // from a failed creation.
    tracks[0].effects[0].plugin = "gain";
    copyEffectsEdit (tracks, makeEffectCopies (tracks, 1, 0, 1, true, nextId), lastLink);
    EXPECT_EQ (tracks[1].effects.size(), 1u);
}

TEST (EffectEdits, DuplicateLandsRightAfterItsEffectUnlinked)
{
    std::vector<Track> tracks { trackWith ({ makeEffect (EffectType::eq, 1), makeEffect (EffectType::delay, 2), makeEffect (EffectType::gate, 3) }) };
    // Puts the effect in a group so that the duplicate's link of 0 shows the group is not
    // inherited.
    tracks[0].effects[1].link = 4;
    tracks[0].effects[1].params->params[2].store (0.3f);

    duplicateEffectEdit (tracks, 0, 2, makeDuplicate (tracks, 0, 2, 9));
    EXPECT_EQ (ids (tracks[0].effects), (std::vector<int> { 1, 2, 9, 3 }));
    const auto& copy = tracks[0].effects[2];
    EXPECT_EQ (copy.link, 0);
    EXPECT_NE (copy.params, tracks[0].effects[1].params);
    EXPECT_EQ (copy.params->params[2].load(), 0.3f);
    EXPECT_EQ (copy.type, EffectType::delay);

    // Out of range or gone: nothing.
    duplicateEffectEdit (tracks, 3, 2, makeDuplicate (tracks, 0, 2, 10));
    // Both duplicates here are built from an existing effect; it is the destination, a missing
    // track or a missing effect, that makes the edit do nothing.
    duplicateEffectEdit (tracks, 0, 42, makeDuplicate (tracks, 0, 2, 11));
    // An unknown effect is reported through a null processor in the returned effect.
    EXPECT_EQ (makeDuplicate (tracks, 0, 42, 12).processor, nullptr);
    EXPECT_EQ (tracks[0].effects.size(), 4u);
}

TEST (EffectEdits, MovesStopAtTheEndsAndRemovalHandsTheEffectBack)
{
    // A step of +1 or -1 swaps the effect with its neighbour. At either end, or with an unknown
    // id, the order stays and the result is false.
    struct Case
    {
        int effectId, step;
        bool moved;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 1, -1, false, { 1, 2, 3 } },
        { 3, +1, false, { 1, 2, 3 } },
        { 1, +1, true, { 2, 1, 3 } },
        { 3, -1, true, { 1, 3, 2 } },
        { 7, +1, false, { 1, 2, 3 } },
    };
    for (const auto& c : cases)
    {
        std::vector<Track> tracks { trackWith ({ makeEffect (EffectType::eq, 1), makeEffect (EffectType::delay, 2), makeEffect (EffectType::gate, 3) }) };
        EXPECT_EQ (moveEffectEdit (tracks, 0, c.effectId, c.step), c.moved) << c.effectId << " by " << c.step;
        EXPECT_EQ (ids (tracks[0].effects), c.expected) << c.effectId << " by " << c.step;
    }

    std::vector<Track> tracks { trackWith ({ makeEffect (EffectType::eq, 1), makeEffect (EffectType::delay, 2), makeEffect (EffectType::gate, 3) }) };
    // Watches the processor without owning it, so its lifetime shows who still holds it.
    const std::weak_ptr<EffectProcessor> processor = tracks[0].effects[1].processor;
    // The effect moves out into the returned list, so its processor is destroyed when the caller
    // clears that list and not inside the edit.
    auto removed = removeEffectEdit (tracks, 0, 2);
    EXPECT_EQ (ids (tracks[0].effects), (std::vector<int> { 1, 3 }));
    ASSERT_EQ (removed.size(), 1u);
    EXPECT_FALSE (processor.expired()); // released by the caller, after the lock
    removed.clear();
    EXPECT_TRUE (processor.expired());
    // There is just one track, so index 1 is past the end; that gives an empty list, and the
    // negative index below gives false.
    EXPECT_TRUE (removeEffectEdit (tracks, 1, 1).empty());
    EXPECT_FALSE (moveEffectEdit (tracks, -1, 1, 1));
}
