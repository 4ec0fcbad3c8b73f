/// @brief Test doubles of the band's bus and view: a scripted program and a
/// recording extension side.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browserband/yvband/IBandView.h"
#include "browserband/yvband/IProgramBus.h"

namespace bandtest {

/// The program as the bus shows it: registered or not, running or not,
/// topics and profiles from tables, every call recorded.
struct ScriptedProgram : yvband::IProgramBus {
  bool registered = true;
  bool running = true;
  bool startWorks = true;
  std::map<int, std::string> topics;
  std::string unknownTopics;  // what GetTopics gives for an identifier not in topics
  std::map<int, std::string> profiles;
  std::vector<std::string> calls;
  int topicCalls = 0;

  bool IsRegistered() override { return registered; }
  bool IsRunning() override { return running; }
  bool StartProgram() override {
    calls.push_back("StartProgram");
    if (startWorks) running = true;
    return startWorks;
  }
  bool CallFlag(std::string_view method, bool value) override {
    calls.push_back(std::string(method) + "(" + (value ? "true" : "false") + ")");
    return running;
  }
  bool CallPage(std::string_view method, const yvband::BandFrame& page, int item) override {
    calls.push_back(std::string(method) + "(" + page.url + "," + std::to_string(item) + ")");
    return running;
  }
  std::string CallText(std::string_view method, int item) override {
    if (!running) return std::string();
    if (method == "GetTopics") {
      ++topicCalls;
      auto it = topics.find(item);
      return it != topics.end() ? it->second : unknownTopics;
    }
    calls.push_back(std::string(method) + "(" + std::to_string(item) + ")");
    auto it = profiles.find(item);
    return it != profiles.end() ? it->second : std::string();
  }
};

/// The popup and the page, recording what the band asks of them.
struct RecordingView : yvband::IBandView {
  struct Mark {
    int frame;
    std::size_t sentence;
    std::size_t step;
    unsigned code;
  };
  std::optional<bool> answer;  // none: the question is never answered
  std::vector<std::string> statuses;
  std::vector<std::string> questions;
  std::vector<std::string> events;  // removals and marks in their order
  std::vector<Mark> marks;
  std::optional<std::string> keywordsShown;
  bool home = false;

  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  bool AskOkCancel(const std::string& text, const std::string& caption) override {
    questions.push_back(caption + ": " + text);
    return answer.value_or(false);
  }
  void ShowKeywords(const std::string& text) override { keywordsShown = text; }
  void NavigateHome() override { home = true; }
  void RemoveHighlights(const yvband::BandFrame& document) override {
    events.push_back("remove " + std::to_string(document.frameId));
  }
  void Mark(const yvband::BandFrame& document, std::size_t sentence, std::size_t step, unsigned code) override {
    events.push_back("mark " + std::to_string(document.frameId));
    marks.push_back({document.frameId, sentence, step, code});
  }
};

/// A sentence from its steps, all markable.
/// A sentence from its steps; unmarkable names the steps the page cannot wrap.
inline yvband::BandSentence Sentence(const std::vector<std::string>& steps, std::vector<std::size_t> unmarkable = {}) {
  yvband::BandSentence s;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    s.AddStep(steps[k], std::find(unmarkable.begin(), unmarkable.end(), k) == unmarkable.end());
  }
  return s;
}

}  // namespace bandtest
