// The file dialog: the names of the file-name line collected as paths, the place next to an anchor, the folder
// list's options, the toolbar's removal, relabelled controls, single-click activation, and its picture.
#include <Ccl/CcFileDialog.h>

#include <Ccl/CcMultiString.h>
#include <Ccl/DialogMessages.h>

#include "Screens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<QString> Paths(const CcMultiString& list) {
  std::vector<QString> out;
  for (int i = 0; const char16_t* text = CcMultiStringAt(list.Get(), i); ++i) out.push_back(QString::fromUtf16(text));
  return out;
}

TEST(CcFileDialog, SpecNamesBecomePaths) {
  struct Case {
    const char* spec;
    const char* folder;
    std::vector<const char*> paths;
  } cases[] = {
      {"a.txt", "/data", {"/data/a.txt"}},
      {"\"a.txt\" \"b.txt\"", "/data", {"/data/a.txt", "/data/b.txt"}},
      {"\"a.txt\" \"/other/x.txt\"", "/data/", {"/data/a.txt", "/other/x.txt"}},  // an absolute path stays
      {"sub/c.txt", "/data", {"/data/sub/c.txt"}},                              // a relative path is joined
      {"/abs/d.txt", "/data", {"/abs/d.txt"}},
      {"\"a.txt\" \"b.txt", "/data", {"/data/a.txt"}},                           // an unpaired quote ends the list
      {"", "/data", {}},
      {"\"\" \"e.txt\"", "/data", {"/data/e.txt"}},
  };
  for (const Case& c : cases) {
    CcMultiString files;
    files.Append(u"stale");
    const int count = CcFileDialog::CollectSpec(QString::fromLatin1(c.spec), QString::fromLatin1(c.folder), &files);
    std::vector<QString> expected;
    for (const char* path : c.paths) expected.push_back(QString::fromLatin1(path));
    EXPECT_EQ(Paths(files), expected) << c.spec;
    EXPECT_EQ(count, static_cast<int>(expected.size())) << c.spec;
  }
  QString many;
  for (int i = 0; i < 200; ++i) many += QStringLiteral("\"file%1.txt\" ").arg(i);
  CcMultiString files;
  EXPECT_EQ(CcFileDialog::CollectSpec(many, QStringLiteral("/data"), &files), 200);
  EXPECT_EQ(Paths(files).back(), QStringLiteral("/data/file199.txt"));
}

TEST(CcFileDialog, OpensNextToItsAnchorOnTheScreen) {
  const QRect work(0, 0, 1000, 800);
  struct Case {
    QRect anchor;
    QPoint at;
  } cases[] = {
      {{100, 100, 80, 20}, {100, 120}},  // below the anchor, left edges lined up
      {{100, 700, 80, 20}, {100, 400}},  // near the bottom: above it
      {{900, 100, 80, 20}, {580, 120}},  // near the right: right edges lined up
      {{900, 700, 80, 20}, {580, 400}},
      {{100, 420, 80, 80}, {100, 500}},  // just fits below
  };
  for (const Case& c : cases)
    EXPECT_EQ(CcFileDialog::PlaceNextToAnchor({400, 300}, c.anchor, work), c.at) << c.anchor.x() << "," << c.anchor.y();
}

class CcFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QDir dir(folder_.path());
    ASSERT_TRUE(dir.mkdir(QStringLiteral("Drawings")));
    for (const char* name : {"a.txt", "b.txt", "Report 2026.txt"}) {
      QFile file(dir.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("x");
    }
    CcFileDialog::ResetFirstDialog();
  }
  // Shows dialog in the test folder and waits until its list holds the folder's entries.
  void Show(CcFileDialog& dialog) {
    dialog.setDirectory(folder_.path());
    dialog.resize(640, 420);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(folder_.path())) == 4; }, 10000));
  }
  QTemporaryDir folder_;
};

TEST_F(CcFileDialogTest, ListOptions) {
  CcFileDialog dialog(true, true);
  dialog.SetOptions(CcFileDialog::kFullRowSelect | CcFileDialog::kGridLines | CcFileDialog::kBoldHeader |
                    CcFileDialog::kSingleClick | CcFileDialog::kNoActivation | CcFileDialog::kNoRename |
                    CcFileDialog::kFirstInDetails);
  Show(dialog);
  ASSERT_NE(dialog.DetailsView(), nullptr);
  ASSERT_NE(dialog.ListView(), nullptr);
  // With both activation options every activation style is gone.
  EXPECT_EQ(dialog.ListExtendedStyle(),
            CcFileDialog::LVS_EX_FULLROWSELECT | CcFileDialog::LVS_EX_GRIDLINES | CcFileDialog::LVS_EX_DOUBLEBUFFER);
  EXPECT_TRUE(dialog.DetailsView()->allColumnsShowFocus());
  EXPECT_EQ(dialog.DetailsView()->header()->font().weight(), QFont::Bold);
  EXPECT_EQ(dialog.DetailsView()->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(dialog.ListView()->viewport()->acceptDrops());
  EXPECT_EQ(dialog.GetViewMode(), CcFileDialog::kDetails);  // the process's first dialog
  EXPECT_TRUE(dialog.ApplyListOptions());  // nothing more to change, but no renaming is always news
  dialog.SetOptions(CcFileDialog::kFullRowSelect | CcFileDialog::kGridLines | CcFileDialog::kBoldHeader);
  EXPECT_FALSE(dialog.ApplyListOptions());
  dialog.SetOptions(0);
  EXPECT_TRUE(dialog.ApplyListOptions());
  EXPECT_EQ(dialog.ListExtendedStyle(), CcFileDialog::LVS_EX_DOUBLEBUFFER);  // grid lines off, buffering stays
  EXPECT_EQ(dialog.DetailsView()->header()->font().weight(), QFont::Normal);

  CcFileDialog second(true, false);
  second.SetOptions(CcFileDialog::kFirstInDetails);
  Show(second);
  EXPECT_EQ(second.GetViewMode(), CcFileDialog::kList);  // only the first dialog starts in details
  EXPECT_EQ(second.SetViewMode(CcFileDialog::kDetails), CcFileDialog::kList);
  EXPECT_EQ(second.SetViewMode(9), CcFileDialog::kDetails);  // outside 1-8: nothing changes
  EXPECT_EQ(second.GetViewMode(), CcFileDialog::kDetails);
}

TEST_F(CcFileDialogTest, ToolbarAndLabels) {
  struct Case {
    DWORD options;
    bool newFolder;
    bool up;
  } cases[] = {{0, true, true}, {CcFileDialog::kNoNewFolder, false, true}, {CcFileDialog::kNoToolbar, false, false}};
  for (const Case& c : cases) {
    CcFileDialog dialog(false, false);
    dialog.SetOptions(c.options);
    dialog.SetControlText(IDOK, QStringLiteral("Keep"));
    dialog.SetControlText(CcFileDialog::kFileNameLabel, QStringLiteral("Document:"));
    dialog.SetTitle(QStringLiteral("Keep the Report"));
    Show(dialog);
    EXPECT_EQ(!dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"))->isHidden(), c.newFolder);
    EXPECT_EQ(!dialog.findChild<QToolButton*>(QStringLiteral("toParentButton"))->isHidden(), c.up);
    EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Keep"));
    EXPECT_EQ(dialog.labelText(QFileDialog::FileName), QStringLiteral("Document:"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Keep the Report"));
    if (c.options == CcFileDialog::kNoNewFolder) SaveScreens(dialog, QStringLiteral("file-dialog"));
  }
}

TEST_F(CcFileDialogTest, ChosenFilesAreCollected) {
  CcFileDialog dialog(true, true);
  Show(dialog);
  dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"a.txt\" \"b.txt\""));
  dialog.accept();
  const QString base = QDir(folder_.path()).absolutePath();
  EXPECT_EQ(Paths(dialog.SelectedFiles()), (std::vector<QString>{base + QStringLiteral("/a.txt"), base + QStringLiteral("/b.txt")}));
}

TEST_F(CcFileDialogTest, OneClickEntersAFolder) {
  for (bool single : {false, true}) {
    CcFileDialog dialog(true, false);
    dialog.SetOptions(CcFileDialog::kFullRowSelect | (single ? CcFileDialog::kSingleClick : 0));
    Show(dialog);
    QListView* list = dialog.ListView();
    auto* model = dialog.findChild<QFileSystemModel*>();
    QModelIndex drawings = model->index(QDir(folder_.path()).filePath(QStringLiteral("Drawings")));
    if (auto* proxy = list->model(); proxy != model) drawings = QModelIndex();  // never: the dialog uses the model itself
    ASSERT_TRUE(drawings.isValid());
    const QPoint at = list->visualRect(drawings).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.CurrentFolder().endsWith(QStringLiteral("/Drawings")), single);
  }
}

}  // namespace
