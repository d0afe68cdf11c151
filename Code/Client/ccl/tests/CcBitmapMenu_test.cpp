// Bitmap menus: loading a menu resource, the records and their flags, aligned accelerators, measuring, the
// mnemonic answer, reading the menu again after code changed it, the menus a menu owns, the check marks it
// draws, the toolbar image of a command, and pictures of the popups in both looks.
#include <Ccl/BitmapMenus.h>
#include <Ccl/CcBitmapMenu.h>
#include <Ccl/ImageLists.h>
#include <Ccl/SysColor.h>
#include <Ccl/VisualStyles.h>

#include "Screens.h"
#include "data/TestDialogIds.h"

#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

constexpr UINT kOpen = 40001;
constexpr UINT kPrint = 40002;
constexpr UINT kProperties = 40010;
constexpr UINT kRecentReport = 40020;
constexpr UINT kToolbar = 40030;
constexpr UINT kStatusLine = 40031;

CcBitmapMenu* SubMenu(CcBitmapMenu& menu, int position) {
  return qobject_cast<CcBitmapMenu*>(menu.actions().value(position)->menu());
}

int Count(const QImage& image, const QRect& area, const QColor& color) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (QColor(image.pixel(x, y)) == color) ++n;
  return n;
}

TEST(CcBitmapMenu, LoadsAMenuResource) {
  CcBitmapMenu menu;
  ASSERT_EQ(menu.LoadMenu(nullptr, IDM_TEST), 1);
  ASSERT_EQ(menu.actions().size(), 2);
  // The menu bar's items are plain; the popups' items are drawn by their menus.
  EXPECT_FALSE(menu.IsOwnerDrawn(0));
  EXPECT_FALSE(menu.IsOwnerDrawn(1));
  CcBitmapMenu* file = SubMenu(menu, 0);
  CcBitmapMenu* view = SubMenu(menu, 1);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(CcIsBitmapMenuHandle(file));
  EXPECT_TRUE(CcIsBitmapMenuHandle(view));
  EXPECT_FALSE(CcIsBitmapMenuHandle(&menu));
  struct Row {
    UINT_PTR id;
    UINT flags;
  };
  std::vector<Row> rows;
  for (const auto& item : file->Items()) rows.push_back({item->id, item->flags});
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].id, kOpen);
  EXPECT_EQ(rows[0].flags, MF_OWNERDRAW);
  EXPECT_EQ(rows[2].id, 0u);
  EXPECT_EQ(rows[2].flags, MF_SEPARATOR | MF_OWNERDRAW);
  EXPECT_EQ(rows[3].id, reinterpret_cast<UINT_PTR>(SubMenu(*file, 3)));
  EXPECT_EQ(rows[3].flags, MF_POPUP | MF_OWNERDRAW);
  EXPECT_TRUE(file->IsOwnerDrawn(0));
  EXPECT_TRUE(SubMenu(*file, 3)->SharesCheckImages());
  // The View popup: checked, radio-checked and grayed items as the resource has them.
  EXPECT_TRUE(view->actions()[0]->isChecked());
  EXPECT_EQ(view->Items()[1]->flags, MF_CHECKED | MFT_RADIOCHECK | MF_OWNERDRAW);
  EXPECT_FALSE(view->actions()[2]->isEnabled());
  QString text;
  EXPECT_TRUE(view->GetItemText(3, &text));
  EXPECT_EQ(text, QStringLiteral("&Print"));
  EXPECT_FALSE(view->GetItemText(4, &text));

  CcBitmapMenu missing;
  EXPECT_EQ(missing.LoadMenu(nullptr, 999), 0);
  EXPECT_TRUE(missing.Items().empty());
  const unsigned char cut[] = {0, 0, 0, 0, 0x10, 0, u'F', 0};  // a popup whose text never ends
  EXPECT_EQ(missing.LoadMenuIndirect(cut, sizeof cut), 0);
}

TEST(CcBitmapMenu, AcceleratorsLineUp) {
  CcBitmapMenu menu;
  ASSERT_EQ(menu.LoadMenu(nullptr, IDM_TEST), 1);
  CcBitmapMenu* file = SubMenu(menu, 0);
  const QFontMetrics metrics(file->MenuFont());
  const QString open = file->Items()[0]->text;
  const QString properties = file->Items()[1]->text;
  const int widest = metrics.horizontalAdvance(QStringLiteral("Properties "));
  const QString openLeft = open.left(open.indexOf(u'\t'));
  EXPECT_TRUE(openLeft.startsWith(QStringLiteral("&Open ")));
  EXPECT_EQ(openLeft.trimmed(), QStringLiteral("&Open"));
  EXPECT_GE(metrics.horizontalAdvance(QString(openLeft).remove(u'&')), widest);
  // One space fewer would not have been enough.
  EXPECT_LT(metrics.horizontalAdvance(QString(openLeft).remove(u'&').chopped(1)), widest);
  EXPECT_TRUE(open.endsWith(QStringLiteral("\tCtrl+O")));
  EXPECT_TRUE(properties.endsWith(QStringLiteral("\tAlt+Enter")));
  EXPECT_EQ(file->actions()[0]->text(), open);
  EXPECT_EQ(file->Items()[4]->text, QStringLiteral("E&xit"));  // no tab: unchanged
}

TEST(CcBitmapMenu, Measuring) {
  CcBitmapMenu menu;
  CcBitmapMenuData separator;
  separator.flags = MF_SEPARATOR | MF_OWNERDRAW;
  separator.text = QStringLiteral("Ignored text");
  EXPECT_EQ(menu.MeasureItem(separator), QSize(0, menu.MenuLineHeight() / 2));
  CcBitmapMenuData empty;
  CcBitmapMenuData wg;
  wg.text = QStringLiteral("Wg");
  EXPECT_EQ(menu.MeasureItem(empty), menu.MeasureItem(wg));
  EXPECT_GE(menu.MeasureItem(wg).height(), 20);
  menu.SetImageSize({32, 32});
  EXPECT_EQ(menu.MeasureItem(wg).height(), std::max(36, menu.MenuLineHeight()));
  CcBitmapMenuData longer;
  longer.text = QStringLiteral("Wg and more\tCtrl+W");
  EXPECT_GT(menu.MeasureItem(longer).width(), menu.MeasureItem(wg).width());
}

TEST(CcBitmapMenu, TypedCharacterChoosesTheMnemonic) {
  CcBitmapMenu menu;
  ASSERT_EQ(menu.LoadMenu(nullptr, IDM_TEST), 1);
  CcBitmapMenu* file = SubMenu(menu, 0);
  struct Case {
    char16_t key;
    UINT flags;
    LRESULT answer;
  } cases[] = {
      {u'o', MF_POPUP, 0x20000}, {u'O', MF_POPUP, 0x20000}, {u'p', MF_POPUP, 0x20001},
      {u'x', MF_POPUP, 0x20004}, {u'q', MF_POPUP, 0},       {u'e', MF_POPUP, 0},  // E of Exit is no mnemonic
      {u'o', 0, 0},                                                               // not a popup
  };
  for (const Case& c : cases) EXPECT_EQ(CcBitmapMenuOnMenuChar(c.key, c.flags, file), c.answer) << char(c.key);
  QMenu plain;
  plain.addAction(QStringLiteral("&Open"));
  EXPECT_EQ(CcBitmapMenuOnMenuChar(u'o', MF_POPUP, &plain), 0);
  // An item the code added is found after the menu is read again.
  file->addAction(QStringLiteral("&Quit"));
  EXPECT_EQ(CcBitmapMenuOnMenuChar(u'q', MF_POPUP, file), 0x20005);
}

TEST(CcBitmapMenu, ReadingTheMenuAgain) {
  CcBitmapMenu menu;
  ASSERT_EQ(menu.LoadMenu(nullptr, IDM_TEST), 1);
  CcBitmapMenu* file = SubMenu(menu, 0);
  CcBitmapMenuData* open = file->Items()[0].get();
  CcBitmapMenuData* exit = file->Items()[4].get();
  file->removeAction(file->actions()[1]);        // Properties goes
  file->actions()[0]->setEnabled(false);          // Open is grayed by its command's state
  QAction* added = file->addAction(QStringLiteral("&Added"));
  file->insertSeparator(added);
  CcBitmapMenuInitPopup(file);
  const auto& items = file->Items();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].get(), open);  // the same record, found again
  EXPECT_EQ(open->flags, MF_GRAYED | 0x500u);
  EXPECT_EQ(items[3].get(), exit);
  EXPECT_EQ(items[4]->flags, MF_SEPARATOR | 0xD00u);
  EXPECT_EQ(items[5]->text, QStringLiteral("&Added"));
  EXPECT_EQ(items[5]->flags, 0x500u);
  EXPECT_TRUE(file->IsOwnerDrawn(5));
  // A popup the code added becomes a bitmap-menu popup.
  auto* extra = new QMenu(QStringLiteral("&More"), file);
  file->addMenu(extra);
  file->SyncWithMenu();
  EXPECT_TRUE(CcIsBitmapMenuHandle(extra));
  EXPECT_EQ(file->Items().back()->flags, 0x510u);
  const QMenu* gone = extra;
  delete extra;
  EXPECT_FALSE(CcIsBitmapMenuHandle(gone));
}

TEST(CcBitmapMenu, AMenuOwnsTheMenusItLoaded) {
  QPointer<QMenu> file;
  QPointer<QMenu> recent;
  {
    CcBitmapMenu menu;
    ASSERT_EQ(menu.LoadMenu(nullptr, IDM_TEST), 1);
    file = SubMenu(menu, 0);
    recent = SubMenu(*SubMenu(menu, 0), 3);
    int position = -1;
    EXPECT_EQ(CcFindMenuOfCommand(&menu, kRecentReport, &position), recent.data());
    EXPECT_EQ(position, 0);
    EXPECT_EQ(CcFindMenuOfCommand(&menu, kStatusLine, &position), SubMenu(menu, 1));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(CcFindMenuOfCommand(&menu, 99, &position), nullptr);
    EXPECT_EQ(position, -1);
  }
  EXPECT_TRUE(file.isNull());
  EXPECT_TRUE(recent.isNull());
  EXPECT_FALSE(CcIsBitmapMenuHandle(file.data()));
}

TEST(CcBitmapMenu, ToolbarImageOfACommand) {
  struct Case {
    UINT command;
    bool found;
    int image;
  } cases[] = {{kOpen, true, 0}, {kPrint, true, 1}, {kProperties, true, 2}, {kToolbar, true, 3}, {99, false, -1}};
  for (const Case& c : cases) {
    int image = 7;
    EXPECT_EQ(CcGetToolbarImageIndex(c.command, &image), c.found) << c.command;
    EXPECT_EQ(image, c.image) << c.command;
  }
}

class CcBitmapMenuLooks : public ::testing::Test {
 protected:
  void TearDown() override {
    CcSetGradientCaptions(true);
    CcGetVisualStyleFlags(kCcStyleDecideAgain | 3);
  }
  static void Classic() {
    CcSetGradientCaptions(false);  // no gradient captions: no alternative look
    ASSERT_EQ(CcGetVisualStyleFlags(kCcStyleDecideAgain | 3) & kCcStyleOfficeLook, 0u);
  }
};

TEST_F(CcBitmapMenuLooks, TickAndBullet) {
  for (bool classic : {false, true}) {
    if (classic) Classic();
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CcDrawMenuCheck(painter, QRect(10, 10, 16, 16), false, false);
    painter.end();
    const QColor mark = CcQColor(GetSysColor(COLOR_MENUTEXT));
    EXPECT_EQ(Count(image, QRect(10, 10, 16, 16), mark), 21);
    EXPECT_EQ(QColor(image.pixel(14, 16)), mark);  // column 0 starts at row 2
    EXPECT_EQ(QColor(image.pixel(19, 15)), mark);  // column 5 starts at row 1
    EXPECT_NE(QColor(image.pixel(19, 14)), mark);
    EXPECT_NE(QColor(image.pixel(14, 15)), mark);
    image.fill(Qt::white);
    QPainter bulletPainter(&image);
    CcDrawMenuCheck(bulletPainter, QRect(10, 10, 16, 16), false, true);
    bulletPainter.end();
    const int bullet = Count(image, QRect(10, 10, 16, 16), mark);
    EXPECT_GT(bullet, 12);
    EXPECT_EQ(Count(image, QRect(15, 14, 6, 6), mark), bullet);  // all inside its 6 x 6 square
  }
}

TEST_F(CcBitmapMenuLooks, CheckedItemsShowTheirMark) {
  CcBitmapMenu menu;
  ASSERT_EQ(menu.LoadMenu(nullptr, IDM_TEST), 1);
  CcBitmapMenu* view = SubMenu(menu, 1);
  const QColor mark = CcQColor(GetSysColor(COLOR_MENUTEXT));
  auto column = [&](int position) {
    QImage image(200, 24, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->DrawItem(painter, image.rect(), ODS_CHECKED, *view->Items()[position]);
    painter.end();
    return image;
  };
  // Toolbar: a tick (21 pixels of the mark); Status line, radio-checked: a bullet, none at the tick's place.
  const QImage tick = column(0);
  const int off = (24 - 16 - 4) / 2;
  const QRect square(1, off + 2, 16, 16);
  EXPECT_EQ(Count(tick, square, mark), 21);
  const QImage bullet = column(1);
  EXPECT_GT(Count(bullet, square, mark), 0);
  EXPECT_NE(QColor(bullet.pixel(square.left() + 4, square.top() + 6)), mark);
  // With check images for every item the check image stands where the mark was; the menu's loader adds them.
  auto* checks = new CcImageList;
  ASSERT_TRUE(checks->Create(16, 16, 0, 0));
  EXPECT_EQ(view->AddCheckImages(*checks), 1);
  EXPECT_EQ(checks->GetImageCount(), 10);
  view->SetCheckImages(checks, 0, 1);
  const QImage check = checks->Image(0).toImage();
  ASSERT_EQ(qAlpha(check.pixel(7, 8)), 255);
  EXPECT_EQ(QColor(column(0).pixel(square.left() + 8, square.top() + 8)), QColor(check.pixel(7, 8)));
  EXPECT_NE(Count(column(0), square, mark), 21);
  view->SetCheckImages(nullptr, -1, -1);
  view->SetIconFlag(true);
  CcImageList untouched;
  EXPECT_EQ(view->AddCheckImages(untouched), 1);  // icons instead: nothing loaded
  EXPECT_EQ(untouched.GetImageCount(), 0);
  // An item with an image of its own shows the image instead of a mark.
  CcImageList images;
  ASSERT_TRUE(CcCreateImageList(images, nullptr, IDB_STRIP24, 16, 0, CLR_TOPLEFT));
  view->SetItemImage(0, images, 0);
  EXPECT_EQ(Count(column(0), square, mark), 0);
}

// The popups as they open, in the gradient look (the desktop's) and the classic one.
TEST_F(CcBitmapMenuLooks, PicturesOfThePopups) {
  for (bool classic : {false, true}) {
    if (classic) Classic();
    CcBitmapMenu menu;
    ASSERT_EQ(menu.LoadMenu(nullptr, IDM_TEST), 1);
    CcImageList images;
    ASSERT_TRUE(CcCreateImageList(images, nullptr, IDB_STRIP24, 16, 0, CLR_TOPLEFT));
    CcBitmapMenu* file = SubMenu(menu, 0);
    file->SetItemImage(0, images, 0);
    file->SetItemImage(1, images, 2);
    CcBitmapMenu* view = SubMenu(menu, 1);
    view->SetItemImage(3, images, 1);
    for (CcBitmapMenu* popup : {file, view}) {
      popup->popup(QPoint(0, 0));
      QCoreApplication::processEvents();
      // Every item fits: its rectangle lies inside the popup and below the one before.
      int bottom = -1;
      for (QAction* action : popup->actions()) {
        const QRect r = popup->actionGeometry(action);
        EXPECT_TRUE(popup->rect().contains(r)) << action->text().toStdString() << " " << r.width() << "x" << r.height();
        EXPECT_GE(r.top(), bottom) << action->text().toStdString();
        bottom = r.bottom() + 1;
        if (!action->isSeparator())
          EXPECT_GE(r.width(), QFontMetrics(popup->MenuFont()).horizontalAdvance(action->text()) + 36);
      }
      const QString name = QStringLiteral("menu-%1%2").arg(popup == file ? QStringLiteral("file") : QStringLiteral("view"),
                                                           classic ? QStringLiteral("-classic") : QString());
      if (popup == file) popup->setActiveAction(popup->actions()[1]);
      if (popup == view) {
        // The radio-checked item keeps its kind when the popup reads its items again.
        EXPECT_TRUE(view->Items()[1]->flags & MFT_RADIOCHECK);
      }
      SaveScreens(*popup, name);
      popup->hide();
    }
  }
}

}  // namespace
