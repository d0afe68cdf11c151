// System helpers: the version table, INI values of any length, what CcShellExecute starts, and the off-screen
// surface.
#include <Ccl/CcIniFile.h>
#include <Ccl/CcMemDC.h>
#include <Ccl/SystemHelpers.h>

#include "Screens.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(SystemHelpers, VersionTable) {
  struct Case {
    bool nt, workstation;
    DWORD major, minor, build;
    DWORD bit;
  } cases[] = {
      {true, false, 10, 0, 14393, 0x200000}, {true, false, 10, 0, 16299, 0},       {true, false, 10, 0, 20348, 0x400000},
      {true, true, 10, 0, 22000, 0x100000},  {true, true, 5, 1, 2600, 0x200},      {true, false, 5, 2, 3790, 0x800},
      {true, true, 5, 0, 2195, 0x80},        {true, true, 6, 3, 9600, 0x40000},    {true, true, 6, 4, 0, 0},
      {true, true, 3, 51, 0, 0},             {false, true, 10, 0, 0, 0},           {true, false, 4, 0, 1381, 0x40},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CcOSVersionBit(c.nt, c.workstation, c.major, c.minor, c.build), c.bit) << c.major << "." << c.minor << " " << c.build;
  EXPECT_FALSE(0x7FF000 & CcOSVersionBit(true, true, 5, 1, 2600));  // XP is not Vista or later
  EXPECT_TRUE(0x7FFF80 & CcOSVersionBit(true, true, 5, 1, 2600));
  EXPECT_TRUE(CcIsOSVersion(0x7FF000));
}

TEST(SystemHelpers, IniValuesOfAnyLength) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("settings.ini"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Vault]\nshort=abc\nlong=" + QByteArray(1022, 'x') + "\n");
  file.close();
  CcIniFile ini;
  EXPECT_FALSE(ini.SetFile(u"/nonexistent/settings.ini", true));
  ASSERT_TRUE(ini.SetFile(reinterpret_cast<const char16_t*>(path.utf16()), true));
  EXPECT_EQ(ini.GetString(u"Vault", u"short", u"none").GetLength(), 3);
  EXPECT_EQ(ini.LastReadCount(), 1);
  EXPECT_EQ(ini.GetString(u"Vault", u"long", u"none").GetLength(), 1022);
  EXPECT_EQ(ini.LastReadCount(), 2);
  EXPECT_EQ(std::u16string(ini.GetString(u"Vault", u"missing", u"none").GetString()), u"none");
}

TEST(SystemHelpers, WhatShellExecuteStarts) {
  EXPECT_EQ(CcShellVerb(1), QStringLiteral("open"));
  EXPECT_EQ(CcShellVerb(8), QStringLiteral("openas"));
  EXPECT_TRUE(CcShellVerb(9).isEmpty());
  // A program gets the file's words as its arguments, whatever characters they hold; no shell sees them.
  CcLaunch launch = CcShellLaunchOf(u"/usr/bin/viewer", u"\"/tmp/a b;$(rm).txt\" --page 2", 0);
  EXPECT_EQ(launch.program, QStringLiteral("/usr/bin/viewer"));
  EXPECT_EQ(launch.arguments, (QStringList{QStringLiteral("/tmp/a b;$(rm).txt"), QStringLiteral("--page"), QStringLiteral("2")}));
  // A document is opened by the desktop; in process mode by its opener, the document one argument.
  launch = CcShellLaunchOf(CcTextId(9), u"/tmp/a b.txt", 0);
  EXPECT_TRUE(launch.program.isEmpty());
  EXPECT_EQ(launch.target, QStringLiteral("/tmp/a b.txt"));
  launch = CcShellLaunchOf(nullptr, u"/tmp/a \"b\".txt", CC_SHELL_PROCESS);
  EXPECT_EQ(launch.program, QStringLiteral("xdg-open"));
  EXPECT_EQ(launch.arguments, QStringList{QStringLiteral("/tmp/a \"b\".txt")});
  // A program that runs and ends, waited for, reports its process.
  CcShellExecuteInfo report;
  report.request = CcShellExecuteInfo::kProcessId;
  EXPECT_TRUE(CcShellExecute(u"/bin/true", u"", CC_SHELL_WAIT, &report));
  EXPECT_NE(report.processId, 0u);
  EXPECT_FALSE(CcShellExecute(u"/nonexistent/program", u"", CC_SHELL_WAIT, &report));
  EXPECT_EQ(CcFindProcessWindow(1), nullptr);
}

TEST(SystemHelpers, WindowsOfThisProcessAndHiding) {
  QWidget window;
  window.show();
  EXPECT_EQ(CcFindProcessWindow(static_cast<DWORD>(QCoreApplication::applicationPid())), &window);
  CcAnimateHideWindow(&window);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.windowOpacity(), 1.0);
  EXPECT_EQ(CcFindProcessWindow(static_cast<DWORD>(QCoreApplication::applicationPid())), nullptr);
}

TEST(CcMemDC, DrawsOffScreenAndCopiesOnce) {
  QImage target(40, 30, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::white);
  {
    QPainter painter(&target);
    painter.setBackground(QColor(Qt::yellow));
    const QRect area(10, 5, 20, 10);
    {
      CcMemDC surface(&painter, &area);
      ASSERT_TRUE(surface.IsOffScreen());
      surface.Painter()->fillRect(QRect(12, 7, 4, 4), Qt::blue);  // the target's coordinates
      EXPECT_EQ(target.pixelColor(13, 8), QColor(Qt::white));      // nothing on the target yet
    }
    EXPECT_EQ(target.pixelColor(13, 8), QColor(Qt::blue));
    EXPECT_EQ(target.pixelColor(25, 12), QColor(Qt::yellow));  // the background filled the surface
    EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::white));     // outside the area
    {
      CcMemDC surface(&painter, &area, CcMemDC::kNoCopy);
      surface.Painter()->fillRect(area, Qt::red);
      EXPECT_EQ(surface.Surface().pixelColor(0, 0), QColor(Qt::red));
    }
    EXPECT_EQ(target.pixelColor(13, 8), QColor(Qt::blue));
  }
  QTemporaryDir folder;
  QPdfWriter pdf(folder.filePath(QStringLiteral("page.pdf")));
  QPainter printing(&pdf);
  CcMemDC direct(&printing);
  EXPECT_FALSE(direct.IsOffScreen());
  EXPECT_EQ(direct.Painter(), &printing);
}

}  // namespace
