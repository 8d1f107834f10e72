// The master panel's reference recording: its menu, the chooser, the load on a worker thread,
// A/B and matching the master EQs to it.
#include "panels/MasterPanel.h"

#include "engine/ReferenceLoader.h"
#include "panels/ReferenceMatch.h"
#include "platform/FileChoosers.h"
#include "platform/UserFolders.h"

namespace
{
// The one load that runs, whichever panel started it: both panels show its progress, and either
// cancels it. Message thread only.
MasterPanel* loadingPanel = nullptr;
// Points into the loader that loadingPanel owns. The two pointers are set together and cleared
// together, so one is null exactly when the other is, outside those few lines.
const ReferenceLoader* runningLoad = nullptr;

juce::String cz (const char* text) { return juce::String::fromUTF8 (text); }

// Twenty polls a second while a load runs.
constexpr int loadPollMs = 50;
} // namespace

// Gives an empty name without a reference; referenceButtonText passes that on to buttonText.
juce::String MasterPanel::currentReferenceName() const
{
    auto& engine = actions->mixEngine();
    if (! engine.hasReference.load() || engine.referenceSource == nullptr)
        return {};
    return brenvo::reference::displayName (engine.referenceSource->file);
}

bool MasterPanel::isAnyReferenceLoading() { return runningLoad != nullptr; }

juce::String MasterPanel::referenceButtonText() const
{
    // A running load takes precedence over the name of a reference already in use, and shows in
    // this panel even if the other one started it.
    if (runningLoad != nullptr)
        return brenvo::reference::buttonText (true, runningLoad->getProgress(), {});
    return brenvo::reference::buttonText (false, 0.0, currentReferenceName());
}

juce::PopupMenu MasterPanel::referenceMenu()
{
    namespace ref = brenvo::reference;
    auto& engine = actions->mixEngine();
    const bool loaded = engine.hasReference.load();
    juce::PopupMenu menu;
    menu.addItem (ref::loadItemId, cz ("Načíst referenční skladbu…"));
    // While a load runs, removing means cancelling it.
    menu.addItem (ref::removeItemId, "Odebrat referenci", loaded || runningLoad != nullptr);
    // Matching compares long-term averages, so besides a reference it needs more than
    // matchMinimumBlocks measured blocks of the mix.
    menu.addItem (ref::matchItemId, cz ("Doladit master podle reference (nejdřív přehraj skladbu)"),
                  loaded && engine.longTermCount.load() > ref::matchMinimumBlocks);
    return menu;
}

void MasterPanel::showReferenceMenu()
{
    juce::Component::SafePointer<MasterPanel> safe (this);
    referenceMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this)
                                       .withTargetScreenArea (localAreaToGlobal (L.referenceButton.toNearestInt())),
                                   [safe] (int id) {
                                       if (safe != nullptr)
                                           safe->onReferenceMenu (id);
                                   });
}

void MasterPanel::onReferenceMenu (int id)
{
    namespace ref = brenvo::reference;
    if (id == ref::matchItemId)
        matchReference();
    else if (id == ref::removeItemId)
    {
        // The cancel goes to the panel that owns the load, which may not be this one. A reference
        // already in use stays then; removing it takes a second choice from the menu.
        if (loadingPanel != nullptr)
            loadingPanel->cancelLoad();
        else
            actions->mixEngine().setReference (nullptr, -14.0f);
        repaint();
    }
    else if (id == ref::loadItemId)
        chooseReference();
}

void MasterPanel::chooseReference()
{
    // Held as a member because the dialog outlives this call; a local chooser would be destroyed
    // on return, while the dialog is still open.
    chooser = std::make_unique<juce::FileChooser> (cz ("Referenční skladba"), brenvo::platform::musicFolder(),
                                                   "*.wav;*.mp3;*.flac;*.aiff;*.ogg");
    juce::Component::SafePointer<MasterPanel> safe (this);
    brenvo::platform::launchChooser (*this, *chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc) {
                              if (safe != nullptr)
                                  safe->loadReference (fc.getResult());
                          });
}

void MasterPanel::loadReference (const juce::File& file)
{
    if (const auto problem = brenvo::frameworkPathProblem (file); problem.isNotEmpty())
    {
        actions->mixShowMessage (cz ("Referenci se nepodařilo načíst"), problem);
        return;
    }
    // A dismissed chooser hands over an empty File, which ends here without a message and leaves a
    // running load alone.
    if (file == juce::File() || file.isDirectory())
        return;

    // A new load replaces one still running, in either panel.
    if (loadingPanel != nullptr)
        loadingPanel->cancelLoad();

    // Comes after the cancel above, which clears the shared pointers; the other way round, they
    // would lose the new load. The timer then polls until pollReferenceLoad ends it.
    loader = std::make_unique<ReferenceLoader> (actions->mixFormatManager(), file);
    loadingPanel = this;
    runningLoad = loader.get();
    startTimer (loadPollMs);
    repaint();
}

// Serves finished loads as well as cancelled ones: it is the one place here that stops the timer,
// destroys the loader and clears the shared pointers. Calling it with no loader is harmless.
void MasterPanel::cancelLoad()
{
    stopTimer();
    if (loader == nullptr)
        return;
    loader.reset(); // cancels and waits for the worker, which stops within one block
    if (loadingPanel == this)
    {
        loadingPanel = nullptr;
        runningLoad = nullptr;
    }
    repaint();
}

void MasterPanel::timerCallback()
{
    pollReferenceLoad();
}

// One timer tick of a load. Unfinished, it only refreshes the button's progress; finished, it
// hands the source to the engine, reports the error, or ends quietly if the load was cancelled.
void MasterPanel::pollReferenceLoad()
{
    if (loader == nullptr)
    {
        stopTimer();
        return;
    }
    if (! loader->isFinished())
    {
        repaint (L.referenceButton.getSmallestIntegerContainer());
        return;
    }

    auto& engine = actions->mixEngine();
    // When setReference refuses, the early return keeps both loader and timer, so the same result
    // is offered again 50 ms later.
    if (loader->source != nullptr)
    {
        // An export holds the project lock: the result waits for the next tick.
        if (! engine.setReference (loader->source, loader->storedLoudness(), loader->measure.bands))
            return;
        // A file cut off short plays as far as it goes, and says so as an import does.
        const auto warning = loader->warning;
        // This destroys the loader, so the warning had to be copied first. The message comes last,
        // when the shared state is already cleared.
        cancelLoad();
        if (warning.isNotEmpty())
            actions->mixShowMessage (cz ("Zvuk je poškozený"), warning);
        return;
    }
    else if (! loader->cancelled)
    {
        // Path and reason are copied because cancelLoad destroys the loader that holds them.
        const auto path = loader->file.getFullPathName();
        const auto reason = loader->error;
        cancelLoad();
        actions->mixShowMessage (cz ("Referenci se nepodařilo načíst"), reason.isEmpty() ? path : path + "\n" + reason);
        return;
    }
    cancelLoad();
}

void MasterPanel::toggleAb()
{
    auto& engine = actions->mixEngine();
    if (! engine.hasReference.load())
        return;
    engine.setReferenceActive (! engine.abActive.load());
    repaint();
}

// Derives EQ offsets from the mix's long-term bands and the reference's, then applies them as one
// undoable change. Only the reference is tested here; the measured amount is checked by the menu
// item that leads here.
void MasterPanel::matchReference()
{
    namespace ref = brenvo::reference;
    auto& engine = actions->mixEngine();
    if (! engine.hasReference.load())
        return;

    ref::Bands mix {}, reference {};
    for (size_t b = 0; b < mix.size(); ++b)
        mix[b] = engine.longTermBandRms[b].load();
    reference = engine.referenceBandRms; // written only by the message thread

    const auto offsets = ref::matchOffsets (mix, reference);
    // The offsets are worked out beforehand, so the undo step sits directly before the change to
    // the project.
    actions->mixPushUndo();
    ref::applyOffsets (actions->mixProject(), offsets);
    actions->mixChanged();
    actions->mixShowMessage (cz ("Master doladěn podle reference"), ref::matchMessage (offsets));
    repaint();
}
