// The application's log: records written to up to three outputs at once, a text file (plain columns or
// semicolon-separated), the log viewer's pipe (a local message socket "run/pipes/CCLLOG_PIPE" of the state root:
// records go to a viewer on this computer only, whatever "Server" names), and the
// application's main window (a CcLogRecordEvent per record). CcLogSettings holds the settings and reads them from
// the "Log" key of the application's settings key; CcLog adds the outputs and the writing. Print may be called
// from any thread; the window gets its records on its own thread, after the log has let go of its lock.
#pragma once

#include <Ccl/CcPath.h>

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <mutex>


// Mode bits.
constexpr DWORD CC_LOG_FILE = 0x0001;
constexpr DWORD CC_LOG_PIPE = 0x0002;
constexpr DWORD CC_LOG_WINDOW = 0x0004;
constexpr DWORD CC_LOG_NONE = 0x0008;  // counts as an output, writes nowhere
constexpr DWORD CC_LOG_APPEND = 0x0010;
constexpr DWORD CC_LOG_TIME = 0x0020;
constexpr DWORD CC_LOG_SOURCE = 0x0040;
constexpr DWORD CC_LOG_PID = 0x0080;
constexpr DWORD CC_LOG_TYPE = 0x0100;
constexpr DWORD CC_LOG_RECORD = 0x0200;
constexpr DWORD CC_LOG_COUNT = 0x0400;
constexpr DWORD CC_LOG_MILLISECONDS = 0x0800;
constexpr DWORD CC_LOG_RESTART_BIG = 0x1000;
// Record flags and filter bits.
constexpr DWORD CC_LOG_SUCCESS = 0x1;
constexpr DWORD CC_LOG_INFO = 0x2;
constexpr DWORD CC_LOG_WARNING = 0x4;
constexpr DWORD CC_LOG_ERROR = 0x8;
constexpr DWORD CC_LOG_USER1 = 0x100;
constexpr DWORD CC_LOG_INIT = 0x10000;
constexpr DWORD CC_LOG_FINISH = 0x20000;
constexpr DWORD CC_LOG_START = 0x40000;
constexpr DWORD CC_LOG_END = 0x80000;
constexpr DWORD CC_LOG_CONNECT = 0x100000;
constexpr DWORD CC_LOG_DISCONNECT = 0x200000;
constexpr DWORD CC_LOG_HEADER = 0x400000;
constexpr DWORD CC_LOG_DEBUG = 0x10000000;

// One log record as the viewer reads it: 2,728 bytes, little-endian, texts in UTF-16.
constexpr int kCcLogRecordSize = 2728;

// A record delivered to the log's window.
class CV_EXPORT CcLogRecordEvent : public QEvent {
 public:
  static QEvent::Type EventType();
  explicit CcLogRecordEvent(QByteArray record) : QEvent(EventType()), record_(std::move(record)) {}
  const QByteArray& Record() const { return record_; }

 private:
  QByteArray record_;
};

class CV_EXPORT CcLogSettings {
 public:
  CcLogSettings();
  virtual ~CcLogSettings();

  // Reads the settings of name's "Log" key (null: the current name) of the user's branch, or the machine's; the
  // fields keep their values where a value is absent. Whether an output is on.
  virtual bool Load(const char16_t* name, bool machine);
  // Writes them there (creating the key).
  virtual bool Save(const char16_t* name, bool machine);

  DWORD mode = 0x372;
  DWORD filter = 0xFF0F0F;
  CString name;
  CcPath file;
  DWORD format = 0;  // 0 text, 1 CSV
  DWORD maxSize = 1024;  // kilobytes
  CString server;
};

class CV_EXPORT CcLog : public CcLogSettings {
 public:
  CcLog();
  ~CcLog() override;

  // Load of the user's settings, then Open with them when an output is on.
  bool Init(const char16_t* name);
  // Opens the outputs of mode that can be opened; whether an output is on afterwards.
  bool Open(DWORD mode);
  // Closes the chosen outputs (1 file, 2 pipe, 4 window); whether none remains.
  bool Close(DWORD which = 0xF);
  void Print(DWORD flags, const char16_t* format, ...);

  // The window that gets the records (the main window by default).
  void SetWindow(QWidget* window) { window_ = window; }
  QString PipeName() const { return pipeName_; }
  DWORD ErrorCount() const { return errors_; }
  DWORD WarningCount() const { return warnings_; }

  // Pure formatting, as the file gets it.
  static bool PassesFilter(DWORD flags, DWORD filter);
  static QString TypeText(DWORD flags);
  static QString RecordText(DWORD flags);
  static QByteArray BuildRecord(DWORD flags, const QString& source, const QString& message);
  QString TextLine(const QByteArray& record) const;
  QString HeaderLine(const QByteArray& record) const;

 private:
  bool openFile();
  void writeFile(const QString& line);

  QString pipeName_;
  DWORD errors_ = 0;
  DWORD warnings_ = 0;
  QPointer<QWidget> window_;
  std::FILE* stream_ = nullptr;
  int pipe_ = -1;  // a connected local socket of the viewer
  std::mutex lock_;
};
