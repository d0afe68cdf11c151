// CKSLookupList: the typed wrapper of a lookup list, a named list of permitted text values that property
// definitions can refer to. Each value is an object named by its text, linked below the list; the list has two
// privileges (edit, enter unlisted values) named after it.
//
// IKSLookupList and IKSLookupList2 are one part. An unbound wrapper answers E_UNEXPECTED; failures of the
// section and the persistent objects are taken over. Used on its apartment's thread.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"

#include <objsrv/KsomSchema.h>

class CLibrary;
class CKSError;
struct IKSEngineQuery;

extern const GUID KsLookupListMetaClassId;  // {67CB6D34-B4AD-11D0-A75C-002018345407}
// The link from a list to each of its values.
extern const GUID KsLookupValueLink;        // {04750739-ED4F-11D0-B37E-000000000000}

class CKSLookupList final : public CKSMetaObject, public IKSLookupList2 {
 public:
  explicit CKSLookupList(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  static HRESULT CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSLookupList** out);
  static HRESULT CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);

  // The name of privilege textId ("PRIVILEGE_LOOKUPEDIT" or "PRIVILEGE_LOOKUPCANENTERUNLISTED" string id) of
  // the list named listName: the text, "_", the name.
  static HRESULT BuildPrivilegeName(CKSError& error, UINT textId, const OLECHAR* listName, BSTR* name);
  // A value as its text: numbers, dates, currency and booleans converted, text copied; other types E_INVALIDARG.
  static HRESULT ValueToText(CKSError& error, const VARIANT& value, BSTR* text);

  HRESULT get_Name(BSTR* name) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Values(VARIANT* values) override;
  HRESULT AddValue(VARIANT value) override;
  HRESULT RemoveValue(VARIANT value) override;
  HRESULT QueryEditPrivilege(IUnknown* checker, VARIANT* value) override;
  HRESULT QueryEnterUnlistedPrivilege(IUnknown* checker, VARIANT* value) override;
  HRESULT PassValueSet() override;

 protected:
  ~CKSLookupList() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckBoundObject();
  HRESULT RenamePrivileges(const OLECHAR* oldName, const OLECHAR* newName);
  HRESULT QueryPrivilege(UINT textId, IUnknown* checker, VARIANT* value);
  // The engine query of the items linked below the list over the value link in every context.
  HRESULT ValueSetInEveryContext(ComPtr<IKSEngineQuery>& values);
};
