/// @brief What the reader and parser tests share: a transport that records
/// requests and answers none (so no test reaches the network by accident),
/// temporary folders, files, and parsing a text into a subscriber.
#pragma once

#include "core/CHttpTransport.h"
#include "core/CXmlNotify.h"
#include "core/CXmlReader.h"
#include "tests/core/TempFiles.h"

#include <gtest/gtest.h>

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
