// CYolvaneQtApp: an exception escaping an event handler is swallowed.
#include "app/CYolvaneQtApp.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>

#include <stdexcept>

namespace {

class Throwing : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
    return QObject::event(e);
  }
};

}  // namespace

TEST(QtApp, AnExceptionOfAHandlerShowsNothingAndCountsAsNotHandled) {
  auto* application = dynamic_cast<CYolvaneQtApp*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  Throwing target;
  QEvent event(QEvent::User);
  EXPECT_FALSE(application->notify(&target, &event));
  // The next event is handled as usual.
  QEvent other(static_cast<QEvent::Type>(QEvent::User + 1));
  EXPECT_NO_THROW(application->notify(&target, &other));
}
