#pragma once

#include "app/CardLayer.h"
#include "app/JobOverlay.h"
#include "app/ModalOverlay.h"
#include "app/PresetBrowserModel.h"
#include "effects/presets/PresetFiles.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace brenvo
{
// "Předvolby efektů": browses the built-in presets and the user's preset files by folder,
// favourites, category and search, puts the selected one onto a track, saves the track's chain or
// one effect, deletes, marks favourites, makes folders, imports and exports. It knows the track
// only through its Host; any callback may be empty. Messages are status lines for 6 s.
class PresetBrowserOverlay : public ModalOverlay,
                             private juce::Timer
{
public:
    struct Host
    {
        std::function<std::vector<Effect>()> getChain;
        std::function<int()> newEffectId;
        std::function<void (std::vector<Effect>, bool append)> applyChain;
        std::function<juce::String (const juce::File&)> loadPluginPreset;
        std::function<void()> done;
        // An import or export started behind its card, over the browser.
        std::function<void (JobOverlay&)> jobStarted;
        juce::String trackName;
    };

    explicit PresetBrowserOverlay (Host host);
    ~PresetBrowserOverlay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void dismiss() override;

    void close();
    void loadSelected (bool append);
    void saveChain();
    void saveSingleEffect();
    // The one-effect menu's choice (1-based; 0 or less does nothing), as its callback runs it.
    void saveEffectChoice (const std::vector<Effect>& chain, int result);
    void deleteSelected();
    void toggleSelectedFavourite();
    void startFolderEditing();
    void createFolderFromEditor();
    void cancelFolderEditing();
    void doImport();
    void doExport();
    // What the choosers' callbacks do with the chosen files; tests call them directly. Plug-in
    // presets go to the host at once; preset files and packages are imported, and packages
    // exported, on a worker behind a progress card over the browser, one at a time; an import
    // lists the presets again there. Each reports when done.
    void importFiles (const juce::Array<juce::File>& files);
    JobOverlay* getFileJob() const noexcept { return fileJob.get(); }
    void exportTo (const std::vector<PresetEntry>& toExport, const juce::File& chosen);
    // The presets an export writes: the visible files, else all files.
    std::vector<PresetEntry> presetsToExport() const;
    void reload();
    void applyFilter();
    const PresetEntry* selectedEntry() const;
    void setStatus (const juce::String& text);

    // State for tests and the owner.
    const std::vector<PresetEntry>& getEntries() const noexcept { return entries; }
    const std::vector<int>& getVisible() const noexcept { return visible; }
    const juce::StringArray& getFolders() const noexcept { return folders; }
    const juce::StringArray& getFavourites() const noexcept { return favourites; }
    const juce::String& getStatus() const noexcept { return status; }
    const juce::String& getFolderFilter() const noexcept { return folderFilter; }
    void setFolderFilter (const juce::String& key) { folderFilter = key; scroll = 0.0f; applyFilter(); repaint(); }
    int getCategory() const noexcept { return category; }
    int getSelected() const noexcept { return selected; }
    float getScroll() const noexcept { return scroll; }
    int getHoverRow() const noexcept { return hoverRow; }
    const juce::String& getHoverAction() const noexcept { return hoverAction; }
    bool isFolderEditing() const noexcept { return folderEditing; }
    const PresetBrowserLayout& getLayout() const noexcept { return layout; }
    const std::vector<std::pair<juce::Rectangle<int>, juce::String>>& getFolderTargets() const noexcept { return folderTargets; }
    juce::TextEditor& getSearchEditor() noexcept { return searchEditor; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getFolderEditor() noexcept { return folderEditor; }
    CardLayer& getCardLayer() noexcept { return cardLayer; }

    // Names of the chooser patterns, in both cases: Linux file names keep their case.
    static juce::String importPatterns();

private:
    Host host;
    std::vector<PresetEntry> entries;
    std::vector<int> visible;
    juce::StringArray folders, favourites;
    juce::String folderFilter;
    int category = allPresets;
    int selected = -1;
    float scroll = 0.0f;
    juce::String status;
    juce::TextEditor searchEditor, nameEditor, folderEditor;
    std::unique_ptr<juce::FileChooser> chooser;
    PresetBrowserLayout layout;
    std::vector<std::pair<juce::Rectangle<int>, juce::String>> folderTargets;
    int hoverRow = -1;
    juce::String hoverAction;
    bool folderEditing = false;
    CardLayer cardLayer;
    std::unique_ptr<JobOverlay> fileJob;
    // The folder column's counts, kept with the entries and favourites they come from: a paint
    // follows every pointer move and would otherwise go through all presets for each folder.
    std::map<juce::String, int> folderCounts;
    int favouriteCount = 0;

    struct Listing;
    void timerCallback() override;
    void showFileJob();
    void takeListing (Listing&&);
    void importDone (bool cancelled, int imported, const juce::StringArray& folders, const juce::String& error,
                     const juce::String& pluginMessage);
    juce::String saveTargetFolder() const;
    void savedOrFailed (bool saved, const juce::String& name, const juce::String& error);
    void countEntries();
    int folderCount (const juce::String& folderName) const;
    void drawFolderRow (juce::Graphics&, int& y, const juce::String& text, const juce::String& key, int count);
    void paintList (juce::Graphics&);
    void fillInsideCard (juce::Graphics&, juce::Rectangle<int> area) const;
    void paintFixed (juce::Graphics&) const;
    void paintDetails (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserOverlay)
};
} // namespace brenvo
