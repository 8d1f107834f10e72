/*
 * Builds menus as plain lists of entries, turns them into JUCE popups and carries a chosen id back
 * to an action. The build functions at the end fill a model from the values they are given. show()
 * copies the model and hands it to the interceptor or to an asynchronous popup; both routes end in
 * run(), which looks the id up again with find(). Ids therefore have to be unique across a menu
 * and its submenus, since the first match wins. The interceptor is process-wide, so setting it
 * diverts later calls of show().
 */
#include "app/MenuModel.h"

#include "engine/synth/Instrument.h"

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Popup id given to entries whose own id is 0. No entry should carry it itself: run() then finds
// nothing for -1 and does nothing.
constexpr int noteItemId = -1;
} // namespace

// There is no parameter for an action; it has to be set on the stored entry afterwards. A pointer
// to an entry must not be kept across further additions, because the vector may move its entries
// when it grows.
MenuModel& MenuModel::add (int id, const juce::String& text, const juce::String& shortcut, bool enabled, bool ticked)
{
    MenuItem entry;
    entry.id = id;
    entry.text = text;
    entry.shortcut = shortcut;
    entry.enabled = enabled;
    entry.ticked = ticked;
    items.push_back (std::move (entry));
    return *this;
}

MenuModel& MenuModel::addSeparator()
{
    MenuItem entry;
    entry.kind = MenuItem::separator;
    items.push_back (std::move (entry));
    return *this;
}

MenuModel& MenuModel::addHeader (const juce::String& text)
{
    MenuItem entry;
    entry.kind = MenuItem::header;
    entry.text = text;
    items.push_back (std::move (entry));
    return *this;
}

MenuModel& MenuModel::addSubMenu (const juce::String& text, MenuModel sub, bool enabled)
{
    MenuItem entry;
    entry.kind = MenuItem::submenu;
    entry.text = text;
    entry.enabled = enabled;
    // Held by shared pointer, so copying a model copies its own entries but shares its submenus: a
    // change made inside a submenu shows in each copy.
    entry.sub = std::make_shared<MenuModel> (std::move (sub));
    items.push_back (std::move (entry));
    return *this;
}

const MenuItem* MenuModel::find (int id) const
{
    for (auto& entry : items)
    {
        // The kind is tested first because separators, headers and submenus keep the default id 0,
        // and a search for 0 would otherwise return one of them.
        if (entry.kind == MenuItem::item && entry.id == id)
            return &entry;
        if (entry.kind == MenuItem::submenu && entry.sub != nullptr)
            if (auto* inner = entry.sub->find (id))
                return inner;
    }
    return nullptr;
}

const MenuModel* MenuModel::subMenu (const juce::String& text) const
{
    for (auto& entry : items)
        if (entry.kind == MenuItem::submenu && entry.text == text)
            return entry.sub.get();
    return nullptr;
}

MenuItem* MenuModel::find (int id)
{
    // Reuses the const search. Casting the const away is permitted because this overload is only
    // chosen for a model that is not const.
    return const_cast<MenuItem*> (static_cast<const MenuModel&> (*this).find (id));
}

std::vector<int> MenuModel::ids() const
{
    std::vector<int> result;
    for (auto& entry : items)
        if (entry.kind == MenuItem::item)
            result.push_back (entry.id);
    return result;
}

juce::StringArray MenuModel::texts() const
{
    juce::StringArray result;
    for (auto& entry : items)
        result.add (entry.kind == MenuItem::separator ? cz ("—") : entry.text);
    return result;
}

// Recurses into submenus. Actions are not passed to the popup, which only reports an id; run()
// maps that id back to the entry.
juce::PopupMenu MenuModel::toPopupMenu() const
{
    juce::PopupMenu menu;
    for (auto& entry : items)
    {
        if (entry.kind == MenuItem::separator)
            menu.addSeparator();
        else if (entry.kind == MenuItem::header)
            menu.addSectionHeader (entry.text);
        else if (entry.kind == MenuItem::submenu)
            menu.addSubMenu (entry.text, entry.sub != nullptr ? entry.sub->toPopupMenu() : juce::PopupMenu(), entry.enabled);
        else
        {
            juce::PopupMenu::Item popupItem (entry.text);
            // A note without an action has the id 0, which a popup menu keeps for "nothing chosen".
            popupItem.itemID = entry.id != 0 ? entry.id : noteItemId;
            popupItem.isEnabled = entry.enabled;
            popupItem.isTicked = entry.ticked;
            popupItem.shortcutKeyDescription = entry.shortcut;
            menu.addItem (std::move (popupItem));
        }
    }
    return menu;
}

void MenuModel::run (int result, const std::function<void (int)>& onChosen) const
{
    if (result == 0)
        return;
    // The enabled flag is checked here as well because the id may come from an interceptor, which
    // can pass on an id that a popup would not let the user pick.
    auto* entry = find (result);
    if (entry == nullptr || ! entry->enabled)
        return;
    if (entry->action)
        entry->action();
    else if (onChosen)
        onChosen (result);
}

MenuInterceptor& menuInterceptor()
{
    // Starts as an empty function, which tests false, so show() opens a real popup until something
    // is assigned through the returned reference.
    static MenuInterceptor interceptor;
    return interceptor;
}

void MenuModel::show (const juce::PopupMenu::Options& options, std::function<void (int)> onChosen) const
{
    // The model travels with the callback: the menu may outlive whoever built it.
    auto model = std::make_shared<MenuModel> (*this);
    if (auto& intercept = menuInterceptor())
    {
        intercept (*model, [model, onChosen = std::move (onChosen)] (int result) { model->run (result, onChosen); });
        return;
    }
    toPopupMenu().showMenuAsync (options, [model, onChosen = std::move (onChosen)] (int result)
    {
        model->run (result, onChosen);
    });
}

//==============================================================================

juce::StringArray menuBarTitles()
{
    return { "Soubor", cz ("Úpravy"), cz ("Zobrazení"), "Stopy", "Efekty", cz ("Rozložení"), cz ("Nápověda") };
}

namespace
{
// The key shown beside an item: its usual text while that key still runs the command (so "Znovu"
// keeps showing Ctrl+Y), else the command's first key, else none.
juce::String keyFor (const MenuBarState& s, const char* commandId, const juce::String& usual)
{
    if (! s.keysOf)
        return usual;
    const auto keys = s.keysOf (commandId);
    // With "redo" on Ctrl+Shift+Z and Ctrl+Y this gives Ctrl+Y; with only Ctrl+Shift+Z left it
    // gives that. For a command with no key, keys[0] on the empty array yields an empty string, so
    // no key is shown.
    return keys.contains (usual) ? usual : keys[0];
}
} // namespace

// The ids are what run() hands to onChosen, so changing one here means changing the code that
// handles it. Conditions either grey an entry out or, for blocked plugins and saved layouts, leave
// it out altogether.
MenuModel buildMenuBarMenu (int index, const MenuBarState& s)
{
    MenuModel m;
    const bool c = s.hasTargetClip;
    const auto key = [&s] (const char* commandId, const char* usual) { return keyFor (s, commandId, usual); };
    switch (index)
    {
        case 0:
            m.add (101, cz ("Nový projekt"), key ("newProject", "Ctrl+N"))
                .add (116, cz ("Nový projekt: Rap"))
                .add (117, cz ("Nový projekt: Podcast"))
                .add (118, cz ("Nový projekt: Stream"))
                .add (119, cz ("Uložit balík se zvuky…"))
                .add (120, cz ("Otevřít balík…"))
                .add (102, cz ("Otevřít…"), key ("openProject", "Ctrl+O"))
                .addSeparator()
                .add (103, cz ("Uložit"), key ("save", "Ctrl+S"))
                .add (104, cz ("Uložit jako…"), key ("saveAs", "Ctrl+Shift+S"))
                .addSeparator()
                .add (105, cz ("Importovat zvukový soubor…"))
                .add (107, cz ("Exportovat hudbu (WAV, MP3)…"), key ("export", "Ctrl+E"))
                .addSeparator()
                .add (106, cz ("Konec"));
            break;

        case 1:
            m.add (201, cz ("Zpět"), key ("undo", "Ctrl+Z"), s.canUndo)
                .add (202, cz ("Znovu"), key ("redo", "Ctrl+Y"), s.canRedo)
                .addSeparator()
                .add (203, cz ("Rozdělit v ukazateli přehrávání"), key ("split", "S"), c)
                .add (204, cz ("Kopírovat"), key ("copy", "Ctrl+C"), c)
                .add (205, cz ("Vložit"), key ("paste", "Ctrl+V"), s.clipboardHasClip)
                .add (206, cz ("Duplikovat"), key ("duplicate", "Ctrl+D"), c)
                .add (208, cz ("Ztlumit nebo zapnout část"), {}, c)
                .add (207, cz ("Smazat"), key ("delete", "Del"), c);
            break;

        // The metronome and loop entries name what a click will do, not the current state: while
        // the loop is on, the text offers to switch it off.
        case 2:
            m.add (301, cz ("Přiblížit"), key ("zoomIn", "+"))
                .add (302, cz ("Oddálit"), key ("zoomOut", "-"))
                .addSeparator()
                .add (304, cz ("Mixér a aranžmá (přepnout pohled)"))
                .add (303, cz ("Nastavení zvuku…"))
                .add (305, cz ("Klávesové zkratky…"))
                .addSeparator()
                .add (306, s.metronomeOn ? cz ("Metronom: vypnout") : cz ("Metronom: zapnout"), key ("metronome", "K"))
                .add (307, s.loopOn ? cz ("Smyčka: vypnout") : cz ("Smyčka: zapnout"), key ("loopToggle", "L"))
                .add (308, cz ("Přidat značku na kurzor"), key ("addMarker", "Shift+M"));
            break;

        // Deleting needs more than one track, so the last remaining track cannot be removed from
        // this menu.
        case 3:
            m.add (401, cz ("Přidat stopu"))
                .add (403, cz ("Přejmenovat vybranou stopu"))
                .add (402, cz ("Smazat vybranou stopu"), {}, s.trackCount > 1)
                .addSeparator()
                .add (410, cz ("Zmrazit vybranou stopu (vyrenderovat s efekty)"));
            break;

        case 4:
        {
            // Its key stands in the text, as the menu has always shown it.
            const auto recordKey = key ("autoRecord", "A");
            // The parentheses are added only when a key is bound, so an unbound command leaves no
            // empty pair behind the text.
            m.add (506, (s.autoRecordOn ? cz ("Záznam automatizace: vypnout") : cz ("Záznam automatizace: zapnout"))
                            + (recordKey.isNotEmpty() ? " (" + recordKey + ")" : juce::String()))
                .add (501, cz ("Tabulka efektů vybrané stopy…"))
                .add (502, cz ("Přidat efekt do vybrané stopy…"))
                .add (503, cz ("Předvolby efektů…"))
                .addSeparator()
                .add (504, cz ("Vyhledat pluginy VST3…"));
            if (s.anyPluginBlocked)
                m.add (505, cz ("Povolit pluginy, které shodily program…"));
            break;
        }

        case 5:
            m.add (701, cz ("Nahrávání"))
                .add (702, cz ("Mixování"))
                .add (703, cz ("Úpravy MIDI"))
                .add (704, cz ("Střih (velká časová osa)"));
            if (! s.layoutNames.isEmpty())
            {
                m.addSeparator();
                // A saved layout is identified by its position in layoutNames: the third name gets
                // 722. The list must keep its order until the choice is handled. Ids 720 to 789
                // hold 70 names before the fixed entries start at 790.
                for (int i = 0; i < s.layoutNames.size(); ++i)
                    m.add (720 + i, s.layoutNames[i]);
            }
            m.addSeparator()
                .add (790, cz ("Uložit rozložení jako…"))
                .add (791, s.transportFloating ? cz ("Připnout hlavní panel nahoru") : cz ("Odepnout hlavní panel"))
                .add (792, cz ("Obnovit výchozí rozložení"));
            break;

        // Index 6 lands here, as does any other value outside 0 to 5, so the result is never an
        // empty menu.
        default:
            m.add (602, cz ("Vyhledat aktualizace…"))
                .addSeparator()
                .add (601, cz ("O programu Brenvo"));
            break;
    }
    return m;
}

MenuModel buildAddTrackMenu()
{
    MenuModel m;
    m.add (1, cz ("Zvuková stopa (mikrofon, import)"))
        .addSeparator()
        .addHeader (cz ("MIDI stopa s nástrojem"));
    // The offset of 10 keeps instrument ids clear of the audio track's 1: type 0 becomes 10 and
    // type 3 becomes 13. Whoever handles the choice subtracts 10 to get the type back.
    for (auto& type : brenvo::instrumentTypeTable())
        m.add (10 + type.type, type.name + cz ("  –  ") + type.description);
    return m;
}

MenuModel buildInputMenu (const juce::StringArray& names, int input, bool stereo)
{
    MenuModel m;
    const int count = names.size();
    // A negative input means that none is selected, and ticks this entry.
    m.add (1, "Bez vstupu", {}, true, input < 0).addSeparator();
    // Ids count from 100 by zero-based channel, while the text counts from 1: channel 0 is id 100
    // and reads "Vstup 1". The tick is withheld for a stereo input, whose pair below carries it
    // instead.
    for (int i = 0; i < count; ++i)
        m.add (100 + i, "Vstup " + juce::String (i + 1) + " (" + names[i] + ")", {}, true, input == i && ! stereo);

    if (count > 1)
    {
        m.addSeparator();
        // Here i is the second channel of a pair, so the id is 200 plus the first channel: i = 1
        // gives id 200 for inputs 1+2, i = 3 gives 202 for 3+4. With three inputs the loop stops
        // after the first pair, and the third is offered as mono only.
        for (int i = 1; i < count; i += 2)
            m.add (199 + i, "Vstup " + juce::String (i) + "+" + juce::String (i + 1) + " (stereo)", {}, true,
                   stereo && input == i - 1);
    }
    // This entry only explains the situation. It is disabled, so run() ignores its id even if it
    // is passed in.
    if (count == 0)
        m.addSeparator().add (2, cz ("Zvukovka nemá žádný vstup. Vyber ji v nastavení zvuku."), {}, false);
    return m;
}
