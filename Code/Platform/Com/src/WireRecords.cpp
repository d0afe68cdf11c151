// Arrays of structures as the wire carries them (Com/WireAbi.h): one array value per field, one element per
// record. The generated proxies and stubs describe each structure once (its shape) and leave the per-record
// work here.
#include <Com/WireAbi.h>

#include <cstring>

namespace {

constexpr size_t kGuidBytes = sizeof(GUID);

unsigned char* FieldAt(void* records, const CvWxRecordShape& shape, unsigned long i, const CvWxField& f) {
  return static_cast<unsigned char*>(records) + i * shape.size + f.offset;
}

VARTYPE ColumnType(const CvWxField& f) {
  switch (f.kind) {
    case kCvWxScalar: return f.vt;
    case kCvWxGuid: return VT_UI1;
    case kCvWxBstr: case kCvWxText: return VT_BSTR;
    case kCvWxInterface: return VT_UNKNOWN;
    default: return VT_VARIANT;
  }
}

unsigned long ColumnLength(const CvWxField& f, unsigned long count) {
  return f.kind == kCvWxGuid ? count * kGuidBytes : count;
}

// Copies count items of a plain type (size bytes each) from `from`, items fromStride apart, to `to`, items
// toStride apart: a column's elements to or from one field of each record. The sizes fields have are copied
// as such, not through a call per item.
template <size_t N>
void CopyItems(unsigned char* to, size_t toStride, const unsigned char* from, size_t fromStride,
               unsigned long count) {
  for (unsigned long i = 0; i < count; ++i, to += toStride, from += fromStride) std::memcpy(to, from, N);
}

void CopyItems(size_t size, unsigned char* to, size_t toStride, const unsigned char* from, size_t fromStride,
               unsigned long count) {
  switch (size) {
    case 1: return CopyItems<1>(to, toStride, from, fromStride, count);
    case 2: return CopyItems<2>(to, toStride, from, fromStride, count);
    case 4: return CopyItems<4>(to, toStride, from, fromStride, count);
    case 8: return CopyItems<8>(to, toStride, from, fromStride, count);
    case kGuidBytes: return CopyItems<kGuidBytes>(to, toStride, from, fromStride, count);
    default:
      for (unsigned long i = 0; i < count; ++i, to += toStride, from += fromStride) std::memcpy(to, from, size);
  }
}

bool PlainField(const CvWxField& f) { return f.kind == kCvWxScalar || f.kind == kCvWxGuid; }

// One element of a column from one record's field; false when memory ran out.
bool PackElement(const CvWxField& f, unsigned char* field, unsigned char* element, ULONG size, bool take) {
  switch (f.kind) {
    case kCvWxScalar: std::memcpy(element, field, size); return true;
    case kCvWxGuid: std::memcpy(element, field, kGuidBytes); return true;
    case kCvWxBstr: {
      BSTR& text = *reinterpret_cast<BSTR*>(field);
      BSTR& to = *reinterpret_cast<BSTR*>(element);
      if (take) {
        to = text;
        text = nullptr;
        return true;
      }
      return !text || (to = SysAllocStringLen(text, SysStringLen(text))) != nullptr;
    }
    case kCvWxText: {
      LPOLESTR& text = *reinterpret_cast<LPOLESTR*>(field);
      BSTR& to = *reinterpret_cast<BSTR*>(element);
      if (text && !(to = SysAllocString(text))) return false;
      if (take) {
        CoTaskMemFree(text);
        text = nullptr;
      }
      return true;
    }
    case kCvWxInterface: {
      IUnknown*& itf = *reinterpret_cast<IUnknown**>(field);
      *reinterpret_cast<IUnknown**>(element) = itf;
      if (take) itf = nullptr;
      else if (itf) itf->AddRef();
      return true;
    }
    default: {
      auto* value = reinterpret_cast<VARIANT*>(field);
      auto* to = reinterpret_cast<VARIANT*>(element);
      if (!take) return SUCCEEDED(VariantCopy(to, value));
      *to = *value;
      value->vt = VT_EMPTY;
      return true;
    }
  }
}

HRESULT PackColumn(VARIANT* column, const CvWxRecordShape& shape, const CvWxField& f, void* records,
                   unsigned long count, bool take) {
  const VARTYPE vt = ColumnType(f);
  SAFEARRAY* psa = SafeArrayCreateVector(vt, 0, ColumnLength(f, count));
  if (!psa) return E_OUTOFMEMORY;
  column->vt = VT_ARRAY | vt;
  column->parray = psa;
  const ULONG size = f.kind == kCvWxGuid ? kGuidBytes : psa->cbElements;
  auto* to = static_cast<unsigned char*>(psa->pvData);
  if (PlainField(f)) {
    if (count) CopyItems(size, to, size, FieldAt(records, shape, 0, f), shape.size, count);
    return S_OK;
  }
  for (unsigned long i = 0; i < count; ++i, to += size) {
    if (!PackElement(f, FieldAt(records, shape, i, f), to, psa->cbElements, take)) return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Texts and interfaces, the steps of unpacking that may fail.
HRESULT UnpackFallible(const VARIANT& column, const CvWxField& f, const CvWxRecordShape& shape, void* records,
                       unsigned long count) {
  for (unsigned long i = 0; i < count; ++i) {
    unsigned char* field = FieldAt(records, shape, i, f);
    if (f.kind == kCvWxText) {
      VARIANT text;
      text.vt = VT_BSTR;
      text.bstrVal = static_cast<BSTR*>(column.parray->pvData)[i];
      if (!text.bstrVal) continue;
      if (FAILED(CvWxTaskText(text, reinterpret_cast<LPOLESTR*>(field)))) return E_OUTOFMEMORY;
    } else if (f.kind == kCvWxInterface) {
      IUnknown* p = static_cast<IUnknown**>(column.parray->pvData)[i];
      if (p && FAILED(p->QueryInterface(*f.iid, reinterpret_cast<void**>(field)))) return E_NOINTERFACE;
    }
  }
  return S_OK;
}

// Scalars, GUIDs, and the strings and VARIANTs moved out of the column.
void UnpackMoves(VARIANT& column, const CvWxField& f, const CvWxRecordShape& shape, void* records,
                 unsigned long count) {
  auto* from = static_cast<unsigned char*>(column.parray->pvData);
  const ULONG size = f.kind == kCvWxGuid ? kGuidBytes : column.parray->cbElements;
  if (PlainField(f)) {
    if (count) CopyItems(size, FieldAt(records, shape, 0, f), shape.size, from, size, count);
    return;
  }
  for (unsigned long i = 0; i < count; ++i, from += size) {
    unsigned char* field = FieldAt(records, shape, i, f);
    if (f.kind == kCvWxBstr || f.kind == kCvWxVariant) {
      std::memcpy(field, from, size);
      std::memset(from, 0, size);  // moved
    }
  }
}

}  // namespace

HRESULT CvWxPackRecords(VARIANT* columns, const CvWxRecordShape& shape, void* records, unsigned long count,
                        bool take) {
  for (unsigned j = 0; j < shape.width; ++j) columns[j].vt = VT_EMPTY;
  for (unsigned j = 0; j < shape.width; ++j) {
    if (FAILED(PackColumn(&columns[j], shape, shape.fields[j], records, count, take))) {
      for (unsigned k = 0; k <= j; ++k) VariantClear(&columns[k]);
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

HRESULT CvWxCountRecords(const VARIANT* columns, const CvWxRecordShape& shape, unsigned long* count) {
  *count = 0;
  for (unsigned j = 0; j < shape.width; ++j) {
    const CvWxField& f = shape.fields[j];
    const VARIANT& v = columns[j];
    if (v.vt != (VT_ARRAY | ColumnType(f)) || !v.parray || v.parray->cDims != 1) return kCvWxBadData;
    unsigned long n = v.parray->rgsabound[0].cElements;
    if (f.kind == kCvWxGuid) {
      if (n % kGuidBytes) return kCvWxBadData;
      n /= kGuidBytes;
    }
    if (j > 0 && n != *count) return kCvWxBadData;
    *count = n;
  }
  return S_OK;
}

HRESULT CvWxUnpackRecords(VARIANT* columns, const CvWxRecordShape& shape, void* records, unsigned long count) {
  for (unsigned j = 0; j < shape.width; ++j) {
    const HRESULT hr = UnpackFallible(columns[j], shape.fields[j], shape, records, count);
    if (FAILED(hr)) {
      CvWxFreeRecords(shape, records, 0, count);  // only texts and interfaces are filled yet
      return hr;
    }
  }
  for (unsigned j = 0; j < shape.width; ++j) UnpackMoves(columns[j], shape.fields[j], shape, records, count);
  return S_OK;
}

HRESULT CvWxViewRecords(const VARIANT* columns, const CvWxRecordShape& shape, void* records, unsigned long count) {
  for (unsigned j = 0; j < shape.width; ++j) {
    const CvWxField& f = shape.fields[j];
    auto* from = static_cast<unsigned char*>(columns[j].parray->pvData);
    const ULONG size = f.kind == kCvWxGuid ? kGuidBytes : columns[j].parray->cbElements;
    for (unsigned long i = 0; i < count; ++i, from += size) {
      unsigned char* field = FieldAt(records, shape, i, f);
      if (f.kind != kCvWxInterface) {
        std::memcpy(field, from, size);  // a text borrows the string's characters (zero-terminated)
        continue;
      }
      IUnknown* p = *reinterpret_cast<IUnknown**>(from);
      if (p && FAILED(p->QueryInterface(*f.iid, reinterpret_cast<void**>(field)))) {
        CvWxReleaseRecordViews(shape, records, count);
        return kCvWxBadData;
      }
    }
  }
  return S_OK;
}

void CvWxReleaseRecordViews(const CvWxRecordShape& shape, void* records, unsigned long count) {
  for (unsigned long i = 0; i < count; ++i) {
    for (unsigned j = 0; j < shape.width; ++j) {
      const CvWxField& f = shape.fields[j];
      if (f.kind != kCvWxInterface) continue;
      void** field = reinterpret_cast<void**>(FieldAt(records, shape, i, f));
      CvWxRelease(*field);
      *field = nullptr;
    }
  }
}

void CvWxFreeRecords(const CvWxRecordShape& shape, void* records, unsigned long from, unsigned long to) {
  for (unsigned long i = from; i < to; ++i) {
    for (unsigned j = 0; j < shape.width; ++j) {
      const CvWxField& f = shape.fields[j];
      unsigned char* field = FieldAt(records, shape, i, f);
      if (f.kind == kCvWxText) {
        CoTaskMemFree(*reinterpret_cast<LPOLESTR*>(field));
        *reinterpret_cast<LPOLESTR*>(field) = nullptr;
      } else if (f.kind == kCvWxBstr) {
        SysFreeString(*reinterpret_cast<BSTR*>(field));
        *reinterpret_cast<BSTR*>(field) = nullptr;
      } else if (f.kind == kCvWxInterface) {
        CvWxRelease(*reinterpret_cast<void**>(field));
        *reinterpret_cast<void**>(field) = nullptr;
      } else if (f.kind == kCvWxVariant) {
        VariantClear(reinterpret_cast<VARIANT*>(field));
      }
    }
  }
}
