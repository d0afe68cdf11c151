// The log: its settings, the filter and the column texts, the lines of the file in both formats, the record the
// viewer and the window get, and the inter-communication records other programs send.
#include <Ccl/CcInterCommWnd.h>
#include <Ccl/CcLog.h>
#include <Ccl/CcReg.h>

#include <Base/StateRoot.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

QString Q(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }

QStringList FileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(CcLog, FilterAndColumnTexts) {
  struct Filter {
    DWORD flags;
    DWORD filter;
    bool passes;
  } filters[] = {{0x2, 0xFF0F0F, true},          {0x10000002, 0xFF0F0F, false}, {0x10000002, 0x10FF0F0F, true},
                 {0x1000, 0xFF0F0F, false},       {0x40000, 0x40000, true},      {0x2, 0x4, false}};
  for (const Filter& f : filters) EXPECT_EQ(CcLog::PassesFilter(f.flags, f.filter), f.passes) << std::hex << f.flags;
  struct Text {
    DWORD flags;
    const char* type;
    const char* record;
  } texts[] = {{0x2, "INFO", ""},          {0x3, "UNDEFINED", ""},          {0x10000008, "DEBUG ERROR", ""},
               {0x200 | 0x40000, "USER2", "START"}, {0x4 | 0x400000, "WARNING", "HEADER"}, {0x1 | 0x30000, "SUCCESS", "UNKNOWN"}};
  for (const Text& t : texts) {
    EXPECT_EQ(CcLog::TypeText(t.flags).toStdString(), t.type);
    EXPECT_EQ(CcLog::RecordText(t.flags).toStdString(), t.record);
  }
}

TEST(CcLog, RecordLayout) {
  const QByteArray record = CcLog::BuildRecord(0x40002, QStringLiteral("Console"), QStringLiteral("first\nsecond"));
  ASSERT_EQ(record.size(), kCcLogRecordSize);
  EXPECT_EQ(qFromLittleEndian<quint32>(record.constData()), 2728u);
  EXPECT_EQ(qFromLittleEndian<quint32>(record.constData() + 4), 0x40002u);
  EXPECT_EQ(qFromLittleEndian<quint32>(record.constData() + 8), static_cast<quint32>(QCoreApplication::applicationPid()));
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(record.constData() + 160), 7), QStringLiteral("Console"));
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(record.constData() + 680), 12), QStringLiteral("first|second"));
  // A long message keeps two NULs at its end.
  const QByteArray full = CcLog::BuildRecord(0x2, QString(), QString(2000, u'x'));
  EXPECT_EQ(qFromLittleEndian<quint16>(full.constData() + 680 + 2 * 1021), u'x');
  EXPECT_EQ(qFromLittleEndian<quint16>(full.constData() + 680 + 2 * 1022), 0);
}

TEST(CcLog, FileLinesInTextAndCsv) {
  QTemporaryDir folder;
  for (DWORD format : {0u, 1u}) {
    CcLog log;
    log.name = u"Console";
    log.format = format;
    const QString path = folder.filePath(format ? QStringLiteral("log.csv") : QStringLiteral("log.txt"));
    log.file.SetPath(reinterpret_cast<const char16_t*>(path.utf16()));
    ASSERT_TRUE(log.Open(CC_LOG_FILE | CC_LOG_TIME | CC_LOG_SOURCE | CC_LOG_TYPE | CC_LOG_RECORD));
    log.Print(CC_LOG_HEADER | CC_LOG_INFO, u"");
    log.Print(CC_LOG_INFO | CC_LOG_START, u"Started %d vaults\nsecond line", 3);
    log.Print(CC_LOG_INFO | CC_LOG_DEBUG, u"dropped by the filter");
    log.Close();
    const QStringList lines = FileLines(path);
    ASSERT_EQ(lines.size(), format ? 2 : 3) << path.toStdString();
    const QString sep = format ? QStringLiteral(";") : QStringLiteral(" ");
    EXPECT_EQ(lines[0], QStringLiteral("Time               ") + sep + QStringLiteral("Source        ") + sep +
                            QStringLiteral("Type     ") + sep + QStringLiteral("Record    ") + sep + QStringLiteral("Message"));
    if (!format) EXPECT_EQ(lines[1], QString(lines[0].size() + 1, u'='));
    const QString& line = lines.back();
    EXPECT_EQ(line.mid(19, 1), sep);  // the padded time, then the separator
    EXPECT_EQ(line.mid(20), QStringLiteral("Console       ") + sep + QStringLiteral("INFO     ") + sep +
                                QStringLiteral("START     ") + sep + QStringLiteral("Started 3 vaults|second line"));
  }
}

TEST(CcLog, SettingsAndOutputsThatCannotOpen) {
  {
    CcReg reg(true);
    ASSERT_TRUE(reg.OpenUserSettings(u"LogTest"));
    CcReg log(true);
    ASSERT_TRUE(log.Open(reg.GetKey(), u"Log"));
    log.WriteDword(u"Mode", 0x1);
    log.WriteDword(u"Format", 1);
    log.WriteString(u"Server", u"elsewhere.example.org");
  }
  CcLog log;
  EXPECT_TRUE(log.Load(u"LogTest", false));
  EXPECT_EQ(log.mode, 0x1u);
  EXPECT_EQ(log.filter, 0xFF0F0Fu);  // absent: kept
  EXPECT_EQ(Q(log.file.GetPath()), QStringLiteral("LogTest.csv"));
  EXPECT_EQ(Q(log.server), QStringLiteral("elsewhere.example.org"));
  // The pipe goes to a viewer of this computer only; none runs, and the default settings open nothing.
  EXPECT_FALSE(log.Open(CC_LOG_PIPE));
  CcLog defaults;
  EXPECT_FALSE(defaults.Init(u"NoSuchApplication"));
  EXPECT_EQ(defaults.mode & 0xF, 0u);
}

// A viewer on the pipe gets whole records; the window gets them too, also from another thread.
TEST(CcLog, ViewerAndWindowGetRecords) {
  CcLog log;
  log.name = u"Console";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = QFile::encodeName(log.PipeName());
  ASSERT_LT(path.size(), static_cast<qsizetype>(sizeof address.sun_path));
  std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
  QFile::remove(log.PipeName());
  const int viewer = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  ASSERT_EQ(::bind(viewer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(viewer, 1), 0);
  struct Window : QWidget {
    std::vector<QByteArray> records;
    bool event(QEvent* event) override {
      if (event->type() == CcLogRecordEvent::EventType()) records.push_back(static_cast<CcLogRecordEvent*>(event)->Record());
      return QWidget::event(event);
    }
  } window;
  log.SetWindow(&window);
  ASSERT_TRUE(log.Open(CC_LOG_PIPE | CC_LOG_WINDOW));
  const int connection = ::accept(viewer, nullptr, nullptr);
  ASSERT_GE(connection, 0);
  log.Print(CC_LOG_WARNING, u"disk %ls", u"low");
  std::thread worker([&log] { log.Print(CC_LOG_ERROR, u"from a worker"); });
  worker.join();
  QCoreApplication::processEvents();
  ASSERT_EQ(window.records.size(), 2u);
  EXPECT_EQ(qFromLittleEndian<quint32>(window.records[1].constData() + 4), CC_LOG_ERROR);
  QByteArray received(4000, '\0');
  EXPECT_EQ(::recv(connection, received.data(), static_cast<size_t>(received.size()), 0), kCcLogRecordSize);
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(received.constData() + 680), 8), QStringLiteral("disk low"));
  ::close(connection);
  ::close(viewer);
}

TEST(CcInterCommWnd, RecordsOfBothLayouts) {
  CcInterCommRecord record;
  record.code = 7;
  record.window = 0x1234;
  record.processId = 99;
  record.flags = CcInterCommRecord::kQuery;
  record.text = QString(600, u'n');
  const QByteArray bytes = record.Encode();
  ASSERT_EQ(bytes.size(), 1048);
  const auto back = CcInterCommRecord::Decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text.size(), 511);
  EXPECT_EQ(back->window, 0x1234u);
  // The 32-bit layout, its window handle widened with its sign.
  QByteArray small(1044, '\0');
  qToLittleEndian<quint32>(1044, small.data());
  qToLittleEndian<qint32>(-2, small.data() + 8);
  qToLittleEndian<quint32>(42, small.data() + 12);
  qToLittleEndian<quint32>(CcInterCommRecord::kQuery, small.data() + 16);
  small[20] = 'A';
  const auto widened = CcInterCommRecord::Decode(small);
  ASSERT_TRUE(widened);
  EXPECT_EQ(widened->window, ~quint64{1});
  EXPECT_EQ(widened->processId, 42u);
  EXPECT_EQ(widened->text, QStringLiteral("A"));
  // A size field that claims more than arrived, or another size, is refused.
  EXPECT_FALSE(CcInterCommRecord::Decode(small.left(600)));
  QByteArray wrong = bytes;
  qToLittleEndian<quint32>(2000, wrong.data());
  EXPECT_FALSE(CcInterCommRecord::Decode(wrong));
}

TEST(CcInterCommWnd, OtherProgramsFindAndQueryTheApplication) {
  CcInterCommWnd window;
  std::vector<int> notes;
  window.notify = [&notes](int code) { notes.push_back(code); };
  int unhandled = 0;
  window.onUnhandled = [&unhandled](const CcInterCommRecord&) {
    ++unhandled;
    return true;
  };
  ASSERT_TRUE(window.Create(QStringLiteral("Console"), 0x80, nullptr));
  EXPECT_EQ(notes, std::vector<int>{CcInterCommWnd::kCreated});
  const std::vector<CcInterCommPeer> peers = CcInterCommWnd::Find();
  ASSERT_EQ(peers.size(), 1u);
  EXPECT_EQ(peers[0].name, QStringLiteral("Console"));
  EXPECT_EQ(peers[0].processId, static_cast<DWORD>(QCoreApplication::applicationPid()));
  // A query of the 32-bit layout is answered with a full record.
  QByteArray small(1044, '\0');
  qToLittleEndian<quint32>(1044, small.data());
  qToLittleEndian<quint32>(CcInterCommRecord::kQuery, small.data() + 16);
  QByteArray answer;
  EXPECT_EQ(window.Handle(small, &answer), 1);
  ASSERT_EQ(answer.size(), 1048);
  const auto reply = CcInterCommRecord::Decode(answer);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->flags, 0x80010000u);
  EXPECT_EQ(reply->code, 0x80u);
  EXPECT_EQ(reply->text, QStringLiteral("Console"));
  CcInterCommRecord plain;
  EXPECT_EQ(window.Handle(plain.Encode(), &answer), 1);
  EXPECT_EQ(unhandled, 1);
  plain.flags = CcInterCommRecord::kAcknowledge;
  EXPECT_EQ(window.Handle(plain.Encode(), &answer), 1);
  EXPECT_TRUE(answer.isEmpty());
  plain.flags = 0x30000;
  EXPECT_EQ(window.Handle(plain.Encode(), &answer), 0);
  // Over the socket, from another thread as another program would.
  std::optional<CcInterCommRecord> remote;
  CcInterCommRecord query;
  query.flags = CcInterCommRecord::kQuery;
  std::thread peer([&] { remote = CcInterCommWnd::Send(peers[0].address, query); });
  QTRY_VERIFY_WITH_TIMEOUT(remote.has_value(), 5000);
  peer.join();
  EXPECT_EQ(remote->text, QStringLiteral("Console"));
  window.Destroy();
  EXPECT_EQ(notes.back(), CcInterCommWnd::kDestroyed);
  EXPECT_TRUE(CcInterCommWnd::Find().empty());
}

}  // namespace
