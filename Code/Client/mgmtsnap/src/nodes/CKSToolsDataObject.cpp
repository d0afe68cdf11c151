#include "CKSToolsDataObject.h"

#include "CKSToolsData.h"
#include "ClipboardFormats.h"

#include <Base/Boundary.h>
#include <Base/LocalMemory.h>

#include <cstring>

const CvInterfaceEntry* CKSToolsDataObject::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CKSToolsDataObject, IDataObject>(), CvEndEntry()};
  return table;
}

HRESULT CKSToolsDataObject::Bytes(USHORT format, std::vector<BYTE>* bytes) {
  if (format == ClipboardFormats::kObjectData) {
    bytes->resize(sizeof reference_);
    std::memcpy(bytes->data(), &reference_, sizeof reference_);
    return S_OK;
  }
  return reference_.node ? reference_.node->FillData(format, bytes) : DV_E_CLIPFORMAT;
}

HRESULT CKSToolsDataObject::QueryGetData(FORMATETC* format) {
  return CvComBoundary([&]() -> HRESULT {
    if (!format) return E_POINTER;
    std::vector<BYTE> bytes;
    return SUCCEEDED(Bytes(format->cfFormat, &bytes)) ? S_OK : DV_E_FORMATETC;
  });
}

HRESULT CKSToolsDataObject::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
  return CvComBoundary([&]() -> HRESULT {
    if (!format || !medium) return E_POINTER;
    if (medium->tymed != TYMED_HGLOBAL || !medium->hGlobal) return DV_E_TYMED;
    std::vector<BYTE> bytes;
    const HRESULT hr = Bytes(format->cfFormat, &bytes);
    if (FAILED(hr)) return hr;
    if (GlobalSize(medium->hGlobal) < bytes.size()) return STG_E_MEDIUMFULL;
    void* block = GlobalLock(medium->hGlobal);
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    GlobalUnlock(medium->hGlobal);
    return S_OK;
  });
}

HRESULT CKSToolsDataObject::Read(IDataObject* data, USHORT format, size_t capacity, std::vector<BYTE>* bytes) {
  if (!data || !bytes) return E_POINTER;
  FORMATETC asked{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{TYMED_HGLOBAL, GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, capacity), nullptr};
  if (!medium.hGlobal) return E_OUTOFMEMORY;
  const HRESULT hr = data->GetDataHere(&asked, &medium);
  if (SUCCEEDED(hr)) {
    const auto* block = static_cast<const BYTE*>(GlobalLock(medium.hGlobal));
    bytes->assign(block, block + capacity);
    GlobalUnlock(medium.hGlobal);
  }
  GlobalFree(medium.hGlobal);
  return hr;
}

HRESULT CKSToolsDataObject::ReadReference(IDataObject* data, NodeReference* reference) {
  std::vector<BYTE> bytes;
  const HRESULT hr = Read(data, ClipboardFormats::kObjectData, sizeof *reference, &bytes);
  if (SUCCEEDED(hr)) std::memcpy(reference, bytes.data(), sizeof *reference);
  return hr;
}
