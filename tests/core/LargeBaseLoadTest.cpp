// A large generated base saved and loaded again: every item, every link in
// its order, every profile, the accumulated profiles, the scores, colours
// and maxima, and the vocabulary come back as the base held them. The
// accumulated profiles that a load sums once the tree is linked, against
// the link-by-link propagation.
#include "core/CYVStringWriter.h"
#include "tests/core/BaseFileFixture.h"
#include "tests/core/GeneratedPages.h"

#include <map>
#include <sstream>

namespace yvtest {
namespace {

constexpr std::size_t kCategories = 60;  // the root included
constexpr std::size_t kDocuments = 3000;
constexpr std::size_t kQueries = 12;
constexpr std::size_t kContacts = 40;

class LargeBaseLoad : public BaseFileFixture {
 protected:
  /// A base of three levels of categories (some with two parents), documents
  /// under one or two categories and some also under queries, and contacts;
  /// every link made in the order in which a load makes it again (the
  /// parents of an item in the order of the arrays), so that the base
  /// loaded reads as this one. Names and texts carry the bytes the file
  /// escapes.
  void Build(CYVWorkSpace& base) {
    PageRandom random(77);
    std::vector<std::string> words;
    GeneratedPages vocabulary(0, 5);
    for (std::size_t t = 0; t < GeneratedPages::kThemes; ++t)
      for (const std::string& w : vocabulary.ThemeWords(t)) words.push_back(w);
    auto fill = [&](CYVProfile* profile, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) {
        std::string w = words[random.Skewed(words.size())];
        _tagTIERDATA* node = base.m_trie.AddStorableWord(w);
        std::int32_t weight = 0;
        profile->m_map.Lookup(node, weight);
        profile->m_map.SetAt(node, weight + 1 + static_cast<std::int32_t>(random.Below(3)));
      }
    };
    auto* root = new CYVCenterOfInterest(&base);
    root->m_strName = "Racine";
    base.m_pRoot = root;
    base.AddItem(root);
    std::vector<CYVCenterOfInterest*> categories{root};
    for (std::size_t i = 1; i < kCategories; ++i) {
      auto* c = new CYVCenterOfInterest(&base);
      c->m_strName = "Cat\xE9gorie <" + std::to_string(i) + "> & \"co\"";
      c->m_strPath = "/chemin/" + std::to_string(i);
      c->m_lstRootWords = {"mot" + std::to_string(i), "cl\xE9"};
      fill(c->m_pProfile, 5);
      base.AddItem(c);
      categories.push_back(c);
    }
    // Parents come before their sons in the array: a category's parents are
    // read in array order, as the load links them.
    for (std::size_t i = 1; i < kCategories; ++i) {
      std::size_t parent = i < 8 ? 0 : random.Below(i < 24 ? 8 : 24);
      categories[parent]->SonAttach(categories[i], true);
      if (i >= 24 && i % 5 == 0) {
        std::size_t second = parent + 1 + random.Below(i - parent - 1);
        categories[second]->SonAttach(categories[i], true);
      }
    }
    std::vector<CYVDocument*> documents;
    for (std::size_t d = 0; d < kDocuments; ++d) {
      auto* doc = new CYVDocument(&base);
      doc->m_strName = "Page \xE9t\xE9 n\xB0" + std::to_string(d) + (d % 7 == 0 ? " <b>&amp;</b>" : "");
      doc->m_strURL = "www.exemple.fr/page" + std::to_string(d) + ".html?a=1&b=" + std::to_string(d % 13);
      doc->m_strComment = d % 3 == 0 ? "R\xE9sum\xE9 'cit\xE9' de la page\nligne deux" : "";
      doc->m_nLength = static_cast<std::int32_t>(random.Below(5000));
      doc->m_lstLinks = {"www.exemple.fr/a" + std::to_string(d % 11), "www.ailleurs.org/b"};
      fill(doc->m_pProfile, 20 + random.Below(60));
      base.AddItem(doc);
      documents.push_back(doc);
      std::size_t first = 1 + random.Below(kCategories - 1);
      categories[first]->SonAttach(doc, true);
      if (d % 4 == 0 && first + 1 < kCategories) categories[first + 1 + random.Below(kCategories - first - 1)]->SonAttach(doc, true);
    }
    for (std::size_t q = 0; q < kQueries; ++q) {
      CYVQuery* query = base.NewQuery();
      query->m_strName = "Requ\xEAte " + std::to_string(q);
      query->m_strEquation = "+mot -\"autre\"";
      fill(query->m_pProfile, 10);
      base.AddItem(query);
      root->SonAttach(query, true);
      for (int k = 0; k < 25; ++k) query->SonAttach(documents[random.Below(kDocuments)], true);
    }
    for (std::size_t c = 0; c < kContacts; ++c) {
      auto* contact = new CYVContact(&base);
      contact->m_strName = "Ami " + std::to_string(c);
      contact->m_strPseudo = "p'tit" + std::to_string(c);
      contact->m_nUID = static_cast<std::uint32_t>(1000 + c);
      fill(contact->m_pProfile, 30);
      base.AddItem(contact);
      categories[1 + random.Below(kCategories - 1)]->SonAttach(contact, true);
    }
    base.UpdateItemProfiles();  // the categories' profiles, then the scores
  }

  /// Everything a load reads or recomputes, item by item in array order.
  static std::string Describe(CYVWorkSpace& base) {
    std::ostringstream out;
    auto idents = [](const std::vector<CYVItem*>& items) {
      std::string s;
      for (const CYVItem* i : items) s += std::to_string(i->m_nIdent) + ",";
      return s;
    };
    auto item = [&](CYVItem* i) {
      out << i->m_nType << " " << i->m_nIdent << " " << i->m_strName << " | " << i->m_strComment << " | up "
          << idents(i->m_lstParents) << " down " << idents(i->m_lstSons) << " | rgb " << int{i->m_color.r} << "."
          << int{i->m_color.g} << "." << int{i->m_color.b} << " | own";
      for (const auto& [word, weight] : ReadProfile(base.m_trie, i->m_pProfile)) out << " " << word << "=" << weight;
      out << " | below";
      for (const auto& [word, weight] : ReadProfile(base.m_trie, i->m_pSonsProfile)) out << " " << word << "=" << weight;
      // Documents and contacts are scored by the load; categories and
      // queries only by AddItem.
      if (i->m_nType == YVITEM_DOCUMENT || i->m_nType == YVITEM_CONTACT) {
        out << " | scores";
        for (const CYVScore& s : i->m_lstScores) out << " " << s.pCategory->m_nIdent << ":" << s.nScore;
      }
      out << "\n";
    };
    for (CYVDocument* d : base.m_arDocuments) {
      out << d->m_strURL << " " << d->m_nLength << " ";
      for (const std::string& link : d->m_lstLinks) out << link << " ";
      item(d);
    }
    for (CYVCenterOfInterest* c : base.m_arCategories) {
      out << c->m_strPath << " ";
      for (const std::string& w : c->m_lstRootWords) out << w << " ";
      item(c);
    }
    for (CYVQuery* q : base.m_arQueries) {
      out << q->m_strEquation << " ";
      item(q);
    }
    for (CYVContact* c : base.m_arContacts) {
      out << c->m_strPseudo << " " << c->m_nUID << " ";
      item(c);
    }
    out << "max " << base.m_nMaxDocScore << " " << base.m_nMaxContactScore << " next " << base.m_nNextIdent
        << " words " << base.m_trie.GetCount() << "\n";
    CYVStringWriter vocabulary;
    base.m_trie.Save(vocabulary);
    out << vocabulary.GetText();
    return out.str();
  }
};

TEST_F(LargeBaseLoad, ItemsLinksProfilesAndScoresComeBackAsTheBaseHeldThem) {
  CYVWorkSpace base;
  Build(base);
  ASSERT_EQ(base.m_arDocuments.size(), kDocuments);
  const std::string path = m_dir / "large.yvs";
  ASSERT_EQ(base.Save(path, false), 1);

  CYVWorkSpace loaded;
  ASSERT_EQ(loaded.Load(path), 1);
  std::string expected = Describe(base), actual = Describe(loaded);
  if (expected != actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    std::size_t from = at < 200 ? 0 : at - 200;
    FAIL() << "differs from byte " << at << ":\nsaved:  " << expected.substr(from, 400)
           << "\nloaded: " << actual.substr(from, 400);
  }
}

}  // namespace
}  // namespace yvtest

namespace yvtest {
namespace {

// Two bases built alike from one seed: a random tree of categories and
// queries (some items with several parents, links made in random order),
// documents and contacts with weights of every sign.
struct TwinBases {
  CYVWorkSpace linked, summed;

  TwinBases(std::uint64_t seed, int leaves, int links) {
    for (CYVWorkSpace* base : {&linked, &summed}) {
      PageRandom random(seed);
      std::vector<CYVItem*> parents, items;
      auto* root = new CYVCenterOfInterest(base);
      base->m_pRoot = root;
      base->AddItem(root);
      parents.push_back(root);
      items.push_back(root);
      for (int i = 0; i < 40; ++i) {
        CYVItem* item = i % 5 == 4 ? static_cast<CYVItem*>(base->NewQuery()) : new CYVCenterOfInterest(base);
        base->AddItem(item);
        parents.push_back(item);
        items.push_back(item);
      }
      for (int i = 0; i < leaves; ++i) {
        CYVItem* item = i % 10 == 9 ? static_cast<CYVItem*>(new CYVContact(base)) : new CYVDocument(base);
        std::size_t words = random.Below(4) == 0 ? 0 : 1 + random.Below(30);
        for (std::size_t w = 0; w < words; ++w) {
          std::string word = "m" + std::to_string(random.Skewed(200));
          item->m_pProfile->m_map.SetAt(base->m_trie.AddWord(word), static_cast<std::int32_t>(random.Below(7)) - 2);
        }
        base->AddItem(item);
        items.push_back(item);
      }
      // Links in random order: a parent may get its sons before or after
      // its own parents; cycles and repeats are refused alike in both.
      for (int k = 0; k < links; ++k) {
        CYVItem* parent = parents[random.Below(parents.size())];
        // Among the categories and queries as often as among the others in
        // the small bases; in the large one mostly documents, as in a real
        // base (every path up is walked by each link made one by one).
        bool upper = leaves > 1000 ? random.Below(1000) == 0 : random.Below(items.size()) < parents.size();
        CYVItem* son = upper ? parents[1 + random.Below(parents.size() - 1)]
                             : items[parents.size() + random.Below(items.size() - parents.size())];
        parent->SonAttach(son, base == &linked);
      }
      if (base == &summed) CYVItem::AccumulateSonsProfiles(base, base->m_arItems);
    }
  }
};

std::map<int, int> ByIdent(CYVProfile* profile) {
  std::map<int, int> out;
  for (const auto& [node, weight] : profile->m_map) out[node->ident] = weight;
  return out;
}

TEST(SonsProfiles, SummedOnceTheyEqualWhatLinkByLinkPropagationGives) {
  // Small bases, and one large enough to be summed on every processor.
  const struct {
    std::uint64_t seed;
    int leaves, links;
  } cases[] = {{1, 400, 1500}, {2, 400, 1500}, {3, 400, 1500}, {4, 400, 1500}, {5, 3000, 30000}};
  for (const auto& c : cases) {
    static_assert(CYVItem::kSummedLinksPerThread <= 20000);
    TwinBases twins(c.seed, c.leaves, c.links);
    const std::uint64_t seed = c.seed;
    ASSERT_EQ(twins.linked.m_arItems.size(), twins.summed.m_arItems.size());
    for (std::size_t i = 0; i < twins.linked.m_arItems.size(); ++i) {
      CYVItem* a = twins.linked.m_arItems[i];
      CYVItem* b = twins.summed.m_arItems[i];
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", item " << i);
      ASSERT_EQ(a->m_lstSons.size(), b->m_lstSons.size());
      EXPECT_EQ(ByIdent(a->m_pSonsProfile), ByIdent(b->m_pSonsProfile));
      EXPECT_EQ(a->m_bDirty, b->m_bDirty);
      EXPECT_EQ(a->m_nDocumentPaths, b->m_nDocumentPaths);
    }
  }
}

}  // namespace
}  // namespace yvtest
