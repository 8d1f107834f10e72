// The 33 ms timer. The steps here are those the shell needs already; the meters, the
// playhead, automation recording and the other panel updates join them with their owners.
#include "app/MainComponent.h"

#include "effects/VoiceProfile.h"
#include "effects/plugins/PluginEffect.h"

void MainComponent::timerCallback()
{
    ++timerTicks;

    writeAutosave();
    brenvo::servicePluginEffects();

    juce::String ignored; // a failed profile save is tried again at the next request and at quit
    VoiceProfile::instance().saveIfRequested (ignored);

    if (masterPanel.statusText != deviceError)
    {
        masterPanel.statusText = deviceError;
        masterPanel.repaint();
    }
}
