/// @brief CHttpQuery: parameters, preparation of a GET, link extraction and filtering.
#include "core/CHttpQuery.h"

#include "platform/Text.h"

#include <cstdio>

namespace {

// Builds the address and body of a request, and filters and rewrites links taken from a result
// page. The AddParameter overloads gather encoded pairs in m_strParams, and PrepareForQuerying
// then moves them into m_strURL for a GET, so parameters are added before it is called.
// AcceptsLink and ExtractUrl work apart from that state, on the word lists and the extractor's
// settings. IsLocalAddress is the test shared by ExtractUrl and DropFragment.
bool IsAsciiAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

CHttpQuery::CHttpQuery(const char* url, Method method, int answerKind)
    : m_nMethod(method), m_nAnswerKind(answerKind), m_strURL(url != nullptr ? url : "") {}

std::string CHttpQuery::UrlEncode(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  static const char hex[] = "0123456789ABCDEF";
  for (const char* p = text; *p != '\0'; ++p) {
    // Unsigned, so that a byte above 0x7F gives table indices from 0 to 15 below: 0xE9 splits into
    // 14 and 9 and is written "%E9".
    auto c = static_cast<unsigned char>(*p);
    if (IsAsciiAlnum(c) || c == '-' || c == '_' || c == '.' || c == '*') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    }
  }
  return out;
}

void CHttpQuery::AddParameter(const char* text) {
  if (!m_strParams.empty()) m_strParams += '&';
  if (text != nullptr) m_strParams += text;
}

// The name goes in as given, without encoding; a null value gives "name=".
void CHttpQuery::AddParameter(const char* name, const char* value) {
  std::string pair = name != nullptr ? name : "";
  pair += '=';
  pair += UrlEncode(value);
  AddParameter(pair.c_str());
}

void CHttpQuery::AddParameter(const char* name, int value) {
  AddParameter(name, yv::FormatC("%d", value).c_str());
}

void CHttpQuery::PrepareForQuerying() {
  if (m_nMethod != GET || m_strParams.empty()) return;
  // A "?" that already ends the address needs no separator: with "x=1", "a" and "a?" both become
  // "a?x=1", while "a?b=2" becomes "a?b=2&x=1".
  std::size_t question = m_strURL.find('?');
  if (question == std::string::npos) {
    m_strURL += '?';
  } else if (question + 1 != m_strURL.size()) {
    m_strURL += '&';
  }
  m_strURL += m_strParams;
  // Emptied so that a second call returns at once instead of appending the same parameters again.
  m_strParams.clear();
}

void CHttpQuery::AddAcceptedWords(const char* word) {
  if (word != nullptr) m_lstAccepted.emplace_back(word);
}

void CHttpQuery::AddAcceptedWords(const std::vector<std::string>* words) {
  if (words != nullptr) m_lstAccepted.insert(m_lstAccepted.end(), words->begin(), words->end());
}

void CHttpQuery::AddRejectedWords(const char* word) {
  if (word != nullptr) m_lstRejected.emplace_back(word);
}

void CHttpQuery::AddRejectedWords(const std::vector<std::string>* words) {
  if (words != nullptr) m_lstRejected.insert(m_lstRejected.end(), words->begin(), words->end());
}

bool CHttpQuery::AcceptsLink(const std::string& link) const {
  std::string lower = yv::ToLower(link);
  bool accepted = m_lstAccepted.empty();
  for (const std::string& word : m_lstAccepted) {
    if (lower.find(word) != std::string::npos) {
      accepted = true;
      break;
    }
  }
  if (!accepted) return false;
  // Rejection is tested last and wins over an accepted word.
  for (const std::string& word : m_lstRejected) {
    if (lower.find(word) != std::string::npos) return false;
  }
  return true;
}

bool CHttpQuery::IsLocalAddress(const std::string& address) {
  std::size_t start = address.compare(0, 7, "http://") == 0 ? 7 : 0;
  return start < address.size() && address[start] == '/';
}

void CHttpQuery::DropFragment(std::string& address) {
  if (IsLocalAddress(address)) return;
  if (std::size_t hash = address.find('#'); hash != std::string::npos) address.erase(hash);
}

std::string CHttpQuery::UrlExtractor::ExtractUrl(const std::string& link) const {
  std::string result;
  switch (m_nMode) {
    case 0:
      result = link;
      break;
    case 1: {
      if (m_strParam.empty()) break;
      std::string wanted = yv::ToLower(m_strParam);
      std::size_t question = link.find('?');
      // Without a "?" the whole link is read as a parameter list.
      std::size_t start = question == std::string::npos ? 0 : question + 1;
      while (start <= link.size()) {
        std::size_t amp = link.find('&', start);
        std::size_t end = amp == std::string::npos ? link.size() : amp;
        std::string_view piece(link.data() + start, end - start);
        // Searching from 1 requires a name of at least one character, so "=x" is passed over.
        std::size_t eq = piece.find('=', 1);
        if (eq != std::string_view::npos && yv::ToLower(piece.substr(0, eq)) == wanted) {
          result = std::string(piece.substr(eq + 1));
          // An empty value lets the search go on: "u=&u=x" gives "x" for "u".
          if (!result.empty()) break;
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
      }
      break;
    }
    case 2: {
      std::size_t at = link.find(m_strMarker);
      if (at == std::string::npos) break;
      result = link.substr(at);
      // An empty marker is found at the start and replaces nothing.
      if (!m_strReplace.empty() && !m_strMarker.empty()) {
        std::string replaced;
        std::size_t from = 0;
        // The search resumes after the marker in the old text, so a replacement that contains the
        // marker is not replaced again: marker "a" and replacement "aa" turn "aba" into "aabaa".
        for (std::size_t hit; (hit = result.find(m_strMarker, from)) != std::string::npos; from = hit + m_strMarker.size()) {
          replaced.append(result, from, hit - from);
          replaced += m_strReplace;
        }
        replaced.append(result, from, std::string::npos);
        result = std::move(replaced);
      }
      break;
    }
    default:
      break;
  }
  // Tested on the final result, since modes 1 and 2 can produce a local path from a web link.
  if (IsLocalAddress(result)) result.clear();
  return result;
}
