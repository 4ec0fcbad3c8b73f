/// @brief CFileChooser: the one way the program asks the user for a file
/// to open or to save, so that tests can answer it.
#pragma once

#include <QString>

#include <functional>

class QWidget;

class CFileChooser {
 public:
  struct Request {
    /// A file to write (the save dialog) or to read.
    bool bSave = false;
    QString caption;
    /// The folder shown first, and the file proposed in it (may be empty).
    QString folder;
    QString file;
    /// Qt's filter form: "YV Base (*.yvs);;YV Reader Base (*.yvr)".
    QString filter;
    /// Added by the save dialog to a name typed without one.
    QString defaultSuffix;
  };
  /// Answers true with the chosen file's path, or false when the user cancels.
  using Chooser = std::function<bool(const Request& request, QString& path, QWidget* parent)>;

  /// The standard file dialog (QFileDialog), or the chooser a test set.
  static bool Choose(const Request& request, QString& path, QWidget* parent);
  /// An empty function restores the dialog. User-interface thread only.
  static void SetChooser(Chooser chooser);
};
