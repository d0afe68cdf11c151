// BSTR allocation. Layout: 4 bytes of padding, a 32-bit byte length, the text, then a zero byte and a zero
// OLECHAR; the BSTR points at the text, which therefore starts on an 8-byte boundary (malloc aligns to 16).
// The extra zero byte keeps a string of odd byte length terminated as a wide text too. Every string is its own
// malloc block (no cache), so memory checkers see misuse at once.
#include <Com/OleAuto.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kHeader = 8;  // padding, then the length prefix just before the text
constexpr size_t kPrefix = sizeof(UINT);
constexpr size_t kTerminator = 1 + sizeof(OLECHAR);
constexpr size_t kMaxBytes = std::numeric_limits<UINT>::max() - kHeader - kTerminator;

// Allocates room for byteLength bytes and the terminators; the text itself is left as it is.
BSTR AllocateBytes(size_t byteLength) {
  if (byteLength > kMaxBytes) return nullptr;
  auto* block = static_cast<BYTE*>(std::malloc(kHeader + byteLength + kTerminator));
  if (!block) return nullptr;
  UINT length = static_cast<UINT>(byteLength);
  std::memset(block, 0, kHeader - kPrefix);
  std::memcpy(block + kHeader - kPrefix, &length, kPrefix);
  std::memset(block + kHeader + byteLength, 0, kTerminator);
  return reinterpret_cast<BSTR>(block + kHeader);
}

BYTE* BlockOf(BSTR bstr) { return reinterpret_cast<BYTE*>(bstr) - kHeader; }
const BYTE* PrefixOf(BSTR bstr) { return reinterpret_cast<const BYTE*>(bstr) - kPrefix; }

size_t TextLength(const OLECHAR* psz) {
  size_t n = 0;
  while (psz[n]) ++n;
  return n;
}

// Characters of psz that lie inside the string old (up to its terminator), or SIZE_MAX when psz is elsewhere.
size_t CharactersInside(BSTR old, const OLECHAR* psz) {
  if (!old || !psz || psz < old) return SIZE_MAX;
  size_t length = SysStringLen(old);
  size_t offset = size_t(psz - old);
  return offset <= length ? length - offset : SIZE_MAX;
}

// Replaces *pbstr by a new string; the source may lie inside the old one, so the old one goes last.
INT Replace(BSTR* pbstr, BSTR fresh) {
  if (!fresh) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = fresh;
  return TRUE;
}

}  // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* psz) { return psz ? SysAllocStringLen(psz, UINT(TextLength(psz))) : nullptr; }

// A null source gives a string of ui characters whose text is not initialised (the caller fills it).
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  BSTR out = AllocateBytes(size_t(ui) * sizeof(OLECHAR));
  if (out && strIn) std::memcpy(out, strIn, size_t(ui) * sizeof(OLECHAR));
  return out;
}

// len bytes copied from psz (or left uninitialised for a null psz); the length prefix may be odd.
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
  BSTR out = AllocateBytes(len);
  if (out && psz) std::memcpy(out, psz, len);
  return out;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return FALSE;
  return Replace(pbstr, psz ? SysAllocString(psz) : AllocateBytes(0));
}

// A source inside the old string gives at most the text it still holds: growing a string from itself keeps
// the text and leaves the new characters for the caller to fill (zero here) instead of reading past the block.
INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (!pbstr) return FALSE;
  size_t inside = CharactersInside(*pbstr, psz);
  if (inside >= len) return Replace(pbstr, SysAllocStringLen(psz, len));
  BSTR fresh = SysAllocStringLen(nullptr, len);
  if (fresh) {
    std::memcpy(fresh, psz, inside * sizeof(OLECHAR));
    std::memset(fresh + inside, 0, (len - inside) * sizeof(OLECHAR));
  }
  return Replace(pbstr, fresh);
}

void SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(BlockOf(bstrString));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  UINT length;
  std::memcpy(&length, PrefixOf(bstr), kPrefix);
  return length;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

// Joins the two byte runs (null = empty); *pbstrResult receives a new string owned by the caller.
HRESULT VarBstrCat(BSTR bstrLeft, BSTR bstrRight, BSTR* pbstrResult) {
  if (!pbstrResult) return E_INVALIDARG;
  *pbstrResult = nullptr;
  UINT left = SysStringByteLen(bstrLeft), right = SysStringByteLen(bstrRight);
  if (size_t(left) + right > kMaxBytes) return E_OUTOFMEMORY;
  BSTR out = AllocateBytes(size_t(left) + right);
  if (!out) return E_OUTOFMEMORY;
  if (left) std::memcpy(out, bstrLeft, left);
  if (right) std::memcpy(reinterpret_cast<BYTE*>(out) + left, bstrRight, right);
  *pbstrResult = out;
  return S_OK;
}

// The bytes of a one-dimensional VT_UI1 array become the bytes of a new string.
HRESULT BstrFromVector(SAFEARRAY* psa, BSTR* pbstr) {
  if (!pbstr) return E_INVALIDARG;
  *pbstr = nullptr;
  VARTYPE vt = VT_EMPTY;
  if (!psa || FAILED(SafeArrayGetVartype(psa, &vt)) || vt != VT_UI1 || psa->cDims != 1)
    return DISP_E_TYPEMISMATCH;
  BSTR out = SysAllocStringByteLen(static_cast<LPCSTR>(psa->pvData), psa->rgsabound[0].cElements);
  if (!out) return E_OUTOFMEMORY;
  *pbstr = out;
  return S_OK;
}

// A new zero-based VT_UI1 vector holding the string's bytes; owned by the caller.
HRESULT VectorFromBstr(BSTR bstr, SAFEARRAY** ppsa) {
  if (!ppsa) return E_INVALIDARG;
  *ppsa = nullptr;
  UINT bytes = SysStringByteLen(bstr);
  SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, bytes);
  if (!psa) return E_OUTOFMEMORY;
  if (bytes) std::memcpy(psa->pvData, bstr, bytes);
  *ppsa = psa;
  return S_OK;
}
}
