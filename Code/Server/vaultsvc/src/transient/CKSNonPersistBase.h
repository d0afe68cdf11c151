// CKSNonPersistBase: the base of the transient search objects, model objects that are never stored in a vault.
// They live while clients hold them and keep their settings in an in-memory property bag (CKSPropArray) instead of
// a persistent object: named values (names compare exactly, case included; object values are refused). Each is
// made for one section (the user's connection it was made in) and one module (its live-object counter), and gets
// a new object ID of the section at construction, under which it is named "Object_" and the ID text.
//
// A transient object may be a part of another (its delegate): then every reference to it counts on the delegate,
// the interfaces it does not answer itself (IKSNonPersist among them) are the delegate's, and the delegate deletes
// it (Destroy) when it goes. Without a delegate it is an object of its own.
//
// Threads: the apartment of its creator only. Nothing is ever written to the vault.
#pragma once

#include "CKSObjectCounter.h"
#include "edm/CKSPropArray.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomSection.h>
#include <vaultsvc/KsTransient.h>

namespace edm {

// The IUnknown and IDispatch of a class derived from CKSNonPersistBase with interfaces of its own: counting and
// interface lookup are the base's (delegated when the object is a part), dispatch is the shared base's.
#define KS_FORWARD_TO_NONPERSIST                                                                                  \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSNonPersistBase::QueryInterface(riid, ppv); } \
  ULONG AddRef() override { return CKSNonPersistBase::AddRef(); }                                                 \
  ULONG Release() override { return CKSNonPersistBase::Release(); }                                               \
  HRESULT GetTypeInfoCount(UINT* count) override { return CKSBase::GetTypeInfoCount(count); }                     \
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {                                         \
    return CKSBase::GetTypeInfo(index, lcid, info);                                                               \
  }                                                                                                               \
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {              \
    return CKSBase::GetIDsOfNames(riid, names, count, lcid, ids);                                                 \
  }                                                                                                               \
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,              \
                 EXCEPINFO* excep, UINT* argErr) override {                                                       \
    return CKSBase::Invoke(id, riid, lcid, flags, params, result, excep, argErr);                                 \
  }

class CKSNonPersistBase : public CKSObjectCounter, public IKSNonPersist {
 public:
  // A part answers its own interfaces and passes every other request, and its counting, to its delegate.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT* count) override { return CKSBase::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return CKSBase::GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return CKSBase::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* argErr) override {
    return CKSBase::Invoke(id, riid, lcid, flags, params, result, excep, argErr);
  }

  // Deletes a part; only its delegate calls it, when the delegate itself goes.
  void Destroy() { delete this; }

  // IKSNonPersist. The three texts: E_POINTER for a null out pointer, S_OK with null when the object has none,
  // E_UNEXPECTED when something else than a text is kept under the name.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  // E_POINTER for a null value, E_INVALIDARG (no error information) for an object value or a null name.
  HRESULT PutPropertyValue(BSTR name, VARIANT* value) override;
  // E_POINTER for a null out pointer; S_FALSE and VT_NULL for a name never set.
  HRESULT GetPropertyValue(BSTR name, VARIANT* value) override;

  // Typed access by full name, for the derived classes. Readers: a missing value or VT_NULL reads as "", FALSE or
  // 0 (a missing text with S_FALSE); a value of another type gives E_UNEXPECTED (not raised: the caller raises).
  // GetText hands out a new BSTR the caller frees. PutText keeps a null text as "".
  HRESULT GetText(const OLECHAR* name, BSTR* value);
  HRESULT PutText(const OLECHAR* name, const OLECHAR* value);
  HRESULT GetBool(const OLECHAR* name, VARIANT_BOOL* value);
  HRESULT PutBool(const OLECHAR* name, VARIANT_BOOL value);
  HRESULT GetLong(const OLECHAR* name, LONG* value);
  HRESULT PutLong(const OLECHAR* name, LONG value);
  // A moment: 0 is kept as VT_NULL (no moment) and VT_NULL reads 0; S_FALSE when never set.
  HRESULT GetDate(const OLECHAR* name, DATE* value);
  HRESULT PutDate(const OLECHAR* name, DATE value);
  // A copy of the kept value (VT_NULL and S_FALSE when none); PutValue keeps a copy of value.
  HRESULT GetValue(const OLECHAR* name, VARIANT* value);
  HRESULT PutValue(const OLECHAR* name, const VARIANT& value);

  IKSSection* Section() const { return section_.Get(); }
  IUnknown* Module() const { return module_.Get(); }

 protected:
  // delegate: the object this one is a part of (not counted), or null. section: any face of the section, or null
  // (then the object has no ID and no internal name). module: the creating module object, or null.
  CKSNonPersistBase(IUnknown* delegate, IUnknown* section, IUnknown* module);
  ~CKSNonPersistBase() override = default;
  void* GetInterface(REFIID iid) override;
  // The model's dispatch for the class's main interface (calls made on target) and its errors under that ID.
  void InitNonPersistClass(REFIID mainIid, void* target);
  IUnknown* Delegate() const { return delegate_; }

 private:
  // The name texts of IKSNonPersist: a missing value gives null and S_OK.
  HRESULT GetNameText(const OLECHAR* name, BSTR* value);
  void AssignObjectId();

  IUnknown* delegate_;
  ComPtr<IKSSection> section_;
  ComPtr<IUnknown> module_;
  CKSPropArray properties_;
};

// The names of the values every transient object keeps.
inline constexpr OLECHAR kKsNonPersistIdName[] = u"CKSNonPersistBase.ObjectID";
inline constexpr OLECHAR kKsNonPersistInternalName[] = u"CommonPropertySet._INTERNALNAME";
inline constexpr OLECHAR kKsNonPersistDisplayName[] = u"CommonPropertySet._DISPLAYNAME";

}  // namespace edm
