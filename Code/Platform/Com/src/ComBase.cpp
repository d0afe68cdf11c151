// Task memory, GUID creation and the GUID text forms.
#include <Com/ComBase.h>

#include "LiveTaskBlocks.h"
#include "TaskMemory.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

namespace {

constexpr size_t kGuidChars = 38;  // without terminator

std::atomic<CvProgIdResolver> g_progIdResolver{nullptr};

char16_t HexDigit(unsigned v) { return static_cast<char16_t>(v < 10 ? u'0' + v : u'A' + (v - 10)); }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Bytes of the GUID in text order: Data1, Data2, Data3 as numbers (big-endian in text), then Data4 as it is.
void ToTextBytes(const GUID& g, BYTE out[16]) {
  for (int i = 0; i < 4; ++i) out[i] = BYTE(g.Data1 >> (24 - 8 * i));
  out[4] = BYTE(g.Data2 >> 8);
  out[5] = BYTE(g.Data2);
  out[6] = BYTE(g.Data3 >> 8);
  out[7] = BYTE(g.Data3);
  std::memcpy(out + 8, g.Data4, 8);
}

GUID FromTextBytes(const BYTE b[16]) {
  GUID g{};
  g.Data1 = (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | DWORD(b[3]);
  g.Data2 = WORD((b[4] << 8) | b[5]);
  g.Data3 = WORD((b[6] << 8) | b[7]);
  std::memcpy(g.Data4, b + 8, 8);
  return g;
}

bool IsDashPosition(size_t i) { return i == 9 || i == 14 || i == 19 || i == 24; }

// Writes the 38 characters (no terminator) to out.
void FormatGuid(const GUID& g, char16_t* out) {
  BYTE bytes[16];
  ToTextBytes(g, bytes);
  size_t at = 0;
  out[at++] = u'{';
  for (int i = 0; i < 16; ++i) {
    if (IsDashPosition(at)) out[at++] = u'-';
    out[at++] = HexDigit(bytes[i] >> 4);
    out[at++] = HexDigit(bytes[i] & 0xF);
  }
  out[at++] = u'}';
}

bool ParseGuid(std::u16string_view s, GUID* out) {
  if (s.size() != kGuidChars || s.front() != u'{' || s.back() != u'}') return false;
  BYTE bytes[16];
  int count = 0;
  for (size_t i = 1; i + 1 < kGuidChars;) {
    if (IsDashPosition(i)) {
      if (s[i] != u'-') return false;
      ++i;
      continue;
    }
    int hi = HexValue(s[i]), lo = HexValue(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[count++] = BYTE((hi << 4) | lo);
    i += 2;
  }
  *out = FromTextBytes(bytes);
  return true;
}

std::u16string_view Terminated(LPCOLESTR s) {
  return s ? std::u16string_view(s) : std::u16string_view();
}

HRESULT StringFromGuidAlloc(REFGUID g, LPOLESTR* out) {
  if (!out) return E_INVALIDARG;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidChars + 1) * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  StringFromGUID2(g, *out, kGuidChars + 1);
  return S_OK;
}

}  // namespace

std::u16string CvGuidToString(REFGUID guid) {
  std::u16string s(kGuidChars, u'\0');
  FormatGuid(guid, s.data());
  return s;
}

bool CvGuidFromString(std::u16string_view text, GUID* guid) { return guid && ParseGuid(text, guid); }

namespace {

// Before each task memory block: the size asked for. 16 bytes, so the caller's bytes keep the C heap's
// alignment. Which blocks are alive is kept apart (LiveTaskBlocks), never read from the memory before a pointer.
struct alignas(16) TaskHeader {
  SIZE_T size;
};

TaskHeader* HeaderOf(const void* p) { return const_cast<TaskHeader*>(static_cast<const TaskHeader*>(p)) - 1; }

// The caller's bytes of a new block, recorded as alive; null (and the block freed) when that fails.
void* Publish(void* raw, SIZE_T size) {
  if (!raw) return nullptr;
  auto* header = static_cast<TaskHeader*>(raw);
  header->size = size;
  void* block = header + 1;
  try {
    LiveTaskBlocks::Instance().Add(block);
  } catch (...) {
    std::free(raw);
    return nullptr;
  }
  return block;
}

}  // namespace

SIZE_T CvTaskMemSize(const void* p) { return HeaderOf(p)->size; }

bool CvTaskMemOwns(const void* p) { return p && LiveTaskBlocks::Instance().Contains(p); }

extern "C" {

LPVOID CoTaskMemAlloc(SIZE_T cb) {
  if (cb > SIZE_MAX - sizeof(TaskHeader)) return nullptr;
  return Publish(std::malloc(sizeof(TaskHeader) + cb), cb);
}

// The block leaves the record before realloc may free it (another thread may get its address at once) and is
// recorded again under its new address; when realloc fails the old one is recorded again as it was.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  if (cb == 0) {
    CoTaskMemFree(pv);
    return nullptr;
  }
  if (cb > SIZE_MAX - sizeof(TaskHeader)) return nullptr;
  LiveTaskBlocks::Instance().Remove(pv);
  void* raw = std::realloc(HeaderOf(pv), sizeof(TaskHeader) + cb);
  if (!raw) {
    try {
      LiveTaskBlocks::Instance().Add(pv);
    } catch (...) {  // the block stays the caller's and can still be freed; DidAlloc no longer knows it
    }
    return nullptr;
  }
  return Publish(raw, cb);
}

void CoTaskMemFree(LPVOID pv) {
  if (!pv) return;
  LiveTaskBlocks::Instance().Remove(pv);
  std::free(HeaderOf(pv));
}

HRESULT CoCreateGuid(GUID* pguid) {
  if (!pguid) return E_POINTER;
  BYTE bytes[16];
  size_t got = 0;
  while (got < sizeof(bytes)) {
    ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    got += static_cast<size_t>(n);
  }
  bytes[6] = BYTE((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = BYTE((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  *pguid = FromTextBytes(bytes);
  return S_OK;
}

INT StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, INT cchMax) {
  // Callers may pass a null GUID pointer through the reference; the compiler may assume a reference is never
  // null, so the address goes through an opaque step before the test.
  const GUID* guid = &rguid;
  asm("" : "+r"(guid));
  if (!guid || !lpsz || cchMax < static_cast<INT>(kGuidChars + 1)) return 0;
  FormatGuid(rguid, lpsz);
  lpsz[kGuidChars] = u'\0';
  return kGuidChars + 1;
}

HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) { return StringFromGuidAlloc(rclsid, lplpsz); }
HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromGuidAlloc(rclsid, lplpsz); }

HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  if (!lpsz) {  // no text names the null IID
    *lpiid = IID_NULL;
    return S_OK;
  }
  return ParseGuid(Terminated(lpsz), lpiid) ? S_OK : E_INVALIDARG;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = CLSID_NULL;
  if (!lpsz) return S_OK;  // no text names the null CLSID
  std::u16string_view text = Terminated(lpsz);
  if (!text.empty() && text.front() == u'{') return ParseGuid(text, pclsid) ? S_OK : CO_E_CLASSSTRING;
  CvProgIdResolver resolver = g_progIdResolver.load();
  if (!resolver || text.empty()) return CO_E_CLASSSTRING;
  CLSID found = CLSID_NULL;
  HRESULT hr = resolver(lpsz, &found);
  if (SUCCEEDED(hr)) *pclsid = found;
  return hr;
}

void CvSetProgIdResolver(CvProgIdResolver resolver) { g_progIdResolver.store(resolver); }

}  // extern "C"
