#include "CKSToolsData.h"

#include "CKSToolsDataObject.h"
#include "ClipboardFormats.h"
#include "NodeImages.h"
#include "SnapinStrings.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Ksl/Help.h>
#include <Ksl/ProductText.h>

#include <Com/ComBase.h>

#include <QFileInfo>
#include <QImage>
#include <QString>

#include <cstring>

namespace {

constexpr DWORD kScopeMask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_PARAM;
constexpr DWORD kResultMask = RDI_STR | RDI_IMAGE | RDI_PARAM;

void AppendText(const CString& text, std::vector<BYTE>* bytes) {
  const auto* begin = reinterpret_cast<const BYTE*>(text.GetString());
  bytes->assign(begin, begin + (text.GetLength() + 1) * sizeof(char16_t));
}

void AppendGuid(const GUID& guid, std::vector<BYTE>* bytes) {
  const auto* begin = reinterpret_cast<const BYTE*>(&guid);
  bytes->assign(begin, begin + sizeof guid);
}

LONG InsertionPoint(MenuPlace place) {
  switch (place) {
    case MenuPlace::Top: return CCM_INSERTIONPOINTID_PRIMARY_TOP;
    case MenuPlace::New: return CCM_INSERTIONPOINTID_PRIMARY_NEW;
    case MenuPlace::Task: return CCM_INSERTIONPOINTID_PRIMARY_TASK;
    case MenuPlace::View: return CCM_INSERTIONPOINTID_PRIMARY_VIEW;
  }
  return CCM_INSERTIONPOINTID_PRIMARY_TOP;
}

LONG AllowedFlag(MenuPlace place) {
  switch (place) {
    case MenuPlace::Top: return CCM_INSERTIONALLOWED_TOP;
    case MenuPlace::New: return CCM_INSERTIONALLOWED_NEW;
    case MenuPlace::Task: return CCM_INSERTIONALLOWED_TASK;
    case MenuPlace::View: return CCM_INSERTIONALLOWED_VIEW;
  }
  return 0;
}

// The help reference of a topic in the application's help file: "<file>::/online_help/adminguide/<page>", or the
// topic's context number when the row names no page.
CString HelpTopicText(LONG topicId) {
  const CString file = KSL::GetAppHelpFile();
  const KSL::HelpTopic* topic = KSL::FindHelpTopic(topicId);
  if (file.IsEmpty() || !topic) return CString();
  CString text = CString(QFileInfo(QString::fromUtf16(file.GetString())).fileName().toStdU16String()) + u"::/";
  if (topic->target >= 0x10000) {
    text += u"online_help/adminguide/";
    text += reinterpret_cast<const char16_t*>(topic->target);
  } else {
    text.AppendFormat(u"#%ld", static_cast<long>(topic->target));
  }
  return text;
}

}  // namespace

CString LoadExpandedString(UINT id) { return KSL::ExpandProductName(LoadSnapinString(id)); }

CKSToolsData::CKSToolsData(const NodeClass& nodeClass) : class_(nodeClass) {
  if (class_.displayNameId) displayName_ = LoadSnapinString(class_.displayNameId);
  if (class_.descriptionId) description_ = LoadExpandedString(class_.descriptionId);
  scope_.mask = kScopeMask;
  scope_.displayname = MMC_CALLBACK;
  scope_.nImage = scope_.nOpenImage = class_.image;
  scope_.lParam = cookie();
  result_.mask = kResultMask;
  result_.str = MMC_CALLBACK;
  result_.nImage = class_.image;
  result_.lParam = cookie();
}

CKSToolsData::~CKSToolsData() = default;

void CKSToolsData::setNames(const CString& displayName, const CString& description) {
  displayName_ = displayName;
  description_ = description;
}

HRESULT CKSToolsData::Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM, const NodeContext& context,
                             DATA_OBJECT_TYPES) {
  switch (event) {
    case MMCN_DBLCLICK:
      if (context.console) context.console->SelectScopeItem(scope_.ID);
      return S_OK;
    case MMCN_PROPERTY_CHANGE:
      OnPropertyChange(context);
      return S_OK;
    case MMCN_REFRESH:
      return OnRefresh(context);
    case MMCN_SELECT:
      if (HIWORD(arg) && context.console) EnableVerbs(context.console);
      return S_OK;
    case MMCN_SHOW:
      return arg ? OnShow(context) : S_OK;
    case MMCN_CONTEXTHELP: {
      const CString topic = HelpTopicText(class_.helpTopic);
      ComPtr<IDisplayHelp> help;
      if (topic.IsEmpty() || !context.console ||
          FAILED(context.console->QueryInterface(IID_IDisplayHelp, reinterpret_cast<void**>(&help))))
        return S_FALSE;
      return SUCCEEDED(help->ShowTopic(const_cast<LPOLESTR>(topic.GetString()))) ? S_OK : S_FALSE;
    }
    case MMCN_COLUMNS_CHANGED:
      return S_FALSE;
    default:
      return E_NOTIMPL;
  }
}

HRESULT CKSToolsData::EnableVerbs(IConsole* console) const {
  ComPtr<IConsoleVerb> verbs;
  const HRESULT hr = console->QueryConsoleVerb(&verbs);
  if (FAILED(hr) || !verbs) return hr;
  if (class_.verbs & kVerbProperties) verbs->SetVerbState(MMC_VERB_PROPERTIES, ENABLED, TRUE);
  if (class_.verbs & kVerbRefresh) verbs->SetVerbState(MMC_VERB_REFRESH, ENABLED, TRUE);
  if (class_.verbs & kVerbDelete) verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, TRUE);
  return S_OK;
}

HRESULT CKSToolsData::MakePropertiesTheDefault(IConsole* console) {
  ComPtr<IConsoleVerb> verbs;
  if (console && SUCCEEDED(console->QueryConsoleVerb(&verbs)) && verbs) verbs->SetDefaultVerb(MMC_VERB_PROPERTIES);
  return S_FALSE;
}

void CKSToolsData::RefreshItemTexts(IConsole* console) {
  if (!console) return;
  ComPtr<IConsoleNameSpace> nameSpace;
  if (scope_.ID && SUCCEEDED(console->QueryInterface(IID_IConsoleNameSpace, reinterpret_cast<void**>(&nameSpace)))) {
    SCOPEDATAITEM item{};
    item.mask = SDI_STR;
    item.displayname = MMC_CALLBACK;
    item.ID = scope_.ID;
    nameSpace->SetItem(&item);
  }
  ComPtr<IResultData> results;
  if (result_.itemID && SUCCEEDED(console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results)))) {
    RESULTDATAITEM item{};
    item.mask = RDI_STR;
    item.str = MMC_CALLBACK;
    item.itemID = result_.itemID;
    results->SetItem(&item);
    results->UpdateItem(item.itemID);
  }
}

HRESULT CKSToolsData::InsertColumns(IConsole* console) const {
  ComPtr<IHeaderCtrl> header;
  HRESULT hr = console->QueryInterface(IID_IHeaderCtrl, reinterpret_cast<void**>(&header));
  for (size_t i = 0; SUCCEEDED(hr) && i < class_.columns.size(); ++i)
    hr = header->InsertColumn(static_cast<INT>(i), LoadSnapinString(class_.columns[i].title), LVCFMT_LEFT,
                              class_.columns[i].width);
  return hr;
}

HRESULT CKSToolsData::GetScopePaneInfo(SCOPEDATAITEM* item) {
  if (!item) return E_POINTER;
  if (item->mask & SDI_STR) item->displayname = const_cast<LPOLESTR>(displayName_.GetString());
  if (item->mask & SDI_IMAGE) item->nImage = scope_.nImage;
  if (item->mask & SDI_OPENIMAGE) item->nOpenImage = scope_.nOpenImage;
  if (item->mask & SDI_STATE) item->nState = scope_.nState;
  if (item->mask & SDI_PARAM) item->lParam = scope_.lParam;
  return S_OK;
}

HRESULT CKSToolsData::GetResultViewType(LPOLESTR* viewType, LONG* options, const NodeContext&) {
  if (!viewType || !options) return E_POINTER;
  *viewType = nullptr;
  *options = MMC_VIEW_OPTIONS_LEXICAL_SORT;
  return S_FALSE;
}

CString CKSToolsData::ColumnText(int column) const {
  if (column == 0) return displayName_;
  if (column == 1) return description_;
  return CString();
}

HRESULT CKSToolsData::GetResultPaneInfo(RESULTDATAITEM* item) {
  if (!item) return E_POINTER;
  if (item->mask & RDI_STR) {
    // The text must outlive the call: the node keeps the last one asked for.
    static thread_local CString asked;
    asked = ColumnText(item->nCol);
    item->str = const_cast<LPOLESTR>(asked.GetString());
  }
  if (item->mask & RDI_IMAGE) item->nImage = result_.nImage;
  if (item->mask & RDI_PARAM) item->lParam = result_.lParam;
  if ((item->mask & RDI_INDEX) && !item->bScopeItem) item->nIndex = result_.nIndex;
  return S_OK;
}

bool CKSToolsData::IsCommandEnabled(LONG) const { return true; }

HRESULT CKSToolsData::AddMenuItems(IContextMenuCallback* callback, LONG* allowed, DATA_OBJECT_TYPES) {
  if (!callback || !allowed) return E_POINTER;
  for (const MenuItem& entry : class_.menu) {
    if (!(*allowed & AllowedFlag(entry.place))) continue;
    CString name(entry.text);
    CString status = LoadSnapinString(static_cast<UINT>(entry.command));
    CONTEXTMENUITEM item{const_cast<LPWSTR>(name.GetString()),
                         const_cast<LPWSTR>(status.GetString()),
                         entry.command,
                         InsertionPoint(entry.place),
                         entry.grayed || !IsCommandEnabled(entry.command) ? MF_GRAYED : 0,
                         0};
    callback->AddItem(&item);
  }
  return S_OK;
}

HRESULT CKSToolsData::Command(LONG command, const NodeContext& context, DATA_OBJECT_TYPES) {
  const HRESULT hr = OnCommand(command, context);
  return hr == S_FALSE ? S_OK : hr;
}

HRESULT CKSToolsData::CreatePropertyPages(IPropertySheetCallback*, LONG_PTR, const NodeContext&, DATA_OBJECT_TYPES) {
  return E_NOTIMPL;
}

HRESULT CKSToolsData::QueryPagesFor(DATA_OBJECT_TYPES) { return E_NOTIMPL; }

HRESULT CKSToolsData::FillData(USHORT format, std::vector<BYTE>* bytes) {
  if (!bytes) return E_POINTER;
  switch (format) {
    case ClipboardFormats::kNodeType:
      AppendGuid(class_.nodeType, bytes);
      return S_OK;
    case ClipboardFormats::kNodeTypeText: {
      const std::u16string text = CvGuidToString(class_.nodeType);
      AppendText(CString(text.substr(1, text.size() - 2)), bytes);
      return S_OK;
    }
    case ClipboardFormats::kDisplayName:
      AppendText(displayName_, bytes);
      return S_OK;
    case ClipboardFormats::kSnapinClassId:
      AppendGuid(CLSID_KSTools, bytes);
      return S_OK;
    default:
      return DV_E_CLIPFORMAT;
  }
}

HRESULT CKSToolsData::GetDataObject(IDataObject** out, DATA_OBJECT_TYPES type) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CKSToolsDataObject> made(new CKSToolsDataObject(this, type));
  return made->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(out));
}

void CKSToolsData::PrepareView(const NodeContext&) {}
HRESULT CKSToolsData::OnShow(const NodeContext&) { return S_OK; }
HRESULT CKSToolsData::OnRefresh(const NodeContext&) { return S_OK; }
HRESULT CKSToolsData::OnPropertyChange(const NodeContext&) { return S_OK; }
HRESULT CKSToolsData::OnCommand(LONG, const NodeContext&) { return S_FALSE; }

HRESULT CKSToolsData::SetControlbar(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap* toolbars) {
  if (!controlbar || !toolbars || class_.toolbar.empty() || toolbars->count(class_.toolbarId)) return S_OK;
  ComPtr<IUnknown> control;
  HRESULT hr = controlbar->Create(TOOLBAR, owner, &control);
  ComPtr<IToolbar> toolbar;
  if (SUCCEEDED(hr)) hr = control->QueryInterface(IID_IToolbar, reinterpret_cast<void**>(&toolbar));
  if (FAILED(hr)) return E_FAIL;
  std::vector<LONG> commands;
  for (LONG command : class_.toolbar)
    if (command) commands.push_back(command);
  QImage strip = CommandImageStrip(commands);
  hr = toolbar->AddBitmap(static_cast<INT>(commands.size()), &strip, kToolbarImageSize, kToolbarImageSize,
                          0x00C0C0C0);
  std::vector<CString> tooltips;
  tooltips.reserve(class_.toolbar.size());
  std::vector<MMCBUTTON> buttons;
  int image = 0;
  for (LONG command : class_.toolbar) {
    tooltips.push_back(command ? LoadSnapinString(static_cast<UINT>(command)) : CString());
    MMCBUTTON button{command ? image++ : 0,
                     static_cast<INT>(command),
                     static_cast<BYTE>(command ? TBSTATE_ENABLED : 0),
                     command ? TBSTYLE_BUTTON : TBSTYLE_SEP,
                     const_cast<LPOLESTR>(u""),
                     const_cast<LPOLESTR>(tooltips.back().GetString())};
    buttons.push_back(button);
  }
  if (SUCCEEDED(hr)) hr = toolbar->AddButtons(static_cast<INT>(buttons.size()), buttons.data());
  if (FAILED(hr)) return E_FAIL;
  (*toolbars)[class_.toolbarId] = toolbar;
  return S_OK;
}

HRESULT CKSToolsData::ControlbarNotify(IControlbar* controlbar, IExtendControlbar* owner, ToolbarMap* toolbars,
                                       MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, const NodeContext& context,
                                       DATA_OBJECT_TYPES type) {
  HRESULT hr = SetControlbar(controlbar, owner, toolbars);
  if (FAILED(hr)) return hr;
  if (event == MMCN_BTN_CLICK) return Command(static_cast<LONG>(param), context, type);
  if (event != MMCN_SELECT) return E_UNEXPECTED;
  if (!controlbar) return S_OK;
  // Only the selected node's toolbar shows: the others (the node left, an earlier one) are taken down first.
  for (const auto& [id, toolbar] : *toolbars)
    if (!HIWORD(arg) || id != class_.toolbarId) controlbar->Detach(toolbar.Get());
  if (!HIWORD(arg)) return S_OK;
  auto found = toolbars->find(class_.toolbarId);
  if (found == toolbars->end()) return S_OK;
  controlbar->Attach(TOOLBAR, found->second.Get());
  for (LONG command : class_.toolbar) {
    if (!command) continue;
    found->second->SetButtonState(command, ENABLED, IsCommandEnabled(command) ? TRUE : FALSE);
    for (MMC_BUTTON_STATE state : {CHECKED, HIDDEN, INDETERMINATE, BUTTONPRESSED})
      found->second->SetButtonState(command, state, FALSE);
  }
  return S_OK;
}
