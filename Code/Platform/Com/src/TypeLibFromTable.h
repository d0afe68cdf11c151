// ITypeLib over a generated CvTypeLibTable (see <Com/TypeInfo.h>). Free-threaded: the table is immutable.
// The table is static data of the module that was compiled with it, and the type information handed out points
// into it, so the type library holds that module loaded for its whole life (and every type info holds the type
// library): a client that keeps an ITypeInfo of an object never sees the object's module unload under it.
#pragma once

#include <Com/StdInterfaces.h>
#include <Com/TypeInfo.h>

#include <atomic>

class TypeLibFromTable final : public ITypeLib {
 public:
  explicit TypeLibFromTable(const CvTypeLibTable* table);

  const CvTypeLibTable* Table() const { return table_; }
  // Type information of type `index`; the vtable face of a dual interface when vtableFace is set.
  HRESULT MakeTypeInfo(UINT index, bool vtableFace, ITypeInfo** ppTInfo);

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override;
  ULONG Release() override;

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

 private:
  ~TypeLibFromTable();

  const CvTypeLibTable* table_;
  void* module_;  // a loader reference to the module holding table_, or null (the program itself)
  std::atomic<ULONG> refs_{1};
};
