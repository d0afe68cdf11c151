#include "CKSContext.h"

#include "CKSError.h"
#include "CKSSection.h"
#include "CKSSimpleContext.h"
#include "CLibrary.h"
#include "KsHostClass.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <new>

const GUID KsContextMetaClassId = {0x67CB6C18, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

namespace {

// Flags 0-7 whose two low bits are not exactly 2 (2 and 6 are no valid combination).
bool ValidFlags(LONG flags) { return flags >= 0 && flags < 8 && (flags & 3) != 2; }

}  // namespace

CKSContext::CKSContext(CLibrary* library)
    : CKSMetaObject(IDS_PN_CONTEXTPROPERTYSET, library, KsContextMetaClassId), library_(library) {
  Error().SetInterfaceId(IID_IKSContext3);
  InitTypeInfo(IID_IKSContext4, static_cast<IKSContext4*>(this));
}

CKSContext::~CKSContext() = default;

void* CKSContext::GetInterface(REFIID iid) {
  if (iid == IID_IKSContext || iid == IID_IKSContext2 || iid == IID_IKSContext3 || iid == IID_IKSContext4) {
    return static_cast<IKSContext4*>(this);
  }
  if (iid == IID_IKSRoleBasedEnclosure || iid == IID_IKSRoleBasedEnclosure2) {
    return static_cast<IKSRoleBasedEnclosure2*>(this);
  }
  if (iid == IID_IDispatch) return static_cast<IKSContext4*>(this);
  return CKSMetaObject::GetInterface(iid);
}

HRESULT CKSContext::CreateObject(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                 CKSContext** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSContext> made;
  made.Attach(new (std::nothrow) CKSContext(library));
  if (!made) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitializeObject(section, object);
  if (FAILED(hr)) {
    error.AssignFrom(made->Error());
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSContext::CreateInstance(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                   IKSContext** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  ComPtr<CKSContext> made;
  HRESULT hr = CreateObject(error, library, section, object, &made);
  if (FAILED(hr)) return hr;
  *out = static_cast<IKSContext4*>(made.Detach());
  return S_OK;
}

HRESULT KsCreateContextWrapper(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                               IKSContext** out) {
  ComPtr<IKSContext> made;
  HRESULT hr = CKSContext::CreateInstance(error, library, section, object, &made);
  if (SUCCEEDED(hr) && out) *out = made.Detach();
  return hr;
}

// ---- Helpers.

HRESULT CKSContext::CheckBoundContext() { return PersistentObject() && GetSection() ? S_OK : Error().Raise(E_UNEXPECTED); }

HRESULT CKSContext::IsUserContext(VARIANT_BOOL* user) {
  return KsIsUserContext(Error(), PersistentObject(), user, nullptr);
}

HRESULT CKSContext::RefuseInUserContext() {
  VARIANT_BOOL user = VARIANT_FALSE;
  HRESULT hr = IsUserContext(&user);
  if (FAILED(hr)) return hr;
  return user ? Error().Raise(KSOM_E_NOTINTHISCONTEXT) : S_OK;
}

// The link over which object hangs below its parent: the user-context link for a user context.
HRESULT CKSContext::ParentLinkOf(IUnknown* object, const GUID** link) {
  VARIANT_BOOL user = VARIANT_FALSE;
  HRESULT hr = KsIsUserContext(Error(), object, &user, nullptr);
  if (FAILED(hr)) return hr;
  *link = user ? &kKsUserContextLink : &kKsSubContextLink;
  return S_OK;
}

HRESULT CKSContext::RootContextId(GUID* id) {
  LONG count = 0;
  GUID* ids = nullptr;
  HRESULT hr = GetSection()->GetContextIds(&count, &ids);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (count > 0 && ids) *id = ids[0];
  CoTaskMemFree(ids);
  return count > 0 ? S_OK : Error().Raise(E_UNEXPECTED);
}

HRESULT CKSContext::MarkTransactionFailed(HRESULT hr) {
  if (FAILED(hr) && GetSection()) GetSection()->Abort();
  return hr;
}

HRESULT CKSContext::WrapContext(IUnknown* contextObject, IKSContext** out) {
  if (!out) return Error().Raise(E_INVALIDARG);
  *out = nullptr;
  if (!contextObject) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> object;
  HRESULT hr = Error().Ask(contextObject, IID_IKSObject, &object);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> typed;
  hr = object->GetTypedObject(&typed);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  if (!typed) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(typed.Get(), IID_IKSContext, out);
}

HRESULT CKSContext::IsRootContext(LONG* isRoot) {
  if (!isRoot) return Error().Raise(E_INVALIDARG);
  *isRoot = 0;
  HRESULT hr = CheckBoundContext();
  if (FAILED(hr)) return hr;
  GUID root{};
  hr = RootContextId(&root);
  if (SUCCEEDED(hr)) *isRoot = ObjectId() == root ? 1 : 0;
  return hr;
}

// ---- Names and identity.

HRESULT CKSContext::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundContext();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
  return hr;
}

HRESULT CKSContext::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_INVALIDARG);
  *name = nullptr;
  HRESULT hr = CheckBoundContext();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
  return hr;
}

HRESULT CKSContext::put_DisplayName(BSTR name) {
  HRESULT hr = CheckBoundContext();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->PutDisplayName(name), PersistentObject());
  return hr;
}

HRESULT CKSContext::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_INVALIDARG);
  *id = nullptr;
  HRESULT hr = CheckBoundContext();
  if (SUCCEEDED(hr)) hr = Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
  return hr;
}

HRESULT CKSContext::get_IsUserMode(VARIANT_BOOL* userMode) {
  if (!userMode) return Error().Raise(E_INVALIDARG);
  *userMode = VARIANT_FALSE;
  HRESULT hr = CheckBoundContext();
  return SUCCEEDED(hr) ? IsUserContext(userMode) : hr;
}

HRESULT CKSContext::get_ParentContext(IKSContext** parent) {
  if (!parent) return Error().Raise(E_INVALIDARG);
  *parent = nullptr;
  HRESULT hr = CheckBoundContext();
  const GUID* link = nullptr;
  if (SUCCEEDED(hr)) hr = ParentLinkOf(PersistentObject(), &link);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  hr = PersistentObject()->GetUniqueParent(*link, &object);
  // The root context has no parent: an expected answer, not logged.
  if (FAILED(hr)) return Error().PropagateErrorNoLogFor(KSOM_E_CANNOTGETUNIQUEPARENT, hr, PersistentObject());
  hr = WrapContext(object.Get(), parent);
  return hr == E_NOINTERFACE ? Error().Raise(KSOM_E_CANNOTGETUNIQUEPARENT) : hr;
}

// ---- Sub-contexts.

HRESULT CKSContext::QueryChildren(REFGUID link, VARIANT_BOOL contextMode, IDispatch* criteria, LONG option,
                                  IDispatch** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  HRESULT hr = CheckBoundContext();
  if (SUCCEEDED(hr)) hr = RefuseInUserContext();
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> children;
  hr = PersistentObject()->GetRelationsTableEx(link, GUID_NULL, IID_IKSContext, 0, 0, criteria, option, &children);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (!children) return Error().Raise(E_UNEXPECTED);
  if (contextMode) {
    // Context mode is a switch of the table-view collection of contexts; a collection without it cannot serve,
    // and one that refuses the switch is let go rather than handed out in the wrong mode.
    ComPtr<IKSContextTableViewCollection> switchable;
    hr = Error().Ask(children.Get(), IID_IKSContextTableViewCollection, &switchable);
    if (FAILED(hr)) return hr;
    hr = switchable->put_ContextMode(1);
    if (FAILED(hr)) return Error().TakeOver(hr, switchable.Get());
  }
  return Error().Ask(children.Get(), IID_IDispatch, collection);
}

HRESULT CKSContext::GetSubContexts(VARIANT_BOOL contextMode, IDispatch* criteria, LONG option,
                                   IDispatch** collection) {
  return QueryChildren(kKsSubContextLink, contextMode, criteria, option, collection);
}

HRESULT CKSContext::GetUserContexts(VARIANT_BOOL contextMode, IDispatch* criteria, LONG option,
                                    IDispatch** collection) {
  return QueryChildren(kKsUserContextLink, contextMode, criteria, option, collection);
}

HRESULT CKSContext::CreateSubContext(BSTR name, LONG flags, IKSClass* cls, IKSContext** context) {
  if (context) *context = nullptr;
  HRESULT hr = CheckBoundContext();
  if (SUCCEEDED(hr)) hr = RefuseInUserContext();
  if (FAILED(hr)) return hr;
  GUID id{};
  hr = GetSection()->NewObjectId(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<CKSContext> creator;
  creator.Attach(new (std::nothrow) CKSContext(library_));
  if (!creator) return Error().Raise(E_OUTOFMEMORY);
  hr = KsCreateContext(creator.Get(), 0, PersistentObject(), GetSection(), name, flags, cls, id, context);
  if (FAILED(hr)) Error().AssignFrom(creator->Error());
  return hr;
}

HRESULT CKSContext::GetContextByID(BSTR idText, IKSContext** context) {
  if (!context) return Error().Raise(E_INVALIDARG);
  *context = nullptr;
  HRESULT hr = CheckBoundContext();
  if (SUCCEEDED(hr)) hr = RefuseInUserContext();
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> found;
  hr = GetObjectContextByText(idText, &found);
  if (FAILED(hr)) return hr;
  return Error().Ask(found.Get(), IID_IKSContext, context);
}

// KSOM_E_CONTEXTSTILLACTIVE while objects were last changed in child: a section opened in the child context
// finds them.
HRESULT CKSContext::CheckNoObjectsIn(IKSContext* child) {
  ComPtr<IKSSection> inChild;
  HRESULT hr = GetSection()->CloneSection(child, &inChild);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSObjectQuery> objects;
  hr = inChild->QueryLastContextObjects(-1, &objects);
  if (FAILED(hr)) return Error().TakeOver(hr, inChild.Get());
  LONG count = 0;
  hr = objects->get_Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, objects.Get());
  return count > 0 ? Error().Raise(KSOM_E_CONTEXTSTILLACTIVE) : S_OK;
}

HRESULT CKSContext::UnlinkSubContext(IKSContext* child) {
  ComPtr<IUnknown> childObject;
  HRESULT hr = KsGetPersistentObjectOf(Error(), child, &childObject);
  const GUID* link = nullptr;
  if (SUCCEEDED(hr)) hr = ParentLinkOf(childObject.Get(), &link);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> childAsObject;
  hr = Error().Ask(childObject.Get(), IID_IKSObject, &childAsObject);
  if (FAILED(hr)) return hr;
  if (*link == kKsSubContextLink) {
    // The contexts below the child that go with it are purged; one that would be left behind refuses it.
    LONG below = 0;
    GUID childId{};
    hr = childAsObject->GetChildCount(kKsSubContextLink, &below);
    if (SUCCEEDED(hr) && below > 0) hr = childAsObject->GetID(&childId);
    if (FAILED(hr)) return MarkTransactionFailed(Error().TakeOver(hr, childAsObject.Get()));
    if (below > 0 && FAILED(hr = CKSSection::PurgeContextTree(Error(), GetSection(), childId, false))) {
      return MarkTransactionFailed(hr);
    }
  }
  hr = PersistentObject()->RemoveChild(childAsObject.Get(), *link);
  return MarkTransactionFailed(Error().TakeOverFailure(hr, PersistentObject()));
}

HRESULT CKSContext::RemoveSubContext(IKSContext* child) {
  HRESULT hr = CheckBoundContext();
  if (SUCCEEDED(hr)) hr = RefuseInUserContext();
  if (FAILED(hr)) return hr;
  if (!child) return Error().Raise(E_INVALIDARG);
  hr = CheckNoObjectsIn(child);
  return SUCCEEDED(hr) ? UnlinkSubContext(child) : hr;
}

// ---- Security.

HRESULT CKSContext::ObjectSecurity(IKSObjectSecurity** security) {
  HRESULT hr = CheckBoundContext();
  return SUCCEEDED(hr) ? Error().Ask(PersistentObject(), IID_IKSObjectSecurity, security) : hr;
}

HRESULT CKSContext::get_Security(VARIANT* descriptor) {
  if (!descriptor) return Error().Raise(E_INVALIDARG);
  VariantInit(descriptor);
  ComPtr<IKSObjectSecurity> security;
  HRESULT hr = ObjectSecurity(&security);
  if (FAILED(hr)) return hr;
  hr = security->GetSecurityDescriptor(kKsSecondaryDescriptorKey, descriptor);
  return Error().TakeOverFailure(hr, security.Get());
}

HRESULT CKSContext::put_Security(VARIANT descriptor) {
  ComPtr<IKSObjectSecurity> security;
  HRESULT hr = ObjectSecurity(&security);
  if (FAILED(hr)) return hr;
  hr = security->PutSecurityDescriptor(kKsSecondaryDescriptorKey, &descriptor);
  return Error().TakeOverFailure(hr, security.Get());
}

HRESULT CKSContext::CheckAccess(LONG* mask) {
  if (!mask) return Error().Raise(E_INVALIDARG);
  *mask = 0;
  ComPtr<IKSObjectSecurity> security;
  HRESULT hr = ObjectSecurity(&security);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(security->GetAccessMask(kKsSecondaryDescriptorKey, mask), security.Get());
}

// ---- Flags and dates.

HRESULT CKSContext::ReadFlags(LONG* flags) {
  *flags = 0;
  VariantValue value;
  HRESULT hr = GetProperty(IDS_PN_CTX_FLAGS, value.Ptr());
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_I4) {
    *flags = value.Get().lVal;
  } else if (value.Type() != VT_NULL && value.Type() != VT_EMPTY) {
    return Error().Raise(E_UNEXPECTED);
  }
  return S_OK;
}

HRESULT CKSContext::get_Flags(LONG* flags) {
  if (!flags) return Error().Raise(E_INVALIDARG);
  *flags = 0;
  HRESULT hr = CheckBoundContext();
  return SUCCEEDED(hr) ? ReadFlags(flags) : hr;
}

HRESULT CKSContext::put_Flags(LONG flags) {
  HRESULT hr = CheckBoundContext();
  if (FAILED(hr)) return hr;
  if (!ValidFlags(flags)) return Error().Raise(E_INVALIDARG);
  LONG current = 0;
  hr = ReadFlags(&current);
  return SUCCEEDED(hr) ? WriteFlagsRaw(flags) : hr;
}

HRESULT CKSContext::WriteFlagsRaw(LONG flags) {
  HRESULT hr = CheckBoundContext();
  if (FAILED(hr)) return hr;
  VariantValue value(flags);
  return PutProperty(IDS_PN_CTX_FLAGS, &value.Get());
}

HRESULT CKSContext::get_CreationDate(DATE* created) {
  if (!created) return Error().Raise(E_INVALIDARG);
  *created = 0;
  HRESULT hr = CheckBoundContext();
  if (FAILED(hr)) return hr;
  VariantValue value;
  hr = GetProperty(IDS_PN_CTX_CREATIONDATE, value.Ptr());
  if (FAILED(hr)) return hr;
  if (value.Type() == VT_DATE) {
    *created = value.Get().date;
  } else if (value.Type() != VT_NULL && value.Type() != VT_EMPTY) {
    return Error().Raise(E_UNEXPECTED);
  }
  return S_OK;
}

// ---- Context host.

HRESULT CKSContext::HostProgId(BSTR* progId) {
  LONG root = 0;
  HRESULT hr = IsRootContext(&root);
  VARIANT_BOOL user = VARIANT_FALSE;
  if (SUCCEEDED(hr) && !root) hr = IsUserContext(&user);
  if (FAILED(hr)) return hr;
  IKSInternalSection* section = GetSection();
  if (root) {
    hr = section->get_RootContextHostProgID(progId);
  } else if (user) {
    hr = section->get_UserContextHostProgID(progId);
  } else {
    hr = section->get_ContextHostProgID(progId);
  }
  return Error().TakeOverFailure(hr, section);
}

HRESULT CKSContext::get_ContextHost(IDispatch** host) {
  if (!host) return Error().Raise(E_POINTER);
  *host = nullptr;
  HRESULT hr = CheckBoundContext();
  BStr progId;
  if (SUCCEEDED(hr)) hr = HostProgId(&progId);
  if (FAILED(hr)) return hr;
  if (!progId.Get()) return S_OK;
  if (progId.Empty()) return Error().Raise(KSOM_E_NOCONTEXTHOSTDEFINED);
  ComPtr<IPersistKSContext> made;
  hr = KsCreateHostInstance(Error(), progId.Get(), IID_IPersistKSContext, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  hr = made->InitializeContext(static_cast<IKSContext4*>(this));
  if (FAILED(hr)) return Error().TakeOver(hr, made.Get());
  return Error().Ask(made.Get(), IID_IDispatch, host);
}

// ---- Role-based enclosure: every operation is the persistent object's.

HRESULT CKSContext::OwnEnclosure(IKSRoleBasedEnclosure2** enclosure) {
  *enclosure = nullptr;
  HRESULT hr = CheckBoundContext();
  return SUCCEEDED(hr) ? Error().Ask(PersistentObject(), IID_IKSRoleBasedEnclosure2, enclosure) : hr;
}
