// The data object of one node: it stands for {node, type} and answers the snap-in's private format with them, and
// the console's formats through the node's FillData.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ObjectRoot.h>

#include <vector>

class CKSToolsData;

struct NodeReference {
  CKSToolsData* node = nullptr;
  DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
};

class CKSToolsDataObject : public CvObjectRoot, public IDataObject {
 public:
  CKSToolsDataObject(CKSToolsData* node, DATA_OBJECT_TYPES type) : reference_{node, type} {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // Reads the bytes of format from any data object into *bytes (at most capacity of them). The data object's
  // failure as it is.
  static HRESULT Read(IDataObject* data, USHORT format, size_t capacity, std::vector<BYTE>* bytes);
  // The node a data object of this snap-in stands for. The data object's failure as it is.
  static HRESULT ReadReference(IDataObject* data, NodeReference* reference);

  HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IUnknown**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IUnknown*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IUnknown**) override { return E_NOTIMPL; }

 private:
  HRESULT Bytes(USHORT format, std::vector<BYTE>* bytes);

  NodeReference reference_;
};
