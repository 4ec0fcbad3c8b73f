/// @brief CFrameSplitter: the splitters of the main window, whose bar under
/// the first row can be locked and whose last rows can be hidden.
#pragma once

#include <QSplitter>

class CFrameSplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit CFrameSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

  /// Locks the bar under the first row (handle 1), which a press cannot
  /// drag. Only a splitter with the flag shows the resize cursor over its
  /// bars; the others show the arrow (and still move).
  void SetLockTop(bool lock);
  int m_bLockTop = 0;

  /// Lays out the first n rows (or columns); the others are hidden.
  void SetRowCount(int n);
  int RowCount() const { return m_nRows; }

 protected:
  QSplitterHandle* createHandle() override;
  void childEvent(QChildEvent* event) override;

 private:
  void ApplyHandles();
  int m_nRows = -1;
};
