/// @brief A base filled the way the program fills it: a root and items
/// handed over with AddItem, a recording receiver as main window, and items
/// that count their destruction.
#pragma once

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"
#include "tests/core/ProfileWords.h"
#include "tests/support/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace yvtest {

/// Items whose destruction is counted, so that a test sees what the base freed.
inline std::atomic<int> g_destroyed{0};
template <class T>
class Counted : public T {
 public:
  using T::T;
  ~Counted() override { ++g_destroyed; }
};

class BaseFixture : public ::testing::Test {
 protected:
  BaseFixture() {
    g_destroyed = 0;
    m_base.m_hWnd = m_receiver.Handle();
    m_root = m_base.NewCategory();
    m_root->m_strName = "Racine";
    m_base.m_pRoot = m_root;
    m_base.AddItem(m_root);
    m_receiver.Clear();
  }
  ~BaseFixture() override { m_base.m_hWnd = 0; }

  /// A category added and attached under parent (the root by default; none for null).
  CYVCenterOfInterest* Category(const std::string& name) { return Category(name, m_root); }
  CYVCenterOfInterest* Category(const std::string& name, CYVItem* parent) {
    auto* c = new Counted<CYVCenterOfInterest>(&m_base);
    c->m_strName = name;
    m_base.AddItem(c);
    if (parent != nullptr) parent->SonAttach(c, true);
    return c;
  }
  CYVQuery* Query(const std::string& name, CYVItem* parent) {
    auto* q = new Counted<CYVQuery>(&m_base);
    q->m_strName = name;
    m_base.AddItem(q);
    if (parent != nullptr) parent->SonAttach(q, true);
    return q;
  }
  /// A document profiled from the text, with that address, added, and attached under parent when one is given.
  CYVDocument* Document(std::string text, const std::string& url = "", CYVItem* parent = nullptr,
                        std::int32_t kind = YVDOC_HTML) {
    auto* d = new Counted<CYVDocument>(&m_base);
    d->m_nDocType = kind;
    d->m_strURL = url;
    d->BuildProfile(text);
    m_base.AddItem(d);
    if (parent != nullptr) parent->SonAttach(d, true);
    return d;
  }
  CYVContact* Contact(std::uint32_t uid, std::uint32_t ciid = 0) {
    auto* c = new Counted<CYVContact>(&m_base);
    c->m_nUID = uid;
    c->m_nCIID = ciid;
    m_base.AddItem(c);
    return c;
  }

  /// Sets the profile to exactly these words.
  void Fill(CYVProfile* p, const Weights& words) {
    p->ClearProfile();
    FillProfile(m_base.m_trie, p, words);
  }
  Weights Read(CYVProfile* p) { return ReadProfile(m_base.m_trie, p); }
  template <class T>
  static bool Holds(const std::vector<T*>& array, const CYVItem* item) {
    return std::find(array.begin(), array.end(), item) != array.end();
  }

  RecordingReceiver m_receiver;
  CYVWorkSpace m_base;
  CYVCenterOfInterest* m_root = nullptr;
};

inline WPARAM W(const void* p) {
  return reinterpret_cast<WPARAM>(p);
}
inline LPARAM L(const void* p) {
  return reinterpret_cast<LPARAM>(p);
}

}  // namespace yvtest
