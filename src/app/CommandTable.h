#pragma once

#include <QtGlobal>

// Where the main window's commands are offered: the main menu, the tree popup
// and the two toolbar bands. Each entry carries its item key and command id
// (0: none); every source ends in the one dispatcher. Captions "-" are
// separators. The run-time lists (New, Recent Projects, the window list) are
// added where an entry is marked as their place.
namespace CommandTable {

struct MenuEntry {
    const char* key;
    const char* parent;       // the menu it stands in; "" for the menu bar
    const char* caption;      // as the menu is defined
    const char* buildCaption; // replaced at build by this, a tab and the key text; nullptr keeps caption
    qint32 commandId;
    const char* iconKey; // "" for none
    bool submenu;
    bool hidden;
};

struct ListEntry {
    const char* caption;
    const char* helpText;
    qint32 commandId;
    const char* iconKey; // "" for none
    const char* key;
    bool newList; // the New entries stand under this one
};

struct Band {
    const char* key;
    const char* caption;
    const char* helpText;
    const ListEntry* entries;
    int count;
};

// The main menu in its order; submenus follow their parent item.
const MenuEntry* MainMenu(int& count);
// The tree popup in its order.
const ListEntry* TreePopup(int& count);
// The bands "DBTBAR" and "EDITBAR", in this order.
const Band* ToolbarBands(int& count);

// Key prefixes of the run-time lists; the number after the last ":" selects the entry.
inline constexpr const char* NewItemPrefix = "NEWITEM:";
inline constexpr const char* ToolbarNewItemPrefix = "DBTBAR:NEWITEM:";
inline constexpr const char* MostRecentPrefix = "MOSTRECENT:";
inline constexpr const char* WindowListPrefix = "WINLIST:CHILD:";

} // namespace CommandTable
