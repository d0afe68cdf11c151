// The computer picker. There is no directory of a domain to ask here, so the picker offers the computers this one
// knows: itself (as the network calls list it), the computers the remote calls have an entry for, and those the user
// stored credentials for.
#include <KsToolsUi/KsToolsBrowse.h>

#include <Ccl/CcDialog.h>

#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <Directory/NetApi.h>
#include <Registry/Registry.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char16_t kComputersKey[] = u"SOFTWARE\\Corvana\\Computers";
constexpr DWORD kLongestKeyName = 256;

void AddName(std::vector<std::u16string>* names, std::u16string name) {
  if (name.empty()) return;
  const bool known = std::any_of(names->begin(), names->end(),
                                 [&](const std::u16string& n) { return CvICompare(n, name) == 0; });
  if (!known) names->push_back(std::move(name));
}

std::u16string ThisComputer() {
  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0;
  std::u16string name;
  if (NetServerEnum(nullptr, 100, &buffer, MAX_PREFERRED_LENGTH, &read, &total, SV_TYPE_WORKSTATION, nullptr,
                    nullptr) == 0 &&
      read > 0) {
    const auto* server = reinterpret_cast<const SERVER_INFO_100*>(buffer);
    if (server->sv100_name) name = server->sv100_name;
  }
  if (buffer) NetApiBufferFree(buffer);
  return name;
}

void AddEntries(HKEY root, std::vector<std::u16string>* names) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kComputersKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<std::u16string> found;
  char16_t name[kLongestKeyName];
  for (DWORD index = 0;; ++index) {
    DWORD length = kLongestKeyName;
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    found.emplace_back(name, length);
  }
  RegCloseKey(key);
  std::sort(found.begin(), found.end(),
            [](const std::u16string& a, const std::u16string& b) { return CvICompare(a, b) < 0; });
  for (std::u16string& n : found) AddName(names, std::move(n));
}

// This computer first, then the others in alphabetical order without case.
std::vector<std::u16string> KnownComputers() {
  std::vector<std::u16string> names;
  AddName(&names, ThisComputer());
  std::vector<std::u16string> others;
  AddEntries(HKEY_LOCAL_MACHINE, &others);
  AddEntries(HKEY_CURRENT_USER, &others);
  std::sort(others.begin(), others.end(),
            [](const std::u16string& a, const std::u16string& b) { return CvICompare(a, b) < 0; });
  for (std::u16string& n : others) AddName(&names, std::move(n));
  return names;
}

bool StoreName(const QString& name, LPWSTR buffer) {
  if (name.isEmpty() || static_cast<size_t>(name.size()) + 1 > KS_BROWSE_COMPUTER_CHARS) return false;
  std::memcpy(buffer, name.utf16(), sizeof(char16_t) * name.size());
  buffer[name.size()] = 0;
  return true;
}

}  // namespace

HRESULT KsPickComputer(HWND owner, BSTR* computer) {
  if (!computer) return E_POINTER;
  *computer = nullptr;
  if (!QApplication::instance()) return E_UNEXPECTED;
  const std::vector<std::u16string> names = KnownComputers();
  if (names.empty()) return E_FAIL;
  QDialog dialog(CcDialog::WidgetOf(owner));
  dialog.setWindowTitle(QObject::tr("Select Computer"));
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("computers"));
  for (const std::u16string& name : names) list->addItem(QString::fromStdU16String(name));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemActivated, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return S_FALSE;
  const QString chosen = list->currentItem()->text();
  *computer = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(chosen.utf16()), static_cast<UINT>(chosen.size()));
  return *computer ? S_OK : E_OUTOFMEMORY;
}

BOOL KsBrowseForComputer(HWND owner, LPWSTR name, LPCWSTR title) {
  if (!name) return FALSE;
  BSTR picked = nullptr;
  const HRESULT hr = KsPickComputer(owner, &picked);
  if (hr == S_OK) {
    const bool stored = StoreName(QString::fromUtf16(picked, SysStringLen(picked)), name);
    SysFreeString(picked);
    return stored ? TRUE : FALSE;
  }
  if (SUCCEEDED(hr) || !QApplication::instance()) return FALSE;
  // Without the picker the administrator names the computer.
  size_t length = 0;
  while (length < KS_BROWSE_COMPUTER_CHARS && name[length]) ++length;
  bool confirmed = false;
  const QString entered = QInputDialog::getText(CcDialog::WidgetOf(owner), title ? QString::fromUtf16(title) : QString(),
                                                QObject::tr("Computer name:"), QLineEdit::Normal,
                                                QString::fromUtf16(name, static_cast<qsizetype>(length)), &confirmed)
                              .trimmed();
  return confirmed && StoreName(entered, name) ? TRUE : FALSE;
}
