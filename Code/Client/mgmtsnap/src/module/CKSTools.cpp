#include "CKSTools.h"

#include "CKSToolsComponent.h"
#include "CKSToolsDataObject.h"
#include "CMgmtsnapApp.h"
#include "ClipboardFormats.h"
#include "NodeImages.h"
#include "SnapinStrings.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Base/Boundary.h>
#include <Com/ComBase.h>
#include <ComRuntime/Marshal.h>

#include <QFileInfo>

#include <cstring>

namespace {

// The console's special data objects (custom views, multi-selection) are small values, never objects.
bool IsSpecialDataObject(IDataObject* data) {
  const auto value = reinterpret_cast<intptr_t>(data);
  return value >= -10 && value <= 0;
}

}  // namespace

CKSTools::CKSTools() : root_(std::make_unique<CKSToolsRootNode>()), extension_(root_.get()) { CMgmtsnapApp::Get(); }

CKSTools::~CKSTools() = default;

const CvInterfaceEntry* CKSTools::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CKSTools, IComponentData>(IID_IUnknown),
                                           CvEntry<CKSTools, IComponentData>(),
                                           CvEntry<CKSTools, IExtendPropertySheet>(),
                                           CvEntry<CKSTools, IExtendContextMenu>(),
                                           CvEntry<CKSTools, IPersistStreamInit>(),
                                           CvEntryAs<CKSTools, IPersistStreamInit>(IID_IPersist),
                                           CvEntry<CKSTools, ISnapinHelp2>(),
                                           CvEntryAs<CKSTools, ISnapinHelp2>(IID_ISnapinHelp),
                                           CvEndEntry()};
  return table;
}

HRESULT CKSTools::ResolveNode(IDataObject* data, CKSToolsData** node, DATA_OBJECT_TYPES* type) {
  *node = nullptr;
  if (IsSpecialDataObject(data)) return E_NOTIMPL;
  std::vector<BYTE> bytes;
  if (SUCCEEDED(CKSToolsDataObject::Read(data, ClipboardFormats::kNodeType, sizeof(GUID), &bytes)) &&
      std::memcmp(bytes.data(), &kServicesAndApplicationsNodeType, sizeof(GUID)) == 0) {
    extension_.ReadMachineName(data);
    *node = &extension_;
    *type = CCT_UNINITIALIZED;
    return S_OK;
  }
  NodeReference reference;
  const HRESULT hr = CKSToolsDataObject::ReadReference(data, &reference);
  if (FAILED(hr)) return hr;
  *node = reference.node;
  *type = reference.type;
  return *node ? S_OK : E_NOTIMPL;
}

CKSToolsData* CKSTools::NodeOfCookie(MMC_COOKIE cookie) const {
  return cookie ? reinterpret_cast<CKSToolsData*>(cookie) : root_.get();
}

HRESULT CKSTools::Initialize(IUnknown* unknown) {
  return CvComBoundary([&]() -> HRESULT {
    if (!console_) {
      if (!unknown) return E_POINTER;
      HRESULT hr = unknown->QueryInterface(IID_IConsole, reinterpret_cast<void**>(&console_));
      if (FAILED(hr)) return hr;
    }
    ComPtr<IImageList> images;
    if (FAILED(console_->QueryScopeImageList(&images)) || !images || FAILED(KsAddNodeImages(images.Get())))
      return E_UNEXPECTED;
    root_->SetComputer(root_->computerArgument(), console_.Get(), false);
    return S_OK;
  });
}

HRESULT CKSTools::CreateComponent(IComponent** component) {
  return CvComBoundary([&]() -> HRESULT {
    if (!component) return E_POINTER;
    *component = nullptr;
    ComPtr<CKSToolsComponent> made(new CKSToolsComponent(this));
    return made->QueryInterface(IID_IComponent, reinterpret_cast<void**>(component));
  });
}

HRESULT CKSTools::Notify(IDataObject* data, MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) {
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<IDataObject> changed;
    if (event == MMCN_PROPERTY_CHANGE && param) {
      // A page marshalled its node's data object into a stream; the page's sheet is in this process here.
      auto* stream = reinterpret_cast<IStream*>(param);
      CoGetInterfaceAndReleaseStream(stream, IID_IDataObject, reinterpret_cast<void**>(&changed));
      data = changed.Get();
    }
    // A change told without a node is the root's: its computer's tree is read again.
    if (!data && event != MMCN_PROPERTY_CHANGE) return E_POINTER;
    CKSToolsData* node = root_.get();
    DATA_OBJECT_TYPES type = CCT_SCOPE;
    HRESULT hr = data ? ResolveNode(data, &node, &type) : S_OK;
    if (SUCCEEDED(hr)) hr = node->Notify(event, arg, param, Context(), type);
    if (SUCCEEDED(hr)) return hr;
    if (event != MMCN_PROPERTY_CHANGE) return E_NOTIMPL;
    // The changed node is gone: the whole tree is built again.
    Initialize(console_.Get());
    return console_ ? console_->UpdateAllViews(nullptr, 0, 0) : E_UNEXPECTED;
  });
}

HRESULT CKSTools::Destroy() {
  console_ = nullptr;
  return S_OK;
}

HRESULT CKSTools::QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type, IDataObject** data) {
  return CvComBoundary([&]() -> HRESULT { return NodeOfCookie(cookie)->GetDataObject(data, type); });
}

HRESULT CKSTools::GetDisplayInfo(SCOPEDATAITEM* item) {
  return CvComBoundary([&]() -> HRESULT {
    if (!item) return E_POINTER;
    CKSToolsData* node = NodeOfCookie(item->lParam);
    return node ? node->GetScopePaneInfo(item) : E_UNEXPECTED;
  });
}

HRESULT CKSTools::CompareObjects(IDataObject*, IDataObject*) { return E_NOTIMPL; }

HRESULT CKSTools::CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR handle, IDataObject* data) {
  return ForNode(data, [&](CKSToolsData* node, DATA_OBJECT_TYPES type) {
    return node->CreatePropertyPages(callback, handle, Context(), type);
  });
}

HRESULT CKSTools::QueryPagesFor(IDataObject* data) {
  return ForNode(data, [&](CKSToolsData* node, DATA_OBJECT_TYPES type) {
    return node->QueryPagesFor(type);
  });
}

HRESULT CKSTools::AddMenuItems(IDataObject* data, IContextMenuCallback* callback, LONG* allowed) {
  return ForNode(data, [&](CKSToolsData* node, DATA_OBJECT_TYPES type) {
    return node->AddMenuItems(callback, allowed, type);
  });
}

HRESULT CKSTools::Command(LONG command, IDataObject* data) {
  return ForNode(data, [&](CKSToolsData* node, DATA_OBJECT_TYPES type) {
    return node->Command(command, Context(), type);
  });
}

HRESULT CKSTools::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_KSTools;
  return S_OK;
}

HRESULT CKSTools::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

HRESULT CKSTools::Load(IStream* stream) {
  return CvComBoundary([&]() -> HRESULT {
    if (!stream) return E_POINTER;
    dirty_ = false;
    char16_t name[kSavedStateBytes / sizeof(char16_t) + 1] = {};
    ULONG read = 0;
    const HRESULT hr = stream->Read(name, kSavedStateBytes, &read);
    if (FAILED(hr)) return hr;
    if (read != kSavedStateBytes) return E_FAIL;
    root_->SetComputer(name[0] ? name : nullptr, nullptr, false);
    if (console_) Initialize(console_.Get());
    return hr;
  });
}

HRESULT CKSTools::Save(IStream* stream, BOOL clearDirty) {
  return CvComBoundary([&]() -> HRESULT {
    if (!stream) return E_POINTER;
    if (clearDirty) dirty_ = false;
    char16_t name[kSavedStateBytes / sizeof(char16_t)] = {};
    const CString& computer = root_->computer();
    std::memcpy(name, computer.GetString(),
                std::min<size_t>(computer.GetLength(), std::size(name)) * sizeof(char16_t));
    return stream->Write(name, kSavedStateBytes, nullptr);
  });
}

HRESULT CKSTools::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  size->QuadPart = kSavedStateBytes;
  return S_OK;
}

HRESULT CKSTools::InitNew() { return S_OK; }

HRESULT CKSTools::GetHelpTopic(LPOLESTR* topic) {
  if (!topic) return E_POINTER;
  *topic = nullptr;
  const CString& file = CMgmtsnapApp::Get().helpFile();
  if (file.IsEmpty() || !QFileInfo::exists(QString::fromUtf16(file.GetString()))) return S_FALSE;
  *topic = TaskMemoryText(file);
  return *topic ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSTools::GetLinkedTopics(LPOLESTR* topics) {
  if (topics) *topics = nullptr;
  return E_NOTIMPL;
}
