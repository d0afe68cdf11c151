#include "CConsoleSite.h"

#include "CConsoleVerb.h"
#include "CImageList.h"
#include "CPropertySheetCallback.h"
#include "CToolbar.h"
#include "PropertyNotifyHandle.h"

#include <Base/Boundary.h>

#include <Console/PropertySheetDialog.h>

#include <Com/ComBase.h>

#include <QMessageBox>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <cstring>

const CvInterfaceEntry* CConsoleSite::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CConsoleSite, IConsole2>(IID_IUnknown),
                                           CvEntry<CConsoleSite, IConsole>(),
                                           CvEntry<CConsoleSite, IConsole2>(),
                                           CvEntryAs<CConsoleSite, ConsoleNameSpaceAdapter>(IID_IConsoleNameSpace),
                                           CvEntryAs<CConsoleSite, ConsoleNameSpaceAdapter>(IID_IConsoleNameSpace2),
                                           CvEntryAs<CConsoleSite, ResultDataAdapter>(IID_IResultData),
                                           CvEntry<CConsoleSite, IHeaderCtrl>(),
                                           CvEntry<CConsoleSite, IHeaderCtrl2>(),
                                           CvEntry<CConsoleSite, IDisplayHelp>(),
                                           CvEntry<CConsoleSite, IPropertySheetProvider>(),
                                           CvEntry<CConsoleSite, IControlbar>(),
                                           CvEndEntry()};
  return table;
}

CConsoleSite::CConsoleSite(ConsoleWindow* window) : CvObjectRoot(false), window_(window) {}

void CConsoleSite::setSnapin(IComponentData* data, IComponent* component) {
  data_ = data;
  component_ = component;
  controlbarOwner_ = nullptr;
  if (component) component->QueryInterface(IID_IExtendControlbar, reinterpret_cast<void**>(&controlbarOwner_));
}

void CConsoleSite::detach() {
  for (const ComPtr<CToolbar>& toolbar : toolbars_) toolbar->release();
  toolbars_.clear();
  controlbarOwner_ = nullptr;
  component_ = nullptr;
  data_ = nullptr;
  window_ = nullptr;
}

namespace {

QString Text(const OLECHAR* text) { return text ? QString::fromUtf16(text) : QString(); }

LPOLESTR TaskString(const QString& text) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!out) return nullptr;
  std::memcpy(out, text.utf16(), text.size() * sizeof(OLECHAR));
  out[text.size()] = 0;
  return out;
}

}  // namespace

// ---- IConsole ----

HRESULT CConsoleSite::SetHeader(IHeaderCtrl*) { return S_OK; }
HRESULT CConsoleSite::SetToolbar(IToolbar*) { return S_OK; }

HRESULT CConsoleSite::QueryResultView(IUnknown** view) {
  return CvComBoundary([&]() -> HRESULT {
    if (!view) return E_POINTER;
    *view = nullptr;
    if (!window_) return E_UNEXPECTED;
    IUnknown* shown = window_->resultView();
    if (!shown) return QueryInterface(IID_IUnknown, reinterpret_cast<void**>(view));
    shown->AddRef();
    *view = shown;
    return S_OK;
  });
}

HRESULT CConsoleSite::QueryScopeImageList(IImageList** images) {
  return CvComBoundary([&]() -> HRESULT {
    if (!images) return E_POINTER;
    *images = nullptr;
    if (!window_) return E_UNEXPECTED;
    return window_->scopeImages()->QueryInterface(IID_IImageList, reinterpret_cast<void**>(images));
  });
}

HRESULT CConsoleSite::QueryResultImageList(IImageList** images) {
  return CvComBoundary([&]() -> HRESULT {
    if (!images) return E_POINTER;
    *images = nullptr;
    if (!window_) return E_UNEXPECTED;
    return window_->resultImages()->QueryInterface(IID_IImageList, reinterpret_cast<void**>(images));
  });
}

HRESULT CConsoleSite::UpdateAllViews(IDataObject* data, LPARAM arg, LONG_PTR hint) {
  return CvComBoundary([&]() -> HRESULT {
    if (!window_) return E_UNEXPECTED;
    window_->updateAllViews(data, arg, hint);
    return S_OK;
  });
}

HRESULT CConsoleSite::MessageBox(LPCWSTR text, LPCWSTR title, UINT style, INT* result) {
  return CvComBoundary([&]() -> HRESULT {
    if (!window_) return E_UNEXPECTED;
    // The low four bits of the style choose the buttons as the platform's message box does.
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (style & 0xF) {
      case 1:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
      case 3:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
      case 4:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
      default:
        break;
    }
    QMessageBox box(QMessageBox::NoIcon, Text(title), Text(text), buttons, window_);
    const int answer = box.exec();
    if (result) {
      switch (answer) {
        case QMessageBox::Ok:
          *result = 1;
          break;
        case QMessageBox::Cancel:
          *result = 2;
          break;
        case QMessageBox::Yes:
          *result = 6;
          break;
        case QMessageBox::No:
          *result = 7;
          break;
        default:
          *result = 2;
          break;
      }
    }
    return S_OK;
  });
}

HRESULT CConsoleSite::QueryConsoleVerb(IConsoleVerb** verb) {
  return CvComBoundary([&]() -> HRESULT {
    if (!verb) return E_POINTER;
    *verb = nullptr;
    if (!window_) return E_UNEXPECTED;
    return window_->verbs()->QueryInterface(IID_IConsoleVerb, reinterpret_cast<void**>(verb));
  });
}

HRESULT CConsoleSite::SelectScopeItem(HSCOPEITEM item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->selectScopeItem(item) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::GetMainWindow(HWND* window) {
  return CvComBoundary([&]() -> HRESULT {
    if (!window) return E_POINTER;
    // No window handle of the platform's kind exists; the console window stands for it.
    *window = window_ ? reinterpret_cast<HWND>(window_.data()) : nullptr;
    return window_ ? S_OK : E_UNEXPECTED;
  });
}

HRESULT CConsoleSite::NewWindow(HSCOPEITEM, ULONG) { return E_NOTIMPL; }

HRESULT CConsoleSite::Expand(HSCOPEITEM item, BOOL expand) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->expandScopeItem(item, expand) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::IsTaskpadViewPreferred() { return S_FALSE; }

HRESULT CConsoleSite::SetStatusText(LPOLESTR text) {
  return CvComBoundary([&]() -> HRESULT {
    if (!window_) return E_UNEXPECTED;
    window_->setStatusText(Text(text));
    return S_OK;
  });
}

// ---- IConsoleNameSpace2 ----

HRESULT CConsoleSite::InsertItem(SCOPEDATAITEM* item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->insertScopeItem(this, item) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::DeleteScopeItem(HSCOPEITEM item, LONG deleteThis) {
  return CvComBoundary(
      [&]() -> HRESULT { return window_ ? window_->deleteScopeItem(item, deleteThis != 0) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::SetItem(SCOPEDATAITEM* item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->setScopeItem(item) : E_UNEXPECTED; });
}
HRESULT CConsoleSite::GetItem(SCOPEDATAITEM* item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->getScopeItem(item) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::GetChildItem(HSCOPEITEM item, HSCOPEITEM* child, MMC_COOKIE* cookie) {
  return CvComBoundary(
      [&]() -> HRESULT { return window_ ? window_->relativeScopeItem(item, 0, child, cookie) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::GetNextItem(HSCOPEITEM item, HSCOPEITEM* next, MMC_COOKIE* cookie) {
  return CvComBoundary(
      [&]() -> HRESULT { return window_ ? window_->relativeScopeItem(item, 1, next, cookie) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::GetParentItem(HSCOPEITEM item, HSCOPEITEM* parent, MMC_COOKIE* cookie) {
  return CvComBoundary(
      [&]() -> HRESULT { return window_ ? window_->relativeScopeItem(item, 2, parent, cookie) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::Expand(HSCOPEITEM item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->expandScopeItem(item, true) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::AddExtension(HSCOPEITEM, CLSID*) { return E_NOTIMPL; }

// ---- IResultData ----

HRESULT CConsoleSite::InsertItem(RESULTDATAITEM* item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->insertResultItem(item) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::DeleteResultItem(HRESULTITEM item, INT) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->deleteResultItem(item) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::FindItemByLParam(LPARAM lParam, HRESULTITEM* item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->findResultItem(lParam, item) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::DeleteAllRsltItems() {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->deleteAllResultItems() : E_UNEXPECTED; });
}
HRESULT CConsoleSite::SetItem(RESULTDATAITEM* item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->setResultItem(item) : E_UNEXPECTED; });
}
HRESULT CConsoleSite::GetItem(RESULTDATAITEM* item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->getResultItem(item) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::GetNextItem(RESULTDATAITEM* item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->nextResultItem(item) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::ModifyItemState(INT index, HRESULTITEM item, UINT add, UINT remove) {
  return CvComBoundary(
      [&]() -> HRESULT { return window_ ? window_->modifyResultItemState(index, item, add, remove) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::ModifyViewStyle(LONG, LONG) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? S_OK : E_UNEXPECTED; });
}
HRESULT CConsoleSite::SetViewMode(LONG) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? S_OK : E_UNEXPECTED; });
}

HRESULT CConsoleSite::GetViewMode(LONG* mode) {
  return CvComBoundary([&]() -> HRESULT {
    if (!mode) return E_POINTER;
    *mode = 3;  // the report view, the only one the console shows
    return S_OK;
  });
}

HRESULT CConsoleSite::UpdateItem(HRESULTITEM item) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->updateResultItem(item) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::Sort(INT column, DWORD options, LPARAM) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->sortResults(column, options) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::SetDescBarText(LPOLESTR text) {
  return CvComBoundary([&]() -> HRESULT {
    if (!window_) return E_UNEXPECTED;
    window_->setDescriptionText(Text(text));
    return S_OK;
  });
}

HRESULT CConsoleSite::SetItemCount(INT, DWORD) { return E_NOTIMPL; }

// ---- IHeaderCtrl2 ----

HRESULT CConsoleSite::InsertColumn(INT column, LPCWSTR title, INT format, INT width) {
  return CvComBoundary(
      [&]() -> HRESULT { return window_ ? window_->insertColumn(column, Text(title), format, width) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::DeleteColumn(INT column) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->deleteColumn(column) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::SetColumnText(INT column, LPCWSTR title) {
  return CvComBoundary(
      [&]() -> HRESULT { return window_ ? window_->setColumnText(column, Text(title)) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::GetColumnText(INT column, LPOLESTR* text) {
  return CvComBoundary([&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (!window_) return E_UNEXPECTED;
    QString title;
    HRESULT hr = window_->columnText(column, &title);
    if (FAILED(hr)) return hr;
    *text = TaskString(title);
    return *text ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CConsoleSite::SetColumnWidth(INT column, INT width) {
  return CvComBoundary([&]() -> HRESULT { return window_ ? window_->setColumnWidth(column, width) : E_UNEXPECTED; });
}

HRESULT CConsoleSite::GetColumnWidth(INT column, INT* width) {
  return CvComBoundary([&]() -> HRESULT {
    if (!width) return E_POINTER;
    return window_ ? window_->columnWidth(column, width) : E_UNEXPECTED;
  });
}

HRESULT CConsoleSite::SetChangeTimeOut(ULONG) { return S_OK; }
HRESULT CConsoleSite::SetColumnFilter(UINT, DWORD, void*) { return E_NOTIMPL; }
HRESULT CConsoleSite::GetColumnFilter(UINT, DWORD*, void*) { return E_NOTIMPL; }

// ---- IDisplayHelp ----

HRESULT CConsoleSite::ShowTopic(LPOLESTR topic) {
  return CvComBoundary([&]() -> HRESULT {
    if (!topic) return E_POINTER;
    if (!window_) return E_UNEXPECTED;
    window_->showHelp(Text(topic));
    return S_OK;
  });
}

// ---- IPropertySheetProvider ----

HRESULT CConsoleSite::CreatePropertySheet(LPCWSTR title, BOOLEAN type, MMC_COOKIE cookie, IDataObject* data, DWORD) {
  return CvComBoundary([&]() -> HRESULT {
    if (!window_) return E_UNEXPECTED;
    sheet_ = PendingSheet();
    sheet_.open = true;
    sheet_.wizard = !type;  // type false: a wizard
    sheet_.title = Text(title);
    sheet_.cookie = cookie;
    sheet_.data = data;
    return S_OK;
  });
}

HRESULT CConsoleSite::FindPropertySheet(MMC_COOKIE cookie, IComponent* component, IDataObject*) {
  return CvComBoundary([&]() -> HRESULT {
    if (!window_) return E_UNEXPECTED;
    PropertySheetDialog* found = window_->findSheet(this, cookie, component == nullptr);
    if (!found) return S_FALSE;
    found->raise();
    found->activateWindow();
    return S_OK;
  });
}

HRESULT CConsoleSite::AddPrimaryPages(IUnknown* snapin, BOOL createHandle, HWND, BOOL scopePane) {
  return CvComBoundary([&]() -> HRESULT {
    if (!sheet_.open) return E_UNEXPECTED;
    if (!snapin) return E_POINTER;
    ComPtr<IExtendPropertySheet> extension;
    HRESULT hr = snapin->QueryInterface(IID_IExtendPropertySheet, reinterpret_cast<void**>(&extension));
    if (FAILED(hr)) return hr;
    sheet_.scope = scopePane != FALSE;
    LONG_PTR handle = 0;
    if (createHandle) {
      auto* target = new PropertyNotifyHandle;
      target->scope = scopePane;
      if (scopePane)
        target->data = data_;
      else
        target->component = component_;
      if (window_) target->console = window_->life();
      handle = reinterpret_cast<LONG_PTR>(target);
    }
    ComPtr<CPropertySheetCallback> callback(new CPropertySheetCallback);
    hr = extension->CreatePropertyPages(callback.Get(), handle, sheet_.data.Get());
    for (ComPtr<IConsolePropertyPage>& page : callback->takePages()) sheet_.pages.push_back(std::move(page));
    return hr;
  });
}

HRESULT CConsoleSite::AddExtensionPages() {
  return CvComBoundary([&]() -> HRESULT { return sheet_.open ? S_OK : E_UNEXPECTED; });
}

HRESULT CConsoleSite::Show(LONG_PTR, INT page) {
  return CvComBoundary([&]() -> HRESULT {
    if (!sheet_.open || !window_) return E_UNEXPECTED;
    PendingSheet sheet = std::move(sheet_);
    sheet_ = PendingSheet();
    if (sheet.pages.empty()) return S_FALSE;
    PropertySheetDialog* dialog =
        window_->showSheet(this, sheet.title, sheet.cookie, sheet.scope, std::move(sheet.pages), sheet.wizard);
    if (dialog && page > 0 && page < dialog->tabs()->count()) dialog->tabs()->setCurrentIndex(page);
    return dialog ? S_OK : E_FAIL;
  });
}

// ---- IControlbar ----

HRESULT CConsoleSite::Create(MMC_CONTROL_TYPE type, IExtendControlbar* owner, IUnknown** control) {
  return CvComBoundary([&]() -> HRESULT {
    if (!control) return E_POINTER;
    *control = nullptr;
    if (!owner) return E_POINTER;
    if (!window_) return E_UNEXPECTED;
    if (type != TOOLBAR) return E_NOTIMPL;  // menu buttons and combo boxes: no snap-in of ours asks for them
    auto* bar = new QToolBar(window_);
    bar->setObjectName(QStringLiteral("SnapinToolbar"));
    bar->setMovable(false);
    bar->setVisible(false);
    window_->addToolBar(bar);
    QPointer<ConsoleWindow> window = window_;
    ComPtr<CToolbar> toolbar(
        new CToolbar(bar, owner, [window] { return window ? window->selectionData() : ComPtr<IDataObject>(); }));
    toolbars_.push_back(toolbar);
    return toolbar->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(control));
  });
}

namespace {

CToolbar* FindToolbar(const std::vector<ComPtr<CToolbar>>& toolbars, IUnknown* control) {
  ComPtr<IToolbar> asked;
  if (!control || FAILED(control->QueryInterface(IID_IToolbar, reinterpret_cast<void**>(&asked)))) return nullptr;
  for (const ComPtr<CToolbar>& toolbar : toolbars)
    if (static_cast<IToolbar*>(toolbar.Get()) == asked.Get()) return toolbar.Get();
  return nullptr;
}

}  // namespace

HRESULT CConsoleSite::Attach(MMC_CONTROL_TYPE type, IUnknown* control) {
  return CvComBoundary([&]() -> HRESULT {
    if (type != TOOLBAR) return E_NOTIMPL;
    CToolbar* toolbar = FindToolbar(toolbars_, control);
    if (!toolbar) return E_INVALIDARG;
    toolbar->setAttached(true);
    return S_OK;
  });
}

HRESULT CConsoleSite::Detach(IUnknown* control) {
  return CvComBoundary([&]() -> HRESULT {
    CToolbar* toolbar = FindToolbar(toolbars_, control);
    if (!toolbar) return E_INVALIDARG;
    toolbar->setAttached(false);
    return S_OK;
  });
}
