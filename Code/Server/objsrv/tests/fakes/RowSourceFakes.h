// An engine row source in memory that counts what is read from it: rows of (ID text, second ID text, values),
// the values "r<row>c<column>" as texts.
#pragma once

#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineQuery.h>

#include <string>
#include <vector>

class CountingRowSource : public CvObjectRoot, public IKSRowSource {
 public:
  CV_IUNKNOWN_METHODS
  const CvInterfaceEntry* GetInterfaceTable() const override {
    static const CvInterfaceEntry table[] = {CvEntry<CountingRowSource, IKSRowSource>(), CvEndEntry()};
    return table;
  }

  // The object ID of row i: {i+1,...}; its second ID {0, i+1, ...}.
  static GUID IdOf(LONG i) { return GUID{static_cast<uint32_t>(i + 1), 0, 0, {}}; }
  static GUID SecondIdOf(LONG i) { return GUID{0, static_cast<uint16_t>(i + 1), 0, {}}; }
  static std::u16string Text(const GUID& id) {
    OLECHAR buffer[40];
    StringFromGUID2(id, buffer, 40);
    return buffer;
  }

  std::vector<GUID> ids;
  LONG values = 2;
  LONG calls = 0;     // GetRows calls
  LONG rowsRead = 0;  // rows delivered by GetRows
  LONG idReads = 0;   // ID texts read alone

  void Fill(LONG rows) {
    for (LONG i = 0; i < rows; ++i) ids.push_back(IdOf(i));
  }
  LONG RowOf(const GUID& id) const {
    for (size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == id) return static_cast<LONG>(i);
    }
    return -1;
  }

  HRESULT GetRowCount(LONG* rows) override {
    *rows = static_cast<LONG>(ids.size());
    return S_OK;
  }
  HRESULT GetColumnCount(LONG* columns) override {
    *columns = values + 2;
    return S_OK;
  }
  HRESULT GetRowIdText(LONG row, BSTR* text) override {
    if (row < 0 || row >= static_cast<LONG>(ids.size())) return E_INVALIDARG;
    ++idReads;
    *text = SysAllocString(Text(ids[row]).c_str());
    return S_OK;
  }
  HRESULT GetRowSecondIdText(LONG row, BSTR* text) override {
    if (row < 0 || row >= static_cast<LONG>(ids.size())) return E_INVALIDARG;
    ++idReads;
    *text = SysAllocString(Text(SecondIdOf(static_cast<LONG>(ids[row].Data1) - 1)).c_str());
    return S_OK;
  }
  HRESULT GetRows(LONG first, LONG count, VARIANT* rows) override {
    if (count == -1) count = static_cast<LONG>(ids.size()) - first;
    if (first < 0 || count < 0 || first + count > static_cast<LONG>(ids.size())) return E_INVALIDARG;
    ++calls;
    rowsRead += count;
    SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    auto* cells = static_cast<VARIANT*>(outer->pvData);
    for (LONG j = 0; j < count; ++j) {
      const LONG item = static_cast<LONG>(ids[first + j].Data1) - 1;
      SAFEARRAY* row = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values + 2));
      auto* cell = static_cast<VARIANT*>(row->pvData);
      cell[0].vt = cell[1].vt = VT_BSTR;
      cell[0].bstrVal = SysAllocString(Text(ids[first + j]).c_str());
      cell[1].bstrVal = SysAllocString(Text(SecondIdOf(item)).c_str());
      for (LONG c = 0; c < values; ++c) {
        cell[2 + c].vt = VT_BSTR;
        cell[2 + c].bstrVal = SysAllocString(Utf8ToWide("r" + std::to_string(item) + "c" + std::to_string(c)).c_str());
      }
      cells[j].vt = VT_ARRAY | VT_VARIANT;
      cells[j].parray = row;
    }
    rows->vt = VT_ARRAY | VT_VARIANT;
    rows->parray = outer;
    return S_OK;
  }
  HRESULT AppendObject(BSTR idText) override {
    GUID id;
    if (FAILED(CLSIDFromString(idText, &id))) return E_INVALIDARG;
    if (RowOf(id) >= 0) return S_FALSE;
    ids.push_back(id);
    return S_OK;
  }
  HRESULT RemoveObject(BSTR idText) override {
    GUID id;
    if (FAILED(CLSIDFromString(idText, &id))) return E_INVALIDARG;
    const LONG row = RowOf(id);
    if (row < 0) return KSCI_E_KEYNOTFOUND;
    ids.erase(ids.begin() + row);
    return S_OK;
  }
  HRESULT FindRow(BSTR key, LONG* row) override {
    GUID id;
    if (FAILED(CLSIDFromString(key, &id))) return E_INVALIDARG;
    *row = RowOf(id);
    return *row < 0 ? KSCI_E_KEYNOTFOUND : S_OK;
  }
};
