#pragma once

#include "platform/Surrogates.h"

#include <juce_core/juce_core.h>

namespace brenvo::test
{
// A value juce::JSON::parse read, as the program's parser reads the same text: the framework keeps
// an escaped pair of surrogates as two lone ones, where the program reads the pair's character
// (lone ones both keep). Only for text without surrogates of its own (the guarded reader marks
// them), where they come from escapes.
inline juce::var frameworkValueAsRead (const juce::var& value)
{
    const auto resolved = [] (const juce::String& text) {
        juce::String r;
        return joinSurrogatePairs (text, r) ? r : text;
    };
    if (value.isString())
        return resolved (value.toString());
    if (const auto* items = value.getArray())
    {
        juce::Array<juce::var> copy;
        for (const auto& item : *items)
            copy.add (frameworkValueAsRead (item));
        return copy;
    }
    if (auto* object = value.getDynamicObject())
    {
        auto* copy = new juce::DynamicObject();
        for (const auto& property : object->getProperties())
            copy->setProperty (resolved (property.name.toString()), frameworkValueAsRead (property.value));
        return juce::var (copy);
    }
    return value;
}
} // namespace brenvo::test
