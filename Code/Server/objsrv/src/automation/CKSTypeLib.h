// CKSTypeLib: the library's registered type library ("ksom" 5.0) as seen by an object with a variable set of
// named members. The type information of one dispatch interface (the extended interface) is handed out wrapped
// in a CKSTypeInfo, which adds every element of a keyed collection as a dispatch property (name = key, member
// ID = the element's number, from 0x08000000 up). Everything else is the registered library's.
//
// The collection's element list (CKSMap) is shared, so elements added or removed later are seen at once.
#pragma once

#include "CKSMap.h"
#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>

struct IKSCollection;

class CKSTypeLib final : public CKSObjectCounter, public ITypeLib {
 public:
  // creator: counted. map: counted (may be null: type information is then handed out unchanged).
  CKSTypeLib(IUnknown* creator, REFIID extendedIid, CKSMap* map);

  KS_FORWARD_IUNKNOWN_TO_CKSBASE

  // A new type library over the registered library (LoadRegTypeLib, LOCALE_USER_DEFAULT) extending
  // extendedIid by the elements of collection (a CKSCollection of this library, or null). *out carries the
  // caller's reference. A failure to load is returned with the object's error information copied into error.
  static HRESULT CreateInstance(CKSError& error, IUnknown* creator, REFIID extendedIid, IKSCollection* collection,
                                ITypeLib** out);
  // The same over the given library instead of the registered one (library: counted).
  static HRESULT CreateInstanceOver(CKSError& error, IUnknown* creator, REFIID extendedIid,
                                    IKSCollection* collection, ITypeLib* library, ITypeLib** out);
  // Loads the registered library (the initialisation form). The loader's failure is raised.
  HRESULT LoadRegistered();
  // The registered library itself (LoadRegTypeLib, LOCALE_USER_DEFAULT; *out counted), as LoadRegistered loads
  // it, for a caller that keeps it; the loader's answer, nothing raised.
  static HRESULT LoadRegisteredLibrary(ITypeLib** out);

  // ITypeLib
  UINT GetTypeInfoCount() override;
  HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override;
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) override;
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override;
  HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) override;
  HRESULT GetTypeComp(ITypeComp** ppTComp) override;
  HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                           BSTR* pBstrHelpFile) override;
  HRESULT IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) override;
  HRESULT FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                   USHORT* pcFound) override;
  void ReleaseTLibAttr(TLIBATTR* pTLibAttr) override;

  // IDispatch of the base (ITypeLib hides the names).
  using CKSBase::GetTypeInfo;
  using CKSBase::GetTypeInfoCount;

 protected:
  ~CKSTypeLib() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  static HRESULT Make(CKSError& error, IUnknown* creator, REFIID extendedIid, IKSCollection* collection,
                      ITypeLib* library, ITypeLib** out);
  HRESULT Wrap(ITypeInfo** info, bool searchLibrary);

  ComPtr<IUnknown> creator_;
  ComPtr<ITypeLib> library_;
  IID extendedIid_;
  ComPtr<CKSMap> map_;
};
