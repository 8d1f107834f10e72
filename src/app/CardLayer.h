#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Paints a dialog's dimmed surroundings, its card and what on the card never changes, quickly and
// pixel for pixel as painting them directly would. Inside its rounded corners the card is opaque,
// so what is drawn there does not depend on the window beneath: it is drawn once per card
// rectangle and key into an image and then only copied. The ring around the card (dim and
// shadow) and the card's four corners, where it blends into the dim, are painted every time.
class CardLayer
{
public:
    // Draws the card (ModalOverlay::drawCard) and the fixed content on it, nothing outside it.
    using Painter = std::function<void (juce::Graphics&)>;

    // The dim over the whole clip, then the card. Copies in paints of JUCE's software renderer
    // whose clip holds the whole card, at any scale (the image is kept in the target's pixels);
    // others are drawn directly. `key` names what the fixed content depends on besides the card's
    // rectangle; a new key, rectangle or transform draws the image anew.
    void paint (juce::Graphics&, juce::Rectangle<int> card, const juce::String& key, const Painter& paintFixed);

    // Off: everything is painted directly each time (what the image must reproduce).
    void setCaching (bool shouldCache);
    void forget() { image = {}; }

private:
    juce::Image image;
    juce::Rectangle<int> imageCard;
    juce::String imageKey;
    juce::AffineTransform imageTransform;
    bool caching = true;
};
