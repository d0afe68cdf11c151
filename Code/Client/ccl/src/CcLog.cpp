#include <Ccl/CcLog.h>

#include <Ccl/ByteSize.h>
#include <Ccl/CcReg.h>
#include <Ccl/CcRichMsgBox.h>
#include <Ccl/ComputerName.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Modules/Modules.h>
#include <Base/WideFormat.h>

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kSourceOffset = 160;
constexpr int kSourceUnits = 260;
constexpr int kMessageOffset = 680;
constexpr int kMessageUnits = 1024;
constexpr int kMessageChars = 1022;
constexpr DWORD kLevels = 0xF0F;
constexpr DWORD kKinds = 0xFF0000;
constexpr DWORD kOutputs = 0xF;

QString Q(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }
CString C(const QString& text) { return CString(reinterpret_cast<const char16_t*>(text.utf16())); }

template <typename T>
void Put(QByteArray& record, int offset, T value) {
  qToLittleEndian(value, record.data() + offset);
}

template <typename T>
T Get(const QByteArray& record, int offset) {
  return qFromLittleEndian<T>(record.constData() + offset);
}

void PutText(QByteArray& record, int offset, const QString& text, int units) {
  const int n = std::min<int>(static_cast<int>(text.size()), units);
  for (int i = 0; i < n; ++i) Put<quint16>(record, offset + 2 * i, text[i].unicode());
}

QString GetText(const QByteArray& record, int offset, int units) {
  QString text;
  for (int i = 0; i < units; ++i) {
    const quint16 c = Get<quint16>(record, offset + 2 * i);
    if (c == 0) break;
    text += QChar(c);
  }
  return text;
}

// The message as the multi-string it is: its strings up to the empty one.
QStringList MessageStrings(const QByteArray& record) {
  QStringList strings;
  int at = 0;
  while (at < kMessageUnits) {
    const QString one = GetText(record, kMessageOffset + 2 * at, kMessageUnits - at);
    if (one.isEmpty()) break;
    strings << one;
    at += static_cast<int>(one.size()) + 1;
  }
  return strings;
}

QString Padded(const QString& text, int width) { return text.leftJustified(width, u' ', false); }

// The viewer's socket: message boundaries kept, as the pipe's message mode keeps them.
int ConnectPipe(const QString& path) {
  sockaddr_un address{};
  const QByteArray bytes = QFile::encodeName(path);
  if (bytes.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

QEvent::Type CcLogRecordEvent::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

CcLogSettings::CcLogSettings() : server(CcGetComputerName(CC_COMPUTER_DNS)) {}

CcLogSettings::~CcLogSettings() = default;

bool CcLogSettings::Load(const char16_t* newName, bool machine) {
  if (newName) name = newName;
  CcReg settings;
  const bool opened = machine ? settings.OpenMachineSettings(name.GetString()) : settings.OpenUserSettings(name.GetString());
  CString fileText;
  CString serverText;
  if (opened) {
    CcReg log;
    if (log.Open(settings.GetKey(), u"Log")) {
      log.ReadDword(u"Mode", &mode);
      log.ReadDword(u"Filter", &filter);
      log.ReadDword(u"Format", &format);
      log.ReadDword(u"MaxSize", &maxSize);
      log.ReadString(u"File", &fileText);
      log.ReadString(u"Server", &serverText);
    }
  }
  file.SetPath(fileText.IsEmpty() ? (name + (format ? u".csv" : u".log")).GetString() : fileText.GetString());
  if (!serverText.IsEmpty()) server = serverText;
  return (mode & kOutputs) != 0;
}

bool CcLogSettings::Save(const char16_t* newName, bool machine) {
  const CString key = newName ? CString(newName) : name;
  CcReg settings(true);
  if (!(machine ? settings.OpenMachineSettings(key.GetString()) : settings.OpenUserSettings(key.GetString()))) return false;
  CcReg log(true);
  if (!log.Open(settings.GetKey(), u"Log")) return false;
  return log.WriteDword(u"Mode", mode) && log.WriteDword(u"Filter", filter) && log.WriteDword(u"Format", format) &&
         log.WriteDword(u"MaxSize", maxSize) && log.WriteString(u"File", file.GetPath().GetString()) &&
         log.WriteString(u"Server", server.GetString());
}

CcLog::CcLog() {
  std::string folder;
  if (CvStateDir("run/pipes", &folder) == 0) pipeName_ = QString::fromStdString(folder) + QStringLiteral("/CCLLOG_PIPE");
}

CcLog::~CcLog() { Close(); }

bool CcLog::Init(const char16_t* newName) {
  if (!Load(newName, false)) return false;
  return Open(mode);
}

bool CcLog::Open(DWORD newMode) {
  Close();
  mode = newMode;
  if ((mode & CC_LOG_FILE) && !openFile()) mode &= ~CC_LOG_FILE;
  if (mode & CC_LOG_PIPE) {
    // Only a viewer of this computer: a record never leaves it, whatever computer "Server" names.
    const CString local = CcGetComputerName(CC_COMPUTER_DNS);
    const bool here = server.IsEmpty() || Q(server).compare(Q(local), Qt::CaseInsensitive) == 0 ||
                      Q(server) == QStringLiteral(".") || Q(server).compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
    pipe_ = here && !pipeName_.isEmpty() ? ConnectPipe(pipeName_) : -1;
    if (pipe_ < 0) mode &= ~CC_LOG_PIPE;
  }
  if ((mode & CC_LOG_WINDOW) && !window_) {
    QWidget* main = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
    if (!main) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !top->parentWidget()) {
          main = top;
          break;
        }
    }
    window_ = main;
    if (!window_) mode &= ~CC_LOG_WINDOW;
  }
  return (mode & kOutputs) != 0;
}

bool CcLog::openFile() {
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  if (program.compare(QStringLiteral("regsvr32"), Qt::CaseInsensitive) == 0) return false;
  QString path = Q(file.GetPath());
  QFileInfo info(path);
  if (!path.contains(u'/') && !path.contains(u'\\')) {
    // Beside the module that holds the library, named after it when the setting names no file.
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CcLog::PassesFilter), &self);
    CcPath module(self);
    const QFileInfo library(Q(module.GetPath()));
    if (path.isEmpty()) path = library.completeBaseName() + (format ? QStringLiteral(".csv") : QStringLiteral(".log"));
    path = library.absolutePath() + u'/' + path;
    info = QFileInfo(path);
  }
  if (info.exists()) {
    if (mode & CC_LOG_APPEND) {
      if (maxSize > 0 && static_cast<ULONGLONG>(info.size()) > static_cast<ULONGLONG>(maxSize) * 1024) {
        if (mode & CC_LOG_RESTART_BIG) {
          mode &= ~CC_LOG_APPEND;
        } else {
          const CString size = CcFormatByteSize(info.size());
          const QString text = QStringLiteral("$RTF+The log file $B+%1$B- size is %2.$NL$NLDo you want to append log info to it?")
                                   .arg(path, Q(size));
          if (CcRichMessageBox(nullptr, nullptr, reinterpret_cast<const char16_t*>(text.utf16()), 0x4) != 6)
            mode &= ~CC_LOG_APPEND;
        }
      }
    } else {
      QFile::remove(path);
    }
  }
  stream_ = std::fopen(QFile::encodeName(path).constData(), (mode & CC_LOG_APPEND) ? "a" : "w");
  file.SetPath(C(path).GetString());
  return stream_ != nullptr;
}

bool CcLog::Close(DWORD which) {
  std::lock_guard<std::mutex> guard(lock_);
  if ((which & CC_LOG_FILE) && stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (which & CC_LOG_FILE) mode &= ~CC_LOG_FILE;
  if ((which & CC_LOG_PIPE) && pipe_ >= 0) {
    ::close(pipe_);
    pipe_ = -1;
  }
  if (which & CC_LOG_PIPE) mode &= ~CC_LOG_PIPE;
  if (which & CC_LOG_WINDOW) mode &= ~CC_LOG_WINDOW;  // the window stays known for the next Open
  if (which & CC_LOG_NONE) mode &= ~CC_LOG_NONE;
  return (mode & kOutputs) == 0;
}

bool CcLog::PassesFilter(DWORD flags, DWORD filter) {
  if (!(flags & filter & 0xFF0F0F)) return false;
  return !(flags & CC_LOG_DEBUG) || (filter & CC_LOG_DEBUG);
}

QString CcLog::TypeText(DWORD flags) {
  QString text = (flags & CC_LOG_DEBUG) ? QStringLiteral("DEBUG ") : QString();
  switch (flags & kLevels) {
    case 0x1: return text + QStringLiteral("SUCCESS");
    case 0x2: return text + QStringLiteral("INFO");
    case 0x4: return text + QStringLiteral("WARNING");
    case 0x8: return text + QStringLiteral("ERROR");
    case 0x100: return text + QStringLiteral("USER1");
    case 0x200: return text + QStringLiteral("USER2");
    case 0x400: return text + QStringLiteral("USER3");
    case 0x800: return text + QStringLiteral("USER4");
    default: return text + QStringLiteral("UNDEFINED");
  }
}

QString CcLog::RecordText(DWORD flags) {
  switch (flags & kKinds) {
    case 0: return {};
    case CC_LOG_INIT: return QStringLiteral("INIT");
    case CC_LOG_FINISH: return QStringLiteral("FINISH");
    case CC_LOG_START: return QStringLiteral("START");
    case CC_LOG_END: return QStringLiteral("END");
    case CC_LOG_CONNECT: return QStringLiteral("CONNECT");
    case CC_LOG_DISCONNECT: return QStringLiteral("DISCONNECT");
    case CC_LOG_HEADER: return QStringLiteral("HEADER");
    default: return QStringLiteral("UNKNOWN");
  }
}

QByteArray CcLog::BuildRecord(DWORD flags, const QString& source, const QString& message) {
  QByteArray record(kCcLogRecordSize, '\0');
  Put<quint32>(record, 0, kCcLogRecordSize);
  Put<quint32>(record, 4, flags);
  Put<quint32>(record, 8, static_cast<quint32>(QCoreApplication::applicationPid()));
  Put<quint32>(record, 12, 0);
  const QDateTime now = QDateTime::currentDateTime();
  const qint64 ms = now.toMSecsSinceEpoch();
  Put<qint64>(record, 16, ms / 1000);
  Put<quint16>(record, 24, static_cast<quint16>(ms % 1000));
  Put<qint16>(record, 26, static_cast<qint16>(-now.offsetFromUtc() / 60));
  Put<qint16>(record, 28, static_cast<qint16>(now.isDaylightTime() ? 1 : 0));
  PutText(record, kSourceOffset, source.left(kSourceUnits - 1), kSourceUnits);
  QString text = message.left(kMessageChars);
  text.replace(u'\n', u'|');
  PutText(record, kMessageOffset, text, kMessageChars);
  return record;
}

QString CcLog::TextLine(const QByteArray& record) const {
  const QString separator = format == 1 ? QStringLiteral(";") : QStringLiteral(" ");
  QString line;
  const DWORD flags = Get<quint32>(record, 4);
  if (mode & CC_LOG_TIME) {
    const qint64 seconds = Get<qint64>(record, 16);
    QString time = QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
    if (mode & CC_LOG_MILLISECONDS) time += QStringLiteral(".%1").arg(Get<quint16>(record, 24));
    line += Padded(time, (mode & CC_LOG_MILLISECONDS) ? 23 : 19) + separator;
  }
  if (mode & CC_LOG_SOURCE) line += Padded(GetText(record, kSourceOffset, kSourceUnits), 14) + separator;
  if (mode & CC_LOG_PID) line += Padded(QString::number(Get<quint32>(record, 8)), 8) + separator;
  if (mode & CC_LOG_TYPE) line += Padded(TypeText(flags), 9) + separator;
  if (mode & CC_LOG_RECORD) line += Padded(RecordText(flags), 10) + separator;
  line += QString(2 * static_cast<int>(Get<quint32>(record, 12)), u' ');
  line += MessageStrings(record).join(separator);
  return line + u'\n';
}

QString CcLog::HeaderLine(const QByteArray& record) const {
  const QString separator = format == 1 ? QStringLiteral(";") : QStringLiteral(" ");
  QString line;
  if (mode & CC_LOG_TIME) line += Padded(QStringLiteral("Time"), 19) + separator;
  if (mode & CC_LOG_SOURCE) line += Padded(QStringLiteral("Source"), 14) + separator;
  if (mode & CC_LOG_PID) line += Padded(QStringLiteral("PID"), 8) + separator;
  if (mode & CC_LOG_TYPE) line += Padded(QStringLiteral("Type"), 9) + separator;
  if (mode & CC_LOG_RECORD) line += Padded(QStringLiteral("Record"), 10) + separator;
  const QStringList strings = MessageStrings(record);
  line += strings.isEmpty() ? QStringLiteral("Message") : strings.join(separator);
  line += u'\n';
  if (format == 0) line += QString(line.size(), u'=') + u'\n';
  return line;
}

void CcLog::writeFile(const QString& line) {
  if (!stream_) return;
  std::fputs(line.toUtf8().constData(), stream_);
  std::fflush(stream_);
}

void CcLog::Print(DWORD flags, const char16_t* format, ...) {
  if (!(mode & kOutputs) || !PassesFilter(flags, filter)) return;
  const int savedErrno = errno;
  const DWORD savedError = GetLastError();
  va_list args;
  va_start(args, format);
  const std::u16string message = format ? CvFormatV(format, args) : std::u16string();
  va_end(args);
  QPointer<QWidget> window;
  QByteArray record;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (mode & CC_LOG_COUNT) {
      if ((flags & kLevels) == CC_LOG_WARNING) ++warnings_;
      else if ((flags & kLevels) == CC_LOG_ERROR) ++errors_;
    }
    record = BuildRecord(flags, Q(name), QString::fromStdU16String(message));
    const bool header = (flags & kKinds) == CC_LOG_HEADER;
    if (!header && (mode & CC_LOG_WINDOW)) window = window_;
    if (!header && (mode & CC_LOG_PIPE) && pipe_ >= 0)
      (void)::send(pipe_, record.constData(), static_cast<size_t>(record.size()), MSG_NOSIGNAL);  // a failed write is dropped
    if (mode & CC_LOG_FILE) writeFile(header ? HeaderLine(record) : TextLine(record));
  }
  // The window gets the record outside the lock: on its own thread at once, from another thread queued, so that
  // a worker that logs never waits for the window's thread while holding the log.
  if (window) {
    if (QThread::currentThread() == window->thread()) {
      CcLogRecordEvent event(record);
      QCoreApplication::sendEvent(window, &event);
    } else {
      QCoreApplication::postEvent(window, new CcLogRecordEvent(record));
    }
  }
  errno = savedErrno;
  SetLastError(savedError);
}
