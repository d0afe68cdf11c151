// ITypeInfo over one entry of a generated CvTypeLibTable. A dual interface has two faces: the dispatch face
// (TKIND_DISPATCH, what the library hands out) and the vtable face (TKIND_INTERFACE, reached through
// GetRefTypeOfImplType(-1)). The vtable face describes methods as declared; the dispatch face as a late-bound
// caller sees them (an HRESULT method returns its [retval]'s type, or void, and lists no retval). Both call
// the same vtable methods with every declared parameter. Free-threaded: the table is immutable, the member
// index is published once; descriptors handed out are separate blocks that the caller returns with the
// matching Release* call.
#pragma once

#include <Com/StdInterfaces.h>
#include <Com/TypeInfo.h>

#include <atomic>

class TypeInfoMemberIndex;
class TypeLibFromTable;

// Hidden: internal to libcv_com, so its own calls between members are direct rather than through the PLT.
class __attribute__((visibility("hidden"))) TypeInfoFromTable final : public ITypeInfo {
 public:
  // Keeps a reference on lib for its lifetime.
  TypeInfoFromTable(TypeLibFromTable* lib, UINT index, bool vtableFace);

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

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

 private:
  ~TypeInfoFromTable();
  bool DispatchFace() const;
  // The function Invoke calls for memid and kinds (see cvti::FindFunc), through the member index once it
  // exists; null when there is none.
  const CvFuncDesc* FindForInvoke(MEMBERID memid, int kinds);
  // Publishes the member index; null when it cannot be made.
  const TypeInfoMemberIndex* BuildMembers();

  TypeLibFromTable* lib_;
  const CvTypeLibTable* table_;
  const CvTypeInfoTable* type_;
  UINT index_;
  bool vtableFace_;
  std::atomic<ULONG> refs_{1};
  // Built by the first call and published once; owned, deleted with the object.
  std::atomic<const TypeInfoMemberIndex*> members_{nullptr};
};
