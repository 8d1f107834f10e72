// The preset browser's state and actions; its painting is in PresetBrowserPaint.cpp.
#include "app/PresetBrowserOverlay.h"

#include "look/Palette.h"
#include "effects/EffectTypes.h"
#include "platform/FileNames.h"
#include "platform/FileChoosers.h"
#include "platform/UserFolders.h"

namespace brenvo
{
namespace
{
// Turns clicks, typed text and chosen files into preset loads, saves, deletions, imports and
// exports, and reports results in a timed status line. A Listing read from disk replaces entries,
// folders and favourites together; applyFilter then derives visible, a list of positions in
// entries, and selected, another such position. Long file work runs in a JobOverlay that hands its
// result back through a shared Outcome, and a set fileJob keeps a second job from starting. The
// track is reached through Host's callbacks. The mouse handlers rely on the layout made in resized
// and on the folder rows recorded while painting.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

constexpr int statusMs = 6000;

// The editor's own background and outlines are made transparent so that the rounded shapes the
// browser paints behind it show through. Call it before putting text in: juce::TextEditor applies
// setFont to text added afterwards, which is why the constructor styles nameEditor before setText.
void styleEditor (juce::TextEditor& editor, float fontHeight, const juce::String& placeholder)
{
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId })
        editor.setColour (id, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, Palette::text);
    editor.setFont (juce::Font (fontHeight));
    editor.setTextToShowWhenEmpty (placeholder, Palette::textDim);
    editor.setIndents (2, 4);
}

juce::String defaultChainName() { return cz ("Můj řetězec"); }

// An effect without a name of its own goes by its type's name, both in the one-effect menu and as
// the preset name saveEffectChoice falls back to.
juce::String slotName (const Effect& slot)
{
    return slot.name.isNotEmpty() ? slot.name : effectTypeInfo (slot.type).name;
}
} // namespace

PresetBrowserOverlay::PresetBrowserOverlay (Host hostToUse) : host (std::move (hostToUse))
{
    styleEditor (searchEditor, 14.5f, cz ("Hledat předvolbu nebo plugin…"));
    styleEditor (nameEditor, 14.0f, cz ("Název nové předvolby"));
    styleEditor (folderEditor, 13.0f, cz ("Název složky"));
    nameEditor.setText (defaultChainName(), juce::dontSendNotification);
    nameEditor.setSelectAllWhenFocused (true);

    // The scroll goes back to the top because the old offset belonged to the previous visible list
    // and could lie past the end of a shorter one.
    searchEditor.onTextChange = [this] { scroll = 0.0f; applyFilter(); repaint(); };
    searchEditor.onEscapeKey = [this] { close(); };
    nameEditor.onEscapeKey = [this] { close(); };
    folderEditor.onEscapeKey = [this] { cancelFolderEditing(); };
    folderEditor.onReturnKey = [this] { createFolderFromEditor(); };

    addAndMakeVisible (searchEditor);
    addAndMakeVisible (nameEditor);
    // Added without being shown: startFolderEditing makes it visible, and creating or cancelling
    // hides it again.
    addChildComponent (folderEditor);
    reload();
}

PresetBrowserOverlay::~PresetBrowserOverlay() = default;

void PresetBrowserOverlay::resized()
{
    layout = PresetBrowserLayout::forSize (getWidth(), getHeight());
    searchEditor.setBounds (layout.searchEditor);
    nameEditor.setBounds (layout.nameEditor);
    folderEditor.setBounds (layout.folderEditor);
    if (fileJob != nullptr)
        fileJob->setBounds (getLocalBounds());
}

//==============================================================================
// What the browser lists, read in one go: on the message thread, or by an import's worker.
struct PresetBrowserOverlay::Listing
{
    std::vector<PresetEntry> entries;
    juce::StringArray folders, favourites;

    // The braces fill the members by position. Folders and favourites have the same type, so
    // swapping them here or in the declaration would still compile and mix up the two lists.
    static Listing read() { return { loadAllPresets(), presetFolderNames(), readFavourites() }; }
};

void PresetBrowserOverlay::reload() { takeListing (Listing::read()); }

// Replaces the three lists and rebuilds what depends on them. The visible positions refer to the
// old entries until applyFilter has run, so nothing may use them in between. It does not repaint;
// callers do that, mostly through setStatus.
void PresetBrowserOverlay::takeListing (Listing&& listing)
{
    entries = std::move (listing.entries);
    folders = std::move (listing.folders);
    favourites = std::move (listing.favourites);
    countEntries();
    applyFilter();
}

void PresetBrowserOverlay::countEntries()
{
    // Counts cover the whole listing, whatever the filter shows. Indexing the map creates a
    // folder's count at 0, so three entries in one folder end at 3, and a folder without presets
    // gets no map entry at all.
    folderCounts.clear();
    favouriteCount = 0;
    for (const auto& entry : entries)
    {
        ++folderCounts[entry.folder];
        favouriteCount += favourites.contains (entry.key()) ? 1 : 0;
    }
}

// Rebuilds visible and moves the selection with it. The selected key is copied before the lists
// change; when the user alters the folder, category or query, that preset stays selected as long
// as it still passes.
void PresetBrowserOverlay::applyFilter()
{
    const auto* previous = selectedEntry();
    const auto selectedKey = previous != nullptr ? previous->key() : juce::String();
    const auto query = searchEditor.getText().trim();

    visible.clear();
    for (size_t i = 0; i < entries.size(); ++i)
        if (presetPasses (entries[i], folderFilter, category, query, favourites))
            visible.push_back ((int) i);

    selected = -1;
    for (int index : visible)
        if (selectedKey.isNotEmpty() && entries[(size_t) index].key() == selectedKey)
            selected = index;
    // If the earlier choice is gone, the first visible preset takes over. With nothing visible,
    // selected stays -1 and selectedEntry returns null, which loading, deleting and favouring
    // check for.
    if (selected < 0 && ! visible.empty())
        selected = visible.front();
}

const PresetEntry* PresetBrowserOverlay::selectedEntry() const
{
    // The pointer leads into entries, so it is valid until the next takeListing. Use it, or copy
    // what is needed from it, before calling reload.
    return selected >= 0 && selected < (int) entries.size() ? &entries[(size_t) selected] : nullptr;
}

void PresetBrowserOverlay::setStatus (const juce::String& text)
{
    status = text;
    // Starting a running juce::Timer restarts its countdown, so a second message set 4 s after the
    // first still gets its full 6 s.
    startTimer (statusMs);
    repaint();
}

void PresetBrowserOverlay::timerCallback()
{
    stopTimer();
    status.clear();
    repaint();
}

//==============================================================================
void PresetBrowserOverlay::close()
{
    // The callback is copied into the report, so running it needs no access to this browser. An
    // empty done is skipped.
    postReport ([done = host.done]
    {
        if (done)
            done();
    });
}

void PresetBrowserOverlay::dismiss()
{
    // Escape during an import or export stops it, not the browser.
    if (fileJob != nullptr)
        fileJob->requestCancel();
    else
        close();
}

void PresetBrowserOverlay::loadSelected (bool append)
{
    const auto* entry = selectedEntry();
    if (entry == nullptr || ! host.applyChain || ! host.newEffectId)
        return;

    // The chain is built and measured before anything is posted, so a failed or oversized load
    // leaves both the track and the browser as they were and shows just a status line.
    auto chain = buildPresetChain (*entry, host.newEffectId);
    if (chain.empty())
    {
        setStatus (cz ("Předvolbu se nepodařilo načíst."));
        return;
    }
    // The track's present effects count only when appending; a plain load replaces them. Appending
    // 3 effects to a track with 5 is checked as 8, replacing as 3. A total equal to
    // maxChainEffects is accepted.
    if (const auto joined = chain.size() + (append && host.getChain ? host.getChain().size() : 0); joined > (size_t) maxChainEffects)
    {
        setStatus (cz ("Řetězec by měl ") + juce::String ((int) joined) + cz (" efektů, pojme jich nejvýš ")
                   + juce::String (maxChainEffects) + ".");
        return;
    }
    // The report owns its copies: the host deletes the browser when it closes it.
    postReport ([apply = host.applyChain, done = host.done, chain = std::move (chain), append]() mutable
    {
        apply (std::move (chain), append);
        if (done)
            done();
    });
}

juce::String PresetBrowserOverlay::saveTargetFolder() const
{
    // These three choices are not places to save into: the row for everything and the favourites
    // row are views across folders, and the ready-made folder is the browser's own. Saving from
    // them goes to the user's own folder instead.
    if (folderFilter.isEmpty() || folderFilter == favouritesKey || folderFilter == readyFolderName())
        return ownFolderName();
    return folderFilter;
}

void PresetBrowserOverlay::savedOrFailed (bool saved, const juce::String& name, const juce::String& error)
{
    if (saved)
    {
        // The list is read again first so that the repaint setStatus asks for already shows the
        // new preset. On failure the list is left alone and the error becomes the status.
        reload();
        setStatus (cz ("Uloženo: ") + name);
    }
    else
        setStatus (error);
}

void PresetBrowserOverlay::saveChain()
{
    const auto chain = host.getChain ? host.getChain() : std::vector<Effect>();
    if (chain.empty())
    {
        setStatus (cz ("Vybraná stopa nemá žádné efekty, nemám co uložit."));
        return;
    }
    auto name = nameEditor.getText().trim();
    if (name.isEmpty())
        name = defaultChainName();
    juce::String error;
    const bool saved = savePresetFile (name, saveTargetFolder(), chain, error);
    savedOrFailed (saved, name, error);
}

void PresetBrowserOverlay::saveSingleEffect()
{
    auto chain = host.getChain ? host.getChain() : std::vector<Effect>();
    if (chain.empty())
    {
        setStatus (cz ("Vybraná stopa nemá žádné efekty, nemám co uložit."));
        return;
    }

    juce::PopupMenu menu;
    menu.addSectionHeader (cz ("Který efekt uložit?"));
    // Item ids start at 1 because a JUCE popup menu reports 0 when it is dismissed without a
    // choice. The second effect, index 1, therefore has id 2.
    for (size_t i = 0; i < chain.size(); ++i)
        menu.addItem ((int) i + 1, slotName (chain[i]));

    juce::Component::SafePointer<PresetBrowserOverlay> safe (this);
    // The menu answers later, when the browser may be gone, hence the SafePointer. The callback
    // keeps its own copy of the chain, so the chosen number still means the effect that was listed
    // even if the track has changed meanwhile.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (layout.saveEffect)),
                        [safe, chain] (int result)
                        {
                            if (safe != nullptr)
                                safe->saveEffectChoice (chain, result);
                        });
}

void PresetBrowserOverlay::saveEffectChoice (const std::vector<Effect>& chain, int result)
{
    // Turns the 1-based id back into an index: with four effects, 1 to 4 pick chain[0] to
    // chain[3], while 0 and 5 do nothing.
    if (result <= 0 || result > (int) chain.size())
        return;
    const auto& slot = chain[(size_t) result - 1];
    auto name = nameEditor.getText().trim();
    // The untouched default name describes a whole chain, so it counts as no name here and the
    // effect's own name is used.
    if (name.isEmpty() || name == defaultChainName())
        name = slotName (slot);
    juce::String error;
    const bool saved = savePresetFile (name, saveTargetFolder(), { slot }, error);
    savedOrFailed (saved, name, error);
}

void PresetBrowserOverlay::deleteSelected()
{
    const auto* entry = selectedEntry();
    // A negative builtinIndex marks a preset backed by a file; built-in ones have nothing on disk
    // to delete.
    if (entry == nullptr || entry->builtinIndex >= 0)
        return;
    // A preset that stays on disk stays in the list.
    if (! entry->file.deleteFile())
    {
        setStatus (cz ("Předvolbu se nepodařilo smazat."));
        return;
    }
    reload();
    setStatus (cz ("Předvolba smazána."));
}

void PresetBrowserOverlay::toggleSelectedFavourite()
{
    const auto* entry = selectedEntry();
    if (entry == nullptr)
        return;
    // The key is used before applyFilter can move the selection. Favourites are read back rather
    // than edited here, then counts and filter follow: in the favourites view an unmarked preset
    // drops out and the first remaining one is selected.
    toggleFavourite (entry->key());
    favourites = readFavourites();
    countEntries();
    applyFilter();
    repaint();
}

//==============================================================================
void PresetBrowserOverlay::startFolderEditing()
{
    folderEditing = true;
    folderEditor.setVisible (true);
    // JUCE expects a component to be on screen when it grabs the keyboard focus, so this is
    // skipped while the browser is not showing, for example without a window.
    if (folderEditor.isShowing())
        folderEditor.grabKeyboardFocus();
    repaint();
}

void PresetBrowserOverlay::createFolderFromEditor()
{
    // The text is copied first because the editor is cleared below, before the name is used for
    // the folder, the filter or the message.
    const auto text = folderEditor.getText();
    folderEditing = false;
    folderEditor.setVisible (false);
    folderEditor.clear();
    if (createPresetFolder (text))
    {
        reload();
        // The filter takes the legalised name, which is what entries and folder rows are compared
        // with, and not the raw text. reload has just filtered by the old folder, so the filter
        // has to be applied again.
        folderFilter = platform::legalFileName (text.trim());
        applyFilter();
    }
    else if (isBrowserFolderName (platform::legalFileName (text.trim())))
        setStatus (cz ("„") + text.trim() + cz ("“ už v prohlížeči je. Zvol pro složku jiný název."));
    resized();
    repaint();
}

void PresetBrowserOverlay::cancelFolderEditing()
{
    folderEditing = false;
    folderEditor.setVisible (false);
    resized();
    repaint();
}

//==============================================================================
juce::String PresetBrowserOverlay::importPatterns()
{
    return "*.bvpresets;*.bvfx;*.vstpreset;*.BVPRESETS;*.BVFX;*.VSTPRESET";
}

void PresetBrowserOverlay::doImport()
{
    // The chooser is a member because the dialog works asynchronously and needs it after this
    // method returns. A cancelled dialog gives no files, and importFiles then returns without
    // starting a job.
    chooser = std::make_unique<juce::FileChooser> (cz ("Importovat předvolby"), platform::documentsFolder(), importPatterns());
    juce::Component::SafePointer<PresetBrowserOverlay> safe (this);
    platform::launchChooser (*this, *chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [safe] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->importFiles (fc.getResults());
                          });
}

void PresetBrowserOverlay::importFiles (const juce::Array<juce::File>& files)
{
    juce::String pluginMessage;
    juce::Array<juce::File> presetFiles;
    for (const auto& file : files)
    {
        // The extension is compared without regard to case, so ".VSTPRESET" goes to the host too.
        // With several plug-in presets the last one's message is the one kept.
        if (file.getFileExtension().equalsIgnoreCase (".vstpreset"))
            pluginMessage = host.loadPluginPreset ? host.loadPluginPreset (file) : juce::String();
        else
            presetFiles.add (file);
    }
    // Plug-in presets have already been handed over by now, so their message is shown even though
    // no job starts. Preset files are not queued behind a running job.
    if (presetFiles.isEmpty() || fileJob != nullptr)
    {
        if (pluginMessage.isNotEmpty())
            setStatus (pluginMessage);
        return;
    }

    // A package may hold thousands of presets, each written safely (two waits for the disk); the
    // list is read again on the worker too, as parsing thousands of files would stall the window.
    struct Outcome
    {
        int imported = 0;
        juce::StringArray folders;
        juce::String error;
        Listing listing;
    };
    auto outcome = std::make_shared<Outcome>();
    // The work captures copies of the file list and the shared outcome but no browser member, so
    // it can run while the window is in use and even outlive the browser.
    auto work = [presetFiles, outcome] (const JobOverlay::Progress& progress)
    {
        const int n = presetFiles.size();
        for (int i = 0; i < n; ++i)
        {
            juce::String error;
            // Each file fills an equal share of the bar. With 4 files, the second one (i = 1) half
            // done gives (1 + 0.5) / 4 = 0.375, and its end gives 0.5. A later file's error
            // replaces an earlier one.
            outcome->imported += readPresetFile (presetFiles[i], error,
                                                 [&progress, i, n] (double done) { return progress ((i + done) / n); },
                                                 &outcome->folders);
            if (error.isNotEmpty())
                outcome->error = error;
            if (! progress ((double) (i + 1) / n))
                break;
        }
        // This also runs after a cancelled loop, so presets imported before the stop show up in
        // the list.
        outcome->listing = Listing::read();
    };
    juce::Component::SafePointer<PresetBrowserOverlay> safe (this);
    fileJob = std::make_unique<JobOverlay> (cz ("Importuji předvolby…"), std::move (work),
                                              [safe, outcome, pluginMessage] (bool cancelled)
                                              {
                                                  if (safe == nullptr)
                                                      return;
                                                  // The new listing goes in before importDone, whose
                                                  // status or repaint then draws it.
                                                  safe->takeListing (std::move (outcome->listing));
                                                  safe->importDone (cancelled, outcome->imported, outcome->folders,
                                                                    outcome->error, pluginMessage);
                                              });
    showFileJob();
}

void PresetBrowserOverlay::showFileJob()
{
    addAndMakeVisible (*fileJob);
    fileJob->setBounds (getLocalBounds());
    if (fileJob->isShowing())
        fileJob->grabKeyboardFocus();
    if (host.jobStarted)
        host.jobStarted (*fileJob);
}

void PresetBrowserOverlay::importDone (bool cancelled, int imported, const juce::StringArray& folders,
                                       const juce::String& error, const juce::String& pluginMessage)
{
    // Removes the progress card and clears the mark that importFiles and exportTo test, so the
    // next job can start.
    fileJob.reset();
    juce::StringArray parts;
    if (cancelled)
        parts.add (cz ("Import zrušen."));
    if (imported > 0)
        parts.add (cz ("Importováno předvoleb: ") + juce::String (imported)
                   + (folders.isEmpty()      ? juce::String (".")
                      : folders.size() == 1 ? cz (" (složka ") + folders[0] + ")."
                                            : cz (" (složky ") + folders.joinIntoString (", ") + ")."));
    // An error comes first. The plug-in message is used when nothing was imported and no error
    // came; after a plain success an empty string is added here and removed below.
    if (! cancelled)
        parts.add (error.isNotEmpty() || imported > 0 ? error : pluginMessage);
    parts.removeEmptyStrings();
    if (! parts.isEmpty())
        setStatus (parts.joinIntoString (" "));
    else
        repaint();
}

std::vector<PresetEntry> PresetBrowserOverlay::presetsToExport() const
{
    std::vector<PresetEntry> toExport;
    for (int index : visible)
        if (entries[(size_t) index].builtinIndex < 0)
            toExport.push_back (entries[(size_t) index]);
    // When the current view holds just built-in presets or nothing, the export falls back to the
    // user's presets from every folder. An empty result means there are none, and doExport says
    // so.
    if (toExport.empty())
        for (const auto& entry : entries)
            if (entry.builtinIndex < 0)
                toExport.push_back (entry);
    return toExport;
}

void PresetBrowserOverlay::doExport()
{
    auto toExport = presetsToExport();
    if (toExport.empty())
    {
        setStatus (cz ("Zatím nemáš žádné vlastní předvolby, které by šly exportovat."));
        return;
    }
    chooser = std::make_unique<juce::FileChooser> (cz ("Exportovat balík předvoleb"),
                                                   platform::documentsFolder().getChildFile ("Brenvo-predvolby.bvpresets"),
                                                   "*.bvpresets;*.BVPRESETS");
    juce::Component::SafePointer<PresetBrowserOverlay> safe (this);
    platform::launchChooser (*this, *chooser, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe, toExport] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  safe->exportTo (toExport, fc.getResult());
                          });
}

void PresetBrowserOverlay::exportTo (const std::vector<PresetEntry>& toExport, const juce::File& chosen)
{
    if (chosen == juce::File() || fileJob != nullptr)
        return;

    // Large plug-in presets make packages of a hundred megabytes, which take seconds to build.
    struct Outcome
    {
        bool written = false;
        juce::String error;
    };
    auto outcome = std::make_shared<Outcome>();
    // The extension is set whatever was typed: "pack" and "pack.zip" both become "pack.bvpresets".
    const auto target = chosen.withFileExtension (".bvpresets");
    auto work = [toExport, target, outcome] (const JobOverlay::Progress& progress)
    { outcome->written = writePresetPackage (toExport, target, outcome->error, progress); };
    juce::Component::SafePointer<PresetBrowserOverlay> safe (this);
    const int count = (int) toExport.size();
    fileJob = std::make_unique<JobOverlay> (cz ("Exportuji předvolby…"), std::move (work),
                                            [safe, outcome, count] (bool)
                                            {
                                                if (safe == nullptr)
                                                    return;
                                                safe->fileJob.reset();
                                                safe->setStatus (outcome->written
                                                                     ? cz ("Exportováno předvoleb: ") + juce::String (count)
                                                                     : outcome->error);
                                            });
    showFileJob();
}

//==============================================================================
void PresetBrowserOverlay::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const int row = layout.rowAt (p, scroll, (int) visible.size());
    const auto action = layout.buttonAt (p);
    // Pointer moves within the same row or button change nothing on screen, so they cause no
    // repaint.
    if (row != hoverRow || action != hoverAction)
    {
        hoverRow = row;
        hoverAction = action;
        repaint();
    }
}

void PresetBrowserOverlay::mouseExit (const juce::MouseEvent&)
{
    hoverRow = -1;
    hoverAction.clear();
    repaint();
}

void PresetBrowserOverlay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    scroll = layout.scrolled (scroll, wheel.deltaY, (int) visible.size());
    repaint();
}

void PresetBrowserOverlay::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (layout.close.contains (p))
        return close();
    if (! layout.card.contains (p))
        return;

    // These rectangles were recorded by the last paint. The key refers into that list, which stays
    // intact here because repaint only queues a new paint.
    for (const auto& [r, key] : folderTargets)
        if (r.contains (p))
        {
            setFolderFilter (key);
            return;
        }

    for (int i = 0; i < (int) layout.chips.size(); ++i)
        if (layout.chips[(size_t) i].contains (p))
        {
            // The chip's index is stored as the category, so the chips must keep the order of
            // PresetCategory.
            category = i;
            scroll = 0.0f;
            applyFilter();
            repaint();
            return;
        }

    if (layout.list.contains (p))
    {
        const int row = layout.rowAt (p, scroll, (int) visible.size());
        if (row >= 0)
        {
            // A row is a position in visible, while selected is a position in entries. If visible
            // is {2, 5, 9}, clicking row 1 selects entry 5. The second click of a double click
            // then loads it, replacing the track's chain.
            selected = visible[(size_t) row];
            if (e.getNumberOfClicks() > 1)
                loadSelected (false);
        }
        repaint();
        return;
    }

    // While the name is being typed the button's area belongs to the editor. The id "folder" from
    // buttonAt has no branch below, so such a click does nothing.
    if (layout.newFolder.contains (p) && ! folderEditing)
    {
        startFolderEditing();
        return;
    }

    const auto action = layout.buttonAt (p);
    if (action == "load") loadSelected (false);
    else if (action == "append") loadSelected (true);
    else if (action == "saveChain") saveChain();
    else if (action == "saveEffect") saveSingleEffect();
    else if (action == "import") doImport();
    else if (action == "export") doExport();
    else if (action == "delete") deleteSelected();
    else if (action == "fav") toggleSelectedFavourite();
}
} // namespace brenvo
