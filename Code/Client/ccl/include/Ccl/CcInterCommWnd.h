// How other programs find a running application of the library and talk to it. The platform's hidden window of
// class "CclInterCommWnd" is a local message socket here: "run/intercomm/CclInterCommWnd_<name>.<pid>" of the
// state root, so other programs find every application by listing that folder (CcInterCommWnd::Find) and read its
// name from the socket's name. A peer sends one inter-communication record (1,048 bytes, or the 1,044 bytes of
// 32-bit programs) and gets the answer, if any, on the same connection: a query (command 0x10000) is answered
// with the application's id and name, an acknowledge (0x20000) is not; bit 30 brings the main window to the front.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QSocketNotifier;

struct CV_EXPORT CcInterCommRecord {
  static constexpr int kSize = 1048;
  static constexpr int kSize32 = 1044;
  static constexpr DWORD kBringToFront = 0x40000000;
  static constexpr DWORD kAnswer = 0x80000000;
  static constexpr DWORD kQuery = 0x10000;
  static constexpr DWORD kAcknowledge = 0x20000;
  static constexpr DWORD kCommandMask = 0x0FFF0000;

  DWORD code = 0;       // the sender's application id
  quint64 window = 0;   // the sender's main window (an id of its own process)
  DWORD processId = 0;
  DWORD flags = 0;
  QString text;         // at most 511 characters

  QByteArray Encode() const;
  // A record of data: the size field must be 1,048 or 1,044 and the data at least that long; the 32-bit layout
  // is widened. The text ends at its first NUL or after 511 characters, whatever the sender put there.
  static std::optional<CcInterCommRecord> Decode(const QByteArray& data);
};

// A running application found by its socket.
struct CV_EXPORT CcInterCommPeer {
  QString name;
  DWORD processId = 0;
  QString address;
};

class CV_EXPORT CcInterCommWnd : public QObject {
  Q_OBJECT

 public:
  static constexpr int kCreated = 0x300;
  static constexpr int kDestroyed = 0x400;

  CcInterCommWnd();
  ~CcInterCommWnd() override;

  // Hooks of the application object: a record first (true: handled), a record without command, and the
  // notifications after creation (0x300) and at destruction (0x400).
  std::function<bool(const CcInterCommRecord& record)> onInterComm;
  std::function<bool(const CcInterCommRecord& record)> onUnhandled;
  std::function<void(int code)> notify;

  // Listens as the application named name with its id and main window; false when the socket cannot be made.
  bool Create(const QString& name, DWORD applicationId, QWidget* mainWindow);
  void Destroy();
  bool IsCreated() const { return fd_ >= 0; }
  QString Address() const { return address_; }

  // Handles the bytes of one message: 1 handled, 0 not; *answer the record to send back (empty: none).
  int Handle(const QByteArray& data, QByteArray* answer);

  // The applications running on this computer (this state root).
  static std::vector<CcInterCommPeer> Find();
  // Sends record to a peer and returns its answer, if it gives one within timeoutMs.
  static std::optional<CcInterCommRecord> Send(const QString& address, const CcInterCommRecord& record,
                                               int timeoutMs = 2000);

 private:
  void accept();
  void read(int connection);

  int fd_ = -1;
  QString address_;
  QString name_;
  DWORD applicationId_ = 0;
  QPointer<QWidget> mainWindow_;
  QSocketNotifier* listener_ = nullptr;
};
