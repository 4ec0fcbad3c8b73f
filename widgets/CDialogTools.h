/// @brief CDialogTools: what the program's dialogs share: Latin-1 texts, the
/// text of the current language, the dialog's name by its template id, OK
/// and Cancel buttons, and the list of a kind's open modeless windows.
#pragma once

#include "widgets/CAppStrings.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QString>

#include <algorithm>
#include <string>
#include <vector>

class CDialogTools {
 public:
  static QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  }
  static QString Pick(const char* french, const char* english) {
    return Latin1(CAppStrings::Pick(french, english));
  }
  /// objectName "dlg_<idd>", as tests find the program's dialogs.
  static void Name(QDialog* dialog, int idd) { dialog->setObjectName(QStringLiteral("dlg_%1").arg(idd)); }
  static QDialogButtonBox* Buttons(QDialog* dialog, QDialogButtonBox::StandardButtons which) {
    auto* box = new QDialogButtonBox(which, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
  }

  /// The open windows of one kind of self-deleting modeless dialog.
  template <class T>
  class OpenList {
   public:
    void Add(T* dialog) { m_list.push_back(dialog); }
    void Remove(T* dialog) { m_list.erase(std::remove(m_list.begin(), m_list.end(), dialog), m_list.end()); }
    const std::vector<T*>& All() const { return m_list; }
    /// Each destructor removes its dialog from the list.
    void DestroyAll() {
      while (!m_list.empty()) delete m_list.back();
    }

   private:
    std::vector<T*> m_list;
  };
};
