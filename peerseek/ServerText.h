/// @brief Texts between the user record and the server's wire: record text to String and back, the local address.
#pragma once

#include <string>

#include "net/base/String.h"

/// The record's texts are Latin-1 bytes of any value, NULs included.
xnf::base::String ToWire(const std::string& text);
std::string FromWire(const xnf::base::String& text);
/// The local address as dotted text, read under the socket lock held shared.
xnf::base::String LocalIpText();
