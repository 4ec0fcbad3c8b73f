/// @brief CWndPropDocument: the document card of the properties pane.
#pragma once

#include <QIcon>
#include <QWidget>

#include <string>

class CYVDocument;
class CWebThumbCtl;
class IViewHost;

class CWndPropDocument : public QWidget {
 public:
  static constexpr int kIdThumbnail = 2208;
  static constexpr int kIconTitle = 274;

  explicit CWndPropDocument(IViewHost* host, QWidget* parent = nullptr);

  /// Copies the document's texts; the preview shows for a web document
  /// only. A null document changes nothing.
  void ShowDocument(CYVDocument* document);

  std::string m_strName;
  std::string m_strURL;
  std::string m_strComment;
  std::string m_strDate;
  CWebThumbCtl* m_pWebThumb;
  QIcon m_icoTitle;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  IViewHost* m_pHost;
};
