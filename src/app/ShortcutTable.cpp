/*
 * Supplies the fixed data behind the keyboard shortcuts: the group names in display order, and one
 * entry per command with its id, Czech label, group and default keys. Both functions take the
 * group names from the same constants, because ShortcutsEditorModel assigns commands to groups by
 * comparing that text. The table is written as plain C strings and turned into ShortcutCommand
 * objects in a loop at the end.
 */
#include "app/ShortcutManager.h"

namespace
{
// Czech letters have to pass through here: juce::String's plain const char* constructor expects
// ASCII.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// A command whose group text equals none of the names in buildGroups would get no row in the
// editor, so use these constants rather than repeating a literal.
const char* const playback = "Přehrávání a nahrávání";
const char* const editing = "Střih a úpravy";
const char* const toolsView = "Nástroje a pohled";
const char* const tracksFx = "Stopy a efekty";
const char* const project = "Projekt";
const char* const layout = "Rozložení";

struct Row
{
    const char* group;
    const char* id;
    const char* label;
    // The arrays behind these lists live as long as the local array of rows they are written in,
    // so don't copy a Row out of buildCommandTable and keep it.
    std::initializer_list<const char*> keys;
};
} // namespace

juce::StringArray ShortcutManager::buildGroups()
{
    // The position in this list is the group index that ShortcutsEditorModel keeps in
    // collapsedGroups. It starts with 1 to 5 collapsed, so the first name here is the group that
    // opens unfolded; reordering or adding names changes which ones do.
    return { cz (playback), cz (editing), cz (toolsView), cz (tracksFx), cz (project), cz (layout) };
}

std::vector<ShortcutCommand> ShortcutManager::buildCommandTable()
{
    // The editor lists each group's commands in this order; single letters are upper-case.
    const Row rows[] = {
        { playback, "play", "Přehrát / pauza", { "spacebar" } },
        { playback, "stop", "Zastavit a vrátit na začátek", { "return" } },
        { playback, "record", "Nahrávat", { "R" } },
        { playback, "toStart", "Skok na začátek", { "home" } },
        { playback, "toEnd", "Skok na konec", { "end" } },
        { playback, "barBack", "O takt zpět", { "cursor left" } },
        { playback, "barForward", "O takt vpřed", { "cursor right" } },
        { playback, "autoRecord", "Záznam automatizace zapnout / vypnout", { "A" } },
        { playback, "loopToggle", "Smyčka zapnout / vypnout", { "L" } },
        { playback, "metronome", "Metronom zapnout / vypnout", { "K" } },
        { playback, "addMarker", "Přidat značku na kurzor", { "shift + M" } },

        { editing, "split", "Rozdělit část v kurzoru", { "S" } },
        { editing, "cut", "Vystřihnout část", { "ctrl + X" } },
        { editing, "copy", "Kopírovat část", { "ctrl + C" } },
        { editing, "paste", "Vložit část", { "ctrl + V" } },
        { editing, "duplicate", "Duplikovat část", { "ctrl + D" } },
        { editing, "delete", "Smazat část", { "delete", "backspace" } },
        { editing, "clipUp", "Posunout část o stopu výš", { "cursor up" } },
        { editing, "clipDown", "Posunout část o stopu níž", { "cursor down" } },
        { editing, "muteClip", "Ztlumit část", { "M" } },
        { editing, "undo", "Zpět", { "ctrl + Z" } },
        { editing, "redo", "Znovu", { "ctrl + shift + Z", "ctrl + Y" } },

        { toolsView, "toolSelect", "Nástroj: výběr", { "1" } },
        { toolsView, "toolCut", "Nástroj: střih", { "2" } },
        { toolsView, "toolErase", "Nástroj: guma", { "3" } },
        { toolsView, "toolEnvelope", "Nástroj: obálka", { "4" } },
        { toolsView, "zoomIn", "Přiblížit", { "+", "=" } },
        { toolsView, "zoomOut", "Oddálit", { "-" } },
        { toolsView, "fit", "Přiblížit celý projekt", { "F" } },

        { tracksFx, "trackFx", "Efekty vybrané stopy", { "E" } },
        { tracksFx, "trackRename", "Přejmenovat vybranou stopu", { "F2" } },
        { tracksFx, "newTrack", "Přidat stopu", { "ctrl + T" } },
        { tracksFx, "trackMute", "Ztlumit vybranou stopu", { "alt + M" } },
        { tracksFx, "trackSolo", "Sólo vybrané stopy", { "alt + S" } },
        { tracksFx, "trackArm", "Připravit vybranou stopu k nahrávání", { "alt + R" } },

        { project, "newProject", "Nový projekt", { "ctrl + N" } },
        { project, "openProject", "Otevřít projekt", { "ctrl + O" } },
        { project, "save", "Uložit", { "ctrl + S" } },
        { project, "saveAs", "Uložit jako…", { "ctrl + shift + S" } },
        { project, "export", "Exportovat skladbu", { "ctrl + E" } },
        { project, "shortcuts", "Klávesové zkratky…", { "ctrl + K" } },

        { layout, "mixerView", "Přepnout Mixér a aranžmá", { "ctrl + M" } },
        { layout, "bottomPanel", "Sbalit nebo rozbalit spodní panel", { "ctrl + B" } },
    };

    std::vector<ShortcutCommand> table;
    table.reserve (std::size (rows));

    for (const auto& row : rows)
    {
        ShortcutCommand command;
        command.id = row.id;
        command.label = cz (row.label);
        command.group = cz (row.group);
        // Key descriptions are plain ASCII, so they need no cz. A command may have several, added
        // in the order written: "redo" gets "ctrl + shift + Z" and then "ctrl + Y".
        for (const auto* key : row.keys)
            command.defaultKeys.add (key);
        table.push_back (std::move (command));
    }

    return table;
}
