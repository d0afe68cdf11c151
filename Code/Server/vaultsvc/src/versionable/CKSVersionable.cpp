#include "versionable/CKSVersionable.h"

#include "workflow/CKSDocumentConfigurableWorkflow.h"

#include "KsVersionableNames.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

#include <new>

namespace edm {

namespace {

// State flag of a persistent object whose content was taken over from another of its revisions.
constexpr LONG kRevertedFlag = 0x2;

bool IsUnset(const VARIANT& value) { return value.vt == VT_EMPTY || value.vt == VT_NULL; }

}  // namespace

CKSVersionable::CKSVersionable(IUnknown* owner, IUnknown* module, LONG versioningFlag)
    : CKSWorkflowPart(owner, module, kIdsVersionablePropertySet, KSEDM_E_DOCUMENTNOTINITIALIZED),
      versioningFlag_(versioningFlag) {
  InitModelClass(IID_IKSVersionable9, static_cast<IKSVersionable9*>(this));
}

HRESULT CKSVersionable::Create(CKSError& callerError, IUnknown* owner, IUnknown* module, LONG versioningFlag,
                               CKSVersionable** part) {
  if (!part) return callerError.Raise(E_POINTER);
  *part = nullptr;
  if (!owner) return callerError.Raise(E_INVALIDARG);
  *part = new (std::nothrow) CKSVersionable(owner, module, versioningFlag);
  return *part ? S_OK : callerError.Raise(E_OUTOFMEMORY);
}

HRESULT CKSVersionable::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The document's identity: a client comparing IUnknown pointers must find the document it asked.
  if (riid == IID_IUnknown) return Owner()->QueryInterface(riid, ppv);
  if (riid == IID_IDispatch || riid == IID_IKSVersionable || riid == IID_IKSVersionable2 ||
      riid == IID_IKSVersionable3 || riid == IID_IKSVersionable4 || riid == IID_IKSVersionable5 ||
      riid == IID_IKSVersionable6 || riid == IID_IKSVersionable7 || riid == IID_IKSVersionable8 ||
      riid == IID_IKSVersionable9) {
    *ppv = static_cast<IKSVersionable9*>(this);
  } else if (riid == IID_IKSContextAwareObject || riid == IID_IKSContextAwareObject2) {
    *ppv = static_cast<IKSContextAwareObject2*>(this);
  } else if (riid == IID_IPersistKSObject) {
    *ppv = static_cast<IPersistKSObject*>(this);
  } else if (riid == IID_ISupportErrorInfo || riid == IID_IErrorInfo) {
    // The part's own failures are described by its own error object.
    return CKSBase::QueryInterface(riid, ppv);
  } else {
    return Owner()->QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// ---- Helpers

HRESULT CKSVersionable::CheckCall(const void* out) {
  if (!out) return Error().Raise(E_INVALIDARG);
  return Bound() ? S_OK : NotBound();
}

HRESULT CKSVersionable::NotYetAvailable() { return Bound() ? Error().Raise(E_NOTIMPL) : NotBound(); }

HRESULT CKSVersionable::ReadString(UINT nameId, BSTR* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = nullptr;
  if (!Bound()) return NotBound();
  return GetPropertyString(nameId, value);
}

HRESULT CKSVersionable::ReadDate(UINT nameId, DATE* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = 0;
  if (!Bound()) return NotBound();
  return GetPropertyDate(nameId, value);
}

HRESULT CKSVersionable::ReadRaw(UINT nameId, VARIANT* value) {
  if (!Bound()) return NotBound();
  return GetProperty(nameId, value);
}

HRESULT CKSVersionable::WriteNull(UINT nameId) {
  VARIANT value;
  value.vt = VT_NULL;
  return PutProperty(nameId, &value);
}

HRESULT CKSVersionable::UserName(BSTR* user) {
  HRESULT hr = GetSection()->get_User(user);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSVersionable::Abandon(HRESULT hr) {
  if (GetSection()) GetSection()->Abort();  // nothing of a half-made change is kept
  return hr;
}

// ---- Revision number and name

HRESULT CKSVersionable::get_VersionNr(BSTR* number) {
  if (!number) return Error().Raise(E_INVALIDARG);
  *number = nullptr;
  VariantValue value;
  HRESULT hr = ReadRaw(kIdsVersionNumber, value.Ptr());
  if (FAILED(hr)) return hr;
  BStr text;
  if (IsUnset(value.Get())) {
    text.Attach(SysAllocString(u""));
  } else {
    VariantValue converted;
    hr = VariantChangeType(converted.Ptr(), value.Ptr(), 0, VT_BSTR);
    if (FAILED(hr)) return Error().Raise(hr);
    VARIANT out;
    converted.Detach(&out);
    text.Attach(out.bstrVal);
  }
  if (!text.Get()) return Error().Raise(E_OUTOFMEMORY);
  if (!text.Empty()) {
    BStr separator;
    hr = RevisionSeparator(&separator);
    if (FAILED(hr)) return hr;
    // A number ends in separators while a level is still open ("A.." reads "A"); one character stays.
    if (!separator.Empty()) {
      const char16_t mark = separator.View()[0];
      std::u16string_view view = text.View();
      size_t length = view.size();
      while (length > 1 && view[length - 1] == mark) --length;
      if (length != view.size()) {
        BStr trimmed{view.substr(0, length)};
        if (!trimmed.Get()) return Error().Raise(E_OUTOFMEMORY);
        text = std::move(trimmed);
      }
    }
  }
  *number = text.Detach();
  return S_OK;
}

HRESULT CKSVersionable::put_VersionNr(BSTR number) {
  if (!Bound()) return NotBound();
  if (!number) return Error().Raise(E_INVALIDARG);
  return PutPropertyString(kIdsVersionNumber, number);
}

HRESULT CKSVersionable::get_VersionName(BSTR* name) { return ReadString(kIdsVersionName, name); }

HRESULT CKSVersionable::put_VersionName(BSTR name) {
  if (!Bound()) return NotBound();
  return PutPropertyString(kIdsVersionName, name);
}

// ---- What the object layer knows of the version

HRESULT CKSVersionable::get_VersionDate(DATE* date) {
  HRESULT hr = CheckCall(date);
  if (FAILED(hr)) return hr;
  *date = 0;
  hr = PersistentObject()->GetContextMoment(date);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSVersionable::get_ViewMoment(DATE* moment) {
  HRESULT hr = CheckCall(moment);
  if (FAILED(hr)) return hr;
  *moment = 0;
  hr = PersistentObject()->GetContextValue(moment);
  return FAILED(hr) ? Error().TakeOver(hr, PersistentObject()) : S_OK;
}

HRESULT CKSVersionable::get_IsReverted(VARIANT_BOOL* reverted) {
  HRESULT hr = CheckCall(reverted);
  if (FAILED(hr)) return hr;
  *reverted = VARIANT_FALSE;
  LONG flags = 0;
  hr = PersistentObject()->GetStateFlags(&flags);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *reverted = (flags & kRevertedFlag) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CKSVersionable::ObjectVersionInfo(VARIANT, VARIANT* info) {
  if (info) VariantInit(info);
  // The object layer reserves the operation without offering it.
  return NotYetAvailable();
}

HRESULT CKSVersionable::get_ObjectIdText(BSTR* id) {
  HRESULT hr = CheckCall(id);
  if (FAILED(hr)) return hr;
  *id = nullptr;
  GUID itemId{};
  hr = PersistentObject()->GetItemId(&itemId);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  hr = GetSection()->IdToString(itemId, id);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

HRESULT CKSVersionable::ContextVersions(IUnknown** versions) {
  HRESULT hr = CheckCall(versions);
  if (FAILED(hr)) return hr;
  *versions = nullptr;
  ComPtr<IEnumKSLINK> links;
  hr = PersistentObject()->EnumRevisions(&links);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *versions = links.Detach();
  return S_OK;
}

HRESULT CKSVersionable::CurrentContextPath(BSTR* path) {
  HRESULT hr = CheckCall(path);
  if (FAILED(hr)) return hr;
  *path = nullptr;
  hr = GetSection()->get_ContextPath(path);
  return FAILED(hr) ? Error().TakeOver(hr, GetSection()) : S_OK;
}

// ---- Revision state

HRESULT CKSVersionable::get_IsUnderRevision(VARIANT_BOOL* underRevision) {
  HRESULT hr = CheckCall(underRevision);
  if (FAILED(hr)) return hr;
  return GetPropertyBool(kIdsIsUnderRevision, underRevision);
}

HRESULT CKSVersionable::get_UnderRevisionBy(BSTR* user) { return ReadString(kIdsUnderRevisionBy, user); }

HRESULT CKSVersionable::get_IsUnderRevisionByMe(VARIANT_BOOL* mine) {
  HRESULT hr = CheckCall(mine);
  if (FAILED(hr)) return hr;
  *mine = VARIANT_FALSE;
  VARIANT_BOOL underRevision = VARIANT_FALSE;
  if (FAILED(hr = GetPropertyBool(kIdsIsUnderRevision, &underRevision))) return hr;
  if (!underRevision) return S_OK;
  BStr holder, user;
  if (FAILED(hr = GetPropertyString(kIdsUnderRevisionBy, &holder))) return hr;
  if (FAILED(hr = UserName(&user))) return hr;
  if (CvICompare(holder.View(), user.View()) == 0) {
    *mine = VARIANT_TRUE;
    return S_OK;
  }
  bool todo = false;
  if (FAILED(hr = IsToDoPersonOfWorkflow(&todo))) return hr;
  *mine = todo ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The document's configurable workflow is a part of its own, which names the to-do persons of the document's
// state: while that workflow runs, its to-do persons work on the revision too. A document without the part (or a
// test's stand-in) runs none.
HRESULT CKSVersionable::IsToDoPersonOfWorkflow(bool* todo) {
  *todo = false;
  ComPtr<IKSDocumentConfigurableWorkflow2> face;
  if (FAILED(Owner()->QueryInterface(IID_IKSDocumentConfigurableWorkflow2, reinterpret_cast<void**>(&face)))) {
    return S_OK;
  }
  auto* workflow = static_cast<CKSDocumentConfigurableWorkflow*>(face.Get());
  bool running = false;
  HRESULT hr = workflow->GetWorkflowFlags(&running, nullptr);
  if (SUCCEEDED(hr) && running) hr = workflow->IsToDoPerson(nullptr, todo, nullptr);
  if (FAILED(hr)) {
    Error().AssignFrom(workflow->Error());
    Error().Publish();
  }
  return hr;
}

HRESULT CKSVersionable::get_ContextPath(BSTR* path) { return ReadString(kIdsContextPath, path); }
HRESULT CKSVersionable::get_SubmitReleaseContext(BSTR* path) { return ReadString(kIdsSubmitReleaseContext, path); }
HRESULT CKSVersionable::get_SubmitReleasePerson(BSTR* user) { return ReadString(kIdsSubmitReleasePerson, user); }
HRESULT CKSVersionable::get_SubmitReleaseDateTime(DATE* date) { return ReadDate(kIdsSubmitReleaseDateTime, date); }
HRESULT CKSVersionable::get_SubmitPerson(BSTR* user) { return ReadString(kIdsSubmitPerson, user); }
HRESULT CKSVersionable::get_SubmitDateTime(DATE* date) { return ReadDate(kIdsSubmitDateTime, date); }
HRESULT CKSVersionable::get_WorkAreaPath(BSTR* path) { return ReadString(kIdsWorkPackagePath, path); }
HRESULT CKSVersionable::get_SubmittedFromToDoListOf(BSTR* user) {
  return ReadString(kIdsSubmittedFromToDoListOf, user);
}
HRESULT CKSVersionable::get_WorkingCopyCreatedBy(BSTR* user) { return ReadString(kIdsWorkingCopyCreatedBy, user); }

HRESULT CKSVersionable::SetUnderRevisionBy(const OLECHAR* user) {
  if (!Bound()) return NotBound();
  return user ? PutPropertyString(kIdsUnderRevisionBy, user) : WriteNull(kIdsUnderRevisionBy);
}

// ---- Operations the object layer does not offer

HRESULT CKSVersionable::Reserved35() { return NotYetAvailable(); }
HRESULT CKSVersionable::Reserved37() { return NotYetAvailable(); }

}  // namespace edm
