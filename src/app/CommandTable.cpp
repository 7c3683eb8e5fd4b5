#include "app/CommandTable.h"

#include <iterator>

namespace CommandTable {

namespace {

constexpr MenuEntry kMainMenu[] = {
    {"mnuFile", "", "&File", nullptr, 0, "", true, false},
    {"mnuNew", "mnuFile", "New", "&New", 0, "NEW", true, false},
    {"mnuNewSpacer_1", "mnuFile", "-", nullptr, 0, "", false, false},
    {"mnuMostRecent", "mnuFile", "Recent &Projects", nullptr, 0, "", true, false},
    {"mnuProjectBrowser", "mnuFile", "Open Project &Browser", nullptr, 41, "", false, false},
    {"mnuNewSpacer_2", "mnuFile", "-", nullptr, 0, "", false, false},
    {"mnuExit", "mnuFile", "E&xit", nullptr, 32, "", false, false},

    {"mnuEdit", "", "&Edit", nullptr, 0, "", true, false},
    {"mnuUndo", "mnuEdit", "&Undo", "&Undo", 10, "EDIT:UNDO", false, false},
    {"mnuRedo", "mnuEdit", "&Redo", "&Redo", 11, "EDIT:REDO", false, false},
    {"mnuEditSpacer1", "mnuEdit", "-", nullptr, 0, "", false, false},
    {"mnuCut", "mnuEdit", "Cu&t", "Cu&t", 12, "EDIT:CUT", false, false},
    {"mnuCopy", "mnuEdit", "&Copy", "&Copy", 13, "EDIT:COPY", false, false},
    {"mnuPaste", "mnuEdit", "&Paste", "&Paste", 14, "EDIT:PASTE", false, false},
    {"mnuEditSpacer2", "mnuEdit", "-", nullptr, 0, "", false, false},
    {"mnuFind", "mnuEdit", "&Find", "&Find", 55, "SEARCH:FIND", false, false},
    {"mnuFindNext", "mnuEdit", "Find &Next", nullptr, 0, "", false, true},
    {"mnuFindPrevious", "mnuEdit", "Find Pre&vious", nullptr, 0, "", false, true},
    {"mnuReplace", "mnuEdit", "R&eplace", "R&eplace", 58, "", false, false},
    {"mnuEditSpacer3", "mnuEdit", "-", nullptr, 0, "", false, false},
    {"mnuDragSub", "mnuEdit", "D&rag Subnodes", "D&rag Subnodes", 69, "", false, false},
    {"mnuEditSpacer4", "mnuEdit", "-", nullptr, 0, "", false, false},
    {"mnuOpenFile", "mnuEdit", "&Load Text", nullptr, 4, "EDIT:OPENFILE", false, false},
    {"mnuSaveFile", "mnuEdit", "&Save Text", nullptr, 5, "EDIT:SAVEFILE", false, false},
    {"mnuEditSpacer5", "mnuEdit", "-", nullptr, 0, "", false, false},
    {"mnuTestSQL", "mnuEdit", "Test S&QL", "Test S&QL", 52, "EDIT:TEST", false, false},
    {"mnuEditSpacer6", "mnuEdit", "-", nullptr, 0, "", false, false},
    {"mnuGetLatest", "mnuEdit", "&Get Latest Version", "&Get Latest Version", 6, "VSS:GETLATESTVERSION", false,
     false},
    {"mnuCheckOut", "mnuEdit", "Check &Out", "Check &Out", 8, "VSS:CHECKOUT", false, false},
    {"mnuCheckIn", "mnuEdit", "Check &In", "Check &In", 7, "VSS:CHECKIN", false, false},
    {"mnuUndoCheckOut", "mnuEdit", "&Undo Checkout", "U&ndo Check Out", 9, "VSS:UNDOCHECKOUT", false, false},
    {"mnuHistory", "mnuEdit", "&History", nullptr, 54, "VSS:HISTORY", false, false},
    {"mnuEditSpacer7", "mnuEdit", "-", nullptr, 0, "", false, false},
    {"mnuPermissions", "mnuEdit", "Per&missions", "Per&missions", 33, "PERMISSIONS", false, false},
    {"mnuDescription", "mnuEdit", "&Description", "&Description", 34, "DESCRIPTION", false, false},

    {"mnuView", "", "&View", nullptr, 0, "", true, false},
    {"mnuToolbars", "mnuView", "Tool&bars", nullptr, 0, "", true, false},
    {"mnuToolbarDBT", "mnuToolbars", "&General", nullptr, 38, "", false, false},
    {"mnuToolbarEdit", "mnuToolbars", "&Edit", nullptr, 39, "", false, false},
    {"mnuDBT", "mnuView", "Database &Tree", nullptr, 36, "", false, false},
    {"mnuDBTContext", "mnuView", "Database Tree Context Panel", nullptr, 68, "", false, false},
    {"mnuViewSpacer1", "mnuView", "-", nullptr, 0, "", false, false},
    {"mnuRefreshDBT", "mnuView", "&Refresh Database Tree", "&Refresh Database Tree", 16, "REFRESH", false, false},

    {"mnuTools", "", "&Tools", nullptr, 0, "", true, false},
    {"mnuQuery", "mnuTools", "&SQL Query Window", "&SQL Query Window", 53, "SQLQUERY", false, false},
    {"mnuSync", "mnuTools", "S&ynchronize SQL and VSS", nullptr, 17, "SYNC", false, false},
    {"mnuToolsSpacer1", "mnuTools", "-", nullptr, 0, "", false, false},
    {"mnuDocGen", "mnuTools", "Auto&Doc", nullptr, 61, "", false, false},
    {"mnuScript", "mnuTools", "Script &Generator", nullptr, 62, "", false, false},
    {"mnuUndelete", "mnuTools", "&Undelete Items", nullptr, 59, "", false, false},
    {"mnuRecompile", "mnuTools", "&Recompile", nullptr, 70, "", false, false},
    {"mnuToolsSpacer2", "mnuTools", "-", nullptr, 0, "", false, false},
    {"mnuOptions", "mnuTools", "&Options", nullptr, 42, "", false, false},

    {"mnuWindows", "", "&Window", nullptr, 40, "", true, false},
    {"mnuWindowTileHor", "mnuWindows", "&Tile Horizontally", nullptr, 24, "", false, false},
    {"mnuWindowTileVer", "mnuWindows", "Tile &Vertically", nullptr, 25, "", false, false},
    {"mnuWindowCascade", "mnuWindows", "&Cascade", nullptr, 26, "", false, false},
    {"mnuWindowMaxAll", "mnuWindows", "Maximise &All", nullptr, 27, "", false, false},
    {"mnuWindowMinAll", "mnuWindows", "Mini&mise All", nullptr, 28, "", false, false},
    {"mnuWindowSpacer1", "mnuWindows", "-", nullptr, 0, "", false, false},
    {"mnuWindowNext", "mnuWindows", "&Next Window", "&Next Window", 29, "", false, false},
    {"mnuWindowPrevious", "mnuWindows", "&Previous Window", "&Previous Window", 30, "", false, false},

    {"mnuHelp", "", "&Help", nullptr, 0, "", true, false},
    {"mnuHelpContents", "mnuHelp", "&Contents", "&Contents", 60, "HELP", false, false},
    {"mnuHelpSpacer1", "mnuHelp", "-", nullptr, 0, "", false, false},
    {"mnuBugMenu", "mnuHelp", "Report a &Bug", nullptr, 0, "", true, false},
    {"mnuBug1", "mnuBugMenu", "&Critical Bug", nullptr, 45, "", false, false},
    {"mnuBug2", "mnuBugMenu", "&Moderate Bug", nullptr, 46, "", false, false},
    {"mnuBug3", "mnuBugMenu", "&Minor Bug", nullptr, 47, "", false, false},
    {"mnuFeatureMenu", "mnuHelp", "&Feature Request", nullptr, 0, "", true, false},
    {"mnuFeature1", "mnuFeatureMenu", "&Must have Feature", nullptr, 48, "", false, false},
    {"mnuFeature2", "mnuFeatureMenu", "&Should have Feature", nullptr, 49, "", false, false},
    {"mnuFeature3", "mnuFeatureMenu", "&Nice to have Feature", nullptr, 50, "", false, false},
    {"mnuHelpSpacer2", "mnuHelp", "-", nullptr, 0, "", false, false},
    {"mnuVisitWebsite", "mnuHelp", "&Visit ", nullptr, 51, "", false, false},
    {"mnuHelpSpacer3", "mnuHelp", "-", nullptr, 0, "", false, false},
    {"mnuAbout", "mnuHelp", "&About", nullptr, 44, "", false, false},
};

constexpr ListEntry kTreePopup[] = {
    {"Get Latest Version", "Get Latest Version", 6, "VSS:GETLATESTVERSION", "mnuPopupGetLatest", false},
    {"Check In", "Check In", 7, "VSS:CHECKIN", "mnuPopupCheckIn", false},
    {"Check out", "Check out", 8, "VSS:CHECKOUT", "mnuPopupCheckOut", false},
    {"Undo Check out", "Undo Check out", 9, "VSS:UNDOCHECKOUT", "mnuPopupUndoCheckout", false},
    {"-", "", 0, "", "mnuSpacer_1", false},
    {"&New", "New Object", 1, "NEW", "mnuNewItem", true},
    {"-", "", 0, "", "mnuSpacer_2", false},
    {"&Edit", "Edit Item", 2, "EDIT", "mnuEditItem", false},
    {"Rena&me", "Rename Item", 43, "RENAME", "mnuRenameItem", false},
    {"&Delete", "Delete Item", 3, "DELETE", "mnuDeleteItem", false},
    {"-", "", 0, "", "mnuSpacer_3", false},
    {"Edit &Permissions", "Edit Item Permissions", 33, "PERMISSIONS", "mnuPopupEditPermission", false},
    {"-", "", 0, "", "mnuSpacer_4", false},
    {"&Add to VSS", "Add object to VSS", 18, "SYNC:ADDVSS", "mnuVSSAdd", false},
    {"&Add to SQL", "Add object to SQL", 19, "SYNC:ADDSQL", "mnuSQLAdd", false},
    {"&Delete from VSS", "Remove object to VSS", 22, "SYNC:REMOVEVSS", "mnuVSSRemove", false},
    {"&Delete from SQL", "Remove object to SQL", 23, "SYNC:REMOVESQL", "mnuSQLRemove", false},
    {"-", "", 0, "", "mnuSpacer_5", false},
    {"&Refresh from here", "Refresh from here", 15, "", "mnuRefreshNode", false},
    {"Refresh Database &Tree", "Refresh Database Tree", 16, "REFRESH", "mnuRefresh", false},
};

constexpr ListEntry kGeneralBand[] = {
    {"New", "New Object", 1, "NEW", "DBTBAR:NEWITEM", true},
    {"-", "", 0, "", "DBTBAR:SPACER1", false},
    {"Refresh", "Refresh Database Tree", 16, "REFRESH", "DBTBAR:REFRESH", false},
    {"Synchronize", "Synchronize SQL and VSS", 17, "SYNC", "DBTBAR:SYNC", false},
};

constexpr ListEntry kEditBand[] = {
    {"Undo", "Undo", 10, "EDIT:UNDO", "EDITBAR:UNDO", false},
    {"Redo", "Redo", 11, "EDIT:REDO", "EDITBAR:REDO", false},
    {"-", "", 0, "", "EDITBAR:SPACER1", false},
    {"Cut", "Cut", 12, "EDIT:CUT", "EDITBAR:CUT", false},
    {"Copy", "Copy", 13, "EDIT:COPY", "EDITBAR:COPY", false},
    {"Paste", "Paste", 14, "EDIT:PASTE", "EDITBAR:PASTE", false},
    {"Find", "Find", 55, "SEARCH:FIND", "EDITBAR:FIND", false},
    {"-", "", 0, "", "EDITBAR:SPACER2", false},
    {"Test SQL", "Test SQL", 52, "EDIT:TEST", "EDITBAR:TEST", false},
    {"-", "", 0, "", "EDITBAR:SPACER3", false},
    {"Open", "Open", 4, "EDIT:OPENFILE", "EDITBAR:OPENFILE", false},
    {"Save", "Save", 5, "EDIT:SAVEFILE", "EDITBAR:SAVEFILE", false},
    {"-", "", 0, "", "EDITBAR:SPACER4", false},
    {"Get Latest Version", "Get Latest Version", 6, "VSS:GETLATESTVERSION", "EDITBAR:GETLATEST", false},
    {"Check Out", "Check Out", 8, "VSS:CHECKOUT", "EDITBAR:CHECKOUT", false},
    {"Check In", "Check In", 7, "VSS:CHECKIN", "EDITBAR:CHECKIN", false},
    {"Undo Check Out", "Undo Check Out", 9, "VSS:UNDOCHECKOUT", "EDITBAR:UNDOCHECKOUT", false},
    {"History", "History", 54, "VSS:HISTORY", "EDITBAR:HISTORY", false},
    {"-", "", 0, "", "EDITBAR:SPACER5", false},
    {"Permissions", "Permissions", 33, "PERMISSIONS", "EDITBAR:PERMISSIONS", false},
    {"Description", "Description", 34, "DESCRIPTION", "EDITBAR:DESCRIPTION", false},
};

constexpr Band kBands[] = {
    {"DBTBAR", "Database Tree Toolbar", "Database Tree Toolbar", kGeneralBand, int(std::size(kGeneralBand))},
    {"EDITBAR", "Edit", "Edit Toolbar", kEditBand, int(std::size(kEditBand))},
};

} // namespace

const MenuEntry* MainMenu(int& count)
{
    count = int(std::size(kMainMenu));
    return kMainMenu;
}

const ListEntry* TreePopup(int& count)
{
    count = int(std::size(kTreePopup));
    return kTreePopup;
}

const Band* ToolbarBands(int& count)
{
    count = int(std::size(kBands));
    return kBands;
}

} // namespace CommandTable
