/// @brief The command identifiers of the main menus, the tool bars and the
/// tray: the ids the menus and tool bars as data, the string tables and the
/// command map share.
#pragma once

#include "platform/Types.h"

namespace yvcmd {

// File
constexpr UINT ID_FILE_NEWBASE = 33016;
// Values follow neither the order of the names nor the menu groups: 57601 stands here between
// 33016 and 33013. Check a new id against the whole namespace, since two equal values could not be
// told apart.
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_SAVEAS = 33013;
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_FILE_GOONLINE = 32985;
constexpr UINT ID_FILE_OPTIONS = 32799;
// Distinct from ID_TRAY_EXIT (32848), so code that matches one of the two does not match the
// other.
constexpr UINT ID_APP_EXIT = 32959;
// Edit
constexpr UINT ID_EDIT_MOVEITEM = 32946;
constexpr UINT ID_EDIT_DELETEITEM = 32790;
constexpr UINT ID_EDIT_UPDATEITEMS = 33079;
constexpr UINT ID_EDIT_PROPERTIES = 32789;
// Categories
constexpr UINT ID_CATEGORIES_NEWCATEGORY = 32791;
constexpr UINT ID_CATEGORIES_MERGE = 32916;
constexpr UINT ID_CATEGORIES_CATEGORYCOLOR = 32923;
constexpr UINT ID_CATEGORIES_OPEN = 32986;
// Documents
constexpr UINT ID_DOCUMENTS_INDEX = 32945;
constexpr UINT ID_DOCUMENTS_HYPERLINKS = 33006;
constexpr UINT ID_DOCUMENTS_OPEN = 32834;
constexpr UINT ID_DOCUMENTS_SHARE = 32787;
// Queries
constexpr UINT ID_QUERIES_NEW = 32907;
constexpr UINT ID_QUERIES_LAUNCH = 32960;
constexpr UINT ID_QUERIES_STOP = 32988;
constexpr UINT ID_QUERIES_CONVERT = 32961;
// Contacts
constexpr UINT ID_CONTACTS_NEW = 32792;
constexpr UINT ID_CONTACTS_CHATTOCONTACTS = 32955;
constexpr UINT ID_CONTACTS_SENDANEMAIL = 32997;
constexpr UINT ID_CONTACTS_EXPORT = 33077;
constexpr UINT ID_CONTACTS_IMPORT = 33078;
// Display
constexpr UINT ID_VIEW_STATUS_BAR = 59393;
constexpr UINT ID_VIEW_CONSOLE = 33073;
constexpr UINT ID_VIEW_MINIMODE = 33004;
constexpr UINT ID_VIEW_AUTOSORT = 33031;
constexpr UINT ID_VIEW_ONLYNEW = 33003;
constexpr UINT ID_VIEW_RESETNEW = 33067;
constexpr UINT ID_VIEW_SURVEYBOXES = 33014;
constexpr UINT ID_VIEW_SHOWCHECKED = 33052;
constexpr UINT ID_VIEW_SHOWUNCHECKED = 33056;
// Its value, 33054, falls between ID_VIEW_SHOWCHECKED (33052) and ID_VIEW_SHOWUNCHECKED (33056),
// so a range test over that pair would catch this command too.
constexpr UINT ID_VIEW_RESETSURVEY = 33054;
constexpr UINT ID_TREE_DOCUMENTS = 33058;
// The three tree ids are not consecutive (33058, 33061, 33062): compare them by name, not by an
// offset from the first.
constexpr UINT ID_TREE_CONTACTS = 33061;
constexpr UINT ID_TREE_QUERIES = 33062;
constexpr UINT ID_MAP_TRANSLATION = 33074;
constexpr UINT ID_MAP_ZOOM = 33075;
constexpr UINT ID_MAP_SELECTION = 33076;
constexpr UINT ID_MAP_GRID = 32904;
constexpr UINT ID_MAP_LINKS = 32962;
constexpr UINT ID_MAP_BACKCOLOR = 32931;
// Tool bars shown or hidden: the command and its bar's resource.
constexpr UINT ID_BAR_ONLINE = 33152;
constexpr UINT ID_BAR_FILE = 33144;
constexpr UINT ID_BAR_EDIT = 33136;
constexpr UINT ID_BAR_CATEGORIES = 33137;
constexpr UINT ID_BAR_DOCUMENTS = 33138;
constexpr UINT ID_BAR_QUERIES = 33139;
constexpr UINT ID_BAR_CONTACTS = 33140;
constexpr UINT ID_BAR_DISPLAY = 33141;
constexpr UINT ID_BAR_REPORTS = 33142;
constexpr UINT ID_BAR_CARTOGRAPHY = 33153;
// Rows are filled by position and both fields are UINT, so a swapped pair would still compile.
struct BarCommand {
  UINT command;
  UINT bar;
};
// Holds one row for each of the ten ID_BAR_ ids; a new one needs its row here to be found through
// the table. Find a row by comparing `command`, not by arithmetic: ID_BAR_QUERIES is ID_BAR_EDIT +
// 3 but sits at index 5. Nor does `bar` follow from the command: 33139 goes with 494, while the
// next id, 33140, goes with 492.
constexpr BarCommand kBarCommands[] = {
    {ID_BAR_ONLINE, 520},    {ID_BAR_FILE, 484},        {ID_BAR_EDIT, 486},     {ID_BAR_CATEGORIES, 488},
    {ID_BAR_DOCUMENTS, 490}, {ID_BAR_QUERIES, 494},     {ID_BAR_CONTACTS, 492}, {ID_BAR_DISPLAY, 496},
    {ID_BAR_REPORTS, 500},   {ID_BAR_CARTOGRAPHY, 501},
};
// Reports
constexpr UINT ID_REPORT_STATISTICS = 33007;
constexpr UINT ID_REPORT_HISTORIC = 33065;
constexpr UINT ID_REPORT_LIST = 33009;
constexpr UINT ID_REPORT_SYNTHESIS = 33008;
// Help
constexpr UINT ID_HELP_TUTORIAL = 32902;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_ADMIN = 32990;
// Tray
constexpr UINT ID_TRAY_SEND_QUERY = 32847;
// Separate from ID_FILE_GOONLINE (32985) and from ID_BAR_ONLINE (33152), which belongs to a tool
// bar.
constexpr UINT ID_TRAY_ONLINE = 32845;
constexpr UINT ID_TRAY_EXIT = 32848;

}  // namespace yvcmd
