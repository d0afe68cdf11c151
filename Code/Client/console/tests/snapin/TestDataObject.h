// The test snap-in's data object: one item's cookie and kind, read back through a private clipboard format.
#pragma once

#include <Console/ConsoleHost.h>

#include <Com/ObjectRoot.h>

inline constexpr USHORT kTestItemFormat = 0xC123;
inline constexpr HRESULT kNoSuchFormat = static_cast<HRESULT>(0x80040064);  // the format is not offered

struct TestItemRef {
  LPARAM cookie = 0;
  DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
};

class TestDataObject : public CvObjectRoot, public IDataObject {
 public:
  TestDataObject(LPARAM cookie, DATA_OBJECT_TYPES type) : item_{cookie, type} {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // The item a data object of this snap-in stands for; false for null or a stranger's object.
  static bool Read(IDataObject* data, TestItemRef* item);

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
  TestItemRef item_;
};
