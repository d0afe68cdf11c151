// The folder and file dialogs with the console's settings, and the remembered vault choices for a combo box.
#include <KsToolsUi/KsToolsBrowse.h>

#include <KsTools/KsToolsRememberedVaults.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcFileDialog.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>
#include <Modules/Modules.h>
#include <Resources/Resources.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QStandardPaths>
#include <QStringList>
#include <QTreeView>

#include <cstring>

namespace {

constexpr int kLongestTitle = 100;
constexpr int kLongestExtension = 20;
constexpr int kLongestFilter = 1024;

// A string of the program's string table cut to longest characters; empty for id 0 or a missing string.
QString ProgramString(UINT id, int longest) {
  if (id == 0) return {};
  std::u16string text(static_cast<size_t>(longest) + 1, u'\0');
  const int length = LoadStringW(GetModuleHandleW(nullptr), id, text.data(), longest + 1);
  return length > 0 ? QString::fromUtf16(text.data(), length) : QString();
}

// The filter's "\n"-separated description and pattern pairs as Qt's name filters, up to the first empty entry.
// Patterns are ";"-separated; "*.*" means every file, which Qt writes "*" (names without a dot included).
QStringList NameFilters(const QString& filter) {
  QStringList filters;
  const QStringList entries = filter.split(u'\n');
  for (qsizetype i = 0; i + 1 < entries.size(); i += 2) {
    if (entries[i].isEmpty() || entries[i + 1].isEmpty()) break;
    QStringList patterns = entries[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    filters << entries[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return filters;
}

QString BufferText(LPCWSTR buffer, size_t size) {
  size_t length = 0;
  while (length < size && buffer[length]) ++length;
  return QString::fromUtf16(buffer, static_cast<qsizetype>(length));
}

// Copies text with its terminator into a buffer of size characters; false (buffer untouched) when it does not fit.
bool StoreText(const QString& text, LPWSTR buffer, size_t size) {
  if (static_cast<size_t>(text.size()) + 1 > size) return false;
  std::memcpy(buffer, text.utf16(), sizeof(char16_t) * text.size());
  buffer[text.size()] = 0;
  return true;
}

QWidget* OwnerWidget(HWND owner) { return CcDialog::WidgetOf(owner); }

// Shows the dialog and takes its first chosen path into the buffer.
BOOL RunFileDialog(CcFileDialog& dialog, LPWSTR path) {
  if (dialog.exec() != QDialog::Accepted) return FALSE;
  const QStringList chosen = dialog.selectedFiles();
  return !chosen.isEmpty() && StoreText(QDir::toNativeSeparators(chosen.first()), path, KS_BROWSE_PATH_CHARS);
}

}  // namespace

void KsFillRememberedVaults(HWND comboBox) {
  if (!comboBox) return;
  SendControlMessage(comboBox, CB_RESETCONTENT, 0, 0);
  BStr shown;
  for (DWORD index = 0; KsGetRememberedVault(index, nullptr, nullptr, nullptr, nullptr, &shown) == S_OK; ++index) {
    SendControlMessage(comboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.Get()));
  }
}

BOOL KsBrowseForFolder(HWND owner, LPWSTR path, LPCWSTR title, BOOL fromMyComputer, BOOL fromNetwork) {
  if (!path || !QApplication::instance()) return FALSE;
  CcFileDialog dialog(true, false, OwnerWidget(owner));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (title) dialog.SetTitle(QString::fromUtf16(title));
  dialog.setDirectory(fromMyComputer || fromNetwork ? QDir::rootPath()
                                                    : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
  return RunFileDialog(dialog, path);
}

BOOL KsGetFileName(HWND owner, BOOL save, LPWSTR path, UINT titleId, UINT filterId, UINT defaultExtensionId) {
  if (!path || !QApplication::instance()) return FALSE;
  CcFileDialog dialog(!save, false, OwnerWidget(owner));
  const QString title = ProgramString(titleId, kLongestTitle);
  if (!title.isEmpty()) dialog.SetTitle(title);
  const QStringList filters = NameFilters(ProgramString(filterId, kLongestFilter));
  if (!filters.isEmpty()) {
    // The descriptions name their patterns themselves.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
  }
  dialog.setDefaultSuffix(ProgramString(defaultExtensionId, kLongestExtension));
  const QString start = BufferText(path, KS_BROWSE_PATH_CHARS);
  const QFileInfo startInfo(start);
  if (!start.isEmpty() && startInfo.isDir()) {
    // An existing folder is where the dialog opens, with no name chosen yet.
    dialog.setDirectory(startInfo.absoluteFilePath());
  } else if (!start.isEmpty()) {
    if (startInfo.absoluteDir().exists()) dialog.setDirectory(startInfo.absolutePath());
    dialog.selectFile(startInfo.fileName());
  }
  return RunFileDialog(dialog, path);
}
