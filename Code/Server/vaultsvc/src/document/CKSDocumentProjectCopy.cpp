// The document's project-copy values: its project-copy status, concurrent-engineering rule, the master's
// modification time and the reordering comment (in the project-copy property set), and its waiting priority (in
// the document's own set). A value never written reads as its empty value; a stored value of another type is
// unexpected. Values are written on the document's own level. And the project that holds the document.
#include "document/CKSDocument.h"

#include "document/CKSFSObject.h"
#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <vaultsvc/KsFolder.h>

namespace edm {

namespace {

constexpr OLECHAR kProjectCopySet[] = u"ICProjectCopyPropertySet";
constexpr OLECHAR kDocumentSet[] = u"KSDocumentPropertySet";
constexpr OLECHAR kActiveStatus[] = u"_PET2_LOCAL_ACTIVESTATUS";
constexpr OLECHAR kEngineeringRule[] = u"_PET2_LOCAL_CNCE_OPTIONS";
constexpr OLECHAR kMasterModified[] = u"_PET2_LOCAL_MASTERMODIFIED";
constexpr OLECHAR kReorderComment[] = u"_PET0_LOCAL_WPCREORDERCOMMENT";
constexpr OLECHAR kWaitingPriority[] = u"_PET0_LOCAL_WAITINGPCPRIORITY";
constexpr LONG kNoPriority = -1;

}  // namespace

// The stored value of name in set, of type vt or empty (VT_NULL); another type: E_UNEXPECTED.
HRESULT CKSDocument::ReadTyped(const OLECHAR* set, const OLECHAR* name, VARTYPE vt, VARIANT* value) {
  HRESULT hr = NeedBound();
  if (FAILED(hr) || FAILED(hr = ReadProperty(set, name, value))) return hr;
  if (value->vt == VT_EMPTY) value->vt = VT_NULL;
  if (value->vt == VT_NULL || value->vt == vt) return S_OK;
  VariantClear(value);
  return Error().Raise(E_UNEXPECTED);
}

HRESULT CKSDocument::WriteOwn(const OLECHAR* set, const OLECHAR* name, const VARIANT& value) {
  HRESULT hr = NeedBound();
  BStr path;
  if (FAILED(hr) || FAILED(hr = KsPropertyPathOfText(Error(), set, name, &path, nullptr, nullptr))) return hr;
  hr = PersistentObject()->SetAttribute(1, 2, path.Get(), value);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : hr;
}

HRESULT CKSDocument::ReadProjectLong(const OLECHAR* name, LONG* value) {
  if (!value) return Error().Raise(E_POINTER);
  *value = 0;
  VariantValue read;
  HRESULT hr = ReadTyped(kProjectCopySet, name, VT_I4, read.Ptr());
  if (SUCCEEDED(hr) && read.Type() == VT_I4) *value = read.Get().lVal;
  return hr;
}

HRESULT CKSDocument::get_ProjectCopyStatus(LONG* status) {
  return Error().Guard([&] { return ReadProjectLong(kActiveStatus, status); });
}
HRESULT CKSDocument::put_ProjectCopyStatus(LONG status) {
  return Error().Guard([&] { return WriteOwn(kProjectCopySet, kActiveStatus, VariantValue(status).Get()); });
}
HRESULT CKSDocument::get_ConcurrentEngineeringRule(LONG* rule) {
  return Error().Guard([&] { return ReadProjectLong(kEngineeringRule, rule); });
}
HRESULT CKSDocument::put_ConcurrentEngineeringRule(LONG rule) {
  return Error().Guard([&] { return WriteOwn(kProjectCopySet, kEngineeringRule, VariantValue(rule).Get()); });
}

HRESULT CKSDocument::get_MasterModified(DATE* modified) {
  return Error().Guard([&] {
    if (!modified) return Error().Raise(E_POINTER);
    *modified = 0;
    VariantValue read;
    HRESULT hr = ReadTyped(kProjectCopySet, kMasterModified, VT_DATE, read.Ptr());
    if (SUCCEEDED(hr) && read.Type() == VT_DATE) *modified = read.Get().date;
    return hr;
  });
}
HRESULT CKSDocument::put_MasterModified(DATE modified) {
  return Error().Guard([&] {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DATE;
    value.date = modified;
    return WriteOwn(kProjectCopySet, kMasterModified, value);
  });
}

HRESULT CKSDocument::get_WPCReorderComment(BSTR* comment) {
  return Error().Guard([&] {
    if (!comment) return Error().Raise(E_POINTER);
    *comment = nullptr;
    VariantValue read;
    HRESULT hr = ReadTyped(kProjectCopySet, kReorderComment, VT_BSTR, read.Ptr());
    if (FAILED(hr)) return hr;
    *comment = SysAllocString(read.Type() == VT_BSTR && read.Get().bstrVal ? read.Get().bstrVal : u"");
    return *comment ? S_OK : Error().Raise(E_OUTOFMEMORY);
  });
}
HRESULT CKSDocument::put_WPCReorderComment(BSTR comment) {
  return Error().Guard([&] {
    VariantValue value(comment ? comment : u"");
    return WriteOwn(kProjectCopySet, kReorderComment, value.Get());
  });
}

// Only a stored long is a priority: anything else reads as none (-1).
HRESULT CKSDocument::get_WaitingPCPriority(LONG* priority) {
  return Error().Guard([&] {
    if (!priority) return Error().Raise(E_POINTER);
    *priority = kNoPriority;
    HRESULT hr = NeedBound();
    VariantValue read;
    if (FAILED(hr) || FAILED(hr = ReadProperty(kDocumentSet, kWaitingPriority, read.Ptr()))) return hr;
    if (read.Type() == VT_I4) *priority = read.Get().lVal;
    return S_OK;
  });
}
// A negative priority clears it.
HRESULT CKSDocument::put_WaitingPCPriority(LONG priority) {
  return Error().Guard([&] {
    VariantValue value(priority);
    if (priority < 0) {
      value.Clear();
      value.Ptr()->vt = VT_NULL;
    }
    return WriteOwn(kDocumentSet, kWaitingPriority, value.Get());
  });
}

// The ID of the project folder that holds the document: its own folder when that is a project, else the nearest
// project above it; S_FALSE and no ID outside every project.
HRESULT CKSDocument::get_ProjectScopeID(BSTR* id) {
  return Error().Guard([&] {
    if (!id) return Error().Raise(E_POINTER);
    *id = nullptr;
    HRESULT hr = NeedFileSystem();
    ComPtr<IDispatch> parent;
    if (FAILED(hr) || FAILED(hr = FromPart(fileSystem_->get_ParentFolder(&parent)))) return hr;
    if (!parent) return S_FALSE;
    ComPtr<IKSFolder> folder;
    if (FAILED(hr = Error().Ask(parent.Get(), IID_IKSFolder, &folder))) return hr;
    VARIANT_BOOL isProject = VARIANT_FALSE;
    if (FAILED(hr = folder->get_IsProject(&isProject))) return Error().TakeOver(hr, folder.Get());
    ComPtr<IKSFolder> project;
    if (isProject) {
      project = folder;
    } else if (FAILED(hr = folder->GetParentProject(&project))) {
      if (hr != KSEDM_E_FOLDERNOTINPROJECT) return Error().TakeOver(hr, folder.Get());
      Error().ClearErrorInfo();
      return S_FALSE;
    }
    if (!project) return S_FALSE;
    hr = project->get_ID(id);
    return FAILED(hr) ? Error().TakeOver(hr, project.Get()) : hr;
  });
}

}  // namespace edm
