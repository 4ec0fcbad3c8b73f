/// @brief JSON of the host's messages.
#include "browserband/yvband/BandMessages.h"

#include <cstring>


#include "browserband/yvband/BandDeclarations.h"
#include "browserband/yvband/BandLimits.h"
#include "browserband/yvband/BandText.h"
#include "browserband/yvband/JsonWriter.h"

namespace yvband {
namespace {

// Room for one mark: ",]" "[" and three numbers of up to 20 digits.
constexpr std::size_t kMarkRoom = 72;

// Leaves the object open: the caller adds its own keys and must close it with EndObject before
// Take. An id of 0 is left out.
JsonWriter Envelope(std::string_view kind, std::int64_t id) {
  JsonWriter w;
  w.BeginObject().Key("v").Int(kProtocolVersion).Key("kind").String(kind);
  if (id != 0) w.Key("id").Int(id);
  return w;
}

// Writes the children of parent, not parent itself, so the tree's root never appears as an item.
// Recursion goes as deep as the tree; a leaf gets no "children" key.
void WriteItems(JsonWriter& w, const CCategoryTree::Item& parent) {
  w.BeginArray();
  for (const auto& item : parent.children) {
    w.BeginObject().Key("n").Int(item->number).Key("label").String(item->label);
    w.Key("image").Int(item->image).Key("id").Int(item->id);
    if (!item->children.empty()) {
      w.Key("children");
      WriteItems(w, *item);
    }
    w.EndObject();
  }
  w.EndArray();
}

// Writes value's digits from p on; returns their end. Marks are small
// numbers by the hundred thousand.
char* Digits(char* p, std::size_t value) {
  if (value < 10) {
    *p = static_cast<char>('0' + value);
    return p + 1;
  }
  if (value < 100) {
    p[0] = static_cast<char>('0' + value / 10);
    p[1] = static_cast<char>('0' + value % 10);
    return p + 2;
  }
  // Twenty digits hold the largest 64-bit value, 18446744073709551615. Division yields the lowest
  // digit first, so they are copied out backwards.
  char reversed[20];
  std::size_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *p++ = reversed[--n];
  return p;
}

}  // namespace

std::string ResultMessage(const BandResult& result) {
  JsonWriter w = Envelope("result", result.id);
  w.Key("command").Int(result.command).Key("allow").Bool(result.allowPopups);
  w.Key("checked").Bool(!result.allowPopups);
  if (result.keywords) w.Key("keywords").String(Utf8Prefix(*result.keywords, kMaxShownText));
  if (result.status) w.Key("status").String(Utf8Prefix(*result.status, kMaxShownText));
  if (result.navigateHome) w.Key("navigate").String("home");
  return w.EndObject().Take();
}

std::string StatusMessage(std::int64_t id, std::string_view text) {
  return Envelope("status", id).Key("text").String(Utf8Prefix(text, kMaxShownText)).EndObject().Take();
}

std::string QuestionMessage(std::int64_t id, std::int64_t question, std::string_view text, std::string_view caption) {
  JsonWriter w = Envelope("question", id);
  w.Key("question").Int(question).Key("text").String(text).Key("caption").String(caption);
  w.Key("buttons").String("okcancel");
  return w.EndObject().Take();
}

std::string TreeMessage(std::int64_t id, const CCategoryTree& tree) {
  JsonWriter w = Envelope("tree", id);
  w.Key("items");
  WriteItems(w, tree.Root());
  w.Key("selected").Int(tree.Selected() != nullptr ? tree.Selected()->number : 0);
  return w.EndObject().Take();
}

std::string ErrorMessage(std::int64_t id, std::string_view error) {
  return Envelope("error", id).Key("error").String(error).EndObject().Take();
}

MarkBatch::MarkBatch(std::int64_t id, Send send, std::size_t budget)
    : m_id(id), m_send(std::move(send)), m_budget(budget) {}

void MarkBatch::Start(int frameId) {
  JsonWriter w = Envelope("marks", m_id);
  w.Key("frameId").Int(frameId).Key("styles").BeginArray();
  // A text's position in "styles" is its code, so the third number of a mark indexes this array.
  // Each message repeats the array and can be read alone.
  for (unsigned code = 0; code < kDeclarationCount; ++code) w.String(DeclarationText(code));
  w.EndArray();
  m_text = w.Take();
  m_text.append(",\"marks\":[");
  // Marks are written in place: the text never grows past the budget and
  // one mark's room.
  m_size = m_text.size();
  // The budget is added on top of the header's length, so a mark fits even when the header alone
  // exceeds the budget.
  m_text.resize(m_size + m_budget + kMarkRoom);
  m_frameId = frameId;
  m_open = true;
  m_empty = true;
}

void MarkBatch::Add(int frameId, std::size_t sentence, std::size_t step, unsigned declarations) {
  // A message covers one frame, so a change of frame closes the open one first.
  if (m_open && frameId != m_frameId) Flush();
  if (!m_open) Start(frameId);
  // "[sentence" when a new sentence starts (after "],"), then ",step,code",
  // written in place: the text has room for one more mark.
  char* p = m_text.data() + m_size;
  // m_sentence outlives a flush, so m_empty must force a new group when a sentence continues in
  // the next message. Marks (5,2,8), (5,4,1) and (6,0,1) as sentence, step and code give
  // [[5,2,8,4,1],[6,0,1]].
  if (m_empty || sentence != m_sentence) {
    if (!m_empty) *p++ = ']', *p++ = ',';
    *p++ = '[';
    p = Digits(p, sentence);
    m_sentence = sentence;
  }
  m_empty = false;
  *p++ = ',';
  p = Digits(p, step);
  *p++ = ',';
  p = Digits(p, declarations);
  m_size = static_cast<std::size_t>(p - m_text.data());
  ++m_marks;
  // Tested after the write, which keeps room for the next mark: m_size is below the budget
  // whenever Add returns with a message open.
  if (m_size >= m_budget) Flush();
}

void MarkBatch::Flush() {
  // With nothing collected no message goes out. The last marks leave only through a Flush by the
  // caller, as Add sends just on a full text or a new frame.
  if (!m_open) return;
  // Cuts the unwritten tail of the buffer before the closing brackets are appended.
  m_text.resize(m_size);
  if (!m_empty) m_text.push_back(']');
  m_text.append("]}");
  m_open = false;
  ++m_messages;
  m_send(std::move(m_text));
  // A moved-from string has an unspecified value, so it is reset here.
  m_text.clear();
}

}  // namespace yvband
