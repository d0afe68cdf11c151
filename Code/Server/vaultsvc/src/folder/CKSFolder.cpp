// The folder's creation, binding, parts, interface routing and file-system
// methods.
#include "folder/CKSFolder.h"

#include "workflow/CICProjectWorkflow.h"
#include "document/CKSFSObject.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"

#include <Com/ComPtr.h>
#include <Com/OleAuto.h>

#include <new>
#include <utility>

namespace edm {

namespace {

constexpr UINT kIdsFolderPropertySet = 1600; // "KSFolderPropertySet"

// The folder table's IDs, all answered with the one table of IKSFolder9
// (IKSFSObject's included).
const IID *const kFolderChain[] = {
    &IID_IKSFSObject, &IID_IKSFolder,  &IID_IKSFolder2, &IID_IKSFolder3,
    &IID_IKSFolder4,  &IID_IKSFolder5, &IID_IKSFolder6, &IID_IKSFolder7,
    &IID_IKSFolder8,  &IID_IKSFolder9};
const GUID *const kProjectWorkflowChain[] = {
    &kKsProjectWorkflowIid1, &kKsProjectWorkflowIid2, &kKsProjectWorkflowIid3,
    &kKsProjectWorkflowIid4};

template <class T, size_t N> bool InChain(T *const (&chain)[N], REFIID iid) {
  for (T *member : chain) {
    if (*member == iid)
      return true;
  }
  return false;
}

} // namespace

CKSFolder::CKSFolder(IUnknown *module)
    : CKSEDMBase(kIdsFolderPropertySet, module) {
  InitModelClass(IID_IKSFolder9, static_cast<IKSFolder9 *>(this));
}

CKSFolder::~CKSFolder() { ReleaseParts(); }

// ---- Creation

HRESULT CKSFolder::CreateUnbound(IUnknown *module, IKSFolder **out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  auto *folder = new (std::nothrow) CKSFolder(module);
  if (!folder)
    return E_OUTOFMEMORY;
  *out = static_cast<IKSFolder9 *>(folder); // the creation reference
  return S_OK;
}

HRESULT CKSFolder::CreateClassInstance(IUnknown *outer, REFIID iid,
                                       void **out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (outer)
    return CLASS_E_NOAGGREGATION;
  ComPtr<IKSFolder> folder;
  HRESULT hr = CreateUnbound(nullptr, &folder);
  return FAILED(hr) ? hr : folder->QueryInterface(iid, out);
}

HRESULT CKSFolder::WrapObject(IUnknown *module, IUnknown *object,
                              IKSFolder **out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  ComPtr<IKSFolder> folder;
  HRESULT hr = CreateUnbound(module, &folder);
  if (FAILED(hr))
    return hr;
  auto *made =
      static_cast<CKSFolder *>(static_cast<IKSFolder9 *>(folder.Get()));
  if (FAILED(hr = made->InitializeObject(nullptr, object)))
    return hr; // its error stays on the thread
  *out = folder.Detach();
  return S_OK;
}

HRESULT CKSFolder::CreateNew(CKSError &callerError, IUnknown *module,
                             IUnknown *newObject, IUnknown *parent,
                             const OLECHAR *name, IKSFolder **out) {
  if (!out)
    return callerError.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<IKSFolder> folder;
  HRESULT hr = CreateUnbound(module, &folder);
  if (FAILED(hr))
    return callerError.Raise(hr);
  auto *made =
      static_cast<CKSFolder *>(static_cast<IKSFolder9 *>(folder.Get()));
  hr = made->InitializeObject(nullptr, newObject);
  if (SUCCEEDED(hr))
    hr = made->InitializeNew(parent, name);
  if (FAILED(hr)) {
    callerError.AssignFrom(made->Error());
    callerError.Publish();
    return hr;
  }
  *out = folder.Detach();
  return S_OK;
}

// ---- Persistence and parts

HRESULT CKSFolder::GetClassID(BSTR *text) {
  if (!text)
    return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsFolderClassId, buffer, 40))
    return Error().Raise(E_UNEXPECTED);
  *text = SysAllocString(buffer);
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSFolder::InitializeObject(IUnknown *section, IUnknown *object) {
  return Error().Guard([&] {
    if (!object)
      return Error().Raise(E_INVALIDARG);
    HRESULT hr = InitPersist(section, object);
    if (FAILED(hr))
      return hr;
    ReleaseParts();
    return BuildParts();
  });
}

// Every folder carries the project-workflow part; on a folder that is not a
// project its operations answer KSEDM_E_NOTAPROJECTFOLDER.
CICProjectWorkflow *CKSFolder::MakeProjectWorkflowPart() {
  CICProjectWorkflow *part = nullptr;
  return SUCCEEDED(CICProjectWorkflow::Create(
             Error(), static_cast<IKSFolder9 *>(this), Module(), &part))
             ? part
             : nullptr;
}

HRESULT CKSFolder::BuildParts() {
  fileSystem_ = new (std::nothrow)
      CKSFSObject(static_cast<IKSFolder9 *>(this), Module(), true);
  if (!fileSystem_)
    return Error().Raise(E_OUTOFMEMORY);
  HRESULT hr = fileSystem_->InitializeObject(GetSection(), PersistentObject());
  if (FAILED(hr))
    return FromPart(hr);
  projectWorkflow_ = MakeProjectWorkflowPart();
  if (!projectWorkflow_)
    return E_OUTOFMEMORY; // raised by the making
  hr = projectWorkflow_->InitializeObject(GetSection(), PersistentObject());
  if (FAILED(hr)) {
    Error().AssignFrom(projectWorkflow_->Error());
    Error().Publish();
  }
  return hr;
}

void CKSFolder::ReleaseParts() {
  if (fileSystem_)
    std::exchange(fileSystem_, nullptr)->Destroy();
  if (projectWorkflow_)
    std::exchange(projectWorkflow_, nullptr)->Destroy();
}

// ---- Interface routing

void *CKSFolder::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch ||
      InChain(kFolderChain, iid)) {
    return static_cast<IKSFolder9 *>(this);
  }
  if (iid == IID_IKSFSExtendedObject)
    return static_cast<IKSFSExtendedObject *>(this);
  if (iid == IID_IKSSharedFolder)
    return static_cast<IKSSharedFolder *>(this);
  if ((iid == IID_IKSRoleBasedEnclosure || iid == IID_IKSRoleBasedEnclosure2) &&
      IsEnclosure())
    return static_cast<IKSRoleBasedEnclosure2 *>(this);
  if (InChain(kProjectWorkflowChain, iid)) {
    void *face = nullptr;
    // The part's face carries a reference on the folder; GetInterface hands it
    // out uncounted.
    if (!projectWorkflow_ ||
        FAILED(projectWorkflow_->QueryInterface(iid, &face)) || !face)
      return nullptr;
    static_cast<IUnknown *>(face)->Release();
    return face;
  }
  return CKSEDMBase::GetInterface(iid);
}

// ---- Helpers

bool CKSFolder::IsEnclosure() const {
  ComPtr<IUnknown> enclosure;
  return PersistentObject() &&
         SUCCEEDED(PersistentObject()->QueryInterface(
             IID_IKSRoleBasedEnclosure2, reinterpret_cast<void **>(&enclosure)));
}

HRESULT CKSFolder::OwnEnclosure(IKSRoleBasedEnclosure2 **enclosure) {
  *enclosure = nullptr;
  if (!Bound())
    return NotBound();
  return Error().Ask(PersistentObject(), IID_IKSRoleBasedEnclosure2, enclosure);
}

HRESULT CKSFolder::NotBound() {
  return Error().Raise(KSEDM_E_FOLDERNOTINITIALIZED);
}

HRESULT CKSFolder::Pending() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSFolder::NeedFileSystem() {
  return fileSystem_ ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSFolder::FromPart(HRESULT hr) {
  if (FAILED(hr) && fileSystem_) {
    Error().AssignFrom(fileSystem_->Error());
    Error().Publish();
  }
  return hr;
}

// ---- File-system methods

#define KS_TO_FS(Method, Params, Args)                                         \
  HRESULT CKSFolder::Method Params {                                           \
    HRESULT hr = NeedFileSystem();                                             \
    return FAILED(hr) ? hr : FromPart(fileSystem_->Method Args);               \
  }
KS_TO_FS(get_Name, (BSTR * name), (name))
KS_TO_FS(get_DisplayName, (BSTR * name), (name))
KS_TO_FS(put_DisplayName, (BSTR name), (name))
KS_TO_FS(get_IsFolder, (VARIANT_BOOL * isFolder), (isFolder))
KS_TO_FS(get_Created, (DATE * created), (created))
KS_TO_FS(get_CreatedBy, (BSTR * user), (user))
KS_TO_FS(get_Modified, (DATE * modified), (modified))
KS_TO_FS(put_Modified, (DATE modified), (modified))
KS_TO_FS(get_ModifiedBy, (BSTR * user), (user))
KS_TO_FS(put_ModifiedBy, (BSTR user), (user))
KS_TO_FS(get_Size, (LONG * size), (size))
KS_TO_FS(put_Size, (LONG size), (size))
KS_TO_FS(get_ID, (BSTR * id), (id))
KS_TO_FS(get_ParentFolder, (IDispatch * *folder), (folder))
KS_TO_FS(get_Repository, (IDispatch * *repository), (repository))
KS_TO_FS(Move, (IDispatch * target), (target))
KS_TO_FS(get_Path, (BSTR * path), (path))
KS_TO_FS(get_FileType, (BSTR * fileType), (fileType))
KS_TO_FS(put_FileType, (BSTR fileType), (fileType))
KS_TO_FS(get_ImportedFrom, (BSTR * path), (path))
KS_TO_FS(put_ImportedFrom, (BSTR path), (path))
KS_TO_FS(get_CanDelete, (VARIANT_BOOL * canDelete), (canDelete))
KS_TO_FS(get_Archive, (VARIANT_BOOL * archive), (archive))
KS_TO_FS(put_Archive, (VARIANT_BOOL archive), (archive))
KS_TO_FS(Move2, (IDispatch * target, VARIANT_BOOL allowScriptCreate),
         (target, allowScriptCreate))
#undef KS_TO_FS

// A copy is marked for the full-text index as a change of this folder.
HRESULT CKSFolder::Copy(IDispatch *target, IKSFSObject **copy) {
  HRESULT hr = NeedFileSystem();
  if (FAILED(hr) || FAILED(hr = FromPart(fileSystem_->Copy(target, copy))))
    return hr;
  if (!PersistentObject())
    return S_OK;
  hr = PersistentObject()->MarkFullTextUpdated();
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

} // namespace edm
