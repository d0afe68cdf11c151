#include "CKSDocRef.h"

#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "reference/KsReferenceNames.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <new>

namespace edm {

CKSDocRef::CKSDocRef(IUnknown* module) : CKSEDMBase(0, module) {
  InitModelClass(IID_IKSDocRef, static_cast<IKSDocRef*>(this));
}

void* CKSDocRef::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSDocRef) return static_cast<IKSDocRef*>(this);
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSDocRef::CreateClassInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ComPtr<CKSDocRef> made;
  made.Attach(new (std::nothrow) CKSDocRef(nullptr));
  if (!made) return E_OUTOFMEMORY;
  return made->QueryInterface(iid, out);
}

HRESULT CKSDocRef::CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IKSObject* source,
                             IKSObject* destination, const OLECHAR* displayName, IKSDocRef** out) {
  if (!out) return creator.Raise(E_POINTER);
  *out = nullptr;
  ComPtr<CKSDocRef> made;
  made.Attach(new (std::nothrow) CKSDocRef(module));
  if (!made) return creator.Raise(E_OUTOFMEMORY);
  HRESULT hr = made->InitPersist(nullptr, newObject);
  if (SUCCEEDED(hr)) hr = made->Initialize(source, destination, displayName);
  if (FAILED(hr)) {
    creator.AssignFrom(made->Error());
    creator.Publish();
    return hr;
  }
  *out = made.Detach();
  return S_OK;
}

// The new object was made in the section's transaction: whatever fails here leaves it (and perhaps its link)
// behind, so the transaction is revoked.
HRESULT CKSDocRef::Initialize(IKSObject* source, IKSObject* destination, const OLECHAR* displayName) {
  HRESULT hr = PersistentObject()->PutInternalName(BStr(kDocRefInternalName).Get());
  ComPtr<IKSObject> self;
  if (SUCCEEDED(hr)) hr = PersistentObject()->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&self));
  if (FAILED(hr)) {
    GetSection()->Abort();
    return Error().TakeOver(hr, PersistentObject());
  }
  hr = source->AddRelation(self.Get(), destination, kKsDocRefLink, 1);
  if (FAILED(hr)) {
    GetSection()->Abort();
    return Error().TakeOver(hr, source);
  }
  hr = PersistentObject()->PutDisplayName(BStr(displayName ? displayName : u"").Get());
  if (FAILED(hr)) {
    GetSection()->Abort();
    return Error().TakeOver(hr, PersistentObject());
  }
  return S_OK;
}

HRESULT CKSDocRef::GetClassID(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  OLECHAR buffer[40];
  if (!StringFromGUID2(kKsDocRefClassId, buffer, 40)) return E_OUTOFMEMORY;
  *text = SysAllocString(buffer);
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT CKSDocRef::get_Name(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetInternalName(name), PersistentObject());
}

HRESULT CKSDocRef::get_DisplayName(BSTR* name) {
  if (!name) return Error().Raise(E_POINTER);
  *name = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetDisplayName(name), PersistentObject());
}

HRESULT CKSDocRef::put_DisplayName(BSTR name) {
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->PutDisplayName(BStr(name ? name : u"").Get()), PersistentObject());
}

HRESULT CKSDocRef::get_ID(BSTR* id) {
  if (!id) return Error().Raise(E_POINTER);
  *id = nullptr;
  if (!Bound()) return NotBound();
  return Error().TakeOverFailure(PersistentObject()->GetIDText(id), PersistentObject());
}

HRESULT CKSDocRef::Reserved7() { return Error().Raise(E_NOTIMPL); }

HRESULT CKSDocRef::get_Source(VARIANT* source) { return GetEnd(false, source); }
HRESULT CKSDocRef::get_Destination(VARIANT* destination) { return GetEnd(true, destination); }

HRESULT CKSDocRef::GetEndObject(bool destination, IKSObject** end) {
  if (!end) return Error().Raise(E_POINTER);
  *end = nullptr;
  if (!Bound()) return NotBound();
  const HRESULT hr = destination ? PersistentObject()->GetLinkChild(ObjectId(), end)
                                 : PersistentObject()->GetLinkParent(ObjectId(), end);
  if (hr == KSOM_E_CANNOTGETLINKCHILD || hr == KSOM_E_CANNOTGETLINKPARENT) {
    return Error().Raise(KSEDM_E_NOREFERENCEINTHISCONTEXT);
  }
  if (SUCCEEDED(hr) && !*end) return Error().Raise(KSEDM_E_NOREFERENCEINTHISCONTEXT);
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSDocRef::IsVaultRoot(IKSObject* object, bool* root) {
  *root = false;
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> vaultRoot;
  hr = section->get_RootObject(&vaultRoot);
  if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
  GUID rootId{}, id{};
  hr = vaultRoot->GetID(&rootId);
  if (FAILED(hr)) return Error().TakeOver(hr, vaultRoot.Get());
  hr = object->GetID(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, object);
  *root = rootId == id;
  return S_OK;
}

HRESULT CKSDocRef::GetEnd(bool destination, VARIANT* end) {
  if (!end) return Error().Raise(E_INVALIDARG);
  VariantInit(end);
  if (!Bound()) return NotBound();
  if (destination) {
    // A destination outside the vault is known by its text alone.
    VariantValue external;
    HRESULT hr = PersistentObject()->GetAttribute(BStr(kExternalDestinationPath).Get(), external.Ptr());
    if (SUCCEEDED(hr) && external.Type() == VT_BSTR) {
      external.Detach(end);
      return S_OK;
    }
    Error().ClearErrorInfo();  // a reference class without external ends reads as having none
  }
  ComPtr<IKSObject> object;
  HRESULT hr = GetEndObject(destination, &object);
  if (FAILED(hr)) return hr;
  bool root = false;
  if (FAILED(hr = IsVaultRoot(object.Get(), &root))) return hr;
  if (root) {
    if (!destination) return Error().Raise(E_UNEXPECTED);
    end->vt = VT_NULL;
    return S_OK;
  }
  ComPtr<IDispatch> wrapper;
  hr = object->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, object.Get());
  end->vt = VT_DISPATCH;
  end->pdispVal = wrapper.Detach();
  return S_OK;
}

HRESULT CKSDocRef::get_DocRefType(IDispatch** type) {
  if (!type) return Error().Raise(E_POINTER);
  *type = nullptr;
  if (!Bound()) return NotBound();
  ComPtr<IKSClass> cls;
  HRESULT hr = PersistentObject()->GetClass(&cls);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSObject> classObject;
  hr = KsGetPersistentObjectInterface(this, cls.Get(), &classObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> typeObject;
  hr = classObject->GetUniqueParent(kKsDocRefTypeClassLink, &typeObject);
  if (FAILED(hr)) return Error().TakeOver(hr, classObject.Get());
  ComPtr<IDispatch> wrapper;
  hr = typeObject->GetTypedObject(&wrapper);
  if (FAILED(hr)) return Error().TakeOver(hr, typeObject.Get());
  return Error().Ask(wrapper.Get(), kKsDocRefTypeIid, type);
}

}  // namespace edm
