#include "PageUtilities.h"

#include <Console/ConsoleHost.h>
#include <Console/PropertyChange.h>
#include <KsTools/KsToolsConnection.h>
#include <KsToolsUi/KsToolsBrowse.h>
#include <objsrv/KsomServer.h>

#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/Text.h>

#include <Com/ComPtr.h>
#include <ComRuntime/Marshal.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <iterator>
#include <cstring>
#include <vector>

namespace {

constexpr int kShow = 5, kHide = 0;
constexpr int kComputerChars = static_cast<int>(KS_BROWSE_COMPUTER_CHARS);

KsComputerPicker& Picker() {
  static KsComputerPicker picker = &KsBrowseForComputer;
  return picker;
}

// Serves a browse button: the text of the edit before it (at most chars characters with the terminator) goes to
// pick, which may change it in place; when pick chooses, the text replaces the edit's and the result is 1.
int BrowseIntoEdit(HWND dialog, int buttonId, int chars, const std::function<bool(char16_t*)>& pick) {
  HWND edit = KsEditBeforeButton(dialog, buttonId);
  if (!edit) return 0;
  std::vector<char16_t> text(chars, u'\0');
  GetWindowTextW(edit, text.data(), chars);
  if (!pick(text.data())) return 0;
  SetWindowTextW(edit, text.data());
  return 1;
}

}  // namespace

BOOL KsShowWindow(HWND window, BOOL show) {
  const QWidget* widget = CcDialog::WidgetOf(window);
  if (!widget || !widget->isHidden() == (show != FALSE)) return 0;
  ShowWindow(window, show ? kShow : kHide);
  return 1;
}

const char16_t* KsFindExtensionDot(const char16_t* fileName) {
  if (!fileName) return nullptr;
  const char16_t* dot = nullptr;
  for (const char16_t* c = fileName; *c; ++c) {
    if (*c == u'.')
      dot = c;
    else if (*c == u' ' || *c == u'\\')
      dot = nullptr;
  }
  return dot;
}

void KsSetComputerPicker(KsComputerPicker picker) { Picker() = picker ? picker : &KsBrowseForComputer; }

HWND KsEditBeforeButton(HWND dialog, int buttonId) {
  CcDialog* owner = CcDialog::FromHandle(dialog);
  if (!owner) return nullptr;
  const auto& items = owner->dialogTemplate().items;
  const auto button = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.id == buttonId; });
  if (button == items.end() || button == items.begin()) return nullptr;
  return GetDlgItem(dialog, std::prev(button)->id);
}

int KsBrowseComputerIntoEdit(HWND dialog, int buttonId, const char16_t* title) {
  return BrowseIntoEdit(dialog, buttonId, kComputerChars + 1, [&](char16_t* name) {
    // The picker takes a computer's name, not the UNC form of it.
    if (name[0] == u'\\' && name[1] == u'\\') std::memmove(name, name + 2, (kComputerChars - 1) * sizeof(char16_t));
    name[kComputerChars - 1] = 0;
    return Picker()(dialog, name, title) != FALSE;
  });
}

int KsBrowseFolderIntoEdit(HWND dialog, int buttonId, const char16_t* title) {
  return BrowseIntoEdit(dialog, buttonId, KS_BROWSE_PATH_CHARS,
                        [&](char16_t* path) { return KsBrowseForFolder(dialog, path, title, TRUE, FALSE) != FALSE; });
}

QFont KsCreateTitleFont(const QWidget* window) {
  QFont font = window ? window->font() : QApplication::font();
  font.setFamily(QStringLiteral("Verdana"));
  font.setPointSize(12);
  font.setBold(true);
  // The control library draws its text with the system's smoothing; the title follows it.
  if (CcGetFontQuality() != 0) font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

HRESULT KsPostPropertyChange(IDataObject* data, LONG_PTR handle) {
  if (!handle) return E_INVALIDARG;
  // Without a node the notification goes without a parameter: the snap-in takes it for its root.
  if (!data) return MMCPropertyChangeNotify(handle, 0);
  ComPtr<IStream> stream;
  HRESULT hr = CoMarshalInterThreadInterfaceInStream(IID_IDataObject, data, &stream);
  if (FAILED(hr)) return hr;
  hr = MMCPropertyChangeNotify(handle, reinterpret_cast<LPARAM>(stream.Get()));
  // The receiver unmarshals and releases the stream; a notification that was not posted leaves it here.
  if (FAILED(hr)) {
    CoReleaseMarshalData(stream.Get());
    return hr;
  }
  stream.Detach();
  return S_OK;
}

HRESULT KsConnectServerSettings(const char16_t* computer, DKSServer6** settings) {
  ComPtr<DKSServer> server;
  const HRESULT hr = KsToolsConnectToServer(computer, &server);
  return FAILED(hr) ? hr : server.As(settings);
}
