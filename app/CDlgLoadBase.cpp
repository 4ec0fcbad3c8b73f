/// @brief The load window.
#include "app/CDlgLoadBase.h"

#include "app/CYolvaneApp.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include <climits>

CDlgLoadBase::CDlgLoadBase(QWidget* parent)
    : QDialog(parent),
      m_pProgress(new QProgressBar(this)),
      m_pLog(new QListWidget(this)),
      m_pPathEdit(new QLineEdit(this)),
      m_pBrowse(new QPushButton(QStringLiteral("Browse"), this)),
      m_receiver(this, [this](UINT m, WPARAM w, LPARAM l) { return OnMessage(m, w, l); }) {
  setObjectName(QStringLiteral("ctl_529"));
  setWindowTitle(QStringLiteral("Load a Database"));
  m_pProgress->setObjectName(QStringLiteral("ctl_1294"));
  m_pProgress->setRange(0, 100);
  m_pProgress->setValue(0);
  m_pLog->setObjectName(QStringLiteral("ctl_1295"));
  m_pPathEdit->setObjectName(QStringLiteral("ctl_1004"));
  m_pPathEdit->setEnabled(false);
  m_pBrowse->setObjectName(QStringLiteral("ctl_1189"));
  m_pBrowse->setEnabled(false);

  auto* layout = new QVBoxLayout(this);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(m_pPathEdit, 1);
  pathRow->addWidget(m_pBrowse);
  layout->addLayout(pathRow);
  layout->addWidget(m_pProgress);
  layout->addWidget(m_pLog, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctl_1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("ctl_2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(500, 300);
  m_sinceRepaint.start();
}

CDlgLoadBase::~CDlgLoadBase() {
  if (theApp == nullptr) return;
  HWND self = Handle();
  theApp->m_workspace.m_hWndLoad.compare_exchange_strong(self, 0);
}

void CDlgLoadBase::OnInitDialog() {
  if (m_bInitialised) return;
  m_bInitialised = true;
  m_pBrowse->setEnabled(false);
  if (m_strPath.empty()) m_strPath = CYolvaneApp::ExampleBasePath();
  m_pPathEdit->setText(QFile::decodeName(QByteArray::fromStdString(m_strPath)));
}

void CDlgLoadBase::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

void CDlgLoadBase::accept() {
  OnInitDialog();
  Load(m_strPath);
  QDialog::accept();
}

void CDlgLoadBase::ShowBeforeLoad() {
  show();
  QElapsedTimer waited;
  waited.start();
  // Nothing the user does is taken before the base is loaded.
  while (windowHandle() != nullptr && !windowHandle()->isExposed() && waited.elapsed() < kExposeWaitMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(5);
  }
  repaint();
  m_sinceRepaint.restart();
}

bool CDlgLoadBase::Load(const std::string& path) {
  if (theApp == nullptr) return false;
  // The load's log and progress come to this window.
  theApp->m_workspace.m_hWndLoad = Handle();
  return theApp->ReplaceBase(path) != 0;
}

LRESULT CDlgLoadBase::OnMessage(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_YV_LOG_TEXT:
      if (wParam != 0) {
        const auto* line = reinterpret_cast<const std::string*>(wParam);
        m_pLog->addItem(QString::fromLatin1(line->data(), static_cast<qsizetype>(line->size())));
        m_pLog->scrollToBottom();
        RepaintThrottled(false);
      }
      break;
    case WM_YV_PROGRESS_RANGE:
      m_nStep = 1;
      m_pProgress->setRange(0, static_cast<int>(std::min<WPARAM>(wParam, INT_MAX)));
      m_pProgress->setValue(0);
      RepaintThrottled(true);
      break;
    case WM_YV_PROGRESS_STEP: {
      // The bar takes the position when it is to be shown: set at every
      // step, it measured itself and asked for its own paint once per word
      // of the vocabulary, for a change nobody sees.
      const int position = std::min(m_nStep, m_pProgress->maximum());
      ++m_nStep;
      if (!RepaintDue(position)) break;
      m_nShownPercent = PercentOf(position);
      // The bar paints itself at once for each new percentage; now that the
      // window shows through the load, that cost the start-up of a large
      // base half a second. It is set here and painted with the window, a
      // few times a second.
      m_pProgress->setUpdatesEnabled(false);
      m_pProgress->setValue(position);
      m_pProgress->setUpdatesEnabled(true);
      RepaintThrottled(position == m_pProgress->maximum());
      break;
    }
    default:
      break;
  }
  return 0;
}

int CDlgLoadBase::PercentOf(int value) const {
  const int maximum = m_pProgress->maximum();
  return maximum > 0 ? static_cast<int>(static_cast<qint64>(value) * 100 / maximum) : 0;
}

bool CDlgLoadBase::RepaintDue(int value) const {
  return PercentOf(value) != m_nShownPercent || m_sinceRepaint.elapsed() >= kRepaintMs;
}

void CDlgLoadBase::RepaintThrottled(bool force) {
  if (!force && m_sinceRepaint.elapsed() < kRepaintMs) return;
  m_sinceRepaint.restart();
  repaint();
}
