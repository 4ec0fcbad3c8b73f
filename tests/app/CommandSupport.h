/// @brief What the commands' tests share: the program started with the fake
/// plug-ins and the recording panes over a small base (a root, three
/// categories, two documents, a running and a stopped query, two contacts of
/// which one is on line), the dialogs and choosers answered by the test.
#pragma once

#include "app/CColorChooser.h"
#include "app/CFileChooser.h"
#include "core/CYVProfile.h"
#include "tests/app/FrameSupport.h"
#include "widgets/CModalRunner.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

namespace yvtest {

class CommandTest : public FrameTest {
 protected:
  void TearDown() override {
    // Nothing runs any more: the close sequence would otherwise refuse.
    if (m_app) {
      for (CYVQuery* query : Base().m_arQueries) query->m_nStatus = YVQUERY_STOPPED;
      Base().m_bModified = false;
    }
    CColorChooser::SetChooser({});
    CFileChooser::SetChooser({});
    FrameTest::TearDown();
  }

  /// The program with these plug-ins and the fixture base, every list shown.
  void StartFixture(const std::vector<std::string>& fakes = {"full/libYVPeerSeek.so"}) {
    StartWith(fakes);
    m_sport = Add<CYVCenterOfInterest>("Sport");
    m_art = Add<CYVCenterOfInterest>("Art");
    m_jeux = Add<CYVCenterOfInterest>("Jeux");
    m_d1 = Add<CYVDocument>("D1", m_sport);
    m_d2 = Add<CYVDocument>("D2", m_art);
    m_running = NewQuery("Qrun", m_sport);
    m_running->m_nStatus = YVQUERY_RUNNING;
    m_stopped = NewQuery("Qstop", m_art);
    m_alice = Add<CYVContact>("Alice");
    m_alice->m_bOnline = 1;
    m_alice->m_nUID = 101;
    m_alice->m_strPseudo = "alice";
    m_alice->m_strEmail = "alice@b.fr";
    m_bob = Add<CYVContact>("Bob");
    m_bob->m_nUID = 102;
    m_bob->m_strPseudo = "bob";
    m_bob->m_strEmail = "bob@b.fr";
    m_app->m_bListCat = m_app->m_bListDoc = m_app->m_bListQry = m_app->m_bListCtc = true;
    Base().m_pSelected = nullptr;
    Base().m_bModified = false;
    PaneLog::Calls().clear();
  }

  /// A query made by the base (the plug-ins fill its slots), added under parent.
  CYVQuery* NewQuery(const std::string& name, CYVItem* parent) {
    CYVQuery* query = Base().NewQuery();
    query->m_strName = name;
    Base().AddItem(query);
    parent->SonAttach(query, false);
    return query;
  }

  /// Only these items carry their selection mark.
  void Mark(const std::vector<CYVItem*>& items) {
    for (CYVItem* item : Base().m_arItems) item->m_bSelected = 0;
    for (CYVItem* item : items) item->m_bSelected = 1;
  }

  /// A word in the item's own profile.
  void GiveWord(CYVItem* item, const char* word, int weight = 5) {
    _tagTIERDATA* node = Base().m_trie.AddWord(word);
    item->m_pProfile->m_map.SetAt(node, weight);
  }

  /// Answers the next dialogs with the function (the dialog in hand).
  template <class D>
  void OnDialog(std::function<int(D&)> answer) {
    dialogAnswer = [answer](QDialog& dialog) {
      auto* typed = dynamic_cast<D*>(&dialog);
      return typed != nullptr ? answer(*typed) : static_cast<int>(QDialog::Rejected);
    };
  }

  /// The texts of the boxes shown so far, then forgotten.
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const RecordedBox& box : boxes) texts.push_back(box.text);
    boxes.clear();
    return texts;
  }

  /// The names of the sons of an item, in order.
  static std::vector<std::string> Sons(CYVItem* item) {
    std::vector<std::string> names;
    for (CYVItem* son : item->m_lstSons) names.push_back(son->m_strName);
    return names;
  }

  CYVCenterOfInterest* m_sport = nullptr;
  CYVCenterOfInterest* m_art = nullptr;
  CYVCenterOfInterest* m_jeux = nullptr;
  CYVDocument* m_d1 = nullptr;
  CYVDocument* m_d2 = nullptr;
  CYVQuery* m_running = nullptr;
  CYVQuery* m_stopped = nullptr;
  CYVContact* m_alice = nullptr;
  CYVContact* m_bob = nullptr;
};

}  // namespace yvtest
