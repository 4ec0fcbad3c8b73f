/// @brief CXmlNotify_KPX: reading change messages.
#include "core/CXmlNotify_KPX.h"

// The handlers that apply a change message to the categoriser's base come
// with the categoriser; until then the message is read and nothing changes.
void CXmlNotify_KPX::OnElementStart(std::string& /*name*/) {}

void CXmlNotify_KPX::OnAttribute(std::string& /*name*/, std::string& /*value*/) {}

void CXmlNotify_KPX::OnElementValue(std::string& /*text*/) {}

void CXmlNotify_KPX::OnElementEnd(std::string& /*name*/) {}

int CXmlNotify_KPX::ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) {
  return ReadTag(text, pos, token, false, false);
}

void CXmlNotify_KPX::End(int /*depth*/) {}
