#include "TestComponentData.h"

#include "TestComponent.h"
#include "TestDataObject.h"
#include "TestPropertyPage.h"

#include <Console/PropertyChange.h>

#include <QImage>
#include <QPainter>

#include <cstring>

namespace {

void Log(const std::string& event) { TestSnapinGetProbe()->events.push_back(event); }

LPOLESTR TaskString(const std::u16string& text) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  return out;
}

// Two pictures of 16 by 16: a folder-coloured square and a green one, on magenta as the transparent colour.
QImage Strip() {
  QImage strip(32, 16, QImage::Format_RGB32);
  strip.fill(QColor(255, 0, 255));
  QPainter painter(&strip);
  painter.fillRect(2, 3, 12, 10, QColor(220, 180, 60));
  painter.fillRect(18, 3, 12, 10, QColor(60, 160, 80));
  return strip;
}

}  // namespace

TestComponentData::TestComponentData() {
  nodes_[kRootCookie] = {u"Test Snap-in", -1, 0};
  nodes_[kAlphaCookie] = {u"Alpha", kRootCookie, 0};
  nodes_[kBetaCookie] = {u"Beta", kRootCookie, 0};
  nodes_[kGammaCookie] = {u"Gamma", kAlphaCookie, 0};
  TestSnapinGetProbe()->windowThread = std::this_thread::get_id();
}

const CvInterfaceEntry* TestComponentData::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<TestComponentData, IComponentData>(IID_IUnknown),
                                           CvEntry<TestComponentData, IComponentData>(),
                                           CvEntry<TestComponentData, IExtendContextMenu>(),
                                           CvEntry<TestComponentData, IExtendPropertySheet>(),
                                           CvEntry<TestComponentData, IPersistStreamInit>(),
                                           CvEntryAs<TestComponentData, IPersistStreamInit>(IID_IPersist),
                                           CvEntry<TestComponentData, ISnapinHelp>(),
                                           CvEndEntry()};
  return table;
}

const std::u16string& TestComponentData::name(LPARAM cookie) const {
  static const std::u16string none;
  auto found = nodes_.find(cookie);
  return found == nodes_.end() ? none : found->second.name;
}

void TestComponentData::setName(LPARAM cookie, const std::u16string& name) {
  auto found = nodes_.find(cookie);
  if (found == nodes_.end()) return;
  found->second.name = name;
  TestSnapinGetProbe()->names[cookie] = name;
  dirty_ = true;
}

HRESULT TestComponentData::Initialize(IUnknown* unknown) {
  if (!unknown) return E_POINTER;
  Log("initialize");
  HRESULT hr = unknown->QueryInterface(IID_IConsole2, reinterpret_cast<void**>(&console_));
  if (SUCCEEDED(hr)) hr = unknown->QueryInterface(IID_IConsoleNameSpace2, reinterpret_cast<void**>(&nameSpace_));
  if (FAILED(hr)) return hr;
  TestSnapinGetProbe()->console = console_.Get();
  ComPtr<IImageList> images;
  hr = console_->QueryScopeImageList(&images);
  if (FAILED(hr)) return hr;
  QImage strip = Strip();
  return images->ImageListSetStrip(reinterpret_cast<LONG_PTR*>(&strip), nullptr, 0, 0x00FF00FF);
}

HRESULT TestComponentData::CreateComponent(IComponent** component) {
  if (!component) return E_POINTER;
  ComPtr<TestComponent> made(new TestComponent(this));
  return made->QueryInterface(IID_IComponent, reinterpret_cast<void**>(component));
}

void TestComponentData::insertChildren(LPARAM parent, HSCOPEITEM parentId) {
  for (auto& [cookie, node] : nodes_) {
    if (node.parent != parent) continue;
    bool hasChildren = false;
    for (const auto& [other, child] : nodes_) hasChildren = hasChildren || child.parent == cookie;
    SCOPEDATAITEM item{};
    item.mask = SDI_STR | SDI_PARAM | SDI_PARENT | SDI_IMAGE | SDI_CHILDREN;
    item.displayname = MMC_CALLBACK;
    item.lParam = cookie;
    item.relativeID = parentId;
    item.nImage = 0;
    item.cChildren = hasChildren ? 1 : 0;
    if (SUCCEEDED(nameSpace_->InsertItem(&item))) node.id = item.ID;
  }
}

HRESULT TestComponentData::Notify(IDataObject* data, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) {
  TestSnapinProbe* probe = TestSnapinGetProbe();
  if (event == MMCN_PROPERTY_CHANGE) {
    if (std::this_thread::get_id() != probe->windowThread) ++probe->changesOnOtherThreads;
    Log("property-change " + std::to_string(param));
    // The tree shows the name the page wrote.
    auto found = nodes_.find(param);
    if (found == nodes_.end() || !found->second.id) return S_OK;
    SCOPEDATAITEM item{};
    item.mask = SDI_STR;
    item.displayname = MMC_CALLBACK;
    item.ID = found->second.id;
    return nameSpace_->SetItem(&item);
  }
  if (event != MMCN_EXPAND) return S_FALSE;
  TestItemRef ref;
  if (!TestDataObject::Read(data, &ref)) return E_INVALIDARG;
  Log("expand " + std::to_string(ref.cookie));
  if (!arg) return S_OK;
  if (ref.cookie == kRootCookie) nodes_[kRootCookie].id = static_cast<HSCOPEITEM>(param);
  insertChildren(ref.cookie, static_cast<HSCOPEITEM>(param));
  return S_OK;
}

HRESULT TestComponentData::rebuild(LPARAM cookie) {
  auto found = nodes_.find(cookie);
  if (found == nodes_.end() || !found->second.id || !nameSpace_) return E_INVALIDARG;
  HRESULT hr = nameSpace_->DeleteItem(found->second.id, FALSE);
  if (FAILED(hr)) return hr;
  insertChildren(cookie, found->second.id);
  return S_OK;
}

HRESULT TestComponentData::Destroy() {
  Log("destroy data");
  TestSnapinGetProbe()->console = nullptr;
  nameSpace_ = nullptr;
  console_ = nullptr;
  return S_OK;
}

HRESULT TestComponentData::QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** data) {
  if (!data) return E_POINTER;
  ComPtr<TestDataObject> made(new TestDataObject(cookie, type));
  return made->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(data));
}

HRESULT TestComponentData::GetDisplayInfo(SCOPEDATAITEM* item) {
  if (!item) return E_POINTER;
  auto found = nodes_.find(item->lParam);
  if (found == nodes_.end()) return E_INVALIDARG;
  if (item->mask & SDI_STR) item->displayname = const_cast<LPOLESTR>(found->second.name.c_str());
  return S_OK;
}

HRESULT TestComponentData::CompareObjects(IDataObject* a, IDataObject* b) {
  TestItemRef x, y;
  if (!TestDataObject::Read(a, &x) || !TestDataObject::Read(b, &y)) return E_INVALIDARG;
  return x.cookie == y.cookie && x.type == y.type ? S_OK : S_FALSE;
}

HRESULT TestComponentData::AddMenuItems(IDataObject* data, IContextMenuCallback* callback, LONG* allowed) {
  if (!callback || !allowed) return E_POINTER;
  TestItemRef ref;
  if (!TestDataObject::Read(data, &ref) || ref.type != CCT_SCOPE) return S_OK;
  if (*allowed & CCM_INSERTIONALLOWED_TOP) {
    CONTEXTMENUITEM add{const_cast<LPWSTR>(u"Add Child"),
                        const_cast<LPWSTR>(u"Adds a child node"),
                        kAddChild,
                        CCM_INSERTIONPOINTID_PRIMARY_TOP,
                        0,
                        0};
    callback->AddItem(&add);
  }
  if (*allowed & CCM_INSERTIONALLOWED_TASK) {
    CONTEXTMENUITEM count{const_cast<LPWSTR>(u"Count"),
                          const_cast<LPWSTR>(u"Not available"),
                          kCountTask,
                          CCM_INSERTIONPOINTID_PRIMARY_TASK,
                          MF_GRAYED,
                          0};
    callback->AddItem(&count);
  }
  return S_OK;
}

HRESULT TestComponentData::Command(LONG command, IDataObject* data) {
  TestItemRef ref;
  if (!TestDataObject::Read(data, &ref)) return E_INVALIDARG;
  Log("command " + std::to_string(command) + " " + std::to_string(ref.cookie));
  if (command != kAddChild) return S_FALSE;
  auto parent = nodes_.find(ref.cookie);
  if (parent == nodes_.end()) return E_INVALIDARG;
  const LPARAM cookie = nextCookie_++;
  std::u16string name = u"New ";
  for (char c : std::to_string(cookie)) name += static_cast<char16_t>(c);
  nodes_[cookie] = {name, ref.cookie, 0};
  dirty_ = true;
  SCOPEDATAITEM item{};
  item.mask = SDI_STR | SDI_PARAM | SDI_PARENT | SDI_CHILDREN;
  item.displayname = MMC_CALLBACK;
  item.lParam = cookie;
  item.relativeID = parent->second.id;
  if (parent->second.id && SUCCEEDED(nameSpace_->InsertItem(&item))) nodes_[cookie].id = item.ID;
  return S_OK;
}

HRESULT TestComponentData::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, IDataObject* data) {
  TestItemRef ref;
  if (!callback) return E_POINTER;
  if (!TestDataObject::Read(data, &ref)) return E_INVALIDARG;
  auto shared = std::make_shared<TestPageShared>(this, ref.cookie, handle);
  ComPtr<TestPropertyPage> general(new TestPropertyPage(TestPropertyPage::General, shared));
  ComPtr<TestPropertyPage> details(new TestPropertyPage(TestPropertyPage::Details, shared));
  HRESULT hr = callback->AddPage(general.Get());
  if (SUCCEEDED(hr)) hr = callback->AddPage(details.Get());
  return hr;
}

HRESULT TestComponentData::QueryPagesFor(IDataObject* data) {
  TestItemRef ref;
  return TestDataObject::Read(data, &ref) && ref.cookie != kRootCookie ? S_OK : S_FALSE;
}

HRESULT TestComponentData::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_TestSnapin;
  return S_OK;
}

HRESULT TestComponentData::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

// The state: per node cookie, parent, name length and name; ended by a cookie of -1.
HRESULT TestComponentData::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  for (const auto& [cookie, node] : nodes_) {
    const LONG_PTR head[3] = {cookie, node.parent, static_cast<LONG_PTR>(node.name.size())};
    HRESULT hr = stream->Write(head, sizeof head, nullptr);
    if (SUCCEEDED(hr)) hr = stream->Write(node.name.data(), static_cast<ULONG>(node.name.size() * 2), nullptr);
    if (FAILED(hr)) return hr;
  }
  const LONG_PTR end = -1;
  if (clearDirty) dirty_ = false;
  return stream->Write(&end, sizeof end, nullptr);
}

HRESULT TestComponentData::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  std::map<LPARAM, Node> loaded;
  for (;;) {
    LONG_PTR head[3] = {};
    ULONG read = 0;
    HRESULT hr = stream->Read(head, sizeof head[0], &read);
    if (FAILED(hr) || read != sizeof head[0]) return E_FAIL;
    if (head[0] == -1) break;
    hr = stream->Read(&head[1], sizeof head[0] * 2, &read);
    if (FAILED(hr) || read != sizeof head[0] * 2 || head[2] < 0 || head[2] > 1000) return E_FAIL;
    std::u16string name(static_cast<size_t>(head[2]), u'\0');
    hr = stream->Read(name.data(), static_cast<ULONG>(name.size() * 2), &read);
    if (FAILED(hr) || read != name.size() * 2) return E_FAIL;
    loaded[head[0]] = {name, head[1], 0};
    if (head[0] >= nextCookie_) nextCookie_ = head[0] + 1;
  }
  nodes_ = std::move(loaded);
  dirty_ = false;
  Log("load");
  return S_OK;
}

HRESULT TestComponentData::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  size->QuadPart = 64 * 1024;
  return S_OK;
}

HRESULT TestComponentData::InitNew() {
  Log("init-new");
  return S_OK;
}

HRESULT TestComponentData::GetHelpTopic(LPOLESTR* topic) {
  if (!topic) return E_POINTER;
  *topic = TaskString(u"https://help.invalid/testsnapin/index.html");
  return S_OK;
}
