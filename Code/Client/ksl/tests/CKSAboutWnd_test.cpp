#include <Ksl/CKSAboutWnd.h>

#include <Ksl/CKSAppCredits.h>
#include <Ksl/ClientKind.h>
#include <Ksl/Help.h>

#include <Ccl/Bitmaps.h>
#include <Ccl/CcReg.h>
#include <Ccl/CcRichEditCtrl.h>
#include <Ccl/CcStaticLabel.h>
#include <Ccl/CcWinApp.h>

#include <Base/Errors.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>

#include <QClipboard>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QGuiApplication>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

using KSL::CKSAboutWnd;

struct AboutWindow {
  explicit AboutWindow(DWORD kind = 0) : wnd(nullptr, kind) {
    EXPECT_TRUE(wnd.Create());
    wnd.show();
  }
  void Click(const QPoint& point, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers keys = {}) {
    // Press and release, so that no button stays down for the clicks of later tests.
    QTest::mouseClick(&wnd, button, keys, point);
  }
  QString Text() const { return wnd.RichText()->toPlainText(); }
  CKSAboutWnd wnd;
};

TEST(CKSAboutWnd, ShowsProductVersionAndNoticeWithTheCallersTextsFirst) {
  AboutWindow about;
  const QString text = about.Text();
  EXPECT_TRUE(text.contains(QStringLiteral("Corvana"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf16(KSL::kReleaseName)));
  EXPECT_TRUE(text.contains(QString::asprintf("Version %d.%d, build %d", KSL::kVersionMajor, KSL::kVersionMinor, KSL::kBuildNumber)));
  EXPECT_TRUE(text.contains(QStringLiteral("(64-bit)")));
  EXPECT_TRUE(text.contains(QStringLiteral("Copyright")));
  ASSERT_NE(about.wnd.TopLabel(), nullptr);
  EXPECT_EQ(about.wnd.TopLabel()->text(), QString::fromUtf16(KSL::kReleaseName) + QStringLiteral(" 64-bit"));
  // It stands at the right end of its band over the picture.
  const QImage window = about.wnd.grab().toImage();
  const QColor band = about.wnd.Picture().pixelColor(CKSAboutWnd::kTopLabel.topLeft());
  int inkLeft = window.width();
  for (int y = CKSAboutWnd::kTopLabel.top(); y <= CKSAboutWnd::kTopLabel.bottom(); ++y)
    for (int x = CKSAboutWnd::kTopLabel.left(); x <= CKSAboutWnd::kTopLabel.right(); ++x)
      if (window.pixelColor(x, y) != band) inkLeft = qMin(inkLeft, x);
  EXPECT_GT(inkLeft, CKSAboutWnd::kTopLabel.center().x());
  EXPECT_LT(inkLeft, CKSAboutWnd::kTopLabel.right());

  // A caller's texts win over the defaults, and RTF characters in them stay text.
  CKSAboutWnd custom;
  custom.texts().product = QStringLiteral("Vault {Client} \\par X");
  custom.texts().componentVersion = QStringLiteral("Version 9.9");
  custom.texts().notice = QStringLiteral("{\\rtf1 Own notice}");
  custom.Create();
  const QString customText = custom.RichText()->toPlainText();
  EXPECT_TRUE(customText.contains(QStringLiteral("Vault {Client} \\par X"))) << customText.toStdString();
  EXPECT_TRUE(customText.contains(QStringLiteral("Version 9.9")));
  EXPECT_TRUE(customText.contains(QStringLiteral("Own notice")));
  EXPECT_FALSE(customText.contains(QStringLiteral("Copyright")));
}

// The top label shows a special-build text wider than itself cut with an ellipsis at its end, and a short one
// whole.
TEST(CKSAboutWnd, TheTopLabelCutsATextTooWideWithAnEllipsisAtItsEnd) {
  const struct Case {
    const char* what;
    QString text;
    bool cut;
  } cases[] = {
      {"too wide", QStringLiteral("Special build 7 for the drawing office of the northern site; not for release to "
                                  "customers or partners"), true},
      {"short", QStringLiteral("Beta 2"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKSAboutWnd about;
    about.texts().specialBuild = c.text;
    ASSERT_TRUE(about.Create());
    about.show();
    const CcStaticLabel* label = about.TopLabel();
    ASSERT_NE(label, nullptr);
    const QString shown = label->ShownText();
    if (!c.cut) {
      EXPECT_EQ(shown, c.text);
      continue;
    }
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)) || shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
    EXPECT_TRUE(c.text.startsWith(shown.left(shown.size() - (shown.endsWith(QChar(0x2026)) ? 1 : 3))));
    EXPECT_LE(QFontMetrics(label->LabelFont()).horizontalAdvance(shown), CKSAboutWnd::kTopLabel.width());
  }
}

TEST(CKSAboutWnd, ViewerKindHasNoProductTextsNoTopLabelAndNoCredits) {
  AboutWindow about(KSL::KS_CLIENT_VIEWER);
  EXPECT_EQ(about.wnd.TopLabel(), nullptr);
  EXPECT_EQ(about.wnd.BottomLabel(), nullptr);
  EXPECT_FALSE(about.Text().contains(QStringLiteral("Version")));
  about.Click(CKSAboutWnd::kCreditsSpot.center(), Qt::LeftButton, Qt::AltModifier);
  EXPECT_FALSE(about.wnd.CreditsRunning());
  EXPECT_FALSE(about.wnd.isVisible());  // the spot lies outside the text, so the click closed the window
}

TEST(CKSAboutWnd, ClicksCloseOutsideTheTextOnly) {
  struct Case {
    QPoint point;
    Qt::MouseButton button;
    bool closes;
  };
  const Case cases[] = {
      {QPoint(10, 200), Qt::LeftButton, true},
      {QPoint(10, 200), Qt::RightButton, true},
      {QPoint(10, 200), Qt::MiddleButton, true},
      {CKSAboutWnd::kCreditsSpot.center(), Qt::LeftButton, true},  // without Alt the spot is just outside
  };
  for (const Case& c : cases) {
    AboutWindow about;
    about.Click(c.point, c.button);
    EXPECT_EQ(about.wnd.isVisible(), !c.closes) << c.point.x() << "," << c.point.y() << " button " << c.button;
    EXPECT_FALSE(about.wnd.CreditsRunning());
  }
}

TEST(CKSAboutWnd, AltClickOnTheSpotRollsTheCreditsFrameByFrameAndAClickStopsThem) {
  AboutWindow about;
  about.Click(CKSAboutWnd::kCreditsSpot.center(), Qt::LeftButton, Qt::AltModifier);
  ASSERT_TRUE(about.wnd.CreditsRunning());
  EXPECT_TRUE(about.wnd.isVisible());
  EXPECT_FALSE(about.wnd.RichText()->isVisible());
  EXPECT_EQ(QWidget::mouseGrabber(), &about.wnd);  // every click comes to the window while the roll runs

  about.wnd.StepCredits();
  const KSL::CKSAppCredits* credits = about.wnd.Credits();
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(credits->ScrollOffset(), 1);
  EXPECT_TRUE(credits->Script().contains(QStringLiteral("01:00:Quality Control")));
  EXPECT_EQ(credits->Script().first(), QStringLiteral("S:%1").arg(CKSAboutWnd::kTextArea.height()));
  const int total = credits->TotalHeight();
  for (int frame = 1; frame < total; ++frame) about.wnd.StepCredits();
  EXPECT_EQ(credits->ScrollOffset(), 0);  // wrapped

  // Another button over the hidden text leaves the roll alone; a left click anywhere stops it, window stays.
  about.Click(CKSAboutWnd::kTextArea.center(), Qt::RightButton);
  EXPECT_TRUE(about.wnd.CreditsRunning());
  about.wnd.StepCredits();
  about.Click(QPoint(10, 200));
  EXPECT_FALSE(about.wnd.CreditsRunning());
  EXPECT_TRUE(about.wnd.isVisible());
  EXPECT_TRUE(about.wnd.RichText()->isVisible());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

  // A restarted roll continues where the last one stopped.
  about.Click(CKSAboutWnd::kCreditsSpot.center(), Qt::LeftButton, Qt::AltModifier);
  about.wnd.StepCredits();
  EXPECT_EQ(about.wnd.Credits()->ScrollOffset(), 2);
}

TEST(CKSAboutWnd, TheRollShowsTheEmblemAndTheTextsOfTheResourceLibrary) {
  AboutWindow about;
  about.Click(CKSAboutWnd::kCreditsSpot.center(), Qt::LeftButton, Qt::AltModifier);
  about.wnd.StepCredits();
  const QStringList script = about.wnd.Credits()->Script();
  ASSERT_GT(script.size(), 3);
  EXPECT_EQ(script[1], QStringLiteral("B:KSL_CREDITS_EMBLEM"));
  EXPECT_EQ(script[2], QStringLiteral("S:25"));
  for (const char* line : {"01:00:Documentation", "01:00:&", "01:00:Localization", "00:01:The Client Team"})
    EXPECT_TRUE(script.contains(QString::fromLatin1(line))) << line;
  const QImage emblem = CcLoadBitmapResource(KSL::GetResourceModule(), u"KSL_CREDITS_EMBLEM");
  ASSERT_FALSE(emblem.isNull());
  // The emblem fills the rows after the entrance space; its white corners stay clear.
  const QImage& roll = about.wnd.Credits()->TextImage();
  const int top = CKSAboutWnd::kTextArea.height();
  const int left = (roll.width() - emblem.width()) / 2;
  EXPECT_EQ(roll.pixelColor(left + emblem.width() / 2, top + emblem.height() / 2).rgb(),
            emblem.pixelColor(emblem.width() / 2, emblem.height() / 2).rgb());
  EXPECT_EQ(roll.pixelColor(left, top).alpha(), 0);

  // A module without the emblem and the texts: the English texts and no picture.
  KSL::CKSAppCredits plain(CKSAboutWnd::kTextArea, GetModuleHandleW(nullptr));
  plain.StepFrame();
  EXPECT_FALSE(plain.Script().contains(QStringLiteral("B:KSL_CREDITS_EMBLEM")));
  EXPECT_EQ(plain.Script().mid(1), script.mid(3));
}

TEST(CKSAboutWnd, TheHandShowsOverTheLinkAndWithAltOverTheCreditsSpot) {
  struct Case {
    DWORD kind;
    QPoint point;
    Qt::KeyboardModifiers keys;
    Qt::CursorShape cursor;
  };
  const QPoint link = CKSAboutWnd::kLink.center(), spot = CKSAboutWnd::kCreditsSpot.center();
  const Case cases[] = {
      {0, link, Qt::NoModifier, Qt::PointingHandCursor},
      {0, spot, Qt::NoModifier, Qt::ArrowCursor},
      {0, spot, Qt::AltModifier, Qt::PointingHandCursor},
      {KSL::KS_CLIENT_VIEWER, spot, Qt::AltModifier, Qt::ArrowCursor},  // no credits for the viewer
      {0, QPoint(10, 200), Qt::AltModifier, Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    AboutWindow about(c.kind);
    QMouseEvent move(QEvent::MouseMove, c.point, about.wnd.mapToGlobal(c.point), Qt::NoButton, Qt::NoButton, c.keys);
    QApplication::sendEvent(&about.wnd, &move);
    EXPECT_EQ(about.wnd.cursor().shape(), c.cursor) << c.point.x() << "," << c.point.y() << " kind " << c.kind;
  }

  // While the roll runs, the arrow everywhere.
  AboutWindow about;
  about.Click(CKSAboutWnd::kCreditsSpot.center(), Qt::LeftButton, Qt::AltModifier);
  ASSERT_TRUE(about.wnd.CreditsRunning());
  EXPECT_EQ(about.wnd.CursorAt(link, Qt::NoModifier), Qt::ArrowCursor);
  EXPECT_EQ(about.wnd.cursor().shape(), Qt::ArrowCursor);
}

// Keeps the addresses the window opens instead of starting the desktop's browser.
class LinkWindow : public CKSAboutWnd {
 public:
  QList<QUrl> opened;

 protected:
  void OpenLink(const QUrl& url) override { opened << url; }
};

TEST(CKSAboutWnd, TheLinkOpensTheCallersAddressOrTheMakersSiteAndStopsTheCredits) {
  LinkWindow about;
  about.Create();
  about.show();
  QTest::mousePress(&about, Qt::LeftButton, {}, CKSAboutWnd::kLink.center());
  ASSERT_EQ(about.opened.size(), 1);
  EXPECT_EQ(about.opened[0], QUrl(QString::fromUtf16(KSL::kMakerSite)));
  EXPECT_FALSE(about.isVisible());  // the link lies outside the text: the click also closes

  LinkWindow running;
  running.texts().link = QStringLiteral("https://vault.example/about");
  running.Create();
  running.show();
  QTest::mousePress(&running, Qt::LeftButton, Qt::AltModifier, CKSAboutWnd::kCreditsSpot.center());
  ASSERT_TRUE(running.CreditsRunning());
  QTest::mousePress(&running, Qt::LeftButton, {}, CKSAboutWnd::kLink.center());
  ASSERT_EQ(running.opened.size(), 1);
  EXPECT_EQ(running.opened[0], QUrl(QStringLiteral("https://vault.example/about")));
  EXPECT_FALSE(running.CreditsRunning());
  EXPECT_TRUE(running.isVisible());
}

// The picture of a bitmap resource of the support library's resource library.
QImage ResourcePicture(WORD id) {
  QImage picture;
  CcLoadBitmapWithPalette(picture, KSL::GetResourceModule(), id, nullptr);
  return picture;
}

constexpr const char16_t* kProductKey = u"Software\\Pellam\\Kestrane Corvana\\CurrentVersion";

// Sets the machine's "ProductAboutBitmap" for the life of the object.
struct AboutBitmapSetting {
  explicit AboutBitmapSetting(const QString& path) {
    CcReg reg(true);
    EXPECT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kProductKey));
    EXPECT_TRUE(reg.WriteString(u"ProductAboutBitmap", reinterpret_cast<const char16_t*>(path.utf16())));
  }
  ~AboutBitmapSetting() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, u"ProductAboutBitmap");
      RegCloseKey(key);
    }
  }
};

TEST(CKSAboutWnd, ThePictureComesFromTheResourceLibraryOrTheNamedFile) {
  const QImage product = ResourcePicture(103), viewer = ResourcePicture(107);
  ASSERT_EQ(product.size(), QSize(504, 365));
  ASSERT_NE(product, viewer);
  struct Case {
    DWORD kind;
    const QImage& picture;
  };
  for (const Case& c : {Case{0, product}, Case{KSL::KS_CLIENT_VIEWER, viewer}}) {
    AboutWindow about(c.kind);
    EXPECT_EQ(about.wnd.Picture(), c.picture) << c.kind;
    EXPECT_EQ(about.wnd.size(), c.picture.size());
    EXPECT_EQ(about.wnd.RichText()->palette().color(QPalette::Base), c.picture.pixelColor(380, 180));
  }

  // The named file wins when it is a picture; a missing or broken file leaves the resource's.
  QTemporaryDir folder;
  QImage own(320, 200, QImage::Format_RGB32);
  own.fill(QColor(0x40, 0x80, 0x20));
  ASSERT_TRUE(own.save(folder.filePath(QStringLiteral("own.bmp")), "BMP"));
  QFile broken(folder.filePath(QStringLiteral("broken.bmp")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("BM not a picture");
  broken.close();
  struct FileCase {
    QString file;
    QSize size;
  };
  const FileCase files[] = {{QStringLiteral("own.bmp"), QSize(320, 200)},
                            {QStringLiteral("missing.bmp"), product.size()},
                            {QStringLiteral("broken.bmp"), product.size()}};
  for (const FileCase& c : files) {
    AboutBitmapSetting setting(folder.filePath(c.file));
    AboutWindow about;
    EXPECT_EQ(about.wnd.Picture().size(), c.size) << c.file.toStdString();
  }
}

TEST(CKSAboutWnd, WithoutAPictureTheWindowIsNotShownAndItsOwnerKeepsItsInput) {
  QWidget owner;
  owner.show();
  // The program's own module carries no about picture.
  CKSAboutWnd about(&owner, 0, 0, GetModuleHandleW(nullptr));
  EXPECT_TRUE(about.Picture().isNull());
  EXPECT_FALSE(about.DoModal());
  EXPECT_FALSE(about.isVisible());
  EXPECT_TRUE(owner.isEnabled());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(CKSAboutWnd, WhileOpenTheOwnerTakesNoInputAndClosingGivesItBack) {
  QWidget owner;
  auto* button = new QPushButton(QStringLiteral("Owner"), &owner);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  owner.show();
  CcWinApp app;
  app.SetMainWindow(&owner);
  CKSAboutWnd about;  // no owner: the application's main window
  EXPECT_EQ(about.Owner(), &owner);
  // Clicks come as the desktop gives them, through the owner's window, where modality applies.
  const auto clickOwner = [&] { QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, button->geometry().center()); };
  bool checked = false;
  QTimer::singleShot(0, &about, [&] {
    checked = true;
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), &about);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&about));
    clickOwner();
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&about, Qt::LeftButton, {}, QPoint(10, 200));  // outside the text: closes
  });
  EXPECT_TRUE(about.DoModal());
  EXPECT_TRUE(checked);
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.TopLabel(), nullptr);  // the labels went before the window faded
  EXPECT_TRUE(QTest::qWaitForWindowActive(&owner));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  clickOwner();
  EXPECT_EQ(clicks, 1);
}

QString ReportText(DWORD kind, DWORD flags) {
  CKSAboutWnd about(nullptr, kind, flags);
  about.Create();
  CcRichEditCtrl view;
  view.SetRtf(about.ModulesReportRtf());
  return view.toPlainText();
}

TEST(CKSAboutWnd, ModulesReportListsTheClientsLibrariesThenSystemOrAllLoadedOnes) {
  struct Case {
    DWORD kind, flags;
    bool clientList, allLoaded;
  };
  const Case cases[] = {{0, 0, true, false}, {0, 1, true, true}, {0x80, 0, false, false}, {0x80, 1, false, true}};
  for (const Case& c : cases) {
    const QString text = ReportText(c.kind, c.flags);
    SCOPED_TRACE(text.toStdString());
    EXPECT_TRUE(text.contains(QStringLiteral("Corvana")));
    EXPECT_EQ(text.contains(QStringLiteral("Client Modules:")), c.clientList);
    const QStringList lines = text.split(u'\n');
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^libcv_ksl\\.so\t"), QRegularExpression::CaseInsensitiveOption)).size(),
              c.clientList || c.allLoaded ? 1 : 0);
    EXPECT_EQ(text.contains(QStringLiteral("All Loaded Modules:")), c.allLoaded);
    EXPECT_EQ(text.contains(QStringLiteral("System Modules:")), !c.allLoaded);
    EXPECT_TRUE(text.contains(QStringLiteral("libQt6Widgets.so.6"), Qt::CaseInsensitive));
  }
}

// The report's entry of a module: its line and the line after it.
QStringList Entry(const QStringList& lines, const QString& start) {
  for (qsizetype i = 0; i + 1 < lines.size(); ++i)
    if (lines[i].startsWith(start)) return {lines[i], lines[i + 1]};
  return {};
}

TEST(CKSAboutWnd, ModulesReportShowsTheBuildsDateVersionsAndTheLoadedFiles) {
  const QStringList lines = ReportText(0, 0).split(u'\n');
  SCOPED_TRACE(lines.join(u'\n').toStdString());
  ASSERT_GT(lines.size(), 2);
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Created at "))) << lines[1].toStdString();

  // A library without a version resource: the version its file's name carries, then the file it was loaded from.
  const QStringList qt = Entry(lines, QStringLiteral("libQt6Widgets.so.6\t"));
  ASSERT_EQ(qt.size(), 2);
  ASSERT_TRUE(qt[1].startsWith(u'\t'));
  const QFileInfo qtFile(qt[1].mid(1));
  EXPECT_EQ(qtFile.fileName(), QStringLiteral("libQt6Widgets.so.6"));
  const QString real = QFileInfo(qtFile.canonicalFilePath()).fileName();
  EXPECT_EQ(qt[0], QStringLiteral("libQt6Widgets.so.6\t") + real.mid(real.indexOf(QStringLiteral(".so.")) + 4));

  // The product's libraries carry no version in their names either.
  const QStringList ksl = Entry(lines, QStringLiteral("libcv_ksl.so\t"));
  ASSERT_EQ(ksl.size(), 2);
  EXPECT_EQ(ksl[0], QStringLiteral("libcv_ksl.so\t<No File Version>"));
  EXPECT_TRUE(QFileInfo(ksl[1].mid(1)).isFile()) << ksl[1].toStdString();

  // The resource library has a version resource, and is read as data rather than loaded: no path.
  const QStringList res = Entry(lines, QStringLiteral("KSLRes\t"));
  ASSERT_EQ(res.size(), 2);
  EXPECT_EQ(res[0], QStringLiteral("KSLRes\t26.1.1042\tConsole support resources (English)"));
  EXPECT_FALSE(res[1].startsWith(u'\t'));
}

TEST(CKSAboutWnd, KeysCloseTheWindowUnlessTheTextHasTheFocus) {
  AboutWindow about;
  about.wnd.RichText()->setFocus();
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(about.wnd.RichText(), &letter);
  EXPECT_TRUE(about.wnd.isVisible());

  about.wnd.RichText()->clearFocus();
  about.wnd.setFocus();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool closes;
  };
  const Case cases[] = {
      {Qt::Key_Alt, Qt::AltModifier, false}, {Qt::Key_X, Qt::AltModifier, false},
      {Qt::Key_C, Qt::ControlModifier, false}, {Qt::Key_Insert, Qt::ControlModifier, false},
      {Qt::Key_A, Qt::NoModifier, true},
  };
  for (const Case& c : cases) {
    AboutWindow window;
    QTest::keyClick(&window.wnd, c.key, c.modifiers);
    EXPECT_EQ(window.wnd.isVisible(), !c.closes) << "key " << c.key;
  }
}

TEST(CKSAboutWnd, CopyTakesTheSelectionOrTheWholeTextAndKeepsAnEmptySelection) {
  AboutWindow about;
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(about.wnd.RichText(), &copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), about.Text());
  EXPECT_FALSE(about.wnd.RichText()->textCursor().hasSelection());

  QTextCursor cursor = about.wnd.RichText()->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(5, QTextCursor::KeepAnchor);
  about.wnd.RichText()->setTextCursor(cursor);
  about.wnd.CopyText();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), about.Text().left(5));
}

}  // namespace
