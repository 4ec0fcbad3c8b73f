// The lookups by identifier, address and (user, category) pair answer from
// indexes: after random additions (through AddItem and straight into the
// arrays, as a base file reader does), changes of address and keys,
// deletions and purges, they must give exactly what a scan of the arrays
// gives.
#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int kFar = 1000000;

// The scans the indexes stand for.
CYVItem* ScanIdent(CYVWorkSpace& base, int ident) {
  // Categories, documents, queries, contacts; the last match wins.
  CYVItem* found = nullptr;
  auto walk = [&](const auto& array) {
    for (CYVItem* item : array)
      if (item->m_nIdent == ident) found = item;
  };
  walk(base.m_arCategories);
  walk(base.m_arDocuments);
  walk(base.m_arQueries);
  walk(base.m_arContacts);
  return found;
}
CYVDocument* ScanURL(CYVWorkSpace& base, const std::string& url) {
  for (CYVDocument* d : base.m_arDocuments)
    if (d->m_strURL == url) return d;
  return nullptr;
}
CYVContact* ScanContact(CYVWorkSpace& base, std::uint32_t uid, std::uint32_t ciid) {
  for (CYVContact* c : base.m_arContacts)
    if (c->m_nUID == uid && c->m_nCIID == ciid) return c;
  return nullptr;
}

}  // namespace

TEST(WorkSpaceIndex, LookupsAnswerAsAScanOfTheArrays) {
  CYVWorkSpace base;
  auto* root = base.NewCategory();
  base.m_pRoot = root;
  base.AddItem(root);

  std::mt19937 rng(2002);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto url = [&] { return "site/" + std::to_string(pick(12)); };
  // Duplicates, negatives and identifiers far beyond the others, on purpose.
  auto preset = [&] { return pick(3) != 0 ? 0 : pick(5) == 0 ? kFar + pick(3) : pick(40) - 3; };
  auto anyItem = [&]() -> CYVItem* {
    return base.m_arItems.size() < 2 ? nullptr : base.m_arItems[1 + pick(static_cast<int>(base.m_arItems.size()) - 1)];
  };
  CYVDocument stranger(&base);

  auto check = [&](int step) {
    for (int ident = -4; ident < 60; ++ident) {
      if (ident == 0) continue;  // the root, by definition
      ASSERT_EQ(base.FindItemByIdent(ident), ScanIdent(base, ident)) << step << " ident " << ident;
    }
    for (int ident = kFar; ident < kFar + 3; ++ident) ASSERT_EQ(base.FindItemByIdent(ident), ScanIdent(base, ident));
    for (int i = 0; i < 12; ++i) {
      for (const std::string& u : {"site/" + std::to_string(i), "site/" + std::to_string(i) + "/" + std::string(1000, 'x')})
        ASSERT_EQ(base.DocumentIsKnown(u), ScanURL(base, u)) << step << " " << u.substr(0, 12);
    }
    for (std::uint32_t uid = 0; uid < 4; ++uid)
      for (std::uint32_t ciid = 0; ciid < 3; ++ciid)
        ASSERT_EQ(base.FindContactOfUIDandCIID(uid, ciid), ScanContact(base, uid, ciid)) << step;
    for (CYVItem* item : base.m_arItems) ASSERT_TRUE(base.IsKnownItem(item)) << step;
    ASSERT_FALSE(base.IsKnownItem(&stranger));
  };

  for (int step = 0; step < 800; ++step) {
    switch (pick(10)) {
      case 0:
      case 1:
      case 2: {
        auto* d = new CYVDocument(&base);
        d->m_nIdent = preset();
        std::string u = url();
        d->SetURL(u);
        base.AddItem(d);
        if (pick(2) == 0) root->SonAttach(d, false);
        break;
      }
      case 3: {
        auto* c = new CYVContact(&base);
        c->m_nIdent = preset();
        c->m_nUID = static_cast<std::uint32_t>(pick(4));
        c->m_nCIID = static_cast<std::uint32_t>(pick(3));
        base.AddItem(c);
        break;
      }
      case 4: {
        CYVCenterOfInterest* c = pick(2) == 0 ? base.NewCategory() : base.NewQuery();
        c->m_nIdent = preset();
        base.AddItem(c);
        root->SonAttach(c, false);
        break;
      }
      case 5: {  // read from a file: straight into the arrays
        auto* d = new CYVDocument(&base);
        d->m_nIdent = pick(50);
        d->m_strURL = url();
        base.m_arDocuments.push_back(d);
        base.m_arItems.push_back(d);
        base.RaiseNextIdentAbove(d->m_nIdent);
        break;
      }
      case 6:
        if (!base.m_arDocuments.empty()) {
          std::string u = "http://" + url();
          base.m_arDocuments[pick(static_cast<int>(base.m_arDocuments.size()))]->SetURL(u);
        }
        break;
      case 7:
        if (CYVItem* item = anyItem()) {
          if (auto* c = dynamic_cast<CYVContact*>(item)) {
            c->m_nUID = static_cast<std::uint32_t>(pick(4));
            c->m_nCIID = static_cast<std::uint32_t>(pick(3));
          } else {
            item->m_nIdent = pick(50);
          }
          base.ReindexItem(item);
        }
        break;
      case 8:
        if (CYVItem* item = anyItem()) {
          base.DeleteItem(item, pick(2));
          if (pick(2) == 0)
            base.CleanThisDeletedItems(item, true);
          else
            base.UpdateItemProfiles();
        }
        break;
      default:
        if (CYVItem* item = anyItem()) base.AddItem(item);  // already there: nothing changes
        break;
    }
    check(step);
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(base.m_arDocuments.size(), 20u);
  EXPECT_GT(base.m_arContacts.size(), 5u);

  // Addresses changed over and over leave old entries behind, until the
  // index rebuilds itself.
  for (int i = 0; i < 1500; ++i) {
    std::string u = "http://" + url() + "/" + std::string(1000, 'x');
    base.m_arDocuments[pick(static_cast<int>(base.m_arDocuments.size()))]->SetURL(u);
    if (i % 100 == 0) check(i);
    if (testing::Test::HasFatalFailure()) return;
  }
  check(-2);
  base.Clean();
  check(-1);
}
