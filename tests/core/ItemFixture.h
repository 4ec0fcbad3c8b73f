/// @brief A small base for the item tests: categories, queries, documents
/// and contacts put straight into the base's arrays (as a base file reader
/// does), a recording receiver as main window, and a date that the test sets.
#pragma once

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "tests/core/ProfileWords.h"
#include "tests/support/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace yvtest {

class ItemFixture : public ::testing::Test {
 protected:
  ItemFixture() {
    s_today = "06/15/24";
    CYVItem::SetDateSource([] { return s_today; });
    m_base.m_hWnd = m_receiver.Handle();
    m_root = Category("Racine", nullptr);
    m_base.m_pRoot = m_root;
  }

  ~ItemFixture() override {
    // The items are in the base's arrays: the base frees them.
    m_base.m_hWnd = 0;
    CYVItem::SetDateSource(nullptr);
  }

  /// A category of the base, attached under parent (the root by default) when there is one.
  CYVCenterOfInterest* Category(const std::string& name) { return Category(name, m_root); }
  CYVCenterOfInterest* Category(const std::string& name, CYVItem* parent) {
    return Named<CYVCenterOfInterest>(name, parent, m_base.m_arCategories);
  }
  CYVQuery* Query(const std::string& name, CYVItem* parent) { return Named<CYVQuery>(name, parent, m_base.m_arQueries); }

  template <class T>
  T* Named(const std::string& name, CYVItem* parent, std::vector<T*>& array) {
    auto* item = new T(&m_base);
    item->m_strName = name;
    array.push_back(item);
    m_base.m_arItems.push_back(item);
    if (parent != nullptr) parent->SonAttach(item, true);
    return item;
  }

  /// A document of the base profiled from the text, not attached.
  CYVDocument* Document(std::string text, std::int32_t kind = YVDOC_HTML) {
    auto* d = new CYVDocument(&m_base);
    d->m_nDocType = kind;
    d->BuildProfile(text);
    m_base.m_arDocuments.push_back(d);
    m_base.m_arItems.push_back(d);
    return d;
  }

  CYVContact* Contact(const Weights& profile) {
    auto* c = new CYVContact(&m_base);
    Fill(c->m_pProfile, profile);
    m_base.m_arContacts.push_back(c);
    m_base.m_arItems.push_back(c);
    return c;
  }

  void Fill(CYVProfile* p, const Weights& words) { FillProfile(m_base.m_trie, p, words); }
  /// The profile spelled out.
  Weights Read(CYVProfile* p) { return ReadProfile(m_base.m_trie, p); }

  static inline std::string s_today;
  CYVWorkSpace m_base;
  RecordingReceiver m_receiver;
  CYVCenterOfInterest* m_root = nullptr;
};

}  // namespace yvtest
