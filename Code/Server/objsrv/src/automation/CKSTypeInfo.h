// CKSTypeInfo: the registered type information of one dispatch interface, extended by the elements of a keyed
// collection: each element is an extra VAR_DISPATCH property of type VT_DISPATCH whose name is its key (matched
// without regard to case) and whose member ID is its number. Requests for other member IDs go to the base type
// information, so the standard dispatch (CreateStdDispatch / DispInvoke) serves declared and element members
// alike. Made by CKSTypeLib.
#pragma once

#include "CKSMap.h"
#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>

class CKSTypeInfo final : public CKSObjectCounter, public ITypeInfo {
 public:
  // creator, typeLib and map: counted. base: the caller's reference is taken over.
  CKSTypeInfo(IUnknown* creator, ITypeLib* typeLib, ITypeInfo* base, CKSMap* map);

  KS_FORWARD_IUNKNOWN_TO_CKSBASE

  // ITypeInfo
  HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) override;
  HRESULT GetTypeComp(ITypeComp** ppTComp) override;
  HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
  HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
  HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
  HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
  HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
  HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
  HRESULT Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                 EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                           BSTR* pBstrHelpFile) override;
  HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                      WORD* pwOrdinal) override;
  HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
  HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) override;
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) override;
  HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) override;
  HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
  void ReleaseTypeAttr(TYPEATTR* pTypeAttr) override;
  void ReleaseFuncDesc(FUNCDESC* pFuncDesc) override;
  void ReleaseVarDesc(VARDESC* pVarDesc) override;

  // IDispatch of the base (ITypeInfo hides the names).
  using CKSBase::GetIDsOfNames;
  using CKSBase::Invoke;

  WORD BaseVarCount() const { return baseVars_; }

 protected:
  ~CKSTypeInfo() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  // The element whose number is memid (counted), or null when memid is none or there is no map.
  ComPtr<CKSCollectionElement> ElementOf(MEMBERID memid);

  ComPtr<IUnknown> creator_;
  ComPtr<ITypeLib> typeLib_;
  ComPtr<ITypeInfo> base_;
  ComPtr<CKSMap> map_;
  WORD baseVars_ = 0;
  WORD totalVars_ = 0;
};
