#include "CKSContext.h"

#include "CLibrary.h"
#include "CKSError.h"
#include "KsPropertyNameIds.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomErrors.h>

const GUID KsContextMetaClassId = {0x67CB6C18, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

CKSContext::CKSContext(CLibrary* library) : CKSEDMBase(IDS_PN_CONTEXTPROPERTYSET, library), library_(library) {}

CKSContext::~CKSContext() = default;

void* CKSContext::GetInterface(REFIID iid) {
  if (iid == IID_IKSContext || iid == IID_IKSContext2 || iid == IID_IKSContext3 || iid == IID_IKSContext4) {
    return static_cast<IKSContext4*>(this);
  }
  if (iid == IID_IKSRoleBasedEnclosure) return static_cast<IKSRoleBasedEnclosure*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSContext::CreateObject(CKSError& error, CLibrary*, IUnknown*, IUnknown*, CKSContext** out) {
  if (out) *out = nullptr;
  return error.Raise(E_NOTIMPL);
}

HRESULT CKSContext::CreateInstance(CKSError& error, CLibrary*, IUnknown*, IUnknown*, IKSContext** out) {
  if (out) *out = nullptr;
  return error.Raise(E_NOTIMPL);
}

HRESULT KsCreateContextWrapper(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                               IKSContext** out) {
  return CKSContext::CreateInstance(error, library, section, object, out);
}

HRESULT KsCreateContext(CKSContext* caller, LONG, IUnknown*, IUnknown*, const OLECHAR*, LONG, IUnknown*, REFGUID,
                        IKSContext** out) {
  if (out) *out = nullptr;
  return caller ? caller->Error().Raise(E_NOTIMPL) : E_NOTIMPL;
}

HRESULT KsCreateSubContext(CKSError& error, CLibrary*, IUnknown*, IUnknown*, const OLECHAR*, LONG, REFGUID,
                           IUnknown*, IKSContext** out) {
  if (out) *out = nullptr;
  return error.Raise(E_NOTIMPL);
}

HRESULT CKSContext::WrapContext(IUnknown*, IKSContext** out) {
  if (out) *out = nullptr;
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::IsRootContext(LONG*) { return Error().Raise(E_NOTIMPL); }

HRESULT CKSContext::WriteFlagsRaw(LONG) { return Error().Raise(E_NOTIMPL); }

HRESULT CKSContext::get_Name(BSTR* name) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_DisplayName(BSTR* name) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::put_DisplayName(BSTR name) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_ID(BSTR* id) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_MyUserContext(IKSContext** context) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_ParentContext(IKSContext** parent) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_IsUserMode(VARIANT_BOOL* userMode) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::GetSubContexts(VARIANT_BOOL contextMode, IDispatch* criteria, LONG option, IDispatch** collection) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::CreateSubContext(BSTR name, LONG flags, IKSClass* cls, IKSContext** context) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::GetContextByID(BSTR idText, IKSContext** context) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::RemoveSubContext(IKSContext* child) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_Security(VARIANT* descriptor) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::put_Security(VARIANT descriptor) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::CheckAccess(LONG* mask) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_Flags(LONG* flags) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::put_Flags(LONG flags) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_CreationDate(DATE* created) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_ContextHost(IDispatch** host) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::GetUserContexts(VARIANT_BOOL contextMode, IDispatch* criteria, LONG option, IDispatch** collection) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::GetUserContext(BSTR user, IKSContext** context) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::GetMyUserContextEx(VARIANT_BOOL own, IKSContext** context) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::GetUserContextEx(BSTR user, VARIANT_BOOL own, IKSContext** context) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_WorkIsolationMode(VARIANT_BOOL* isolated) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::put_WorkIsolationMode(VARIANT_BOOL isolated) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::HandOverObjects(VARIANT idList, IKSContext* target, BSTR comment) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::MoveObjects(VARIANT idList, IKSContext* target) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::AddAssignment(BSTR name, IDispatch* role, IDispatch** assignment) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::GetAssignments(IDispatch** assignments) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::InheritAssignments(IDispatch* enclosure) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::PropagateAssignments() {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::put_InheritFromParent(VARIANT_BOOL inherit) {
  return Error().Raise(E_NOTIMPL);
}

HRESULT CKSContext::get_InheritFromParent(VARIANT_BOOL* inherit) {
  return Error().Raise(E_NOTIMPL);
}
