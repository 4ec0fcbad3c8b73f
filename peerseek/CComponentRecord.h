/// @brief CComponentRecord: one text received by the peer component, with the user who sent it.
#pragma once

#include "net/base/Serialisable.h"
#include "net/base/String.h"
#include "net/base/User.h"

/// Binary form: the sender (its binary form), then the text (a String).
/// Text form: children "user" and "str". Made by the peer component when a
/// text arrives, queued, handed to the caller of CYVComponent::receive and
/// then deleted on the "recycle" thread.
class CComponentRecord : public xnf::base::Serialisable {
 public:
  CComponentRecord() = default;
  CComponentRecord(const xnf::base::User& sender, const xnf::base::String& text) : m_sender(sender), m_text(text) {}
  CComponentRecord(const CComponentRecord&) = default;
  CComponentRecord& operator=(const CComponentRecord&) = default;

  const xnf::base::User& getSender() const { return m_sender; }
  const xnf::base::String& getText() const { return m_text; }

  void writeText(xnf::base::TextWriter& out) const override;
  void writeBinary(xnf::base::Writer& out) const override;
  void readText(xnf::base::TextReader& in) override;
  void readBinary(xnf::base::Reader& in) override;

 private:
  xnf::base::User m_sender;
  xnf::base::String m_text;
};
