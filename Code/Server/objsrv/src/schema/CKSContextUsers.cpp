// Creation of contexts and the user contexts below a context.
#include "CKSContext.h"

#include "CKSError.h"
#include "CKSPrivilegedAccess.h"
#include "CKSSimpleContext.h"
#include "KsModelIds.h"
#include "KsPropertyNameIds.h"
#include "KsSchemaRules.h"
#include "KsSiblingSection.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSection.h>

#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr LONG kContextClassKind = 7;
constexpr OLECHAR kSharedUserContext[] = u"*";

// Serialises the creation of missing user contexts in the process: two callers asking for the same user's
// context at once create it once. Recursive: the creation opens a section, which may itself ask for a user
// context on the same thread.
std::recursive_mutex& UserContextCreationLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool ValidContextFlags(LONG flags) { return flags >= 0 && flags < 8 && (flags & 3) != 2; }

// The class the new context is made of: cls's ID, or the schema's built-in context class.
HRESULT ContextClassId(CKSError& error, IKSInternalSection* section, IUnknown* cls, GUID* classId) {
  if (cls) {
    ComPtr<IKSClass> asClass;
    HRESULT hr = error.Ask(cls, IID_IKSClass, &asClass);
    BStr text;
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(asClass->get_ID(&text), asClass.Get());
    if (FAILED(hr)) return hr;
    return error.TakeOverFailure(section->IdFromString(text.Get() ? text.Get() : u"", classId), section);
  }
  ComPtr<IKSMetaStore> metaStore;
  HRESULT hr = section->get_MetaStore(&metaStore);
  if (SUCCEEDED(hr) && !metaStore) hr = KSOM_E_CANNOTGETMETASTORE;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  ComPtr<IKSExtendedMetaStore> bootstrap;
  hr = error.Ask(metaStore.Get(), IID_IKSExtendedMetaStore, &bootstrap);
  if (FAILED(hr)) return hr;
  return error.TakeOverFailure(bootstrap->GetBootstrapClassID(kContextClassKind, classId), bootstrap.Get());
}

// Gives the new context its names: name for both, or names unique among parent's children over link.
HRESULT NameContext(CKSError& error, IKSObject* parent, IKSObject* context, REFGUID link, const OLECHAR* name) {
  BStr internalName(name), displayName(name);
  if (!name) {
    BStr base, displayBase;
    HRESULT hr = error.LoadStringBstr(IDS_PN_NEWCONTEXTNAME, &base);
    if (SUCCEEDED(hr)) hr = error.LoadStringBstr(IDS_PN_NEWCONTEXTDISPLAYNAME, &displayBase);
    if (SUCCEEDED(hr)) hr = error.TakeOverFailure(parent->MakeUniqueName(link, base, &internalName), parent);
    if (SUCCEEDED(hr)) {
      hr = parent->MakeUniqueDisplayName(link, displayBase, displayBase, &displayName);
      error.TakeOverFailure(hr, parent);
    }
    if (FAILED(hr)) return hr;
  }
  HRESULT hr = context->PutInternalName(internalName);
  if (SUCCEEDED(hr)) hr = context->PutDisplayName(displayName);
  return error.TakeOverFailure(hr, context);
}

HRESULT SetValue(CKSError& error, IKSObject* context, const OLECHAR* name, const VariantValue& value) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error.Ask(context, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  BStr text(name);
  return error.TakeOverFailure(extended->SetAttribute(1, 0, text, value.Get()), extended.Get());
}

// The section's root context; a section that has no context path yet is making its root context, which is
// then the new context itself.
HRESULT RootContextIdOf(CKSError& error, IKSInternalSection* section, REFGUID newId, GUID* id) {
  LONG count = 0;
  GUID* ids = nullptr;
  HRESULT hr = section->GetContextIds(&count, &ids);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  *id = count > 0 && ids ? ids[0] : newId;
  CoTaskMemFree(ids);
  return S_OK;
}

// The values a new context is born with: flags, creation moment, kind, version and its path text.
HRESULT InitializeContext(CKSContext* wrapper, IKSInternalSection* section, IKSObject* context, LONG user,
                          LONG flags, REFGUID newId) {
  CKSError& error = wrapper->Error();
  HRESULT hr = wrapper->put_Flags(flags);
  DATE moment = 0;
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(section->get_Moment(&moment), section);
  if (SUCCEEDED(hr)) {
    VariantValue created;
    created.Ptr()->vt = VT_DATE;
    created.Ptr()->date = moment;
    hr = wrapper->PutProperty(IDS_PN_CTX_CREATIONDATE, &created.Get());
  }
  if (SUCCEEDED(hr) && user) hr = SetValue(error, context, u"_USER_CONTEXT", VariantValue(true));
  if (SUCCEEDED(hr)) hr = SetValue(error, context, u"__CONTEXTVERSION", VariantValue(LONG{1}));
  GUID root{};
  if (SUCCEEDED(hr)) hr = RootContextIdOf(error, section, newId, &root);
  CKSSimpleContext path;
  if (SUCCEEDED(hr)) hr = path.SetFromContext(error, static_cast<IKSContext4*>(wrapper), root);
  BStr text;
  if (SUCCEEDED(hr)) hr = path.GetPath(&text);
  if (hr == E_OUTOFMEMORY) return error.Raise(hr);
  if (SUCCEEDED(hr)) {
    VariantValue value(text.Get());
    hr = wrapper->PutProperty(IDS_PN_CONTEXTPATH, &value.Get());
  }
  return hr;
}

HRESULT CreateContextObject(CKSError& error, IKSObject* parent, IKSInternalSection* section, REFGUID link,
                            const OLECHAR* name, IUnknown* cls, REFGUID newId, ComPtr<IKSObject>& made) {
  GUID classId{};
  HRESULT hr = ContextClassId(error, section, cls, &classId);
  if (FAILED(hr)) return hr;
  hr = section->CreateObjectWithId(newId, classId, 0, &made);
  if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  hr = NameContext(error, parent, made.Get(), link, name);
  if (SUCCEEDED(hr)) hr = error.TakeOverFailure(parent->AddRelation(nullptr, made.Get(), link, 1), parent);
  return hr;
}

}  // namespace

HRESULT KsCreateContext(CKSContext* caller, LONG userContext, IUnknown* parent, IUnknown* section,
                        const OLECHAR* name, LONG flags, IUnknown* cls, REFGUID newId, IKSContext** out) {
  if (out) *out = nullptr;
  if (!caller) return E_INVALIDARG;
  CKSError& error = caller->Error();
  if (!parent || !section) return error.Raise(E_INVALIDARG);
  // Invalid flags are refused before anything is made, so that a refusal leaves no object behind.
  if (!ValidContextFlags(flags)) return error.Raise(E_INVALIDARG);
  const GUID& link = userContext ? kKsUserContextLink : kKsSubContextLink;
  ComPtr<IKSObject> parentObject;
  ComPtr<IKSInternalSection> internalSection;
  HRESULT hr = error.Ask(parent, IID_IKSObject, &parentObject);
  if (SUCCEEDED(hr)) hr = error.Ask(section, IID_IKSInternalSection, &internalSection);
  if (FAILED(hr)) return hr;
  if (name) {
    LONG found = 0;
    hr = parentObject->HasChildWithInternalName(link, const_cast<OLECHAR*>(name), 0, nullptr, &found);
    if (FAILED(hr)) return error.TakeOver(hr, parentObject.Get());
    if (found) return error.Raise(KSOM_E_OBJECTEXISTS, 0, name);
  }
  ComPtr<IKSObject> made;
  hr = CreateContextObject(error, parentObject.Get(), internalSection.Get(), link, name, cls, newId, made);
  if (SUCCEEDED(hr)) hr = caller->InitializeObject(internalSection.Get(), made.Get());
  if (SUCCEEDED(hr)) hr = InitializeContext(caller, internalSection.Get(), made.Get(), userContext, flags, newId);
  if (FAILED(hr)) {
    // Whatever was made before the failure must not be committed.
    internalSection->Abort();
    return hr;
  }
  return out ? error.Ask(static_cast<IKSContext4*>(caller), IID_IKSContext, out) : S_OK;
}

HRESULT KsCreateSubContext(CKSError& error, CLibrary* library, IUnknown* parent, IUnknown* section,
                           const OLECHAR* name, LONG flags, REFGUID newId, IUnknown* cls, IKSContext** out) {
  if (out) *out = nullptr;
  ComPtr<CKSContext> creator;
  creator.Attach(new (std::nothrow) CKSContext(library));
  if (!creator) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = KsCreateContext(creator.Get(), 0, parent, section, name, flags, cls, newId, out);
  if (FAILED(hr)) error.AssignFrom(creator->Error());
  return hr;
}

// ---- User contexts.

HRESULT CKSContext::get_MyUserContext(IKSContext** context) { return GetMyUserContextEx(VARIANT_TRUE, context); }

HRESULT CKSContext::GetUserContext(BSTR user, IKSContext** context) {
  return GetUserContextEx(user, VARIANT_TRUE, context);
}

HRESULT CKSContext::GetMyUserContextEx(VARIANT_BOOL own, IKSContext** context) {
  if (!context) return Error().Raise(E_INVALIDARG);
  *context = nullptr;
  HRESULT hr = CheckBoundContext();
  if (FAILED(hr)) return hr;
  BStr user;
  hr = GetSection()->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  return GetUserContextEx(user, own, context);
}

// A caller reaches its own user context and the shared one; another user's private context only with the
// vault's configuration-change privilege or in privileged mode. The caller's own context is named as the
// section spells the caller's name, so that one user never gets two contexts that differ in case.
HRESULT CKSContext::CheckUserContextAccess(BStr* user) {
  if (user->View() == kSharedUserContext) return S_OK;
  BStr caller;
  HRESULT hr = GetSection()->get_User(&caller);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  if (caller.Get() && _wcsicmp(caller.Get(), user->Get()) == 0) {
    *user = std::move(caller);
    return S_OK;
  }
  VARIANT_BOOL privileged = VARIANT_FALSE;
  if (SUCCEEDED(GetSection()->get_IsPrivilegedMode(&privileged)) && privileged) return S_OK;
  return CheckConfigurationChange();
}

HRESULT CKSContext::FindUserContext(const OLECHAR* user, IKSContext** context) {
  ComPtr<IKSObject> child;
  BStr name(user);
  HRESULT hr = PersistentObject()->FindChildByInternalName(kKsUserContextLink, name, &child);
  if (hr == KSOM_E_OBJECTNOTFOUND) return Error().PropagateErrorExpected(hr, hr, PersistentObject());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return WrapContext(child.Get(), context);
}

HRESULT CKSContext::CreateUserContextIn(IKSInternalSection* section, REFGUID newId, const OLECHAR* user) {
  CKSPrivilegedAccess privileged(Error());
  HRESULT hr = privileged.Enter(section);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> here;
  hr = section->OpenObject(ObjectId(), &here);
  if (FAILED(hr)) return Error().TakeOver(hr, section);
  ComPtr<CKSContext> creator;
  creator.Attach(new (std::nothrow) CKSContext(library_));
  if (!creator) return Error().Raise(E_OUTOFMEMORY);
  hr = KsCreateContext(creator.Get(), 1, here.Get(), section, user, 0, nullptr, newId, nullptr);
  if (FAILED(hr)) {
    Error().AssignFrom(creator->Error());
    return hr;
  }
  return Error().TakeOverFailure(section->Commit(), section);
}

// Makes the user context in a section of its own, committed at once, whatever becomes of the caller's
// transaction. A commit that fails there (a full disk) is the caller's failure, not a context missing afterwards.
HRESULT CKSContext::CreateUserContext(const OLECHAR* user) {
  GUID id{};
  HRESULT hr = GetSection()->NewObjectId(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  KsSiblingSection second(Error());
  hr = second.Open(GetSection());
  if (hr == KSOM_E_CANNOTGETMETASTORE) {
    Error().ClearErrorInfo();
    return CreateUserContextIn(GetSection(), id, user);
  }
  if (SUCCEEDED(hr)) hr = CreateUserContextIn(second.Get(), id, user);
  return SUCCEEDED(hr) ? second.End() : hr;
}

HRESULT CKSContext::GetUserContextEx(BSTR user, VARIANT_BOOL own, IKSContext** context) {
  if (!context || !user || !*user) return Error().Raise(E_INVALIDARG);
  *context = nullptr;
  HRESULT hr = CheckBoundContext();
  if (SUCCEEDED(hr)) hr = RefuseInUserContext();
  BStr name(user);
  if (SUCCEEDED(hr)) hr = CheckUserContextAccess(std::addressof(name));
  if (FAILED(hr)) return hr;
  user = name.Get();
  ComPtr<IKSContext> found;
  hr = FindUserContext(user, &found);
  if (hr == KSOM_E_OBJECTNOTFOUND) {
    std::lock_guard<std::recursive_mutex> guard(UserContextCreationLock());
    hr = FindUserContext(user, &found);
    if (hr == KSOM_E_OBJECTNOTFOUND) {
      hr = CreateUserContext(user);
      if (SUCCEEDED(hr)) hr = FindUserContext(user, &found);
    }
  }
  if (FAILED(hr)) return hr;
  if (!own) {
    found = nullptr;
    BStr shared(kSharedUserContext);
    return GetUserContextEx(shared, VARIANT_TRUE, context);
  }
  *context = found.Detach();
  return S_OK;
}
