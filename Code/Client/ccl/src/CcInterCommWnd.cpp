#include <Ccl/CcInterCommWnd.h>

#include <Base/StateRoot.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QtEndian>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char* kPrefix = "CclInterCommWnd_";
constexpr int kTextUnits = 512;

bool SocketAddress(const QString& path, sockaddr_un* address) {
  const QByteArray bytes = QFile::encodeName(path);
  if (bytes.size() >= static_cast<qsizetype>(sizeof(address->sun_path))) return false;
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}

QString Folder() {
  std::string folder;
  return CvStateDir("run/intercomm", &folder) == 0 ? QString::fromStdString(folder) : QString();
}

}  // namespace

QByteArray CcInterCommRecord::Encode() const {
  QByteArray data(kSize, '\0');
  qToLittleEndian<quint32>(kSize, data.data());
  qToLittleEndian<quint32>(code, data.data() + 4);
  qToLittleEndian<quint64>(window, data.data() + 8);
  qToLittleEndian<quint32>(processId, data.data() + 16);
  qToLittleEndian<quint32>(flags, data.data() + 20);
  const QString cut = text.left(kTextUnits - 1);
  for (qsizetype i = 0; i < cut.size(); ++i) qToLittleEndian<quint16>(cut[i].unicode(), data.data() + 24 + 2 * i);
  return data;
}

std::optional<CcInterCommRecord> CcInterCommRecord::Decode(const QByteArray& data) {
  if (data.size() < 4) return std::nullopt;
  const quint32 size = qFromLittleEndian<quint32>(data.constData());
  // The size the record claims must be what arrived: a shorter message is not read beyond its end.
  if ((size != kSize && size != kSize32) || data.size() < static_cast<qsizetype>(size)) return std::nullopt;
  CcInterCommRecord record;
  record.code = qFromLittleEndian<quint32>(data.constData() + 4);
  int textAt = 24;
  if (size == kSize) {
    record.window = qFromLittleEndian<quint64>(data.constData() + 8);
    record.processId = qFromLittleEndian<quint32>(data.constData() + 16);
    record.flags = qFromLittleEndian<quint32>(data.constData() + 20);
  } else {
    record.window = static_cast<quint64>(static_cast<qint64>(qFromLittleEndian<qint32>(data.constData() + 8)));
    record.processId = qFromLittleEndian<quint32>(data.constData() + 12);
    record.flags = qFromLittleEndian<quint32>(data.constData() + 16);
    textAt = 20;
  }
  for (int i = 0; i < kTextUnits - 1; ++i) {
    const quint16 c = qFromLittleEndian<quint16>(data.constData() + textAt + 2 * i);
    if (c == 0) break;
    record.text += QChar(c);
  }
  return record;
}

CcInterCommWnd::CcInterCommWnd() = default;

CcInterCommWnd::~CcInterCommWnd() { Destroy(); }

bool CcInterCommWnd::Create(const QString& name, DWORD applicationId, QWidget* mainWindow) {
  Destroy();
  name_ = name;
  applicationId_ = applicationId;
  mainWindow_ = mainWindow;
  const QString folder = Folder();
  if (folder.isEmpty()) return false;
  address_ = QStringLiteral("%1/%2%3.%4").arg(folder, QLatin1String(kPrefix), name).arg(QCoreApplication::applicationPid());
  sockaddr_un address;
  if (!SocketAddress(address_, &address)) return false;
  QFile::remove(address_);
  fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return false;
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  listener_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(listener_, &QSocketNotifier::activated, this, [this] { accept(); });
  if (notify) notify(kCreated);
  return true;
}

void CcInterCommWnd::Destroy() {
  if (fd_ < 0) return;
  delete listener_;
  listener_ = nullptr;
  ::close(fd_);
  fd_ = -1;
  QFile::remove(address_);
  if (notify) notify(kDestroyed);
}

void CcInterCommWnd::accept() {
  const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (connection < 0) return;
  auto* reader = new QSocketNotifier(connection, QSocketNotifier::Read, this);
  connect(reader, &QSocketNotifier::activated, this, [this, reader, connection] {
    QByteArray data(2 * CcInterCommRecord::kSize, '\0');
    const ssize_t n = ::recv(connection, data.data(), static_cast<size_t>(data.size()), 0);
    if (n <= 0) {
      reader->deleteLater();
      ::close(connection);
      return;
    }
    data.truncate(n);
    QByteArray answer;
    Handle(data, &answer);
    if (!answer.isEmpty()) (void)::send(connection, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL);
  });
}

int CcInterCommWnd::Handle(const QByteArray& data, QByteArray* answer) {
  if (answer) answer->clear();
  const std::optional<CcInterCommRecord> record = CcInterCommRecord::Decode(data);
  if (!record) return 0;
  if (onInterComm && onInterComm(*record)) return 1;
  if ((record->flags & CcInterCommRecord::kBringToFront) && mainWindow_) {
    mainWindow_->showNormal();
    mainWindow_->raise();
    mainWindow_->activateWindow();
  }
  const DWORD rest = record->flags & 0x0FFFFFFF;
  if ((rest & CcInterCommRecord::kCommandMask) == 0) return onUnhandled && onUnhandled(*record) ? 1 : 0;
  if (rest == CcInterCommRecord::kQuery) {
    CcInterCommRecord reply;
    reply.code = applicationId_;
    reply.window = reinterpret_cast<quintptr>(mainWindow_.data());
    reply.processId = static_cast<DWORD>(QCoreApplication::applicationPid());
    reply.flags = CcInterCommRecord::kAnswer | CcInterCommRecord::kQuery;
    reply.text = name_;
    if (answer) *answer = reply.Encode();
    return 1;
  }
  return rest == CcInterCommRecord::kAcknowledge ? 1 : 0;
}

std::vector<CcInterCommPeer> CcInterCommWnd::Find() {
  std::vector<CcInterCommPeer> peers;
  const QString folder = Folder();
  if (folder.isEmpty()) return peers;
  for (const QString& entry : QDir(folder).entryList({QLatin1String(kPrefix) + u'*'}, QDir::System | QDir::Files)) {
    const QString rest = entry.mid(static_cast<qsizetype>(std::strlen(kPrefix)));
    const qsizetype dot = rest.lastIndexOf(u'.');
    if (dot <= 0) continue;
    bool number = false;
    const DWORD pid = rest.mid(dot + 1).toUInt(&number);
    if (!number) continue;
    peers.push_back({rest.left(dot), pid, folder + u'/' + entry});
  }
  return peers;
}

std::optional<CcInterCommRecord> CcInterCommWnd::Send(const QString& address, const CcInterCommRecord& record,
                                                      int timeoutMs) {
  sockaddr_un target;
  if (!SocketAddress(address, &target)) return std::nullopt;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<CcInterCommRecord> result;
  const QByteArray data = record.Encode();
  if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 &&
      ::send(fd, data.constData(), static_cast<size_t>(data.size()), MSG_NOSIGNAL) == data.size()) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, timeoutMs) > 0) {
      QByteArray reply(2 * CcInterCommRecord::kSize, '\0');
      const ssize_t n = ::recv(fd, reply.data(), static_cast<size_t>(reply.size()), 0);
      if (n > 0) {
        reply.truncate(n);
        result = CcInterCommRecord::Decode(reply);
      }
    }
  }
  ::close(fd);
  return result;
}
