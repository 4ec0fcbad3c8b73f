/// @brief cGraphicError: what the graphics library throws when a drawing core
/// cannot be made or opened.
#pragma once

#include <exception>
#include <string>

// NOLINTBEGIN(readability-identifier-naming): the library keeps its own lower-case names.
class cGraphicError : public std::exception {
 public:
  explicit cGraphicError(std::string what) : m_what(std::move(what)) {}
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  std::string m_what;
};
// NOLINTEND(readability-identifier-naming)
