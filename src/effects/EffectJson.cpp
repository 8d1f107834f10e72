#include "effects/EffectJson.h"

#include "effects/EffectProcessor.h"
#include "effects/EffectSlots.h"
#include "effects/EffectTypes.h"

#include <cmath>
#include <cstdlib>

namespace brenvo
{
namespace
{
const juce::Identifier typeKey ("type"), nameKey ("name"), onKey ("on"), strengthKey ("strength"),
    levelKey ("level"), paramsKey ("params"), linkKey ("link"), pluginKey ("plugin"), stateKey ("state");

// A number, a boolean or a text holding exactly one number; anything else is unusable.
bool readNumber (const juce::var& v, double& result)
{
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
    {
        result = (double) v;
    }
    else if (v.isString())
    {
        const auto text = v.toString().trim();
        if (text.isEmpty())
            return false;

        const auto utf8 = text.toStdString();
        char* end = nullptr;
        result = std::strtod (utf8.c_str(), &end);
        if (end != utf8.c_str() + utf8.size())
            return false;
    }
    else
    {
        return false;
    }

    return std::isfinite (result);
}

// Out-of-range values would reach the block runner as is: a level of 100 is an infinite gain.
float readUnit (const juce::var& v, float fallback)
{
    double d = 0.0;
    return readNumber (v, d) ? (float) juce::jlimit (0.0, 1.0, d) : fallback;
}

bool readBool (const juce::var& v, bool fallback)
{
    if (v.isBool() || v.isInt() || v.isInt64() || v.isDouble() || v.isString())
        return (bool) v;
    return fallback;
}

// Scalars convert to text as juce::var does; objects and arrays are unusable.
bool readText (const juce::var& v, juce::String& result)
{
    if (! (v.isString() || v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
        return false;
    result = v.toString();
    return true;
}

int readLink (const juce::var& v)
{
    double d = 0.0;
    if (! readNumber (v, d) || std::abs (d) >= 2147483647.0)
        return 0;
    return (int) d;
}
} // namespace

juce::var effectToVar (const Effect& effect)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    // A slot without a block (never made by the factory) still writes a readable object.
    static const EffectParams defaults;
    const auto& p = effect.params != nullptr ? *effect.params : defaults;

    object->setProperty (typeKey, effectTypeInfo (effect.type).id);
    object->setProperty (nameKey, effect.name);
    object->setProperty (onKey, p.on.load());
    object->setProperty (strengthKey, (double) p.strength.load());
    object->setProperty (levelKey, (double) p.level.load());

    juce::Array<juce::var> values;
    for (const auto& v : p.params)
        values.add ((double) v.load());
    object->setProperty (paramsKey, values);

    if (effect.link != 0)
        object->setProperty (linkKey, effect.link);

    if (effect.type == EffectType::plugin)
    {
        object->setProperty (pluginKey, effect.plugin);

        // A plug-in that is not (yet) running writes back the state it was read with, so saving
        // never loses its settings.
        if (effect.processor != nullptr)
            object->setProperty (stateKey, effect.processor->getState().toBase64Encoding());
        else if (effect.hasKeptState || effect.keptState.isNotEmpty())
            object->setProperty (stateKey, effect.keptState);
    }

    return result;
}

bool effectFromVar (const juce::var& value, Effect& out, int id, EffectLinkMap& links)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return false;

    const auto& typeValue = object->getProperty (typeKey);
    int type = 0;
    if (! typeValue.isString() || ! effectTypeFromId (typeValue.toString(), type))
        return false;

    auto e = makeEffect (type, id);
    const auto& info = effectTypeInfo (type);

    readText (object->getProperty (nameKey), e.name);

    // A loaded pitch correction holds exactly what was saved; the new-effect style does not apply.
    if (type == EffectType::tune)
        for (int i = 0; i < info.paramCount; ++i)
            e.params->params[(size_t) i].store (info.params[(size_t) i].defaultValue);

    const int link = readLink (object->getProperty (linkKey));
    const auto shared = link != 0 ? links.find (link) : links.end();

    if (shared != links.end() && shared->second != nullptr)
    {
        // The first object of a group defines the values every member shares.
        e.params = shared->second;
    }
    else
    {
        auto& p = *e.params;
        p.on.store (readBool (object->getProperty (onKey), true));
        p.strength.store (readUnit (object->getProperty (strengthKey), info.defaultStrength));
        p.level.store (readUnit (object->getProperty (levelKey), p.level.load()));

        if (const auto* values = object->getProperty (paramsKey).getArray())
            for (int i = 0; i < juce::jmin (numEffectParams, values->size()); ++i)
                p.params[(size_t) i].store (readUnit (values->getReference (i), p.params[(size_t) i].load()));

        if (link != 0)
            links[link] = e.params;
    }

    e.link = link;

    if (type == EffectType::plugin)
    {
        readText (object->getProperty (pluginKey), e.plugin);

        juce::String stateText;
        readText (object->getProperty (stateKey), stateText);

        if (deferPluginLoading())
        {
            e.hasKeptState = true;
            e.keptState = stateText;
        }
        else
        {
            juce::MemoryBlock state;
            if (! state.fromBase64Encoding (stateText))
                state.reset();

            if (auto& factory = pluginEffectFactory())
                e.processor = factory (e.plugin, state);

            if (e.processor == nullptr)
            {
                // Not installed or blocked: the slot stays silent but keeps its settings for the
                // next save.
                e.params->on.store (false);
                e.keptState = stateText;
            }
        }
    }

    out = std::move (e);
    return true;
}

juce::var effectChainToVar (const std::vector<Effect>& chain)
{
    juce::Array<juce::var> values;
    for (const auto& e : chain)
        values.add (effectToVar (e));
    return values;
}

std::vector<Effect> effectChainFromVar (const juce::var& value, const std::function<int()>& newId, EffectLinkMap& links)
{
    std::vector<Effect> chain;

    if (const auto* values = value.getArray())
    {
        chain.reserve ((size_t) values->size());

        for (const auto& element : *values)
        {
            const int id = newId ? newId() : 0;
            Effect e;
            if (effectFromVar (element, e, id, links))
                chain.push_back (std::move (e));
        }
    }

    return chain;
}
} // namespace brenvo
