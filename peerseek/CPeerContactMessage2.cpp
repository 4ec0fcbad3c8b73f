/// @brief CPeerContactMessage2: a contact card with the owner's ten profile texts (kind 44).
#include "peerseek/CPeerContactMessage2.h"

#include "core/CYVContact.h"
#include "peerseek/CPeerBodyReader.h"
#include "peerseek/CPeerBodyWriter.h"

// Extends the contact card with profile texts through the hooks of its base class, which keeps the
// order of all other fields. The array sizes must match, because copyProfileTexts assigns the
// whole array at once.
static_assert(CPeerContactMessage2::kProfileTexts == CYVContact::INFO_TEXTS);

void CPeerContactMessage2::writeProfileTexts(CPeerBodyWriter& out) {
  for (const std::string& text : m_strInfo) out.writeText(text);
}

bool CPeerContactMessage2::readProfileTexts(CPeerBodyReader& in) {
  for (std::string& text : m_strInfo) {
    if (!in.readText(text)) return false;
  }
  return true;
}

void CPeerContactMessage2::copyProfileTexts(CYVContact& contact) const {
  contact.m_strInfo = m_strInfo;
}
