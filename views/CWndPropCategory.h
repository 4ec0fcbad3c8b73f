/// @brief CWndPropCategory: the category card of the properties pane, with
/// the category's heaviest words as relevance bars.
#pragma once

#include <QFont>
#include <QIcon>
#include <QWidget>

class CCtrlScoreList;
class CYVCenterOfInterest;
class CYVProfile;
class CYVWorkSpace;
class IViewHost;

class CWndPropCategory : public QWidget {
 public:
  static constexpr int kIdWords = 117;
  static constexpr int kIconTitle = 374;
  static constexpr int kWords = 100;

  explicit CWndPropCategory(IViewHost* host, QWidget* parent = nullptr);

  /// The category's words (null: the category shown before; nothing
  /// without one).
  void ShowCategory(CYVCenterOfInterest* category);
  void ReleaseItems() { m_pCategory = nullptr; }
  /// White on a dark colour (red + green + blue at most 384), else black.
  static QColor TitleColor(const QColor& bar);

  /// The word list emptied and filled with the profile's count heaviest
  /// words, "word (weight)", heaviest first (the query card's too).
  static void FillWords(CCtrlScoreList* list, CYVProfile* profile, CYVWorkSpace* base, int count);
  /// The list's place, client shrunk by 15 with its top top further down
  /// and its bottom bottom further up; the column 20 pixels narrower.
  static void PlaceList(CCtrlScoreList* list, const QRect& client, int top, int bottom);
  /// A word list as the cards make it.
  static CCtrlScoreList* MakeWordList(QWidget* parent);

  CYVCenterOfInterest* m_pCategory = nullptr;
  QIcon m_icoTitle;
  CCtrlScoreList* m_pList;
  QFont m_fontTitle;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  IViewHost* m_pHost;
};
