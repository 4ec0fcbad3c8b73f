/// @brief A writer of legacy binary bases, for the tests only: a base
/// described field by field, written in the form of any version from 1 to 17.
///
/// Nothing in the program writes this form any more. The writer follows the
/// format's tables on its own (it shares no code with the reader), and the
/// hand-annotated fixtures of tests/data/core/legacy/ check both against a
/// third reading.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace yvtest::legacy {

/// Little-endian numbers and length-prefixed texts, appended to bytes.
struct Bytes {
  std::string bytes;
  void Int(std::int32_t value);
  void Float(float value);
  void Byte(std::uint8_t value) { bytes.push_back(static_cast<char>(value)); }
  void Raw(const std::string& raw) { bytes += raw; }
  /// The int32 length, then the bytes.
  void Text(const std::string& text);
};

/// A word of the vocabulary and its identifier.
struct Word {
  std::string text;
  std::int32_t ident;
};

/// Identifier and weight pairs of a profile.
using Profile = std::vector<std::pair<std::int32_t, float>>;

struct Item {
  Profile profile;
  std::int32_t ident = 0;
  std::string name;
  std::string day = "01", month = "02", year = "03";
  std::int32_t isPrivate = 0;
  std::uint8_t checked = 0;
  std::uint8_t r = 0, g = 0, b = 0;
  float x = 0, y = 0;
  std::string comment;  ///< written from version 10 on
};

struct Document {
  Item item;
  std::string url, comment, from;
  std::int32_t kind = 1;
  std::int32_t sharing = 0;
  std::vector<std::int32_t> shared, sentTo;
  std::vector<std::string> links;
  std::int32_t length = 0;
};

struct History {
  std::string day, month, year;
  std::int32_t count;
};

struct Category {
  Item item;
  std::int32_t adv = 1;
  std::vector<std::string> rootWords;
  Profile sonsProfile;                ///< versions 6 to 10
  std::vector<History> history;       ///< from version 12
  std::vector<std::int32_t> uidBack;  ///< from version 13
  std::string path;                   ///< from version 15
};

struct Contact {
  Item item;
  std::vector<std::string> oldTexts;     ///< versions 6 to 13
  std::vector<std::int32_t> oldNumbers;  ///< versions 6 to 13
  std::string label;
  std::int32_t uid = 0, anonymous = 0, ignored = 0, legacyFlag = 0, ip = 0, ciid = 0;
  std::string email, pseudo, resume;
};

struct Query {
  Item item;
  std::vector<std::string> words;  ///< the equation of versions 6 and 7
  std::string equation;            ///< the equation from version 8 on
  std::int32_t force = 0, ignored = 0, status = 0;
  std::uint8_t periodic = 0;
  std::int32_t periods = 0, days = 0;
  std::uint8_t flags[8] = {1, 1, 1, 1, 0, 0, 1, 0};  ///< from version 9
  /// The plug-in blocks as the slots of the reading base will read them
  /// (from version 7 on).
  std::string blocks;
};

/// One record of the sons section.
struct Sons {
  std::int32_t parent;
  std::vector<std::int32_t> sons;
};

struct Base {
  int version = 17;
  std::int32_t slots = 200000;  ///< written from version 16 on
  std::vector<Word> words;
  /// When not empty, written in place of the vocabulary made from words.
  std::string rawVocabulary;
  std::vector<Document> documents;
  std::vector<Category> categories;
  std::vector<Query> queries;
  std::vector<Contact> contacts;
  std::vector<Sons> sons;
  bool readerExport = false;  ///< no queries and contacts sections
};

/// The four bytes of an int32.
std::string Number(std::int32_t value);
/// The vocabulary's sibling lists for these words, added in this order.
std::string Vocabulary(const std::vector<Word>& words);
/// The whole file.
std::string Write(const Base& base);
/// The peer slot's block: the active flag, then from version 17 the contacts,
/// documents and queries flags.
std::string PeerBlock(int version, std::int32_t active, std::int32_t contacts, std::int32_t documents,
                      std::int32_t queries);

/// One item of each kind (identifiers: document 5, root 0, category 3,
/// query 7, contact 9), with values that some versions keep and others
/// drop, and the plug-in blocks of a base whose queries hold a peer, a
/// database and a web-pages slot (the last two reading one int32 each).
Base Sample(int version);

}  // namespace yvtest::legacy
