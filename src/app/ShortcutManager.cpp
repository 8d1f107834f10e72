/*
 * Maps key presses to command ids and keeps those bindings in memory, in one main JSON file and in
 * a file for each named set. Construction fills the map with defaults and overlays the main file;
 * later edits change the map and then call save, which writes the main file and the active set's
 * file from the same map. Bindings read from JSON go through applyVar, which drops unusable names
 * and has settleConflicts leave each key with one command. activeSet decides which set file save
 * writes, so switching sets or making a new one saves both before and after changing it.
 */
#include "app/ShortcutManager.h"

#include "app/ShortcutKeyNames.h"

#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/RegularFile.h"
#include "platform/ShortList.h"
#include "platform/UserFolders.h"

#include <cstring>

namespace
{
// The literals here hold Czech letters and arrows; juce::String's plain char constructor expects
// ASCII, so such text has to come through fromUTF8.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

constexpr const char* shortcutsFileName = "zkratky.json";
constexpr const char* setsFolderName = "zkratky-sady";
constexpr const char* activeSetFileName = "aktivni.txt";

// A line for each item; a file of thousands of stray names is told by its first few and a count.
template <typename Item, typename LineOf>
juce::StringArray firstLines (const std::vector<Item>& items, LineOf lineOf)
{
    constexpr size_t shown = 20;
    juce::StringArray lines;
    // At most 21 lines are built however long the list is; the true total is passed on separately.
    for (size_t i = 0; i < std::min (shown + 1, items.size()); ++i)
        lines.add (lineOf (items[i]));
    return brenvo::platform::shortList (lines, (int) shown, {}, (int) items.size());
}

// Bindings files are a few kilobytes; anything far larger is not one and is not read whole.
constexpr juce::int64 maximumFileBytes = 1 << 20;

// Set files and imported files; void when they cannot be read or parsed.
juce::var readJson (const juce::File& file)
{
    juce::var value;
    juce::String error;
    brenvo::readJsonFile (file, value, error, maximumFileBytes);
    return value;
}

bool hasModifier (const juce::KeyPress& key, int flag) { return (key.getModifiers().getRawFlags() & flag) != 0; }
} // namespace

//==============================================================================
ShortcutManager& ShortcutManager::instance()
{
    static ShortcutManager manager (brenvo::platform::appDataFolder());
    return manager;
}

ShortcutManager::ShortcutManager (const juce::File& settingsFolder)
    : commands (buildCommandTable()), groups (buildGroups()), folder (settingsFolder)
{
    // Defaults come first because the file is only an overlay: a command it does not mention keeps
    // the keys set here.
    applyDefaults();
    load();
}

juce::KeyPress ShortcutManager::normalised (const juce::KeyPress& key)
{
    // The mask drops mouse-button flags, which would otherwise make the same key compare as
    // different.
    const int flags = key.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    return juce::KeyPress (key.getKeyCode(), juce::ModifierKeys (flags), 0);
}

void ShortcutManager::applyDefaults()
{
    bindings.clear();
    for (const auto& command : commands)
    {
        juce::Array<juce::KeyPress> keys;
        for (const auto& text : command.defaultKeys)
            keys.add (normalised (juce::KeyPress::createFromDescription (text)));
        bindings[command.id] = keys;
    }
}

void ShortcutManager::resetAll() { applyDefaults(); }

//==============================================================================
juce::String ShortcutManager::commandForKey (const juce::KeyPress& pressed) const
{
    const auto flags = pressed.getModifiers().getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    // The text character is kept here, unlike in normalised, because the fallback below needs it.
    // It does not disturb the comparison: KeyPress equality ignores the character when one side
    // has none, and bound keys have none.
    const juce::KeyPress key (pressed.getKeyCode(), juce::ModifierKeys (flags), pressed.getTextCharacter());

    // Goes in id order, so if setKeys or addKey has given one key to two commands, the lower id
    // answers.
    for (const auto& [id, keys] : bindings)
        for (const auto& bound : keys)
            if (bound == key)
                return id;

    // Layouts that type "+" (or "-", "=") only with shift still reach the plain key's command.
    const auto c = pressed.getTextCharacter();
    // Shift alone is let through. A press with text "+" and shift held finds no shifted binding
    // above, then matches a binding whose key code is '+' with no modifiers; with Ctrl or Alt held
    // it stays a different shortcut.
    const bool ctrlOrAlt = (flags & (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier)) != 0;
    if ((c == '+' || c == '-' || c == '=') && ! ctrlOrAlt)
        for (const auto& [id, keys] : bindings)
            for (const auto& bound : keys)
                if (bound.getKeyCode() == (int) c && bound.getModifiers().getRawFlags() == 0)
                    return id;

    return {};
}

juce::Array<juce::KeyPress> ShortcutManager::keysFor (const juce::String& id) const
{
    const auto it = bindings.find (id);
    return it != bindings.end() ? it->second : juce::Array<juce::KeyPress>();
}

juce::String ShortcutManager::keyText (const juce::KeyPress& key)
{
    juce::String text;
    if (hasModifier (key, juce::ModifierKeys::ctrlModifier))
        text << "Ctrl+";
    if (hasModifier (key, juce::ModifierKeys::altModifier))
        text << "Alt+";
    if (hasModifier (key, juce::ModifierKeys::shiftModifier))
        text << "Shift+";

    const int code = key.getKeyCode();
    const struct
    {
        int code;
        const char* name;
    } names[] = {
        { juce::KeyPress::spaceKey, "Mezerník" },   { juce::KeyPress::returnKey, "Enter" },
        { juce::KeyPress::deleteKey, "Del" },       { juce::KeyPress::backspaceKey, "Backspace" },
        { juce::KeyPress::leftKey, "←" },           { juce::KeyPress::rightKey, "→" },
        { juce::KeyPress::upKey, "↑" },             { juce::KeyPress::downKey, "↓" },
        { juce::KeyPress::homeKey, "Home" },        { juce::KeyPress::endKey, "End" },
        { juce::KeyPress::escapeKey, "Esc" },       { juce::KeyPress::tabKey, "Tab" },
    };

    // Named keys return here, before the general path, so they show these labels instead of JUCE's
    // own description.
    for (const auto& entry : names)
        if (code == entry.code)
            return text + cz (entry.name);

    // JUCE's description repeats the modifiers, which are already in text, so only the part after
    // the last " + " is used. "ctrl + F2" has its last join at 4, and substring (7) gives "F2";
    // for "ctrl + +" the same cut leaves "+".
    const auto description = key.getTextDescription();
    const int lastJoin = description.lastIndexOf (" + ");
    auto rest = lastJoin >= 0 ? description.substring (lastJoin + 3) : description;
    if (rest.length() == 1)
        rest = rest.toUpperCase();
    return text + rest;
}

juce::String ShortcutManager::shortcutText (const juce::String& id) const
{
    const auto keys = keysFor (id);
    return keys.isEmpty() ? juce::String() : keyText (keys.getFirst());
}

const ShortcutCommand* ShortcutManager::findCommand (const juce::String& id) const
{
    // The pointer goes into the const commands vector, so it stays valid as long as the manager
    // does.
    for (const auto& command : commands)
        if (command.id == id)
            return &command;
    return nullptr;
}

juce::String ShortcutManager::ownerOfKey (const juce::KeyPress& key, const juce::String& exceptId) const
{
    const auto wanted = normalised (key);
    for (const auto& [id, keys] : bindings)
        if (id != exceptId && keys.contains (wanted))
            return id;
    return {};
}

//==============================================================================
void ShortcutManager::setKeys (const juce::String& id, const juce::Array<juce::KeyPress>& keys)
{
    // Replaces the command's whole list. Other commands holding the same keys are not touched;
    // ownerOfKey finds such a holder and removeKeyFromOthers clears it. A failed write shows only
    // in lastSaveError.
    juce::Array<juce::KeyPress> list;
    for (const auto& key : keys)
        list.add (normalised (key));
    bindings[id] = list;
    save();
}

void ShortcutManager::addKey (const juce::String& id, const juce::KeyPress& key)
{
    auto& list = bindings[id];
    const auto wanted = normalised (key);
    // A key already held changes nothing, so no files are written.
    if (list.contains (wanted))
        return;
    list.add (wanted);
    save();
}

void ShortcutManager::dropKeyFromOthers (const juce::KeyPress& key, const juce::String& keepId)
{
    const auto unwanted = normalised (key);
    // A command that loses its last key keeps its entry with an empty list. It is then saved as an
    // empty array, which keeps it keyless after a restart; without the entry its defaults would
    // come back.
    for (auto& [id, keys] : bindings)
        if (id != keepId)
            keys.removeAllInstancesOf (unwanted);
}

void ShortcutManager::removeKeyFromOthers (const juce::KeyPress& key, const juce::String& keepId)
{
    // The removal is separate from the save so that resetCommand can drop several keys and write
    // the files once.
    dropKeyFromOthers (key, keepId);
    save();
}

void ShortcutManager::resetCommand (const juce::String& id)
{
    const auto* command = findCommand (id);
    if (command == nullptr)
        return;

    juce::Array<juce::KeyPress> defaults;
    for (const auto& text : command->defaultKeys)
        defaults.add (normalised (juce::KeyPress::createFromDescription (text)));
    bindings[id] = defaults;

    // The defaults win over whatever the user gave other commands, so those may end up without a
    // key.
    for (const auto& key : defaults)
        dropKeyFromOthers (key, id);
    save();
}

//==============================================================================
juce::File ShortcutManager::shortcutsFile() const { return folder.getChildFile (shortcutsFileName); }
juce::File ShortcutManager::setsFolder() const { return setsFolderIn (folder); }
juce::File ShortcutManager::setsFolderIn (const juce::File& settingsFolder) { return settingsFolder.getChildFile (setsFolderName); }

juce::String ShortcutManager::legalSetName (const juce::String& name)
{
    return brenvo::platform::legalFileName (name);
}

juce::File ShortcutManager::setFile (const juce::String& setName) const
{
    return brenvo::platform::childFileNamed (setsFolder(), setName, ".json");
}

juce::var ShortcutManager::toVar() const
{
    // The object is reference counted; the var returned below takes hold of it, so nothing here
    // deletes it.
    auto* object = new juce::DynamicObject();
    for (const auto& [id, keys] : bindings)
    {
        juce::Array<juce::var> texts;
        for (const auto& key : keys)
            texts.add (key.getTextDescription());
        object->setProperty (id, texts);
    }
    return juce::var (object);
}

// Changes only the commands the object names and leaves the others as they stand. Callers that
// want the file over the defaults call resetAll first. Conflicts are settled over the whole map
// afterwards, so a command the file does not name can still lose a key.
bool ShortcutManager::applyVar (const juce::var& json, std::vector<KeyMove>* moves, std::vector<LeftOut>* leftOut)
{
    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return false;

    auto leaveOut = [leftOut] (const juce::String& command, const juce::String& name, const juce::String& reason)
    {
        if (leftOut != nullptr)
            leftOut->push_back ({ command, name, reason });
    };

    const auto& properties = object->getProperties();
    juce::StringArray named, cut;
    // Cleared only once the JSON is known to be an object, so a refused call leaves the previous
    // notice in place.
    readNotice.clear();
    // Walks the command table rather than the file's properties, so an unknown name cannot become
    // a binding; those are gathered in the second loop below.
    for (const auto& command : commands)
    {
        const auto* value = properties.getVarPointer (juce::Identifier (command.id));
        if (value == nullptr)
            continue;
        named.add (command.id);

        // A name that is no key leaves the command without it; guessing a key would take one
        // the user has for something else. A command uses a few keys, so a list far longer is
        // not read to its end.
        juce::Array<juce::KeyPress> keys;
        if (const auto* elements = value->getArray())
        {
            // Reading stops at 16 accepted keys or 16 refused names, whichever comes first. With
            // 40 different valid names, read ends at 16 and the notice reports 24 left out. A
            // repeated key raises neither count, so repeats do not use up the limit.
            int read = 0, refused = 0;
            for (; read < elements->size() && keys.size() < maxKeysPerCommand && refused < maxKeysPerCommand; ++read)
            {
                const auto& element = elements->getReference (read);
                juce::KeyPress key;
                juce::String reason;
                if (! element.isString())
                    leaveOut (command.id, juce::JSON::toString (element, true), cz ("není text")), ++refused;
                else if (brenvo::parseKeyName (element.toString(), key, reason))
                    keys.addIfNotAlreadyThere (normalised (key));
                else
                    leaveOut (command.id, element.toString(), reason), ++refused;
            }
            if (read < elements->size())
                cut.add (cz ("„") + command.label + cz ("“ (vynecháno ") + juce::String (elements->size() - read) + ")");
        }
        else
        {
            // The empty name marks that the whole property was left out, not one key in it.
            leaveOut (command.id, {}, cz ("hodnota není seznam kláves"));
        }
        // An empty array, a value that is no list, or a list of refused names all arrive here with
        // no keys, and the command ends up keyless rather than on its defaults.
        bindings[command.id] = keys;
    }
    for (const auto& property : properties)
        if (findCommand (property.name.toString()) == nullptr)
            leaveOut (property.name.toString(), {}, cz ("takovou akci program nezná"));
    if (! cut.isEmpty())
        readNotice = cz ("Některé příkazy mají v souboru zkratek víc kláves, než Brenvo u jednoho příkazu použije (nejvýš ")
                     + juce::String (maxKeysPerCommand) + cz ("). Zbytek jsem vynechal: ") + cut.joinIntoString (", ") + ".";

    // Runs even when the caller did not ask for the moves, since the bindings must be free of
    // conflicts either way.
    auto settled = settleConflicts (named);
    if (moves != nullptr)
        *moves = std::move (settled);
    return true;
}

std::vector<ShortcutManager::KeyMove> ShortcutManager::settleConflicts (const juce::StringArray& named)
{
    // Keys as KeyPress::operator== compares bound keys (no text character, key codes below 256
    // ignoring case), so that each key is looked up once rather than against every held key.
    const auto slot = [] (const juce::KeyPress& key)
    {
        // Codes 83 ('S') and 115 ('s') with equal modifiers both give the slot (115, flags), so
        // they count as one key.
        const int code = key.getKeyCode();
        return std::make_pair (code < 256 ? (int) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) : code,
                               key.getModifiers().getRawFlags());
    };
    std::vector<KeyMove> moves;
    std::map<std::pair<int, int>, juce::String> holders;

    // Two passes give the file's own commands first claim. If the file gives Ctrl+S to "b" while
    // "a" holds it by default, the first pass records "b" as holder, and the second takes the key
    // from "a" and reports a move from "a" to "b", although "a" sorts first.
    for (const bool namedPass : { true, false })
        for (auto& [id, keys] : bindings)
        {
            if (named.contains (id) != namedPass)
                continue;
            juce::Array<juce::KeyPress> kept;
            for (const auto& key : keys)
            {
                // emplace leaves an existing holder in place, so the first claim stands. A repeat
                // within the same command is dropped without being reported as a move.
                const auto [held, isNew] = holders.emplace (slot (key), id);
                if (isNew)
                    kept.add (key);
                else if (held->second != id)
                    moves.push_back ({ key, id, held->second });
            }
            keys = kept;
        }
    return moves;
}

juce::StringArray ShortcutManager::leftOutLines (const std::vector<LeftOut>& leftOut) const
{
    return firstLines (leftOut, [this] (const LeftOut& entry) {
        const auto action = findCommand (entry.command) != nullptr ? cz ("akce ") + labelOf (entry.command) : labelOf (entry.command);
        return entry.name.isNotEmpty() ? cz ("„") + entry.name + cz ("“ u ") + action + ": " + entry.reason
                                       : action + ": " + entry.reason;
    });
}

juce::StringArray ShortcutManager::moveLines (const std::vector<KeyMove>& moves) const
{
    return firstLines (moves, [this] (const KeyMove& move) {
        return keyText (move.key) + " z " + labelOf (move.from) + " na " + labelOf (move.to);
    });
}

juce::StringArray ShortcutManager::keylessAfter (const std::vector<KeyMove>& moves) const
{
    // Looks at the current bindings, so it has to run after the moves were made. A command that
    // lost one key but still has another is not listed.
    juce::StringArray keyless;
    for (const auto& move : moves)
        if (keysFor (move.from).isEmpty())
            keyless.addIfNotAlreadyThere (labelOf (move.from));
    return keyless;
}

juce::String ShortcutManager::labelOf (const juce::String& id) const
{
    const auto* command = findCommand (id);
    return cz ("„") + (command != nullptr ? command->label : id) + cz ("“");
}

ShortcutManager::LoadReport ShortcutManager::takeLoadReport()
{
    // Emptying the stored report makes this a one-time step: a second call finds no lines and
    // returns without saving.
    auto report = std::exchange (reportAtLoad, {});
    if (report.lines.isEmpty())
        return report;
    // This save is what puts the original aside, so it must come before aside is read. If an
    // earlier change of bindings already saved, aside still holds what happened then.
    if (save().isNotEmpty())
        report.lines.add (cz ("Soubor zkratek se nepodařilo uložit: ") + saveError);
    // Said from what the save did with the original, not from what it was meant to do.
    if (aside == Aside::kept)
        report.text << cz ("Původní soubor zůstal vedle s „-poskozene“ v názvu.");
    else if (aside == Aside::failed)
        report.text << cz ("Původní soubor se nepodařilo odložit stranou, a tak jsem ho nepřepsal: zůstal, jak byl.");
    report.text = report.text.trimEnd();
    return report;
}

bool ShortcutManager::isBindingsObject (const juce::var& json) const
{
    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return false;
    const auto& properties = object->getProperties();
    // An empty object passes and stands for the defaults; importFrom turns it down separately.
    if (properties.isEmpty())
        return true;
    for (const auto& command : commands)
        if (properties.contains (juce::Identifier (command.id)))
            return true;
    return false;
}

bool ShortcutManager::applySetFile (const juce::File& file, const juce::String& setName)
{
    // A set without a file counts as one holding the defaults.
    if (! file.existsAsFile())
    {
        resetAll();
        return true;
    }
    // Parsed before resetAll, so a damaged file leaves the bindings in memory as they were.
    const auto json = readJson (file);
    if (isBindingsObject (json))
    {
        resetAll();
        std::vector<LeftOut> leftOut;
        // Conflicts inside a set are settled without a report, as no list of moves is passed.
        applyVar (json, nullptr, &leftOut);
        notice = readNotice;
        if (! leftOut.empty())
        {
            // The set's file is written again without those names: the original stays beside it.
            juce::String error;
            const bool kept = brenvo::keepFileAside (file, error);
            notice = (notice.isEmpty() ? juce::String() : notice + " ")
                     + cz ("Sada „") + setName + cz ("“: vynechal jsem názvy, které program nezná: ")
                     + leftOutLines (leftOut).joinIntoString ("; ") + "."
                     + (kept ? cz (" Původní soubor je odložený vedle s „-poskozene“ v názvu.") : " " + error);
        }
        return true;
    }

    juce::String error;
    const bool kept = brenvo::keepFileAside (file, error);
    notice = cz ("Sada „") + setName + cz ("“ je poškozená, zkratky zůstaly beze změny.")
             + (kept ? cz (" Její soubor je odložený vedle s „-poskozene“ v názvu.") : " " + error);
    return false;
}

juce::String ShortcutManager::writeBindings (const juce::File& target) const
{
    juce::String error;
    brenvo::writeJsonFile (target, toVar(), error, brenvo::LineEnd::crlf);
    return error;
}

// Writes two files from the same bindings and returns the first error met. A failure with the main
// file does not stop the set's file from being written.
juce::String ShortcutManager::save()
{
    saveError.clear();
    const auto main = shortcutsFile();

    // A file that was no bindings file (damaged, or something else under this name) is kept
    // beside the new one rather than overwritten unseen.
    bool mayWriteMain = true;
    // The flag is cleared only after the original was put aside, so after a failure the next save
    // tries again.
    if (keepUnreadableFile && main.existsAsFile())
    {
        juce::String error;
        // An empty file has nothing worth keeping: it is let go without a copy.
        juce::int64 size = 0;
        // Measured before the file is put aside. An empty file leaves aside at notTried, so the
        // load report does not speak of a kept original.
        const bool worthKeeping = brenvo::regularFileProblem (main, size) == brenvo::ReadProblem::none && size > 0;
        if (brenvo::keepFileAside (main, error))
        {
            keepUnreadableFile = false;
            aside = worthKeeping ? Aside::kept : Aside::notTried;
        }
        else
        {
            saveError = error;
            // The main file stays as it was, while the active set's file below is still written.
            mayWriteMain = false;
            aside = Aside::failed;
        }
    }

    if (mayWriteMain)
    {
        const auto error = writeBindings (main);
        if (saveError.isEmpty())
            saveError = error;
    }

    const auto set = setFile (activeSet);
    if (set != juce::File())
    {
        const auto error = writeBindings (set);
        if (saveError.isEmpty())
            saveError = error;
    }
    return saveError;
}

void ShortcutManager::load()
{
    // Bindings at the start come from the main file alone; the active set's file is not read, only
    // its name. Without a main file the defaults stand.
    const auto main = shortcutsFile();
    if (main.existsAsFile())
    {
        const auto json = brenvo::readSettingsJson (main);
        const bool recognised = isBindingsObject (json);
        std::vector<LeftOut> leftOut;
        std::vector<KeyMove> moves;
        if (recognised)
        {
            applyVar (json, &moves, &leftOut);
            // Copied because readNotice is overwritten when a set or an import is read later.
            startNotice = readNotice;
        }
        // Must follow applyVar, because the report lists commands without keys from the bindings
        // as they now are.
        reportAtLoad = loadReportFor (leftOut, moves);
        // What was left out or moved is kept in a copy beside the file before it is written anew.
        keepUnreadableFile = ! recognised || ! leftOut.empty() || ! moves.empty();
    }

    const auto nameFile = setsFolder().getChildFile (activeSetFileName);
    if (nameFile.existsAsFile())
    {
        // The text becomes part of a file name in setFile, so it goes through the same rule as
        // typed names. If nothing usable remains, the default set name stays.
        const auto name = legalSetName (brenvo::readSettingsText (nameFile, maximumFileBytes).trim());
        if (name.isNotEmpty())
            activeSet = name;
    }
}

ShortcutManager::LoadReport ShortcutManager::loadReportFor (const std::vector<LeftOut>& leftOut, const std::vector<KeyMove>& moves) const
{
    LoadReport report;
    if (leftOut.empty() && moves.empty())
        return report;
    report.lines = leftOutLines (leftOut);
    report.lines.addArray (moveLines (moves));
    if (! leftOut.empty())
        report.text << cz ("Soubor zkratek obsahuje názvy, které program nezná nebo nemůže použít. Vynechal je, ostatní zkratky platí. ");
    if (! moves.empty())
    {
        report.text << cz ("Aby každá klávesa dělala jen jedno, program některé klávesy přesunul.");
        if (const auto keyless = keylessAfter (moves); ! keyless.isEmpty())
            report.text << cz (" Bez zkratky: ") << keyless.joinIntoString (", ") << ".";
        // The trailing space lets takeLoadReport append its sentence about the original; it trims
        // the end if there is none.
        report.text << " ";
    }
    return report;
}

void ShortcutManager::saveActiveSetName()
{
    juce::String error;
    brenvo::writeTextFileAtomically (setsFolder().getChildFile (activeSetFileName), activeSet, error);
    // Set only on failure, so an error left by the save just before is not wiped by a successful
    // write here.
    if (error.isNotEmpty())
        saveError = error;
}

bool ShortcutManager::exportTo (const juce::File& file)
{
    // The folder must already exist. The outcome is told by the return value alone, and
    // lastSaveError is left as it was.
    if (file == juce::File() || ! file.getParentDirectory().isDirectory())
        return false;
    return writeBindings (file).isEmpty();
}

ShortcutManager::Import ShortcutManager::importFrom (const juce::File& file, std::vector<KeyMove>* moves, std::vector<LeftOut>* leftOut)
{
    // Parsed before anything changes: a file that is no bindings object must not cost the user
    // the bindings they have.
    const auto json = readJson (file);
    if (! isBindingsObject (json))
        return Import::notBindings;
    if (json.getDynamicObject()->getProperties().isEmpty())
        return Import::noBindings;
    // Commands the file does not name go back to their defaults instead of keeping the user's
    // former keys.
    resetAll();
    applyVar (json, moves, leftOut);
    save();
    return Import::done;
}

//==============================================================================
juce::StringArray ShortcutManager::listSets() const
{
    juce::StringArray names;
    for (const auto& file : brenvo::platform::listUserFiles (setsFolder(), ".json"))
        {
            // Files put there by hand under a name no set can have are not offered, nor the
            // copies of damaged sets kept aside.
            const auto name = file.getFileName().upToLastOccurrenceOf (".", false, false);
            if (name.isNotEmpty() && legalSetName (name) == name && ! names.contains (name)
                && ! name.contains ("-poskozene"))
                names.add (name);
        }

    // The active set may have no file until the first save, so it is added by hand; the list
    // therefore has at least one name.
    if (! names.contains (activeSet))
        names.add (activeSet);
    names.sort (true);
    return names;
}

void ShortcutManager::switchToSet (const juce::String& name)
{
    notice.clear();
    const auto legal = legalSetName (name);
    const auto file = setFile (legal);
    if (legal == activeSet || file == juce::File() || ! file.existsAsFile())
        return;

    // Stores the current bindings under the old set before they are replaced in memory.
    save();
    if (! applySetFile (file, legal))
        return;
    // Changed between load and save: a save before this line would write the new set's bindings
    // into the old set's file.
    activeSet = legal;
    save();
    saveActiveSetName();
}

void ShortcutManager::newSet()
{
    notice.clear();
    const auto names = listSets();
    // Counting starts above the number of sets, so gaps are not filled. With "Sada 1" and "Sada
    // 3", n starts at 2, "Sada 3" is taken, and the new set is "Sada 4".
    int n = names.size();
    juce::String name;
    do
        name = "Sada " + juce::String (++n);
    while (names.contains (name));

    save();
    // Only the name changes; the second save then writes the same bindings under it, which makes
    // the copy.
    activeSet = name;
    save();
    saveActiveSetName();
}

bool ShortcutManager::deleteActiveSet()
{
    notice.clear();
    auto names = listSets();
    if (names.size() <= 1)
        return false;

    const auto file = setFile (activeSet);
    // A set that was not yet written to disk has nothing to delete and counts as removed.
    if (file.existsAsFile() && ! file.deleteFile())
    {
        saveError = cz ("Sadu „") + activeSet + cz ("“ se nepodařilo smazat.");
        return false;
    }

    // The list holds distinct names and had at least two, so one remains. Deleting "Sada 1" out of
    // "Sada 1", "Sada 2" and "Sada 3" activates "Sada 2".
    names.removeString (activeSet);
    const auto next = names[0];

    // A damaged next set keeps the bindings at hand; its file was kept aside before the save.
    applySetFile (setFile (next), next);
    activeSet = next;
    save();
    saveActiveSetName();
    return true;
}

juce::String ShortcutManager::renameActiveSet (const juce::String& newName)
{
    const auto legal = legalSetName (newName);
    if (legal.isEmpty())
        return cz ("Název sady není platný.");
    if (legal == activeSet)
        return {};

    const auto target = setFile (legal);
    if (target.exists())
        return cz ("Sada „") + legal + cz ("“ už existuje.");

    const auto oldName = activeSet;
    const auto oldFile = setFile (oldName);

    // The rename is a write under the new name followed by deleting the old file, so save must
    // already see the new name.
    activeSet = legal;
    const auto error = save();
    // Tests for the file itself rather than the error, because save also reports trouble with the
    // main file, which does not undo the rename. Without the new file the old name is restored and
    // the old file is untouched.
    if (! target.existsAsFile())
    {
        activeSet = oldName;
        return error.isNotEmpty() ? error : cz ("Sadu se nepodařilo přejmenovat.");
    }

    // Recorded before the old file is deleted, so stopping between the two steps leaves an extra
    // file rather than a lost one.
    saveActiveSetName();
    if (oldFile.existsAsFile())
        oldFile.deleteFile();
    return saveError;
}
