/// @brief The test-only writer of legacy binary bases, version by version.
#include "tests/core/LegacyBaseWriter.h"

#include <bit>
#include <limits>
#include <memory>

namespace yvtest::legacy {

// Turns a Base description into the bytes of a legacy file. Write puts out the header, the
// vocabulary, the record sections and the sons records in that fixed order, all through the
// little-endian primitives of Bytes. The version is passed down to the record writers, which
// decide from it which fields exist, so a field set in a struct may be left out without notice.
// Nothing is validated: counts, identifiers and raw blocks go out as given, which lets tests
// describe odd bases. Sample supplies a filled Base that callers can alter before writing.
void Bytes::Int(std::int32_t value) {
  auto u = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<std::uint8_t>(u >> shift));
}

// Writes the bit pattern rather than a converted value, so the NaN used in Sample survives. For
// example, 2.0f is 0x40000000 and comes out as 00 00 00 40.
void Bytes::Float(float value) {
  Int(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(value)));
}

std::string Number(std::int32_t value) {
  Bytes out;
  out.Int(value);
  return out.bytes;
}

void Bytes::Text(const std::string& text) {
  Int(static_cast<std::int32_t>(text.size()));
  Raw(text);
}

namespace {

// One letter of the vocabulary tree. An ident of -1 marks a letter where no word ends, such as the
// "c" of "chat".
struct Node {
  char letter;
  std::int32_t ident = -1;
  std::vector<std::unique_ptr<Node>> children;
};

// Writes siblings in order, each as a letter and an int32. A '#' follows only when the letter has
// children, whose list comes next, and '$' closes every list. An empty vocabulary is therefore a
// single '$'.
void WriteList(Bytes& out, const std::vector<std::unique_ptr<Node>>& list) {
  for (const auto& node : list) {
    out.Byte(static_cast<std::uint8_t>(node->letter));
    out.Int(node->ident);
    if (!node->children.empty()) {
      out.Byte('#');
      WriteList(out, node->children);
    }
  }
  out.Byte('$');
}

void WriteProfile(Bytes& out, const Profile& profile) {
  out.Int(static_cast<std::int32_t>(profile.size()));
  for (const auto& [ident, weight] : profile) {
    out.Int(ident);
    out.Float(weight);
  }
}

void WriteTexts(Bytes& out, const std::vector<std::string>& texts) {
  out.Int(static_cast<std::int32_t>(texts.size()));
  for (const std::string& text : texts) out.Text(text);
}

void WriteNumbers(Bytes& out, const std::vector<std::int32_t>& numbers) {
  out.Int(static_cast<std::int32_t>(numbers.size()));
  for (std::int32_t n : numbers) out.Int(n);
}

// Two bytes, as the dates are stored.
void WriteDate(Bytes& out, const std::string& two) {
  // Pads with zero bytes and then cuts, so the field is two bytes wide whatever the input: "1"
  // becomes '1' and a zero byte, "2003" becomes "20".
  out.Raw((two + std::string(2, '\0')).substr(0, 2));
}

// The common start of all four record kinds. Field widths matter: isPrivate takes four bytes,
// while checked and the colours take one each.
void WriteItem(Bytes& out, int version, const Item& item) {
  WriteProfile(out, item.profile);
  out.Int(item.ident);
  out.Text(item.name);
  WriteDate(out, item.day);
  WriteDate(out, item.month);
  WriteDate(out, item.year);
  out.Int(item.isPrivate);
  out.Byte(item.checked);
  if (version <= 9) out.Int(0x5A5A5A5A);  // the number these versions kept here
  out.Byte(item.r);
  out.Byte(item.g);
  out.Byte(item.b);
  out.Float(item.x);
  out.Float(item.y);
  if (version >= 10) out.Text(item.comment);
}

void WriteDocument(Bytes& out, int version, const Document& d) {
  // Before version 6 a record has no bytes, yet WriteSection has already written the count. The
  // other record writers do the same.
  if (version < 6) return;
  WriteItem(out, version, d.item);
  out.Text(d.url);
  out.Text(d.comment);
  out.Text(d.from);
  out.Int(d.kind);
  out.Int(d.sharing);
  WriteNumbers(out, d.shared);
  WriteNumbers(out, d.sentTo);
  WriteTexts(out, d.links);
  out.Int(d.length);
}

void WriteCategory(Bytes& out, int version, const Category& c) {
  if (version < 6) return;
  WriteItem(out, version, c.item);
  out.Int(c.adv);
  WriteTexts(out, c.rootWords);
  // Versions up to 10 end with the sons' profile and version 11 ends right here. From 12 on the
  // history takes its place, and later versions append to it: 13 adds uidBack and 15 adds the
  // path.
  if (version <= 10) {
    WriteProfile(out, c.sonsProfile);
    return;
  }
  if (version == 11) return;
  out.Int(static_cast<std::int32_t>(c.history.size()));
  for (const History& h : c.history) {
    WriteDate(out, h.day);
    WriteDate(out, h.month);
    WriteDate(out, h.year);
    out.Int(h.count);
  }
  if (version >= 13) WriteNumbers(out, c.uidBack);
  if (version >= 15) out.Text(c.path);
}

void WriteContact(Bytes& out, int version, const Contact& c) {
  if (version < 6) return;
  WriteItem(out, version, c.item);
  // These two lists sit between the item and the label, so leaving them out from version 14 on
  // moves every later field forward.
  if (version <= 13) {
    WriteTexts(out, c.oldTexts);
    WriteNumbers(out, c.oldNumbers);
  }
  out.Text(c.label);
  out.Int(c.uid);
  out.Int(c.anonymous);
  out.Int(c.ignored);
  out.Int(c.legacyFlag);
  out.Int(c.ip);
  out.Int(c.ciid);
  out.Text(c.email);
  out.Text(c.pseudo);
  out.Text(c.resume);
}

void WriteQuery(Bytes& out, int version, const Query& q) {
  if (version < 6) return;
  WriteItem(out, version, q.item);
  // Versions 6 and 7 store the equation as a list of words and also keep the ignored number. From
  // version 8 it is one text and ignored is dropped.
  if (version <= 7) {
    WriteTexts(out, q.words);
    out.Int(q.force);
    out.Int(q.ignored);
    out.Int(q.status);
  } else {
    out.Text(q.equation);
    out.Int(q.force);
    out.Int(q.status);
  }
  // Version 6 ends after the status, so the plug-in blocks are not written for it either.
  if (version == 6) return;
  out.Byte(q.periodic);
  out.Int(q.periods);
  out.Int(q.days);
  if (version >= 9)
    for (std::uint8_t flag : q.flags) out.Byte(flag);
  // No length precedes the blocks, so their size must match exactly what the reading slots
  // consume. Otherwise whatever follows is read from the wrong position.
  out.Raw(q.blocks);
}

// T is deduced from both the records and the function pointer, so a writer of another record type
// does not compile.
template <class T>
void WriteSection(Bytes& out, int version, const std::vector<T>& records, void (*write)(Bytes&, int, const T&)) {
  out.Int(static_cast<std::int32_t>(records.size()));
  for (const T& record : records) write(out, version, record);
}

}  // namespace

// Builds a letter tree, then flattens it. For le=0, la=1, chat=2, a=3 the output is l -1 # e 0 a 1
// $ c -1 # h -1 # a -1 # t 2 $ $ $ a 3 $, where each number is an int32. Words with a common start
// share their first nodes.
std::string Vocabulary(const std::vector<Word>& words) {
  std::vector<std::unique_ptr<Node>> top;
  for (const Word& word : words) {
    std::vector<std::unique_ptr<Node>>* list = &top;
    Node* node = nullptr;
    for (char letter : word.text) {
      node = nullptr;
      for (auto& sibling : *list)
        if (sibling->letter == letter) node = sibling.get();
      if (node == nullptr) {
        list->push_back(std::make_unique<Node>(Node{letter, -1, {}}));
        node = list->back().get();
      }
      // The list belongs to a heap-allocated node, so this pointer stays valid even when a parent
      // vector grows.
      list = &node->children;
    }
    // A repeated word takes the last identifier given. An empty word reaches no node and is
    // skipped.
    if (node != nullptr) node->ident = word.ident;
  }
  Bytes out;
  WriteList(out, top);
  return out.bytes;
}

std::string Write(const Base& base) {
  Bytes out;
  // The header is five characters for versions 1 to 99: 9 gives "YV009" and 17 gives "YV017".
  out.Raw(base.version < 10 ? "YV00" + std::to_string(base.version) : "YV0" + std::to_string(base.version));
  if (base.version >= 16) out.Int(base.slots);
  out.Raw(base.rawVocabulary.empty() ? Vocabulary(base.words) : base.rawVocabulary);
  WriteSection(out, base.version, base.documents, WriteDocument);
  WriteSection(out, base.version, base.categories, WriteCategory);
  if (!base.readerExport) {
    WriteSection(out, base.version, base.queries, WriteQuery);
    WriteSection(out, base.version, base.contacts, WriteContact);
  }
  // No count comes before these records, unlike the sections above. They simply run to the end of
  // the bytes.
  for (const Sons& record : base.sons) {
    out.Int(record.parent);
    WriteNumbers(out, record.sons);
  }
  return out.bytes;
}

// The block is 4 bytes up to version 16 and 16 bytes from version 17, so it must be built for the
// same version as the base that holds it.
std::string PeerBlock(int version, std::int32_t active, std::int32_t contacts, std::int32_t documents,
                      std::int32_t queries) {
  Bytes out;
  out.Int(active);
  if (version >= 17) {
    out.Int(contacts);
    out.Int(documents);
    out.Int(queries);
  }
  return out.bytes;
}

Base Sample(int version) {
  Base base;
  base.version = version;
  base.slots = 50;
  base.words = {{"le", 0}, {"la", 1}, {"chat", 2}, {"a", 3}};

  Document d;
  d.item.ident = 5;
  d.item.name = "Page";
  // Identifier 0 appears twice and 99 belongs to no word of the sample. WriteProfile neither
  // merges nor filters, so a reader meets both cases.
  d.item.profile = {{0, 3.9f}, {2, 2.0f}, {0, 7.0f}, {99, 1.0f}};
  d.item.comment = "Note";
  d.item.checked = 1;
  d.item.x = 100000.0f;
  d.item.y = 250000.0f;
  d.url = "host/page.html";
  d.comment = "Resume";
  d.from = "origine";
  d.kind = 40;
  d.sharing = 2;
  d.shared = {7, 8};
  d.sentTo = {9};
  d.links = {"host/a.html", "host/b.html"};
  d.length = 120;
  base.documents = {d};

  // The root keeps the default identifier 0, which the sons records below use as a parent.
  Category root;
  root.item.name = "Racine";
  Category sub;
  sub.item.ident = 3;
  sub.item.name = "Sport";
  sub.item.comment = "Sous";
  sub.item.r = 1, sub.item.g = 2, sub.item.b = 3;
  sub.item.x = std::numeric_limits<float>::quiet_NaN();
  sub.item.y = -100000.0f;
  sub.adv = 2;
  sub.rootWords = {"ski", "neige"};
  sub.sonsProfile = {{1, 2.0f}};
  sub.history = {{"01", "02", "03", 4}};
  sub.uidBack = {11, 12};
  sub.path = "/tmp/sport/";
  base.categories = {root, sub};

  Query q;
  q.item.ident = 7;
  q.item.name = "Recherche";
  q.words = {"+ski", "neige"};
  q.equation = "+ski neige";
  q.force = 3;
  q.status = 0;
  q.periodic = 1;
  q.periods = 4;
  q.days = 7;
  // These values differ from the defaults of Query::flags in several places, so flags that were
  // not read can be told from flags that were.
  const std::uint8_t flags[8] = {0, 0, 0, 0, 1, 1, 0, 1};
  std::copy(std::begin(flags), std::end(flags), q.flags);
  // The slots the fixture fills: peer, database, web pages.
  q.blocks = PeerBlock(version, 1, 0, 1, 1) + Number(13) + Number(15);
  base.queries = {q};

  Contact c;
  c.item.ident = 9;
  c.item.name = "Ami";
  c.item.profile = {{2, 5.0f}, {1, 2.0f}};
  c.item.x = -100001.0f;
  c.oldTexts = {"x", "y"};
  c.oldNumbers = {1, 2, 3};
  c.label = "Label";
  c.uid = -16;
  c.anonymous = 0;
  c.ignored = 77;
  c.legacyFlag = 5;
  c.ip = 0x0100007F;
  c.ciid = 42;
  c.email = "a@b.c";
  c.pseudo = "ami";
  c.resume = "Bonjour";
  base.contacts = {c};

  // One record per item; the root holds the sub-category and the contact,
  // the sub-category the document and the query.
  base.sons = {{5, {}}, {0, {3, 9}}, {3, {5, 7}}, {7, {}}, {9, {}}};
  return base;
}

}  // namespace yvtest::legacy
