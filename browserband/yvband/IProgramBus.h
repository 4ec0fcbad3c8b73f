/// @brief What the band needs of the bus to reach the program's automation object.
///
/// The host implements it over the D-Bus session bus ("Yolvane.Application",
/// object /Application); tests script it. Every bus error is swallowed: a
/// failed call gives false or an empty text.
#pragma once

#include <string>
#include <string_view>

#include "browserband/yvband/BandPage.h"

namespace yvband {

class IProgramBus {
 public:
  virtual ~IProgramBus() = default;

  /// The bus can start the program (an activation file names it) or the
  /// name has an owner.
  virtual bool IsRegistered() = 0;
  /// The name has an owner: the program runs.
  virtual bool IsRunning() = 0;
  /// Asks the bus to start the program and waits until it owns its name.
  virtual bool StartProgram() = 0;

  /// Calls by method name, one per signature of the automation object:
  /// (b) -> b, (o browser, i item) -> b, and (i) -> s.
  virtual bool CallFlag(std::string_view method, bool value) = 0;
  virtual bool CallPage(std::string_view method, const BandFrame& page, int item) = 0;
  virtual std::string CallText(std::string_view method, int item) = 0;
};

}  // namespace yvband
