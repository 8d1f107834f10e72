#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where desktop windows of the program (plug-in editors) go: a cascade for new ones and the
// user area of their display as the limit.

// Bounds moved (and, when too large, shrunk) into the user area; unchanged when inside it.
juce::Rectangle<int> constrainedBounds (juce::Rectangle<int> window, juce::Rectangle<int> userArea);

// How far the n-th open window (counting from 1) moves from the centre: six steps of (32, 28),
// then the seventh starts at the centre again.
juce::Point<int> cascadeOffset (int openWindows);

// Keeps a desktop window inside the user area of the display it is on (else the main one).
void constrainToDisplay (juce::Component& window);
