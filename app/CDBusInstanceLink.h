/// @brief CDBusInstanceLink: the second instance's link to the running one,
/// over the session bus (the "Yolvane.Instance" and "Yolvane.Application"
/// interfaces of its /Application object).
#pragma once

#include "app/CInstanceLink.h"

#include <QDBusConnection>

/// The second instance never asks for the bus name: it only calls the
/// running instance's object.
class CDBusInstanceLink : public CInstanceLink {
 public:
  /// How often the running instance is asked for its window while waiting.
  static constexpr int kPollMs = 200;
  /// The running instance holds OpenBase until its start-up has finished and
  /// may ask its save question meanwhile, so the call may take this long.
  static constexpr int kOpenBaseTimeout = 120000;
  /// A question that the running instance answers at once.
  static constexpr int kQuickCallTimeout = 5000;

  explicit CDBusInstanceLink(QDBusConnection connection = QDBusConnection::sessionBus());

  yv::WindowId MainWindow(int waitMs) override;
  bool OpenBase(const std::string& path) override;
  bool Activate() override;

 private:
  QDBusConnection m_connection;
};
