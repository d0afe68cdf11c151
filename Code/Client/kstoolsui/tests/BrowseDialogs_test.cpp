// The file dialogs, the remembered vault choices in a combo box, the vault address dialog and the computer picker,
// driven through their modal dialogs on a temporary state root.
#include "Dialogs.h"
#include "TestRegistry.h"

#include <KsToolsUi/KsToolsBrowse.h>

#include <KsTools/KsToolsRememberedVaults.h>
#include <KsTools/KsToolsVaultLocation.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kstoolsui_test {
namespace {

// Strings handed to the functions as in/out BSTRs (a BStr's address would free its text first).
class Strings {
 public:
  explicit Strings(std::initializer_list<const char16_t*> texts) {
    for (const char16_t* text : texts) values_.push_back(text ? SysAllocString(text) : nullptr);
  }
  ~Strings() {
    for (BSTR value : values_) SysFreeString(value);
  }
  BSTR* operator[](size_t i) { return &values_[i]; }
  std::u16string Text(size_t i) const { return BStrText(values_[i]); }
  std::vector<BSTR> Values() const { return values_; }

 private:
  std::vector<BSTR> values_;
};

std::u16string BufferText(const char16_t* buffer) { return std::u16string(buffer); }

void SetBuffer(char16_t* buffer, size_t size, const QString& text) {
  const std::u16string value = text.toStdU16String();
  ASSERT_LT(value.size(), size);
  std::copy(value.begin(), value.end(), buffer);
  buffer[value.size()] = 0;
}

// ---- File dialogs

TEST(FileDialogs, TheFilterStringsPairsBecomeTheDialogsFilters) {
  CvTempStateRoot root;  // the registry the dialogs read is this test's own
  const struct {
    UINT filter;
    QStringList expected;
  } cases[] = {
      {201, {"Batch Files(*.bat,*.cmd) (*.bat *.cmd)", "All Files (*)"}},
      {202, {"Text Files (*.txt)"}},
      {203, {"Logs (*.log)"}},                    // the first empty entry ends the list
      {204, {"Text Files (*.txt)"}},              // a description without patterns is no filter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    QStringList shown;
    QString title, suffix;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      shown = dialog->nameFilters();
      title = dialog->windowTitle();
      suffix = dialog->defaultSuffix();
      dialog->reject();
    });
    char16_t path[KS_BROWSE_PATH_CHARS] = u"kept";
    EXPECT_FALSE(KsGetFileName(nullptr, FALSE, path, 200, c.filter, 205));
    EXPECT_EQ(c.expected, shown);
    EXPECT_EQ(QStringLiteral("Export Batch File"), title);
    EXPECT_EQ(QStringLiteral("bat"), suffix);
    EXPECT_EQ(u"kept", BufferText(path));  // cancelled: the path stays
  }
}

// The open form started at an existing folder opens in it with no name; the chosen file comes back. The save form
// adds the default extension to a new name.
TEST(FileDialogs, TheChosenFileComesBackAndAFolderIsWhereTheDialogOpens) {
  CvTempStateRoot root;  // the registry the dialogs read is this test's own
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString existing = folder.filePath(QStringLiteral("run.bat"));
  {
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const struct {
    BOOL save;
    const char* chosen;
    QString expected;
  } cases[] = {{FALSE, "run.bat", existing}, {TRUE, "new", folder.filePath(QStringLiteral("new.bat"))}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    QString openedIn;
    QStringList startingChoice;
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
      openedIn = dialog->directory().absolutePath();
      startingChoice = dialog->selectedFiles();
      dialog->selectFile(folder.filePath(QLatin1String(c.chosen)));
      static_cast<QDialog*>(dialog)->accept();
    });
    char16_t path[KS_BROWSE_PATH_CHARS];
    SetBuffer(path, KS_BROWSE_PATH_CHARS, folder.path());
    EXPECT_TRUE(KsGetFileName(nullptr, c.save, path, 0, 201, 205));
    EXPECT_EQ(QDir(folder.path()).absolutePath(), openedIn);
    EXPECT_TRUE(startingChoice.isEmpty() || QFileInfo(startingChoice.first()).isDir()) << startingChoice.join(',').toStdString();
    EXPECT_EQ(c.expected.toStdU16String(), BufferText(path));
  }
}

// A name longer than the caller's buffer is refused, not cut: the buffer keeps the path it had.
TEST(FileDialogs, ANameTooLongForTheBufferIsNotTaken) {
  CvTempStateRoot root;  // the registry the dialogs read is this test's own
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString deep = folder.filePath(QString(120, u'a') + u'/' + QString(120, u'b'));
  ASSERT_TRUE(QDir().mkpath(deep));
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    dialog->selectFile(deep + QStringLiteral("/report"));
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_EQ(QDialog::Accepted, dialog->result());  // the dialog took the name; the function refuses it
  });
  char16_t path[KS_BROWSE_PATH_CHARS] = u"kept";
  EXPECT_FALSE(KsGetFileName(nullptr, TRUE, path, 0, 201, 205));
  EXPECT_EQ(u"kept", BufferText(path));
}

TEST(FileDialogs, AChosenFolderComesBackAndACancelKeepsThePath) {
  CvTempStateRoot root;  // the registry the dialogs read is this test's own
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString chosen = QDir(folder.path()).absolutePath();
  WhenShown<QFileDialog>([&](QFileDialog* dialog) {
    dialog->setDirectory(chosen);
    dialog->selectFile(chosen);
    static_cast<QDialog*>(dialog)->accept();
  });
  char16_t path[KS_BROWSE_PATH_CHARS] = u"";
  EXPECT_TRUE(KsBrowseForFolder(nullptr, path, u"Backup folder", TRUE, FALSE));
  EXPECT_EQ(chosen.toStdU16String(), BufferText(path));
  WhenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
  EXPECT_FALSE(KsBrowseForFolder(nullptr, path, nullptr, FALSE, FALSE));
  EXPECT_EQ(chosen.toStdU16String(), BufferText(path));
}

// ---- Remembered vault choices

TEST(RememberedVaultsInAComboBox, TheChoicesAreShownNewestFirstAndAnEmptyComputerShowsTheDataStoreAlone) {
  CvTempStateRoot root;
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"VaultA", u"Main", u"Main", u"Main vault"));
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"", u"Local", u"Local", u"Local vault"));
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"VaultB", u"Plans", u"Site", u"Site plans"));
  DialogTemplate form;
  form.cx = 200;
  form.cy = 100;
  DialogItemTemplate combo;
  combo.id = 100;
  combo.className = u"ComboBox";
  combo.style = 0x50000002;  // a visible child drop-down combo box
  combo.cx = 150;
  combo.cy = 60;
  form.items.push_back(combo);
  CcDialog dialog(form);
  auto* box = qobject_cast<QComboBox*>(dialog.item(100));
  ASSERT_NE(nullptr, box);
  box->addItem(QStringLiteral("left from before"));
  KsFillRememberedVaults(GetDlgItem(dialog.handle(), 100));
  QStringList shown;
  for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
  EXPECT_EQ((QStringList{"VaultB\\Plans", "Local", "VaultA\\Main"}), shown);
  KsFillRememberedVaults(nullptr);  // no combo box: nothing
}

// ---- Vault address dialog

struct AddressEdit {
  const char* computer = nullptr;  // null: as shown
  const char* dataStore = nullptr;
  const char* object = nullptr;
  int latest = -1;  // -1: as shown
  QDateTime date;
};

AddressEdit ComputerTo(const char* computer) {
  AddressEdit edit;
  edit.computer = computer;
  return edit;
}
AddressEdit DataStoreTo(const char* dataStore) {
  AddressEdit edit;
  edit.dataStore = dataStore;
  return edit;
}
AddressEdit ObjectTo(const char* object) {
  AddressEdit edit;
  edit.object = object;
  return edit;
}
AddressEdit DateTo(bool latest, const QDateTime& date = {}) {
  AddressEdit edit;
  edit.latest = latest ? 1 : 0;
  edit.date = date;
  return edit;
}

void Edit(QDialog* dialog, const AddressEdit& edit) {
  if (edit.computer) Part<QLineEdit>(dialog, "computer")->setText(QString::fromUtf8(edit.computer));
  if (edit.dataStore) Part<QLineEdit>(dialog, "dataStore")->setText(QString::fromUtf8(edit.dataStore));
  if (edit.object) Part<QLineEdit>(dialog, "object")->setText(QString::fromUtf8(edit.object));
  if (edit.latest >= 0) Part<QCheckBox>(dialog, "latest")->setChecked(edit.latest != 0);
  if (edit.date.isValid()) Part<QDateTimeEdit>(dialog, "date")->setDateTime(edit.date);
}

DATE DateOf(int year, int month, int day, int hour, int minute) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  DOUBLE date = 0;
  SystemTimeToVariantTime(&t, &date);
  return date;
}

std::u16string Location(LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vault, LPCWSTR object, int noDate, DATE date) {
  BStr text;
  KsFormatVaultLocation(&text, computer, dataStore, vault, object, noDate, date);
  return BStrText(text.Get());
}

constexpr char16_t kObject[] = u"{0C3D2E1F-4A57-4D61-9A8B-5B1A7C302F4E}";

// The home computer kept is left out of the new text; another computer, a date and an object go into it; fields
// the dialog was not asked to show stay as the text had them.
TEST(VaultAddressDialog, EditingALocationTextWritesWhatTheAdministratorConfirmed) {
  CvTempStateRoot root;
  ASSERT_TRUE(NameThisComputer(u"VaultA"));  // an object's path is looked for on this computer, where no server runs
  const DATE noon = DateOf(2026, 12, 14, 12, 30);
  const std::u16string dated = Location(nullptr, u"Main", nullptr, nullptr, 1, noon);
  const struct {
    const char* name;
    std::u16string text;
    BOOL withDate, withObject;
    AddressEdit edit;
    std::u16string expected;
    std::u16string further;
  } cases[] = {
      {"home kept", u"D-Main", FALSE, FALSE, {}, u"D-Main", u"VaultA\\Main"},
      {"home named in the text", u"M-VaultA,D-Main,S-Docs", FALSE, FALSE, {}, u"D-Main,S-Docs",
       u"VaultA\\Main\\Docs"},
      {"other computer", u"D-Main", FALSE, FALSE, ComputerTo("VaultB"), u"M-VaultB,D-Main", u"VaultB\\Main"},
      {"data store changed", u"M-VaultB,D-Main", FALSE, FALSE, DataStoreTo("Plans"), u"M-VaultB,D-Plans",
       u"VaultB\\Plans"},
      {"date chosen", u"D-Main", TRUE, FALSE,
       DateTo(false, QDateTime(QDate(2026, 12, 14), QTime(12, 30))), dated, u"VaultA\\Main"},
      {"latest chosen", dated, TRUE, FALSE, DateTo(true), u"D-Main", u"VaultA\\Main"},
      {"date kept without the date part", dated, FALSE, FALSE, {}, dated, u"VaultA\\Main"},
      {"object chosen", u"D-Main", FALSE, TRUE, ObjectTo("{0C3D2E1F-4A57-4D61-9A8B-5B1A7C302F4E}"),
       u"D-Main,P-" + std::u16string(kObject), u"VaultA\\Main"},
      {"object removed", u"D-Main,P-" + std::u16string(kObject), FALSE, TRUE, ObjectTo(""), u"D-Main",
       u"VaultA\\Main"},
      {"object kept without the object part", u"D-Main,P-" + std::u16string(kObject), FALSE, FALSE, {},
       u"D-Main,P-" + std::u16string(kObject), u"VaultA\\Main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WhenShown<QDialog>([&](QDialog* dialog) {
      Edit(dialog, c.edit);
      dialog->accept();
    });
    Strings s{c.text.c_str(), u"old", u"old"};
    ASSERT_TRUE(KsEditVaultAddress(nullptr, u"VaultA", s[0], s[1], s[2], c.withDate, c.withObject));
    EXPECT_EQ(c.expected, s.Text(0));
    EXPECT_EQ(c.further, s.Text(1));
  }
}

// What the caller gives is what the dialog shows, with the parts asked for; a cancel, or an OK the dialog refuses,
// leaves every output as it was.
TEST(VaultAddressDialog, TheDialogShowsTheValuesGivenAndACancelChangesNothing) {
  CvTempStateRoot root;
  enum { kComputer, kDataStore, kVault, kFurther, kObject, kPath };
  Strings s{u"VaultB", u"Main", nullptr, u"further", u"not an ID", u"path"};
  int noDate = 7;
  DATE date = 3;
  const std::vector<BSTR> before = s.Values();
  struct Shown {
    QString computer, dataStore, vault, object;
    bool objectPart = false, datePart = false, latest = false;
  } shown;
  WhenShown<QDialog>([&](QDialog* dialog) {
    shown = {Part<QLineEdit>(dialog, "computer")->text(), Part<QLineEdit>(dialog, "dataStore")->text(),
             Part<QLineEdit>(dialog, "vault")->text(),    Part<QLineEdit>(dialog, "object")->text(),
             !Part<QLineEdit>(dialog, "object")->isHidden(), !Part<QCheckBox>(dialog, "latest")->isHidden(),
             Part<QCheckBox>(dialog, "latest")->isChecked()};
    Part<QLineEdit>(dialog, "dataStore")->clear();
    dialog->accept();  // refused: no data store
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
  });
  EXPECT_FALSE(KsShowVaultAddressDialog(nullptr, u"Vault", s[kComputer], s[kDataStore], s[kVault], s[kFurther],
                                        s[kObject], s[kPath], &noDate, &date));
  EXPECT_EQ(QStringLiteral("VaultB"), shown.computer);
  EXPECT_EQ(QStringLiteral("Main"), shown.dataStore);
  EXPECT_EQ(QStringLiteral("Main"), shown.vault);  // no vault given: the data store's
  EXPECT_EQ(QString(), shown.object);              // not an ID: not put
  EXPECT_TRUE(shown.objectPart);
  EXPECT_TRUE(shown.datePart);
  EXPECT_FALSE(shown.latest);  // a date was given
  EXPECT_EQ(before, s.Values());
  EXPECT_EQ(u"path", s.Text(kPath));
  EXPECT_EQ(7, noDate);
  EXPECT_EQ(3, date);

  // Choosing a vault shows neither the object nor the date part; confirmed, both values come back.
  WhenShown<QDialog>([&](QDialog* dialog) {
    shown.objectPart = !Part<QLineEdit>(dialog, "object")->isHidden();
    shown.datePart = !Part<QCheckBox>(dialog, "latest")->isHidden();
    Part<QLineEdit>(dialog, "computer")->setText(QStringLiteral("VaultC"));
    dialog->accept();
  });
  EXPECT_TRUE(KsChooseVault(nullptr, u"Vault", s[kComputer], s[kDataStore]));
  EXPECT_FALSE(shown.objectPart);
  EXPECT_FALSE(shown.datePart);
  EXPECT_EQ(u"VaultC", s.Text(kComputer));
  EXPECT_EQ(u"Main", s.Text(kDataStore));

  // A cancelled edit leaves the location text as it was.
  WhenShown<QDialog>([](QDialog* dialog) { dialog->reject(); });
  Strings location{u"D-Main"};
  const BSTR text = *location[0];
  EXPECT_FALSE(KsEditVaultAddress(nullptr, u"VaultA", location[0], nullptr, nullptr, TRUE, TRUE));
  EXPECT_EQ(text, *location[0]);
  EXPECT_EQ(u"D-Main", location.Text(0));
}

// ---- Computer picker

// This computer first, then the computers the remote calls know and those with stored credentials, each once.
TEST(ComputerPicker, TheKnownComputersAreOfferedAndTheChoiceComesBack) {
  CvTempStateRoot root;
  ASSERT_TRUE(NameThisComputer(u"VAULTA"));
  ASSERT_TRUE(AddComputerEntry(HKEY_LOCAL_MACHINE, u"VaultC"));
  ASSERT_TRUE(AddComputerEntry(HKEY_CURRENT_USER, u"VaultB"));
  ASSERT_TRUE(AddComputerEntry(HKEY_CURRENT_USER, u"vaultc"));
  QStringList offered;
  WhenShown<QDialog>([&](QDialog* dialog) {
    auto* list = Part<QListWidget>(dialog, "computers");
    for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
    list->setCurrentRow(1);
    dialog->accept();
  });
  BSTR chosen = nullptr;
  EXPECT_EQ(S_OK, KsPickComputer(nullptr, &chosen));
  EXPECT_EQ((QStringList{"VAULTA", "VaultB", "VaultC"}), offered);
  EXPECT_EQ(u"VaultB", BStrText(chosen));
  SysFreeString(chosen);

  WhenShown<QDialog>([](QDialog* dialog) { dialog->reject(); });
  chosen = SysAllocString(u"stale");
  BSTR stale = chosen;
  EXPECT_EQ(S_FALSE, KsPickComputer(nullptr, &chosen));
  EXPECT_EQ(nullptr, chosen);
  SysFreeString(stale);

  WhenShown<QDialog>([](QDialog* dialog) {
    Part<QListWidget>(dialog, "computers")->setCurrentRow(2);
    dialog->accept();
  });
  char16_t name[KS_BROWSE_COMPUTER_CHARS] = u"VaultA";
  EXPECT_TRUE(KsBrowseForComputer(nullptr, name, u"Computer"));
  EXPECT_EQ(u"VaultC", BufferText(name));
  WhenShown<QDialog>([](QDialog* dialog) { dialog->reject(); });
  EXPECT_FALSE(KsBrowseForComputer(nullptr, name, u"Computer"));
  EXPECT_EQ(u"VaultC", BufferText(name));
}

}  // namespace
}  // namespace kstoolsui_test
