/// @brief CXmlNotify_TXT: the subscriber for plain and converted text,
/// which takes it word by word.
#pragma once

#include "core/CXmlNotify.h"

#include <string>

class CXmlNotify_TXT : public CXmlNotify {
 public:
  void OnElementStart(std::string& name) override;
  void OnAttribute(std::string& name, std::string& value) override;
  void OnElementValue(std::string& text) override;
  void OnElementEnd(std::string& name) override;
  /// The word tokeniser: a last word that no blank follows is not reported.
  int ReadNextNode(const std::string& text, std::size_t& pos, std::string& token) override;
  void End(int depth) override;
};
