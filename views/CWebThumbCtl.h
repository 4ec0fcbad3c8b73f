/// @brief CWebThumbCtl: the preview card of a web document in the document
/// card: its title, its address and the first lines of its stored text.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

class IViewHost;

/// Shows only what the base already holds: the text the acquisition stored
/// for the address in the base's pages folder, when there is one. It never
/// fetches anything and runs no page content (a page's scripts and remote
/// parts would reach the network from a pane the user only looks at).
class CWebThumbCtl : public QWidget {
 public:
  /// At most this much of the stored text is read.
  static constexpr qint64 kMaxTextBytes = 4096;

  explicit CWebThumbCtl(IViewHost* host, QWidget* parent = nullptr);

  /// The address to preview (the control's property 1): the stored text is
  /// read again.
  void SetAddress(const std::string& address);
  void SetTitle(const std::string& title);
  const std::string& GetAddress() const { return m_strAddress; }
  const QString& Text() const { return m_text; }
  /// The stored text's file for an address, in the pages folder.
  static std::string CachePath(const std::string& pagesFolder, const std::string& address);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  IViewHost* m_pHost;
  std::string m_strAddress;
  std::string m_strTitle;
  QString m_text;
};
