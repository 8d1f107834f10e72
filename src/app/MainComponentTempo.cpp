// The tempo dialog and the two edits it makes to the song's one tempo map. Tempo edits are not
// undone; they change the map under the project lock, which the audio thread reads it under.
#include "app/MainComponent.h"

#include "app/TempoOverlay.h"

#include <algorithm>

void MainComponent::openTempoDialog (int bar)
{
    if (overlay != nullptr)
        return;
    bar = std::max (bar, 0);

    brenvo::TempoPoint shown;
    bool canDelete = false;
    for (auto& p : project.tempoMap)
    {
        if (p.bar <= bar)
            shown = p;
        canDelete = canDelete || p.bar == bar;
    }
    shown.bar = bar;

    juce::Component::SafePointer<MainComponent> self (this);
    showOverlay (std::make_unique<TempoOverlay> (
        shown, canDelete,
        [self] (brenvo::TempoPoint point)
        {
            if (self != nullptr)
                self->saveTempoPoint (point);
        },
        [self] (int atBar)
        {
            if (self != nullptr)
                self->deleteTempoPoint (atBar);
        },
        [self]
        {
            if (self != nullptr)
                self->closeOverlay();
        }));
}

void MainComponent::saveTempoPoint (const brenvo::TempoPoint& point)
{
    bool saved = false;
    {
        const brenvo::ScopedLock hold (project.lock);
        saved = brenvo::setTempoPoint (project.tempoMap, point);
    }
    if (! saved)
    {
        // A song holding more would be cut when it is opened again.
        showMessage (juce::String::fromUTF8 ("Změnu tempa nejde přidat"),
                     juce::String::fromUTF8 ("Skladba už má ") + juce::String (brenvo::maxTempoPoints)
                         + juce::String::fromUTF8 (" změn tempa a víc jich Brenvo neudrží. Uprav některou stávající, nebo nějakou smaž."),
                     {});
        return;
    }
    tempoMapChanged();
}

void MainComponent::deleteTempoPoint (int bar)
{
    if (bar > 0)
    {
        const brenvo::ScopedLock hold (project.lock);
        auto& map = project.tempoMap;
        map.erase (std::remove_if (map.begin(), map.end(), [bar] (const brenvo::TempoPoint& p) { return p.bar == bar; }),
                   map.end());
    }
    tempoMapChanged();
}

void MainComponent::tempoMapChanged()
{
    unsavedChanges = true;
    pianoRoll.repaint();
    stepSequencer.repaint();
    repaint();
}
