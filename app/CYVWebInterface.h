/// @brief CYVWebInterface: the automation object "Yolvane.Application" on the
/// user's session bus, through which the browser band and a second instance
/// drive the running program.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class CYolvaneApp;
class CYVDocument;
class CYVItem;
class CYVQuery;
class CYVWorkSpace;
class QDBusServiceWatcher;

/// The object lives on the user-interface thread, registered at /Application
/// on the session bus, whose bus name "Yolvane.Application" it owns while
/// m_dwRegister is 1. The session bus admits only the user's own processes,
/// so nothing is offered on the system bus or a network address.
///
/// One object serves every client. A client is a connection (a unique bus
/// name) that has called a method of "Yolvane.Application"; it counts until
/// it leaves the bus. When the last one has left and the program has no user
/// control (started by the bus with --automation, or given up by
/// SetVisible(false)), the main window is asked to close as "Quitter" does,
/// once no acquisition batch runs.
///
/// The program runs nested event loops (its start-up, the waits for the
/// central server, every dialog, message box and context menu), and a call
/// must not run inside them: until start-up has finished, while a wait runs,
/// while a modal window is open (CModalRunner::IsRunning: its caller may hold
/// items a new base would free) and while another of these methods runs, a
/// call is kept (its reply delayed) and run in order of arrival as soon as
/// the program is free. Once closing has begun, calls are answered with the
/// error "Yolvane.Error.Closing". The methods of "Yolvane.Instance" are never
/// kept.
///
/// The browser object of AddHtmlDoc, AddHtmlDocLinks and Search is a
/// "Yolvane.Browser" object that the caller exports on its own connection
/// and passes by path ("/" for none); the program calls it back on the
/// caller's connection only, each call bounded by kBrowserCallTimeout.
class CYVWebInterface : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Yolvane.Application")

 public:
  static constexpr const char* kServiceName = "Yolvane.Application";
  static constexpr const char* kObjectPath = "/Application";
  static constexpr const char* kBrowserInterface = "Yolvane.Browser";
  static constexpr const char* kClosingError = "Yolvane.Error.Closing";
  /// A client that stops answering its call-backs must not hold the
  /// user-interface thread for longer than this per call-back.
  static constexpr int kBrowserCallTimeout = 2000;
  /// The frames of a page come from outside, and a page can name itself as
  /// its own frame: the walk skips frames already visited and stops at this
  /// depth and at this many frames in all.
  static constexpr int kMaxFrameDepth = 8;
  static constexpr int kMaxFrames = 256;
  /// A page can list any number of links: at most this many are read per
  /// document.
  static constexpr int kMaxAnchors = 10000;
  /// An error text put in the browser's status bar is cut to this many bytes.
  static constexpr std::size_t kMaxErrorText = 1024;
  /// How often closing waits for the running batches once the last client
  /// has left.
  static constexpr int kCloseCheckMs = 1000;

  /// The acquisition a page is handed to; CAddDocuments::GoAddDocuments by
  /// default, so that tests can record the batch. The documents pass to it.
  using AddDocumentsFn = std::function<bool(std::vector<CYVDocument*>* documents, const std::string& origin,
                                            CYVWorkSpace* base, CYVItem* category, CYVQuery* query)>;
  static void SetAddDocuments(AddDocumentsFn fn);

  explicit CYVWebInterface(CYolvaneApp& app);
  /// Releases the name and the object when they are still registered; calls
  /// still kept are answered with the closing error.
  ~CYVWebInterface() override;

  /// Registers the object on the connection, then asks for the bus name
  /// without queueing. False, with the reason in why and nothing left
  /// registered, when there is no bus or the name is taken.
  bool Register(QDBusConnection connection, std::string* why = nullptr);
  /// Releases the name and unregisters the object.
  void Release();
  /// 1 while the object is registered at /Application and owns the name.
  std::uint32_t m_dwRegister = 0;

  /// Start-up has finished (its step 22): the calls kept until now run once
  /// the event loop serves them.
  void StartUpFinished();
  /// Closing has begun: kept calls and every later one get the closing error.
  void ClosingBegun();
  /// A wait, a modal window or a method has ended: the calls kept meanwhile may run.
  void ScheduleHeldCalls();

  /// The connections that count as clients now.
  QSet<QString> Clients() const { return m_clients; }
  /// The calls kept now.
  std::size_t HeldCalls() const { return m_held.size(); }

 public slots:
  // In the order of the interface's methods (their identifiers).
  bool GetVisible();
  bool SetVisible(bool show);
  bool AddHtmlDoc(const QDBusObjectPath& browser, int item);
  bool AddHtmlDocLinks(const QDBusObjectPath& browser, int item);
  QString GetTopics(int item);
  QString GetItemProfile(int item);
  bool Search(const QDBusObjectPath& browser, const QString& text, const QString& words);
  void OpenBase(const QString& path);

 private:
  struct CHeldCall {
    QDBusMessage message;
    std::function<QDBusMessage()> run;
  };

  /// Runs body now, or keeps the call when the program is busy; answers the
  /// result for an immediate call (ignored when the reply is delayed).
  template <class R>
  R Serve(std::function<R()> body);
  bool Busy() const;
  void RunHeldCalls();
  void NoteClient(const QString& client);
  void ClientLeft(const QString& client);
  void CheckClose();

  // The methods' work, on a caller's connection name where they call back.
  bool DoGetVisible();
  bool DoSetVisible(bool show);
  bool DoAddHtmlDoc(const QString& caller, const QString& browser, int item);
  bool DoAddHtmlDocLinks(const QString& caller, const QString& browser, int item);
  std::string DoGetTopics(int item);
  std::string DoGetItemProfile(int item);
  bool DoSearch(const QString& caller, const QString& browser, const QString& text);
  void DoOpenBase(const QString& path);

  CYolvaneApp& m_app;
  QDBusConnection m_connection;
  bool m_bObjectRegistered = false;
  bool m_bStarted = false;
  bool m_bClosing = false;
  int m_nRunning = 0;
  bool m_bHeldScheduled = false;
  std::deque<CHeldCall> m_held;
  QSet<QString> m_clients;
  QDBusServiceWatcher* m_pWatcher = nullptr;
  QTimer m_closeTimer;
};

/// The second interface of the object, "Yolvane.Instance": what a second
/// instance asks of the running one. Never kept: a second instance asks for
/// the window while this one starts.
class CInstanceAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Yolvane.Instance")

 public:
  CInstanceAdaptor(CYolvaneApp& app, CYVWebInterface* parent);

 public slots:
  /// The running instance's main window: 0 until start-up has made it known.
  uint MainWindow();
  /// The main window raised, activated, and restored when minimised.
  void Activate();

 private:
  CYolvaneApp& m_app;
};
