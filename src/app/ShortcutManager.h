#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <utility>
#include <vector>

// One row of the command table; rows never change after construction.
struct ShortcutCommand
{
    juce::String id;              // ASCII; the key of the bindings and of the JSON files
    juce::String label;           // Czech, shown in the editor and in conflict messages
    juce::String group;           // Czech group name
    juce::StringArray defaultKeys; // juce::KeyPress description texts
};

// The table of the 43 commands, the user's key bindings ("zkratky.json") and the named sets of
// bindings ("zkratky-sady/<name>.json", the active one named in "zkratky-sady/aktivni.txt").
// Message thread only. Every change of bindings is saved at once, except resetAll.
class ShortcutManager
{
public:
    // Ids compare by code points, case-sensitively: "toEnd" < "toStart" < "toolCut".
    struct IdOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept { return a.compare (b) < 0; }
    };
    using Bindings = std::map<juce::String, juce::Array<juce::KeyPress>, IdOrder>;

    // A key taken from a command while bindings were read, so that no key does two things.
    struct KeyMove
    {
        juce::KeyPress key;
        juce::String from, to; // ids: the command that lost the key, the one that keeps it
    };

    // A name of a bindings file that was left out: a key name that is no key, a command's value
    // that is no list of names, or a property that names no command.
    struct LeftOut
    {
        juce::String command; // the property's name, as the file has it
        juce::String name;    // the key name left out; empty when the whole property was
        juce::String reason;  // Czech
    };

    // The process's one manager over the application-data folder, built and loaded on first use.
    static ShortcutManager& instance();

    // A manager whose files live in settingsFolder; loads "zkratky.json" and "aktivni.txt" at
    // once. Nothing is written until a binding or a set changes.
    explicit ShortcutManager (const juce::File& settingsFolder);

    // The 43 rows in table order, and the six group names in display order.
    const std::vector<ShortcutCommand> commands;
    const juce::StringArray groups;

    //==============================================================================
    // Lookups

    // The command bound to the pressed key, or empty. A shifted "+", "-" or "=" (text character)
    // falls back to the command bound to that plain key, so layouts that need shift still work.
    juce::String commandForKey (const juce::KeyPress& pressed) const;

    // A copy of the command's keys; empty for an unknown id.
    juce::Array<juce::KeyPress> keysFor (const juce::String& id) const;

    // Display text: "Ctrl+Alt+Shift+" then the key's name ("Mezerník", "←", "F2", "Z"...).
    static juce::String keyText (const juce::KeyPress& key);

    // keyText of the command's first key; empty when it has none.
    juce::String shortcutText (const juce::String& id) const;

    const ShortcutCommand* findCommand (const juce::String& id) const;

    // The first command in id order, other than exceptId, that holds an equal key; or empty.
    juce::String ownerOfKey (const juce::KeyPress& key, const juce::String& exceptId) const;

    const Bindings& getBindings() const noexcept { return bindings; }
    const juce::String& getActiveSet() const noexcept { return activeSet; }

    //==============================================================================
    // Changing bindings (each saves, except resetAll)

    void setKeys (const juce::String& id, const juce::Array<juce::KeyPress>& keys);
    void addKey (const juce::String& id, const juce::KeyPress& key);
    void removeKeyFromOthers (const juce::KeyPress& key, const juce::String& keepId);
    // The command's defaults again, taken away from every other command. Unknown ids: nothing.
    void resetCommand (const juce::String& id);
    // Every command back to its defaults; the caller saves.
    void resetAll();

    //==============================================================================
    // Files

    // Writes "zkratky.json" and the active set's file (CR LF, atomic replace). Returns the first
    // error as a short Czech text, empty on success; also kept in lastSaveError.
    juce::String save();
    const juce::String& lastSaveError() const noexcept { return saveError; }

    // Reads "zkratky.json" and "aktivni.txt" (construction only). Never writes.
    void load();

    juce::var toVar() const;
    // Overlays a JSON object of id → array of key descriptions; false (and no change) for
    // anything that is not an object. A key then held by two commands stays with the one the
    // object names (of two named ones, the first in id order, the one the key ran before) and
    // leaves the other; each such move is added to `moves`. Names that are no key and properties
    // that name no command are left out, each added to `leftOut`. At most maxKeysPerCommand keys
    // of a command are read; readNotice then names the commands whose lists were cut.
    bool applyVar (const juce::var& json, std::vector<KeyMove>* moves = nullptr, std::vector<LeftOut>* leftOut = nullptr);

    // One Czech line for each name left out: "„Blorp“ u akce „Uložit“: „Blorp“ není název klávesy".
    juce::StringArray leftOutLines (const std::vector<LeftOut>& leftOut) const;
    // One Czech line for each key moved: "Ctrl+S z „Uložit“ na „Přehrát / pauza“".
    juce::StringArray moveLines (const std::vector<KeyMove>& moves) const;
    // The labels ("„Uložit“"), each once, of the commands the moves left without any key.
    juce::StringArray keylessAfter (const std::vector<KeyMove>& moves) const;

    // What the start did not take from "zkratky.json" as it stood, told as the import tells it:
    // the names it left out and the keys it moved so that each does one thing, as a Czech text and
    // a line for each. Empty when it took the file whole.
    struct LoadReport
    {
        juce::String text;
        juce::StringArray lines;
    };
    const LoadReport& loadReport() const noexcept { return reportAtLoad; }
    // Taking it (once the user is told) writes the file as the bindings now are, the original
    // kept beside it first; its text then ends saying where the original is, or that it could not
    // be kept aside and so was not written over.
    LoadReport takeLoadReport();

    static constexpr int maxKeysPerCommand = 16;

    // A Czech line on what the last applyVar left out; empty when it read everything.
    const juce::String& lastReadNotice() const noexcept { return readNotice; }
    // The line about "zkratky.json" as read at the start, once: empty at every later call.
    juce::String takeStartNotice() { return std::exchange (startNotice, {}); }

    // Writes the bindings to the chosen file; true when it was replaced.
    bool exportTo (const juce::File& file);

    enum class Import
    {
        done,
        notBindings, // unreadable, or another kind of file (a layout, another program's settings)
        noBindings   // a bindings object naming no command, such as {}
    };
    // Defaults overlaid with the file, then saved; the keys the file's commands took from
    // others go to `moves`. Anything but done changes nothing, in memory or on disk: an import
    // is asked for bindings, so one without any is no reason to drop them.
    Import importFrom (const juce::File& file, std::vector<KeyMove>* moves = nullptr, std::vector<LeftOut>* leftOut = nullptr);

    // A JSON object that reads as bindings: empty (the defaults), or holding at least one
    // command's id.
    bool isBindingsObject (const juce::var& json) const;

    juce::File settingsFolder() const { return folder; }
    juce::File shortcutsFile() const;
    juce::File setsFolder() const;
    static juce::File setsFolderIn (const juce::File& settingsFolder);
    // The set's file inside setsFolder; an invalid File when the name gives no usable file name.
    juce::File setFile (const juce::String& setName) const;

    // A set name as it can stand as a file name: JUCE's legal file name (no " # @ , ; : < > * ^ |
    // ? \ /), no control characters, trimmed, at most 128 characters and 200 UTF-8 bytes. Empty
    // when nothing usable remains or only dots do, so no name can reach outside the sets folder.
    static juce::String legalSetName (const juce::String& name);

    //==============================================================================
    // Sets

    // Names of the set files and the active set, sorted ignoring case.
    juce::StringArray listSets() const;
    // Saves the current set, then loads the named one over the defaults. Nothing for the
    // active name or a set without a file. A set file that holds no bindings is kept aside
    // ("…-poskozene") and the current bindings stay; setNotice() then says so.
    void switchToSet (const juce::String& name);
    // "Sada n" with the first free n above the number of sets, as a copy of the current bindings.
    void newSet();
    // Deletes the active set's file and activates the first remaining set; false when it is the
    // only set or its file cannot be deleted.
    bool deleteActiveSet();
    // Renames the active set (its file moves with it). Returns a short Czech error, empty on success.
    juce::String renameActiveSet (const juce::String& newName);
    void saveActiveSetName();

    // A Czech line about the last set switch or deletion that met a damaged set file; empty else.
    const juce::String& setNotice() const noexcept { return notice; }

    static constexpr const char* defaultSetName = "Sada 1";

private:
    static std::vector<ShortcutCommand> buildCommandTable();
    static juce::StringArray buildGroups();

    // Keys are kept as description texts would give them back: keyboard modifiers only, no text
    // character, so a binding behaves the same before and after a restart.
    static juce::KeyPress normalised (const juce::KeyPress& key);

    void applyDefaults();
    void dropKeyFromOthers (const juce::KeyPress& key, const juce::String& keepId);
    // Leaves every key with one command: the named commands first, then the others, each in id
    // order, and a key goes to the first that holds it. Returns what moved.
    std::vector<KeyMove> settleConflicts (const juce::StringArray& named);
    // Overlays the set file's bindings; false (nothing changed, the file kept aside and the
    // notice set) when it holds none.
    bool applySetFile (const juce::File& file, const juce::String& setName);
    juce::String writeBindings (const juce::File& target) const;
    // The command's label in quotes ("„Uložit“"), or the id itself for no command.
    juce::String labelOf (const juce::String& id) const;
    LoadReport loadReportFor (const std::vector<LeftOut>& leftOut, const std::vector<KeyMove>& moves) const;

    juce::File folder;
    Bindings bindings;
    juce::String activeSet { defaultSetName };
    juce::String saveError, notice, readNotice, startNotice;
    LoadReport reportAtLoad;
    // "zkratky.json" existed but was no bindings file: it is copied aside before the first save.
    bool keepUnreadableFile = false;
    // What became of that copy, for the report that says where the original is.
    enum class Aside
    {
        notTried,
        kept,
        failed
    };
    Aside aside = Aside::notTried;
};
