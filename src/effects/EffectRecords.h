#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace brenvo
{
class EffectProcessor;

enum EffectType : int
{
    eq = 0,
    compressor = 1,
    limiter = 2,
    reverb = 3,
    delay = 4,
    saturation = 5,
    chorus = 6,
    gate = 7,
    deesser = 8,
    tune = 9,
    plugin = 10
};

constexpr int numEffectTypes = 11;
constexpr int numEffectParams = 24;

// The live, normalised values of one effect, shared by the UI (atomic stores, no lock), the
// audio thread and every slot of the same link group.
struct EffectParams
{
    EffectParams();

    std::atomic<bool> on { true };
    std::atomic<float> strength { 1.0f };
    std::atomic<float> level { 0.6667f };
    std::array<std::atomic<float>, numEffectParams> params;
};

// One slot of an effect chain. Copies share the parameter block and the processor.
struct Effect
{
    int id = 0;
    int type = EffectType::eq;
    juce::String name;
    std::shared_ptr<EffectParams> params;
    std::shared_ptr<EffectProcessor> processor;
    int link = 0;
    juce::String plugin;
    bool hasKeptState = false;
    juce::String keptState;
};

using EffectChain = std::vector<Effect>;

// The most effects a chain takes in one piece (a preset): several times any chain built by hand
// (a mixing desk has 8 to 16 inserts a channel), while its processors, up to about 1 MB of delay
// lines each at 192 kHz, still prepare in moments on the message thread.
constexpr int maxChainEffects = 64;
} // namespace brenvo
