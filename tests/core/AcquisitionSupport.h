/// @brief What the acquisition tests share: a transport that answers from a
/// table of pages and can hold requests until the test lets them go, a wait
/// for the base's workers, and a base with that transport installed.
#pragma once

#include "core/CAddDocuments.h"
#include "core/CHttpTransport.h"
#include "core/CXmlReader.h"
#include "tests/core/BaseFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace yvtest {

/// Every wait of these tests gives up after this long, so that a fault
/// fails the test instead of hanging it.
constexpr std::chrono::seconds kPatience{60};

/// Waits until no worker of the base runs; false when they outlast kPatience.
inline bool WaitForWorkers(CYVWorkSpace& base) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (base.RunningWorkers() > 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/// Answers requests from a table of pages by full address ("http://h/p");
/// an address without a page finds no server. A held address makes its
/// requests wait until it is released.
class PageTransport : public CHttpTransport {
 public:
  struct Page {
    long status = 200;
    std::string contentType = "text/html";
    std::string body;
    /// The request raises an error instead of answering (a failed cache write, say).
    bool throws = false;
  };

  void Serve(const std::string& url, Page page) {
    std::lock_guard lock(m_mutex);
    m_pages[url] = std::move(page);
  }
  void Hold(const std::string& url) {
    std::lock_guard lock(m_mutex);
    m_held[url] = true;
  }
  void Release(const std::string& url) {
    std::lock_guard lock(m_mutex);
    m_held[url] = false;
    m_changed.notify_all();
  }
  /// Waits until count requests for the address have arrived.
  bool WaitForRequests(const std::string& url, int count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kPatience, [&] { return CountLocked(url) >= count; });
  }
  std::vector<std::string> Requested() {
    std::lock_guard lock(m_mutex);
    return m_requested;
  }

  bool Perform(const CHttpRequest& request, CHttpAnswer& answer) override {
    Page page;
    {
      std::unique_lock lock(m_mutex);
      m_requested.push_back(request.strURL);
      m_changed.notify_all();
      m_changed.wait_for(lock, kPatience, [&] { return !m_held[request.strURL]; });
      auto it = m_pages.find(request.strURL);
      if (it == m_pages.end()) return false;
      page = it->second;
    }
    if (page.throws) throw std::runtime_error("the answer could not be stored");
    answer.Opened(page.status, page.contentType);
    if (!page.body.empty()) answer.Body(page.body.data(), page.body.size());
    return true;
  }

 private:
  int CountLocked(const std::string& url) const {
    int n = 0;
    for (const std::string& seen : m_requested) n += seen == url ? 1 : 0;
    return n;
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<std::string, Page> m_pages;
  std::map<std::string, bool> m_held;
  std::vector<std::string> m_requested;
};

/// A base whose readers use a PageTransport. The workers are waited for
/// before the transport goes.
class AcquisitionFixture : public BaseFixture {
 protected:
  AcquisitionFixture() { CXmlReader::SetTransport(&m_web); }
  ~AcquisitionFixture() override {
    EXPECT_TRUE(WaitForWorkers(m_base));
    CXmlReader::SetTransport(nullptr);
  }

  /// A new document of the base with that address, not added.
  CYVDocument* NewDocument(const std::string& url) {
    auto* d = new Counted<CYVDocument>(&m_base);
    d->SetURL(url.c_str());
    return d;
  }
  /// A page of the table, text/html.
  void Page(const std::string& url, const std::string& body, long status = 200) {
    m_web.Serve(url, {status, "text/html", body, false});
  }
  /// Starts a batch of new documents with those addresses.
  void Batch(const std::vector<std::string>& urls, CYVItem* category, CYVQuery* query,
             const std::string& origin = "test") {
    std::vector<CYVDocument*> documents;
    for (const std::string& url : urls) documents.push_back(NewDocument(url));
    CAddDocuments::GoAddDocuments(&documents, origin, &m_base, category, query);
  }
  /// A running query of the base under the root, whose equation is the word.
  CYVQuery* RunningQuery(const std::string& name, const std::string& word) {
    CYVQuery* q = Query(name, m_root);
    q->m_strEquation = word;
    q->m_nStatus = YVQUERY_RUNNING;
    return q;
  }
  /// The texts of the log lines, in order.
  std::vector<std::string> Logs() const { return m_receiver.Texts(WM_YV_LOG_TEXT); }

  PageTransport m_web;
};

}  // namespace yvtest
