// ITypeLib over a generated CvTypeLibTable (see <Com/TypeInfo.h>). Free-threaded: the table is immutable.
#pragma once

#include <Com/StdInterfaces.h>
#include <Com/TypeInfo.h>

#include <atomic>

class TypeLibFromTable final : public ITypeLib {
 public:
  explicit TypeLibFromTable(const CvTypeLibTable* table) : table_(table) {}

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
  ~TypeLibFromTable() = default;

  const CvTypeLibTable* table_;
  std::atomic<ULONG> refs_{1};
};
