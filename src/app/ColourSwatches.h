#pragma once

#include "app/ActionMenu.h"

#include <functional>
#include <vector>

// The eight named colours that the track and clip menus offer, in menu order.
struct ColourSwatch
{
    juce::String name;
    juce::uint32 argb = 0;
};

const std::vector<ColourSwatch>& colourSwatches();

// Adds one item per swatch to the (sub)menu; the swatch equal to `current` is ticked, and
// choosing one runs apply with its ARGB value.
void addColourSwatches (MenuModel& menu, ActionList& actions, juce::uint32 current,
                        const std::function<void (juce::uint32)>& apply);
