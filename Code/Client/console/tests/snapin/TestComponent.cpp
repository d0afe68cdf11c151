#include "TestComponent.h"

#include "TestComponentData.h"
#include "TestDataObject.h"

#include <QImage>
#include <QPainter>

#include <cstring>

namespace {

void Log(const std::string& event) { TestSnapinGetProbe()->events.push_back(event); }

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

QImage ButtonStrip() {
  QImage strip(32, 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  QPainter painter(&strip);
  painter.fillRect(3, 3, 10, 10, QColor(40, 110, 200));
  painter.fillRect(19, 3, 10, 10, QColor(200, 60, 40));
  return strip;
}

// A result item's cookie: 1000 + 10 * node + number.
LPARAM ItemCookie(LPARAM node, int number) { return 1000 + 10 * node + number; }

}  // namespace

TestComponent::TestComponent(TestComponentData* owner) : owner_(owner) {}

const CvInterfaceEntry* TestComponent::Table() {
  static const CvInterfaceEntry table[] = {
      CvEntryAs<TestComponent, IComponent>(IID_IUnknown), CvEntry<TestComponent, IComponent>(),
      CvEntry<TestComponent, IExtendContextMenu>(), CvEntry<TestComponent, IExtendControlbar>(), CvEndEntry()};
  return table;
}

HRESULT TestComponent::Initialize(IConsole* console) {
  if (!console) return E_POINTER;
  HRESULT hr = console->QueryInterface(IID_IConsole2, reinterpret_cast<void**>(&console_));
  if (SUCCEEDED(hr)) hr = console->QueryInterface(IID_IResultData, reinterpret_cast<void**>(&results_));
  if (SUCCEEDED(hr)) hr = console->QueryInterface(IID_IHeaderCtrl2, reinterpret_cast<void**>(&header_));
  return hr;
}

HRESULT TestComponent::show(LPARAM cookie) {
  Log("show " + std::to_string(cookie));
  if (cookie == kBetaCookie) {
    ComPtr<IUnknown> view;
    ComPtr<IMessageView> message;
    HRESULT hr = console_->QueryResultView(&view);
    if (SUCCEEDED(hr)) hr = view->QueryInterface(IID_IMessageView, reinterpret_cast<void**>(&message));
    if (FAILED(hr)) return hr;
    message->SetTitleText(u"Beta has no list");
    message->SetBodyText(u"This node shows a message instead of items.");
    return message->SetIcon(Icon_Information);
  }
  header_->InsertColumn(0, u"Name", LVCFMT_LEFT, 180);
  header_->InsertColumn(1, u"Size", LVCFMT_RIGHT, 90);
  for (int number = 1; number <= 2; ++number) {
    const LPARAM item = ItemCookie(cookie, number);
    if (!items_.count(item)) items_[item] = u"Item " + Wide(std::to_string(number));
    RESULTDATAITEM row{};
    row.mask = RDI_STR | RDI_PARAM | RDI_IMAGE;
    row.str = MMC_CALLBACK;
    row.lParam = item;
    row.nImage = 1;
    HRESULT hr = results_->InsertItem(&row);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT TestComponent::select(IDataObject* data, bool scope, bool selected) {
  TestItemRef ref;
  if (!TestDataObject::Read(data, &ref)) return E_INVALIDARG;
  Log(std::string("select ") + (scope ? "scope " : "result ") + std::to_string(ref.cookie) +
      (selected ? " on" : " off"));
  if (!selected) return S_OK;
  ComPtr<IConsoleVerb> verbs;
  HRESULT hr = console_->QueryConsoleVerb(&verbs);
  if (FAILED(hr)) return hr;
  verbs->SetVerbState(MMC_VERB_REFRESH, ENABLED, TRUE);
  if (scope && ref.cookie != kRootCookie) verbs->SetVerbState(MMC_VERB_PROPERTIES, ENABLED, TRUE);
  return S_OK;
}

HRESULT TestComponent::Notify(IDataObject* data, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) {
  TestItemRef ref;
  switch (event) {
    case MMCN_ADD_IMAGES: {
      QImage strip = ButtonStrip();
      auto* images = reinterpret_cast<IImageList*>(arg);
      return images ? images->ImageListSetStrip(reinterpret_cast<LONG_PTR*>(&strip), nullptr, 0, 0x00FF00FF)
                    : E_POINTER;
    }
    case MMCN_SHOW:
      if (!TestDataObject::Read(data, &ref)) return E_INVALIDARG;
      if (!arg) {
        Log("hide " + std::to_string(ref.cookie));
        return S_OK;
      }
      return show(ref.cookie);
    case MMCN_SELECT:
      return select(data, (arg & 0xFFFF) != 0, ((arg >> 16) & 0xFFFF) != 0);
    case MMCN_REFRESH:
      Log("refresh");
      if (TestDataObject::Read(data, &ref) && ref.type == CCT_SCOPE && owner_) return owner_->rebuild(ref.cookie);
      return S_OK;
    case MMCN_DBLCLICK:
      Log("double-click");
      return S_FALSE;
    case MMCN_VIEW_CHANGE:
      Log("view-change " + std::to_string(param));
      return S_OK;
    case MMCN_CONTEXTHELP: {
      TestDataObject::Read(data, &ref);
      ComPtr<IDisplayHelp> help;
      HRESULT hr = console_->QueryInterface(IID_IDisplayHelp, reinterpret_cast<void**>(&help));
      if (FAILED(hr)) return hr;
      std::u16string topic = u"https://help.invalid/testsnapin/node" + Wide(std::to_string(ref.cookie)) + u".html";
      TestSnapinGetProbe()->lastTopic = topic;
      return help->ShowTopic(topic.data());
    }
    default:
      return S_FALSE;
  }
}

HRESULT TestComponent::Destroy(MMC_COOKIE) {
  Log("destroy component");
  toolbar_ = nullptr;
  controlbar_ = nullptr;
  header_ = nullptr;
  results_ = nullptr;
  console_ = nullptr;
  owner_ = nullptr;
  return S_OK;
}

HRESULT TestComponent::QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** data) {
  if (!data) return E_POINTER;
  ComPtr<TestDataObject> made(new TestDataObject(cookie, type));
  return made->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(data));
}

HRESULT TestComponent::GetResultViewType(MMC_COOKIE cookie, LPOLESTR* viewType, LONG* options) {
  if (!viewType || !options) return E_POINTER;
  *viewType = nullptr;
  *options = 0;
  // The root lists only its own items, not its child nodes.
  if (cookie == kRootCookie) *options = MMC_VIEW_OPTIONS_EXCLUDE_SCOPE_ITEMS_FROM_LIST;
  if (cookie != kBetaCookie) return S_FALSE;
  return StringFromCLSID(CLSID_MessageView, viewType);
}

HRESULT TestComponent::GetDisplayInfo(RESULTDATAITEM* item) {
  if (!item) return E_POINTER;
  if (item->bScopeItem) {
    text_ = item->nCol == 0 && owner_ ? owner_->name(item->lParam) : u"(node)";
  } else {
    auto found = items_.find(item->lParam);
    if (found == items_.end()) return E_INVALIDARG;
    text_ = item->nCol == 0 ? found->second : Wide(std::to_string(item->lParam % 10 * 1024)) + u" KB";
    if (item->mask & RDI_IMAGE) item->nImage = 1;
  }
  item->str = text_.data();
  return S_OK;
}

HRESULT TestComponent::CompareObjects(IDataObject* a, IDataObject* b) {
  TestItemRef x, y;
  if (!TestDataObject::Read(a, &x) || !TestDataObject::Read(b, &y)) return E_INVALIDARG;
  return x.cookie == y.cookie && x.type == y.type ? S_OK : S_FALSE;
}

HRESULT TestComponent::AddMenuItems(IDataObject* data, IContextMenuCallback* callback, LONG* allowed) {
  TestItemRef ref;
  if (!callback || !allowed) return E_POINTER;
  if (!TestDataObject::Read(data, &ref) || ref.type != CCT_RESULT) return S_OK;
  CONTEXTMENUITEM mark{const_cast<LPWSTR>(u"Mark Item"),
                       const_cast<LPWSTR>(u"Marks the item with a star"),
                       kMarkItem,
                       CCM_INSERTIONPOINTID_PRIMARY_TOP,
                       0,
                       0};
  return callback->AddItem(&mark);
}

HRESULT TestComponent::Command(LONG command, IDataObject* data) {
  TestItemRef ref;
  if (!TestDataObject::Read(data, &ref)) return E_INVALIDARG;
  Log("command " + std::to_string(command) + " " + std::to_string(ref.cookie));
  if (command != kMarkItem || !items_.count(ref.cookie)) return S_FALSE;
  items_[ref.cookie] += u" *";
  HRESULTITEM id = 0;
  HRESULT hr = results_->FindItemByLParam(ref.cookie, &id);
  return SUCCEEDED(hr) ? results_->UpdateItem(id) : hr;
}

HRESULT TestComponent::SetControlbar(IControlbar* controlbar) {
  if (!controlbar) {
    Log("controlbar released");
    toolbar_ = nullptr;
    controlbar_ = nullptr;
    return S_OK;
  }
  controlbar_ = controlbar;
  ComPtr<IUnknown> control;
  HRESULT hr = controlbar->Create(TOOLBAR, this, &control);
  if (SUCCEEDED(hr)) hr = control->QueryInterface(IID_IToolbar, reinterpret_cast<void**>(&toolbar_));
  if (FAILED(hr)) return hr;
  QImage strip = ButtonStrip();
  hr = toolbar_->AddBitmap(2, &strip, 16, 16, 0x00FF00FF);
  MMCBUTTON buttons[2] = {
      {0, kButtonRefresh, TBSTATE_ENABLED, TBSTYLE_BUTTON, const_cast<LPOLESTR>(u"Refresh"),
       const_cast<LPOLESTR>(u"Refresh the node")},
      {1, kButtonMark, TBSTATE_ENABLED, TBSTYLE_BUTTON, const_cast<LPOLESTR>(u"Mark"),
       const_cast<LPOLESTR>(u"Mark the node")},
  };
  if (SUCCEEDED(hr)) hr = toolbar_->AddButtons(2, buttons);
  return hr;
}

HRESULT TestComponent::ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) {
  if (event == MMCN_BTN_CLICK) {
    TestItemRef ref;
    TestDataObject::Read(reinterpret_cast<IDataObject*>(arg), &ref);
    Log("button " + std::to_string(param) + " " + std::to_string(ref.cookie));
    return S_OK;
  }
  if (event != MMCN_SELECT || !controlbar_ || !toolbar_) return S_FALSE;
  const bool selected = ((arg >> 16) & 0xFFFF) != 0;
  return selected ? controlbar_->Attach(TOOLBAR, toolbar_.Get()) : controlbar_->Detach(toolbar_.Get());
}
