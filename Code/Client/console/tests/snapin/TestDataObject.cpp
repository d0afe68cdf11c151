#include "TestDataObject.h"

#include <Base/LocalMemory.h>

#include <cstring>

const CvInterfaceEntry* TestDataObject::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<TestDataObject, IDataObject>(), CvEndEntry()};
  return table;
}

HRESULT TestDataObject::QueryGetData(FORMATETC* format) {
  return format && format->cfFormat == kTestItemFormat ? S_OK : kNoSuchFormat;
}

HRESULT TestDataObject::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_POINTER;
  if (format->cfFormat != kTestItemFormat || medium->tymed != TYMED_HGLOBAL) return kNoSuchFormat;
  if (!medium->hGlobal || GlobalSize(medium->hGlobal) < sizeof(TestItemRef)) return STG_E_MEDIUMFULL;
  void* bytes = GlobalLock(medium->hGlobal);
  std::memcpy(bytes, &item_, sizeof item_);
  GlobalUnlock(medium->hGlobal);
  return S_OK;
}

bool TestDataObject::Read(IDataObject* data, TestItemRef* item) {
  if (!data) return false;
  FORMATETC format{kTestItemFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{TYMED_HGLOBAL, GlobalAlloc(0, sizeof(TestItemRef)), nullptr};
  const bool read = SUCCEEDED(data->GetDataHere(&format, &medium));
  if (read) {
    std::memcpy(item, GlobalLock(medium.hGlobal), sizeof *item);
    GlobalUnlock(medium.hGlobal);
  }
  GlobalFree(medium.hGlobal);
  return read;
}
