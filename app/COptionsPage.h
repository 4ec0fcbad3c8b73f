/// @brief COptionsPage: what the options sheet's pages share: the flag of
/// their first showing, which decides whether the sheet stores them, and
/// the notice that one of their controls changed.
#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;

class COptionsPage : public QWidget {
 public:
  explicit COptionsPage(QWidget* parent = nullptr) : QWidget(parent) {}

  /// The page was shown since the sheet opened (the tab widget builds every
  /// page at once, so the page's existence says nothing).
  bool WasShown() const { return m_bShown; }

  /// Called on every change the user makes in one of the page's controls
  /// (the sheet enables Apply); empty for a page that marks nothing.
  std::function<void()> m_onModified;

 protected:
  void showEvent(QShowEvent* event) override;
  /// The control's user changes reach m_onModified.
  void Watch(QCheckBox* box);
  void Watch(QLineEdit* edit);
  void Watch(QComboBox* combo);

 private:
  void Modified() {
    if (m_onModified) m_onModified();
  }
  bool m_bShown = false;
};
