/// @brief CWndProperties: the properties pane, which shows the card of the
/// item the user is looking at (document, category, query or contact).
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QWidget>

class CYVItem;
class CWndPropCategory;
class CWndPropContact;
class CWndPropDocument;
class CWndPropQuery;
class IViewHost;
class QPainter;

/// Holds the four cards as hidden children and shows the one of the item's
/// type. The cards only display; editing goes through the item dialogs.
/// User-interface thread only.
class CWndProperties : public QWidget {
 public:
  /// Child ids of the four cards.
  static constexpr int kIdDocument = 109, kIdCategory = 112, kIdContact = 113, kIdQuery = 114;

  /// The cards show items of the host's base (none without a host).
  explicit CWndProperties(IViewHost* host, QWidget* parent = nullptr);
  ~CWndProperties() override;

  /// Shows the card of the item's type, filled with the item; an item of
  /// another type keeps the card shown before.
  virtual void ShowItem(CYVItem* item);
  /// Fills the card of the item's type without switching cards.
  void FillPane(CYVItem* item);
  /// Lets go of every item of the base it holds (the cards' items).
  virtual void ReleaseItems();

  CWndPropDocument* m_pPropDocument;
  CWndPropCategory* m_pPropCategory;
  CWndPropContact* m_pPropContact;
  CWndPropQuery* m_pPropQuery;
  /// The card shown, or null until the first item.
  QWidget* m_pPaneShown = nullptr;

  // What the cards share ---------------------------------------------------------------------

  /// Fills the client rectangle 192, 192, 192, then the frame (the client
  /// cut to a bottom of frameBottom when it is > 0) shrunk by 5 with a
  /// raised edge, filled 210, 210, 210. Answers the frame shrunk by 5.
  static QRect PaintFrame(QPainter& painter, const QRect& client, int frameBottom = 0);
  /// A sunken edge around the bar, and the inside filled (unless fill is
  /// invalid). Answers the inside.
  static QRect PaintTitleBar(QPainter& painter, const QRect& bar, const QColor& fill);
  /// The title bar of the category, contact and query cards within the frame.
  static QRect TitleBarOf(const QRect& frame);
  /// The host's properties font and interface font.
  static QFont PropertiesFont(IViewHost* host);
  static QFont NormalFont(IViewHost* host);
  /// Whether a remembered item is still an item of the host's base (an item
  /// can be destroyed by a later profile pass while a card remembers it).
  static bool IsKnown(IViewHost* host, CYVItem* item);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void FitPanes();
};
