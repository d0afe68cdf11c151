#include "RowSource.h"

#include "PathEvaluator.h"
#include "QueryRunner.h"
#include "RowSecondId.h"

#include <Com/ComBase.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>

#include <algorithm>
#include <new>

namespace {

constexpr const char16_t* kSource = u"Engine row source";

HRESULT OutOfMemory() { return CvSetErrorInfo(E_OUTOFMEMORY, kSource, u"Out of memory."); }

bool ParseBraced(BSTR text, GUID* id) {
  return text && SysStringLen(text) == 38 && IIDFromString(text, id) >= 0;
}

HRESULT NewText(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : OutOfMemory();
}

// Orders values for sorting: no value first, then by type, then by value (texts without case).
bool Less(const StoreValue& a, const StoreValue& b) {
  if (a.IsNone() || b.IsNone()) return a.IsNone() && !b.IsNone();
  if (a.vt != b.vt) return a.vt < b.vt;
  if (a.vt == VT_BSTR) {
    size_t n = std::min(a.s.size(), b.s.size());
    for (size_t i = 0; i < n; ++i) {
      char16_t x = towupper(a.s[i]), y = towupper(b.s[i]);
      if (x != y) return x < y;
    }
    return a.s.size() < b.s.size();
  }
  if (a.vt == VT_R4 || a.vt == VT_R8 || a.vt == VT_DATE) return a.d < b.d;
  if (a.vt == (VT_ARRAY | VT_UI1)) return a.bytes < b.bytes;
  return a.i < b.i;
}

}  // namespace

const CvInterfaceEntry* RowSource::GetInterfaceTable() const {
  static const CvInterfaceEntry table[] = {CvEntry<RowSource, IKSRowSource>(),
                                           CvEntryAs<RowSource, IKSRowSource>(IID_IUnknown),
                                           CvEntry<RowSource, ISupportErrorInfo>(), CvEndEntry()};
  return table;
}

HRESULT RowSource::Create(std::shared_ptr<QueryContext> context, StorePath path,
                          const std::vector<std::u16string>& names, const std::vector<GUID>& ids, LONG sortColumn,
                          bool ascending, IKSRowSource** out) {
  *out = nullptr;
  std::vector<PathExpression> columns;
  HRESULT hr = QueryRunner::Prepare(names, &columns);
  if (hr < 0) return hr;
  RowSource* source = new (std::nothrow) RowSource();
  if (!source) return OutOfMemory();
  source->context_ = std::move(context);
  source->path_ = std::move(path);
  source->columns_ = std::move(columns);
  source->rows_ = QueryMembers(ids);
  if (sortColumn >= 0) hr = source->Sort(sortColumn, ascending);
  if (hr < 0) {
    delete source;
    return hr;
  }
  return CvFinishCreation(source, IID_IKSRowSource, reinterpret_cast<void**>(out));
}

HRESULT RowSource::Sort(LONG column, bool ascending) {
  QueryRunner runner(*context_->txn, path_, false);
  std::vector<PathExpression> one{columns_[column]};
  std::vector<std::pair<StoreValue, GUID>> keyed;
  for (const GUID& id : rows_.Ids()) {
    std::vector<StoreValue> value;
    HRESULT hr = runner.ReadRow(id, one, &value);
    if (hr < 0) return hr;
    keyed.emplace_back(std::move(value[0]), id);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& a, const auto& b) {
    return ascending ? Less(a.first, b.first) : Less(b.first, a.first);
  });
  std::vector<GUID> ordered;
  for (const auto& entry : keyed) ordered.push_back(entry.second);
  rows_ = QueryMembers(ordered);
  return S_OK;
}

HRESULT RowSource::WriteRows(IKSTableViewWrite* writer, StoreTransaction& txn, const StorePath& path,
                             const std::vector<GUID>& ids, const std::vector<std::vector<StoreValue>>& rows) {
  LONG count = static_cast<LONG>(ids.size());
  LONG columns = rows.empty() ? 0 : static_cast<LONG>(rows[0].size());
  // Second IDs first: a store failure then leaves the writer untouched.
  std::vector<GUID> rowIds;
  for (const GUID& id : ids) {
    GUID second{};
    HRESULT hr = RowSecondId::Of(txn, path, id, &second);
    if (hr < 0) return hr;
    rowIds.push_back(id);
    rowIds.push_back(second);
  }
  HRESULT hr = writer->AppendRows(count, 2, columns);
  if (hr < 0 || count == 0) return hr;
  std::vector<VARIANT> values(static_cast<size_t>(count) * columns);
  for (VARIANT& v : values) VariantInit(&v);
  for (size_t i = 0; i < ids.size() && hr >= 0; ++i) {
    for (LONG c = 0; c < columns && hr >= 0; ++c) {
      if (!rows[i][c].IsNone()) hr = StoreValueToVariant(rows[i][c], &values[i * columns + c]);
    }
  }
  if (hr >= 0) {
    hr = writer->SetRows(0, count, static_cast<LONG>(rowIds.size()), rowIds.data(), static_cast<LONG>(values.size()),
                         values.data());
  }
  for (VARIANT& v : values) VariantClear(&v);
  return hr;
}

HRESULT RowSource::GetRowCount(LONG* rows) {
  if (!rows) return E_POINTER;
  *rows = static_cast<LONG>(rows_.Size());
  return S_OK;
}

HRESULT RowSource::GetColumnCount(LONG* columns) {
  if (!columns) return E_POINTER;
  *columns = static_cast<LONG>(columns_.size()) + 2;
  return S_OK;
}

HRESULT RowSource::GetRowIdText(LONG row, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (row < 0 || static_cast<size_t>(row) >= rows_.Size()) {
    return CvSetErrorInfo(E_INVALIDARG, kSource, u"The row is out of range.");
  }
  return NewText(PathEvaluator::BracedIdText(rows_.At(row)), text);
}

HRESULT RowSource::GetRowSecondIdText(LONG row, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (row < 0 || static_cast<size_t>(row) >= rows_.Size()) {
    return CvSetErrorInfo(E_INVALIDARG, kSource, u"The row is out of range.");
  }
  GUID second{};
  HRESULT hr = RowSecondId::Of(*context_->txn, path_, rows_.At(row), &second);
  return hr < 0 ? hr : NewText(PathEvaluator::BracedIdText(second), text);
}

HRESULT RowSource::MakeRow(const GUID& id, VARIANT* out) {
  QueryRunner runner(*context_->txn, path_, false);
  std::vector<StoreValue> values;
  HRESULT hr = runner.ReadRow(id, columns_, &values);
  GUID second{};
  if (hr >= 0) hr = RowSecondId::Of(*context_->txn, path_, id, &second);
  if (hr < 0) return hr;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(values.size() + 2));
  if (!array) return OutOfMemory();
  VARIANT* data = nullptr;
  SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
  data[0].vt = VT_BSTR;
  data[0].bstrVal = SysAllocString(PathEvaluator::BracedIdText(id).c_str());
  data[1].vt = VT_BSTR;
  data[1].bstrVal = SysAllocString(PathEvaluator::BracedIdText(second).c_str());
  for (size_t i = 0; i < values.size() && hr >= 0; ++i) {
    if (!values[i].IsNone()) hr = StoreValueToVariant(values[i], &data[i + 2]);
  }
  SafeArrayUnaccessData(array);
  if (hr < 0) {
    SafeArrayDestroy(array);
    return hr;
  }
  out->vt = VT_ARRAY | VT_VARIANT;
  out->parray = array;
  return S_OK;
}

HRESULT RowSource::GetRows(LONG first, LONG count, VARIANT* rows) {
  if (!rows) return E_POINTER;
  LONG total = static_cast<LONG>(rows_.Size());
  if (count == -1 && first >= 0 && first <= total) count = total - first;
  if (first < 0 || count < 0 || first + count > total) {
    return CvSetErrorInfo(E_INVALIDARG, kSource, u"The row range is out of range.");
  }
  try {
    SAFEARRAY* outer = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    if (!outer) return OutOfMemory();
    VARIANT* data = nullptr;
    SafeArrayAccessData(outer, reinterpret_cast<void**>(&data));
    HRESULT hr = S_OK;
    for (LONG i = 0; i < count && hr >= 0; ++i) hr = MakeRow(rows_.At(first + i), &data[i]);
    SafeArrayUnaccessData(outer);
    if (hr < 0) {
      SafeArrayDestroy(outer);
      return hr;
    }
    VariantClear(rows);
    rows->vt = VT_ARRAY | VT_VARIANT;
    rows->parray = outer;
    return S_OK;
  } catch (...) {
    return OutOfMemory();
  }
}

HRESULT RowSource::AppendObject(BSTR idText) {
  GUID id;
  if (!ParseBraced(idText, &id)) return CvSetErrorInfo(E_INVALIDARG, kSource, u"The ID text is malformed.");
  try {
    return rows_.Add(id) ? S_OK : S_FALSE;
  } catch (...) {
    return OutOfMemory();
  }
}

HRESULT RowSource::RemoveObject(BSTR idText) {
  GUID id;
  if (!ParseBraced(idText, &id) || !rows_.Remove(id)) {
    return CvSetErrorInfo(KSCI_E_KEYNOTFOUND, kSource, u"No row has that ID.");
  }
  return S_OK;
}

HRESULT RowSource::FindRow(BSTR key, LONG* row) {
  if (!row) return E_POINTER;
  *row = -1;
  GUID id;
  if (ParseBraced(key, &id)) {
    const std::vector<GUID>& ids = rows_.Ids();
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end()) {
      *row = static_cast<LONG>(it - ids.begin());
      return S_OK;
    }
  }
  return CvSetErrorInfo(KSCI_E_KEYNOTFOUND, kSource, u"No row has that key.");
}
