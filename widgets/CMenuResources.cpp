/// @brief CMenuResources: menus 128, 143, 305 and 194, and the tool bars.
#include "widgets/CMenuResources.h"

#include "widgets/CAppStrings.h"

#include <algorithm>
#include <map>

namespace {

// An entry with its French and English texts.
struct Entry {
  CMenuItem::Kind kind;
  // 0 for separators and popups, so a search by id has to check the kind as well.
  UINT id;
  // Both texts point to string literals, so an Entry can be copied freely and owns no text. The
  // French one is also the key by which popup() finds a menu, whatever language is being built.
  const char* french;
  const char* english;
  // Filled for popups only; the nesting gives the submenus, and remove() and resolve() follow it
  // by recursion.
  std::vector<Entry> items;
};

// The one-letter helpers keep the tables below readable as menus. The texts are Latin-1 bytes
// written as hex escapes. Such an escape takes in every hex digit that follows, so a literal is
// split where the next letter is one: "Cr\xE9" "er" would otherwise read the e as part of the
// escape.
Entry C(UINT id, const char* french, const char* english) { return {CMenuItem::Command, id, french, english, {}}; }
Entry S() { return {CMenuItem::Separator, 0, "", "", {}}; }
// The title is given in both languages, and the entries are taken by value and moved into the
// popup.
Entry P(const char* french, const char* english, std::vector<Entry> items) {
  return {CMenuItem::Popup, 0, french, english, std::move(items)};
}

// Builds the full main menu, which menu143 also starts from. The language matters here only for
// the place of a separator in the categories popup: after the first command in English, after the
// second in French. All other differences are in the texts, which each entry carries in both
// languages until resolve() picks one.
std::vector<Entry> menu128(bool english) {
  std::vector<Entry> categories;
  if (english)
    categories = {C(32791, "Cr\xE9" "er une &Nouvelle cat\xE9gorie", "&New Category"), S(),
                  C(32916, "&Fusionner les cat\xE9gories", "&Merge categories"),
                  C(32923, "Couleur de la cat\xE9gorie", "&Category color")};
  else
    categories = {C(32791, "Cr\xE9" "er une &Nouvelle cat\xE9gorie", "&New Category"),
                  C(32916, "&Fusionner les cat\xE9gories", "&Merge categories"), S(),
                  C(32923, "Couleur de la cat\xE9gorie", "&Category color")};
  // Order and position count: menu143 picks the entries of the first popup by index and finds
  // others by their exact French title or command id. A change to any of these has to be carried
  // over there.
  return {
      P("&Fichier", "&File",
        {C(33016, "Cr\xE9" "er une &Nouvelle base", "&New Base"), C(57601, "&Ouvrir", "&Open"),
         C(33013, "Enregistrer &Sous...", "Save &as..."), C(57603, "&Enregistrer", "&Save"), S(),
         C(32985, "Passer &Online", "Go &Online"), C(32799, "O&ptions...", "O&ptions..."), S(),
         C(32959, "&Quitter", "&Exit")}),
      P("&Edition", "&Edit",
        {C(32946, "&D\xE9placer les \xE9l\xE9ments", "&Move item"),
         C(32790, "&Supprimer les \xE9l\xE9ments", "&Delete item"), S(),
         C(33079, "Mettre \xE0 &Jour", "&Update item"), S(), C(32789, "&Propri\xE9t\xE9s", "&Properties")}),
      P("Cat\xE9gories", "Categories", categories),
      P("&Documents", "&Documents",
        {C(32945, "Indexer de &Nouveaux documents", "Index &New Document"),
         C(33006, "Indexer les &Hyperliens du document", "Index Document's &hyperlinks"), S(),
         C(32834, "&Ouvrir", "&Open"), C(32787, "&Partager", "&Share")}),
      P("&Requ\xEAtes", "&Queries",
        {C(32907, "Cr\xE9" "er une &Nouvelle requ\xEAte", "&New Query"),
         C(32960, "&Lancer la requ\xEAte", "&Launch"), C(32988, "&Arr\xEAter la requ\xEAte", "&Stop"),
         C(32961, "&Convertir en cat\xE9gorie", "&Convert to Category")}),
      P("&Contacts", "&Contacts",
        {C(32792, "Ins\xE9rer un &Nouveau contact", "&New Contact"),
         C(32955, "D\xE9marrer un &Salon", "&Chat to Contacts"), C(32997, "Envoyer un &Email", "Send an &Email"),
         S(), C(33077, "&Exporter des \xE9l\xE9ments", "&Export items"),
         C(33078, "&Importer des \xE9l\xE9ments", "&Import Items")}),
      P("&Affichage", "&Display",
        {C(59393, "Afficher la &barre d'\xE9tat", "&Status Bar "), C(33073, "Afficher la &Console", "Show &Console"),
         C(33004, "Passer en mode &r\xE9" "duit", "Mode &Minimized"), S(),
         C(33031, "Classification automatique de la liste", "&Autosort items list"), S(),
         C(33003, "Afficher les &nouveaux \xE9l\xE9ments", "Show only &new items"),
         C(33067, "&R\xE9initialiser les nouveaux \xE9l\xE9ments", "&Reinit new items"), S(),
         P("Suivi des \xE9l\xE9ments", "Items' survey",
           {C(33014, "&Utiliser les cases de suivi", "Use &survey boxes")}),
         P("Arborescence", "Items' tree",
           {C(33058, "Afficher les &documents", "Show &Documents"),
            C(33061, "Afficher les &contacts", "Show &Contacts"),
            C(33062, "Afficher les &requ\xEAtes", "Show queries")}),
         P("Cartographie", "Cartography",
           {C(33074, "Mode &Translation", "Mode &Translation"), C(33075, "Mode &Zoom", "Mode &Zoom"),
            C(33076, "Mode &Selection", "Mode &Selection"), S(), C(32904, "Afficher la &grille", "Show &grid"),
            C(32962, "Afficher les liens", "Show &links"),
            C(32931, "Changer la couleur du fond", "Change &background color")}),
         P("Barres d'outils", "Toolbars",
           {C(33152, "Barre d'outils Online", "Online Toolbar"), C(33144, "Barre d'outils Fichier", "File toolbar"),
            C(33136, "Barre d'outils Edition", "Edit toolbar"),
            C(33137, "Barre d'outils Cat\xE9gories", "Categories toolbar"),
            C(33138, "Barre d'outils Documents", "Documents toolbar"),
            C(33139, "Barre d'outils Requ\xEAtes", "Queries toolbar"),
            C(33140, "Barre d'outils Contacts", "Contacts toolbar"),
            C(33141, "Barre d'outils Affichage", "Display toolbar"),
            C(33142, "Barre d'outils Rapports", "Reporting toolbar"),
            C(33153, "Barre d'outils Cartographie", "Infomap toolbar")})}),
      P("Rapports", "Reporting",
        {C(33007, "Statistiques", "&Statistics"), C(33065, "Historique", "&Historic"),
         C(33008, "Synth\xE8se", "&Synthesis"), C(33009, "Export", "&List")}),
      P("&?", "&?", {C(32902, "Ouvrir le tutoriel", "Open tutorial"), S(), C(57664, "&A propos", "&About")}),
  };
}

// Removes the entries of these commands, in popups too.
void remove(std::vector<Entry>& items, const std::vector<UINT>& commands) {
  // Only commands are matched, so separators and popups stay, even a popup that ends up empty or a
  // separator left beside another.
  items.erase(std::remove_if(items.begin(), items.end(),
                             [&](const Entry& e) {
                               return e.kind == CMenuItem::Command &&
                                      std::find(commands.begin(), commands.end(), e.id) != commands.end();
                             }),
              items.end());
  // Runs after the erase, because erasing shifts the entries and would upset a loop in progress.
  // The recursion reaches commands at any depth, such as those of the tool-bar submenu inside the
  // display popup.
  for (Entry& e : items)
    if (e.kind == CMenuItem::Popup) remove(e.items, commands);
}

// Searches the given level only, not the submenus. The title must match byte for byte, with its
// "&" and accents; the std::string makes this a comparison of text instead of pointers. The result
// points into the vector, so erasing or inserting entries can leave it pointing at another entry
// or at none.
Entry* popup(std::vector<Entry>& menu, const char* french) {
  for (Entry& e : menu)
    if (e.kind == CMenuItem::Popup && std::string(e.french) == french) return &e;
  // menu143 uses the result without a test, so the titles it asks for must exist in menu128.
  return nullptr;
}

// Returns the first match at this level, for changing it in place. Like popup() it doesn't look
// into submenus, and menu143 dereferences the result directly, so the ids asked for must be
// present.
Entry* command(std::vector<Entry>& items, UINT id) {
  for (Entry& e : items)
    if (e.kind == CMenuItem::Command && e.id == id) return &e;
  return nullptr;
}

// Menu 128 without the online entry, the contacts popup and three tool-bar
// entries, with its own texts for two document entries and its reports popup.
std::vector<Entry> menu143(bool english) {
  // A fresh copy, since menu128 returns by value: the edits below don't reach menu 128 itself.
  std::vector<Entry> menu = menu128(english);
  Entry* file = popup(menu, "&Fichier");
  // Of the nine entries, index 5 (32985) is dropped and the separators at 4 and 7 are made anew,
  // which leaves eight. The list on the right is complete before the assignment replaces the old
  // entries, so reading from the same vector is fine.
  file->items = {file->items[0], file->items[1], file->items[2], file->items[3], S(),
                 file->items[6], S(),            file->items[8]};
  // remove() handles commands only, so this popup is erased by its French title, which is compared
  // in either language.
  menu.erase(std::remove_if(menu.begin(), menu.end(),
                            [](const Entry& e) { return std::string(e.french) == "&Contacts"; }),
             menu.end());
  // Takes three of the ten entries from the tool-bar submenu and leaves seven. Command 33061 in
  // the tree submenu isn't listed and therefore stays.
  remove(menu, {33152, 33140, 33153});
  // The two entries are replaced whole but keep their ids and places, so only their texts differ
  // from menu 128.
  Entry* documents = popup(menu, "&Documents");
  *command(documents->items, 32945) = C(32945, "Ins\xE9rer de &Nouveaux documents", "&New Document");
  *command(documents->items, 33006) =
      C(33006, "Ins\xE9rer les &Hyperliens du document", "Insert Document's &hyperlinks");
  // Has to be looked up after the erase above, which moved this popup from the eighth place to the
  // seventh.
  Entry* reports = popup(menu, "Rapports");
  // The English title is already "Reporting", so both languages now show the same word. From here
  // on popup() no longer finds this entry under "Rapports".
  reports->french = "Reporting";
  return menu;
}

// Written out in full instead of being cut from menu128, as many texts differ and the survey popup
// has commands 33052, 33056 and 33054 that menu 128 lacks. Needs no language, because the order is
// the same in both.
std::vector<Entry> menu305() {
  return {
      P("&Fichier", "&File", {C(57601, "&Ouvrir", "&Open"), S(), C(32959, "&Quitter", "&Exit")}),
      P("&Edition", "&Edit", {C(32789, "&Propri\xE9t\xE9s", "&Properties")}),
      P("&Affichage", "&Display",
        {P("Suivi des \xE9l\xE9ments", "Items' survey",
           {C(33014, "Afficher cases de suivi", "Use survey boxes"),
            C(33052, "Afficher les \xE9l\xE9ments coch\xE9s", "Show checked items"),
            C(33056, "Afficher les \xE9l\xE9ments non coch\xE9s", "Show unchecked items"),
            C(33054, "Reinitialiser le suivi", "Reinit survey")}),
         S(), C(59393, "Afficher la barre d'\xE9tat", "Sta&tus Bar "), S(),
         P("Arborescence", "Items' tree", {C(33058, "Afficher les documents", "Show Documents")}),
         P("Cartographie", "Cartography",
           {C(33074, "Mode Translation", "Mode Translation"), C(33075, "Mode Zoom", "Mode Zoom"),
            C(33076, "Mode Selection", "Mode Selection"), S(), C(32904, "Afficher la grille", "Show grid"),
            C(32962, "Afficher les liens", "Show links"),
            C(32931, "Changer la couleur du fond", "Change back color")})}),
      P("&?", "&?", {C(32902, "Ouvrir le tutoriel", "Open tutorial"), S(), C(57664, "&A propos", "&About")}),
  };
}

// One popup wraps the three commands, so the result has the same shape as the other menus: a
// caller finds the commands in the first entry's items.
std::vector<Entry> menu194() {
  return {P("Tray", "Tray",
            {C(32847, "Envoyer une requ\xEAte", "Send Query"), C(32845, "Online", "Go Online"),
             C(32848, "Quitter", "Exit")})};
}

std::vector<Entry> menu304() {
  // Shared by the four popups, each of which gets its own copy as first entry.
  const Entry sort = C(33011, "Classe les \xE9l\xE9ments", "Sort Items");
  // Apart from 33011, each popup has its own ids even for equal texts: "Open" is 32963, 32969 or
  // 32979, so the id alone tells which list was meant. The popup titles are the same in both
  // languages and can serve as keys.
  return {
      P("OnListCI", "OnListCI",
        {sort, C(32963, "Ouvrir", "Open"), C(32964, "Propri\xE9t\xE9s", "Properties"),
         C(32965, "D\xE9placer", "Move"), C(32966, "Fusionner Cat\xE9gories", "Merge Categories"),
         C(32967, "D\xE9truire", "Delete"), C(32968, "Couleur de la cat\xE9gorie", "Category Color")}),
      P("OnListDoc", "OnListDoc",
        {sort, C(32969, "Ouvrir", "Open"), C(32970, "Propri\xE9t\xE9s", "Properties"),
         C(32971, "D\xE9placer", "Move"), C(32972, "D\xE9truire", "Delete"), C(32973, "Partager", "Share"),
         C(32974, "Cr\xE9" "er une cat\xE9gorie", "Create Category")}),
      P("OnListContact", "OnListContact",
        {sort, C(32975, "Propri\xE9t\xE9s", "Properties"), C(32976, "D\xE9placer", "Move"),
         C(32977, "D\xE9truire", "Delete"), C(32978, "Chat", "Chat"), C(33000, "Email", "Email"),
         C(33154, "Importer Elements", "Get Items from Contact"),
         C(33155, "Exporter \xE9l\xE9ments", "Push Items to Contact")}),
      P("OnListQuery", "OnListQuery",
        {sort, C(32979, "Ouvrir", "Open"), C(32980, "Propri\xE9t\xE9s", "Properties"),
         C(32981, "D\xE9placer", "Move"), C(32982, "D\xE9truire", "Delete"), C(32983, "Lancer", "Launch"),
         C(32984, "Couleur", "Query Color")}),
  };
}

// Turns an entry and everything below it into the public form with one language's text. The
// strings and vectors are copies, so the result outlives the table it came from. Recursion ends at
// entries without items.
CMenuItem resolve(const Entry& e, bool english) {
  CMenuItem item;
  item.kind = e.kind;
  item.id = e.id;
  item.text = english ? e.english : e.french;
  for (const Entry& sub : e.items) item.items.push_back(resolve(sub, english));
  return item;
}

// Built once, on the first call, and only read afterwards. Every command here also occurs in menu
// 128. The 0 entries are separators: 484 reads as one button, a gap, two buttons, a gap and one
// button.
const std::map<UINT, std::vector<UINT>>& toolBars() {
  static const std::map<UINT, std::vector<UINT>> bars = {
      {484, {33016, 0, 57601, 57603, 0, 32799}},
      {486, {32946, 32790, 33079, 0, 32789}},
      {488, {32791, 0, 32916, 32923}},
      {490, {32945, 0, 33006, 0, 32834, 0, 32787, 0, 33058}},
      {492, {32792, 0, 32955, 32997, 0, 33077, 33078, 0, 33061}},
      {494, {32907, 0, 32960, 32988, 0, 32961, 0, 33062}},
      {496, {59393, 33073, 33004, 0, 33031, 0, 33003, 33067, 0, 33014, 0, 32904, 32962, 32931}},
      {500, {33007, 33065, 33008, 33009}},
      {501, {33074, 33075, 33076}},
      {520, {32985}},
  };
  return bars;
}

}  // namespace

std::vector<CMenuItem> CMenuResources::Menu(UINT id, UINT language) {
  // Any language other than English gives French, so an unknown value still yields a menu.
  const bool english = language == CAppStrings::kEnglish;
  std::vector<Entry> entries;
  // Only the first two builders take the language, since only their order of entries depends on
  // it.
  switch (id) {
    case kMenuPeer: entries = menu128(english); break;
    case kMenuSearch: entries = menu143(english); break;
    case kMenuReader: entries = menu305(); break;
    case kMenuTray: entries = menu194(); break;
    case kMenuLists: entries = menu304(); break;
    default: return {};
  }
  std::vector<CMenuItem> menu;
  // The texts are chosen here, after the builders have finished their lookups by French title.
  for (const Entry& e : entries) menu.push_back(resolve(e, english));
  return menu;
}

std::vector<UINT> CMenuResources::ToolBar(UINT id) {
  // find() leaves the shared table as it is for an unknown id. A known one is returned as a copy,
  // which the caller may change: 501 gives 33074, 33075, 33076.
  auto it = toolBars().find(id);
  return it == toolBars().end() ? std::vector<UINT>{} : it->second;
}

std::vector<UINT> CMenuResources::ToolBarIds() {
  std::vector<UINT> ids;
  // The map is sorted by key, so the ids come out ascending, from 484 to 520, however the table is
  // written.
  for (const auto& [id, buttons] : toolBars()) ids.push_back(id);
  return ids;
}
