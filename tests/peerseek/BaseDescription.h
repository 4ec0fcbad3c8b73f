/// @brief A base written as a few lines of text, for the hosts of the multi-process tests: each line one item, made
/// in a base as the program makes it.
//
// One item per line, fields separated by blanks, the name last:
//   root <name>
//   category <ident> <parent> [private=1] [words=<w>:<n>,...] name=<name>
//   document <ident> <parents> url=<address> [type=<1|2|8>] [length=<words>] [sharing=<0|1|2>]
//            [shared=<uid>,...] [words=...] name=<name>
//   query <ident> <parent> [text=<equation, "+" for a blank>] [min=<n>] [htm=0] [doc=1] [pdf=1]
//         [peer=<documents><contacts><queries>] name=<name>
//   contact <ident> <parent> uid=<u> ciid=<c> [label=] [pseudo=] [email=] [words=...] name=<name>
// <parents> is one identifier or several joined by commas; "peer=" marks
// the query's peer search active with those three flags ("peer=110").
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVWorkSpace.h"

namespace peertest {

/// What the description asks of a query's peer search record, which only
/// the plug-in can set (through its page).
struct PeerRecordWish {
  CYVQuery* query;
  bool documents;
  bool contacts;
  bool queries;
};

namespace description {

inline std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, by);) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

inline void fillWords(CYVWorkSpace& base, CYVProfile* profile, const std::string& list) {
  for (const std::string& pair : split(list, ',')) {
    const std::size_t colon = pair.find(':');
    std::string word = pair.substr(0, colon);
    const int weight = colon == std::string::npos ? 1 : std::atoi(pair.c_str() + colon + 1);
    profile->m_map.SetAt(base.m_trie.AddWord(word), weight);
  }
}

}  // namespace description

/// Builds the items of the description into an empty base whose main
/// window is set (queries are made through NewQuery, so that the plug-ins
/// fill their slots); the wishes for the peer records are returned. False
/// for a line it cannot read.
inline bool buildBase(CYVWorkSpace& base, const std::string& text, std::vector<PeerRecordWish>& wishes,
                      std::string& error) {
  using description::fillWords;
  using description::split;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::map<std::string, std::string> values;
    std::string name;
    const std::size_t at = line.find(" name=");
    std::string head = line;
    if (at != std::string::npos) {
      name = line.substr(at + 6);
      head = line.substr(0, at);
    }
    const std::vector<std::string> words = split(head, ' ');
    if (words.empty()) continue;
    const std::string& kind = words[0];
    if (kind == "root") {
      auto* root = new CYVCenterOfInterest(&base);
      root->m_strName = line.substr(5);
      base.m_pRoot = root;
      base.m_pSelected = root;
      base.AddItem(root);
      continue;
    }
    if (words.size() < 3 || base.m_pRoot == nullptr) {
      error = "cannot read: " + line;
      return false;
    }
    for (std::size_t i = 3; i < words.size(); ++i) {
      const std::size_t eq = words[i].find('=');
      values[words[i].substr(0, eq)] = eq == std::string::npos ? "1" : words[i].substr(eq + 1);
    }
    const int ident = std::atoi(words[1].c_str());
    CYVItem* item = nullptr;
    if (kind == "category") {
      auto* category = new CYVCenterOfInterest(&base);
      category->m_bPrivate = std::atoi(values["private"].c_str());
      item = category;
    } else if (kind == "document") {
      auto* document = new CYVDocument(&base);
      document->SetURL(values["url"].c_str());
      document->m_nDocType = values.count("type") != 0 ? std::atoi(values["type"].c_str()) : YVDOC_HTML;
      document->m_nLength = std::atoi(values["length"].c_str());
      document->m_nSharing = std::atoi(values["sharing"].c_str());
      for (const std::string& uid : split(values["shared"], ',')) document->m_lstShared.push_back(std::atoi(uid.c_str()));
      item = document;
    } else if (kind == "query") {
      CYVQuery* query = base.NewQuery();
      std::string equation = values["text"];
      for (char& c : equation) {
        if (c == '+') c = ' ';
      }
      query->m_strEquation = equation;
      query->m_nMinCommon = std::atoi(values["min"].c_str());
      query->m_bHTM = values.count("htm") == 0 || values["htm"] != "0";
      query->m_bDOC = values["doc"] == "1";
      query->m_bPDF = values["pdf"] == "1";
      const std::string peer = values["peer"];
      if (peer.size() == 3) wishes.push_back({query, peer[0] == '1', peer[1] == '1', peer[2] == '1'});
      item = query;
    } else if (kind == "contact") {
      auto* contact = new CYVContact(&base);
      contact->m_nUID = static_cast<std::uint32_t>(std::strtoul(values["uid"].c_str(), nullptr, 10));
      contact->m_nCIID = static_cast<std::uint32_t>(std::strtoul(values["ciid"].c_str(), nullptr, 10));
      contact->m_strLabel = values["label"];
      contact->m_strPseudo = values["pseudo"];
      contact->m_strEmail = values["email"];
      item = contact;
    } else {
      error = "no such kind: " + line;
      return false;
    }
    item->m_nIdent = ident;
    item->m_strName = name;
    fillWords(base, item->m_pProfile, values["words"]);
    base.AddItem(item);
    for (const std::string& parent : split(words[2], ',')) {
      CYVItem* above = base.FindItemByIdent(std::atoi(parent.c_str()));
      if (above == nullptr) {
        error = "no parent " + parent + ": " + line;
        return false;
      }
      above->SonAttach(item, true);
    }
  }
  if (base.m_pRoot == nullptr) {
    error = "no root";
    return false;
  }
  return true;
}

}  // namespace peertest
