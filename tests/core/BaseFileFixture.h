/// @brief What the base file tests share: a base with a main window and a
/// load window that record what they get, a fixed date and colour source,
/// recorded message boxes, a folder of its own, small hand-written base
/// texts, and the system's gzip and zcat.
#pragma once

#include "core/CYVCenterOfInterest.h"
#include "core/CYVContact.h"
#include "core/CYVDocument.h"
#include "core/CYVQuery.h"
#include "core/CYVStringWriter.h"
#include "core/CYVWorkSpace.h"
#include "platform/Process.h"
#include "platform/UiHooks.h"
#include "tests/core/ProfileWords.h"
#include "tests/core/TempFiles.h"
#include "tests/support/RecordingReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace yvtest {

/// The text with every "\n" made "\r\n", as the base file ends its lines.
inline std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

/// Colour bytes masked: they follow the scoring rules, not the file's.
inline std::string MaskColours(const std::string& text) {
  std::string out = text;
  for (const char* name : {" r=\"", " g=\"", " b=\""}) {
    const std::string key = name;
    for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
      std::size_t digits = at + key.size(), end = digits;
      while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
      if (end > digits && end < out.size() && out[end] == '"') out.replace(digits, end - digits, 1, name[1] - 32);
    }
  }
  return out;
}

/// The text with the values of each profile in identifier order. A profile
/// writes its words in the order of their nodes' addresses, which a base
/// read again from its file need not give them: the allocator decides.
inline std::string ProfilesByIdent(const std::string& text) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    std::size_t open = text.find("<profile>\r\n", at);
    if (open == std::string::npos) break;
    open += 11;
    std::size_t close = text.find("</profile>", open);
    if (close == std::string::npos) break;
    out.append(text, at, open - at);
    std::vector<std::pair<int, std::string>> values;
    for (std::size_t line = open; line < close;) {
      std::size_t end = text.find('\n', line) + 1;
      std::string value = text.substr(line, end - line);
      values.emplace_back(std::atoi(value.c_str() + value.find("id=\"") + 4), value);
      line = end;
    }
    std::sort(values.begin(), values.end());
    for (const auto& value : values) out += value.second;
    at = close;
  }
  return out + text.substr(at);
}

/// A base text around the given sections, as the writer frames it.
inline std::string BaseText(const std::string& sections) {
  return "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n<baseyv>\n<header>YV017</header>\n" + sections +
         "</baseyv>\n";
}

/// An "item" element with the given identifier and name, and what goes inside it.
inline std::string ItemText(int ident, const std::string& name, const std::string& inside = "",
                            const std::string& attributes = "") {
  return "<item name=\"" + name + "\" id=\"" + std::to_string(ident) + "\"" + attributes + ">" + inside + "</item>\n";
}

/// A category element around an item element.
inline std::string CategoryText(int ident, const std::string& name, const std::string& inside = "") {
  return "<category adv=\"1\" path=\"\">" + ItemText(ident, name, inside) + "</category>\n";
}

class BaseFileFixture : public ::testing::Test {
 protected:
  BaseFileFixture() {
    CYVItem::SetDateSource([] { return std::string("06/15/24"); });
    CYVItem::SetRandomSource([] { return 16384; });  // every colour byte 127
    yv::SetMessageBoxHook([this](const std::string& text, const std::string&, UINT) {
      m_boxes.push_back(text);
      return IDOK;
    });
    Attach(m_base);
  }
  ~BaseFileFixture() override {
    m_base.m_hWnd = 0;
    m_base.m_hWndLoad = 0;
    yv::SetMessageBoxHook(nullptr);
    CYVItem::SetRandomSource(nullptr);
    CYVItem::SetDateSource(nullptr);
  }

  void Attach(CYVWorkSpace& base) {
    base.m_hWnd = m_main.Handle();
    base.m_hWndLoad = m_load.Handle();
  }

  /// The base's XML text, as Save writes it before compressing it.
  static std::string XmlOf(CYVWorkSpace& base, bool bReaderExport = false) {
    CYVStringWriter out;
    base.SaveXML(out, bReaderExport);
    return out.GetText();
  }

  /// Runs the program (a path) and gives what it wrote on standard output.
  std::string Run(const std::vector<std::string>& argv) {
    yv::ProcessOptions options;
    options.stdoutPath = m_dir / "stdout";
    yv::ProcessResult result = yv::RunProcess(argv, options);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << argv[0];
    return ReadFile(options.stdoutPath);
  }
  std::string Zcat(const std::string& path) { return Run({"/bin/zcat", path}); }
  /// The file compressed by the system's gzip, its name stored.
  std::string Gzip(const std::string& path) { return Run({"/bin/gzip", "-c", path}); }

  /// Writes the text to a file of that name in the test's folder and loads it.
  int LoadText(const std::string& name, const std::string& text) {
    WriteFile(m_dir / name, text);
    return m_base.Load(m_dir / name);
  }

  /// The profile filled and read through the base's vocabulary.
  void Fill(CYVProfile* profile, const Weights& words) { FillProfile(m_base.m_trie, profile, words); }
  Weights Read(CYVProfile* profile) { return ReadProfile(m_base.m_trie, profile); }

  /// The items of one type, by name.
  template <class T>
  static T* Named(const std::vector<T*>& items, const std::string& name) {
    for (T* item : items)
      if (item->m_strName == name) return item;
    return nullptr;
  }

  TempDir m_dir;
  RecordingReceiver m_main;
  RecordingReceiver m_load;
  std::vector<std::string> m_boxes;
  CYVWorkSpace m_base;
};

}  // namespace yvtest
