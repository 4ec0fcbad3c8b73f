/// @brief CInstanceLink: how a second instance reaches the running one, to
/// hand it a base file or bring its window to the front.
#pragma once

#include "platform/Types.h"

#include <memory>
#include <string>

/// The link over the session bus is CDBusInstanceLink.
class CInstanceLink {
 public:
  virtual ~CInstanceLink() = default;

  /// A link to the running instance (over the session bus).
  static std::unique_ptr<CInstanceLink> Connect();

  /// How long a second instance waits for the running one's window: the
  /// running one may be between taking its lock and making its window.
  static constexpr int kHandOverWait = 10000;

  /// The running instance's main window, waiting at most waitMs for it to
  /// exist; 0 when it is not known.
  virtual yv::WindowId MainWindow(int waitMs) = 0;
  /// Asks the running instance to load the base; false when it could not be asked.
  virtual bool OpenBase(const std::string& path) = 0;
  /// Brings its window to the front, restored when minimised.
  virtual bool Activate() = 0;
};
