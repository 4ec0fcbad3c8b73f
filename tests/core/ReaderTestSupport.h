/// @brief What the reader and parser tests share: a transport that records
/// requests and answers none (so no test reaches the network by accident),
/// temporary folders, files, and parsing a text into a subscriber.
#pragma once

#include "core/CHttpTransport.h"
#include "core/CXmlNotify.h"
#include "core/CXmlReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace yvtest {

class RecordingTransport : public CHttpTransport {
 public:
  bool Perform(const CHttpRequest& request, CHttpAnswer& /*answer*/) override {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(request);
    return false;
  }
  std::vector<CHttpRequest> Requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }

 private:
  std::mutex m_mutex;
  std::vector<CHttpRequest> m_requests;
};

/// Installs a RecordingTransport for the test's readers and puts the
/// default back afterwards.
class ReaderTest : public ::testing::Test {
 protected:
  ReaderTest() { CXmlReader::SetTransport(&m_offline); }
  ~ReaderTest() override {
    CXmlReader::SetTransport(nullptr);
    CXmlReader::SetConverterFolder("");
    CXmlReader::SetConverterTimeLimit(CXmlReader::kConverterTimeLimit);
  }
  RecordingTransport m_offline;
};

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yvtest-XXXXXX").string();
    m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }
  /// The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string m_path;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string DataFile(const std::string& relative) {
  return std::string(YV_TEST_DATA) + "/core/" + relative;
}

/// Parses the text as the document at address, at depth 0.
inline bool ParseText(CXmlNotify& notify, const std::string& address, const std::string& text) {
  CXmlReader reader(address);
  reader.setSubscriber(&notify);
  reader.m_strText = text;
  bool ok = reader.Parse(0);
  notify.m_pReader = nullptr;
  return ok;
}

}  // namespace yvtest
