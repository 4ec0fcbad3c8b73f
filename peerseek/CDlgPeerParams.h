/// @brief CDlgPeerParams: the peer search's page of the query dialog (dialog 390), four check boxes.
#pragma once

#include <array>
#include <cstdint>

#include <QWidget>

class QCheckBox;

/// A child page without caption, 245 x 95 dialog units of its font (the
/// desktop's sans-serif, 8 points), in French unless the program's
/// language setting is English. The members are exchanged with the check
/// boxes in the order 1236, 5002, 5000, 5004; the page has no handlers of
/// its own. Each box is the object "ctl_<id>".
class CDlgPeerParams : public QWidget {
 public:
  static constexpr int kTemplateId = 390;
  static constexpr int kWidthUnits = 245;
  static constexpr int kHeightUnits = 95;

  explicit CDlgPeerParams(QWidget* parent);

  /// With fromControls the boxes into the members, else the members into
  /// the boxes.
  void UpdateData(bool fromControls);

  /// 1 or 0, as the boxes 1236, 5000, 5002 and 5004.
  std::int32_t m_bEnabled = 0;
  std::int32_t m_bDocuments = 1;
  std::int32_t m_bContacts = 1;
  std::int32_t m_bQueries = 0;

 private:
  QCheckBox* Box(int id, const char* french, const char* english, int x, int y);

  QCheckBox* m_pEnabled = nullptr;
  QCheckBox* m_pDocuments = nullptr;
  QCheckBox* m_pContacts = nullptr;
  QCheckBox* m_pQueries = nullptr;
};
