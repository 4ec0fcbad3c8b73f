/// @brief The host's messages to the extension (see browserband/README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "browserband/yvband/CCategoryTree.h"

namespace yvband {

/// Every message in both directions carries it as "v".
inline constexpr int kProtocolVersion = 3;

/// The end of a command.
struct BandResult {
  std::int64_t id = 0;
  int command = 0;
  bool allowPopups = true;
  std::optional<std::string> keywords;  // the keyword box shows this
  std::optional<std::string> status;    // the last status text of the command
  bool navigateHome = false;
};

std::string ResultMessage(const BandResult& result);
std::string StatusMessage(std::int64_t id, std::string_view text);
std::string QuestionMessage(std::int64_t id, std::int64_t question, std::string_view text, std::string_view caption);
/// The tree as nested items; "selected" is the number of the selected item,
/// 0 for none.
std::string TreeMessage(std::int64_t id, const CCategoryTree& tree);
/// An error answer; id 0 when the message it answers had none readable.
std::string ErrorMessage(std::int64_t id, std::string_view error);

/// Collects the marks of a highlight into messages of one document each,
/// every one under the budget, and hands each message to send when full.
/// The marks of one sentence go together: [sentence, step, code, step,
/// code, ...].
class MarkBatch {
 public:
  using Send = std::function<void(std::string message)>;

  MarkBatch(std::int64_t id, Send send, std::size_t budget);

  void Add(int frameId, std::size_t sentence, std::size_t step, unsigned declarations);
  /// Sends what is collected.
  void Flush();
  std::size_t Marks() const { return m_marks; }
  std::size_t Messages() const { return m_messages; }

 private:
  void Start(int frameId);

  std::int64_t m_id;
  Send m_send;
  std::size_t m_budget;
  std::string m_text;
  std::size_t m_size = 0;  // of m_text written so far
  int m_frameId = 0;
  bool m_open = false;
  bool m_empty = true;
  std::size_t m_sentence = 0;  // of the group being written
  std::size_t m_marks = 0;
  std::size_t m_messages = 0;
};

}  // namespace yvband
