// The archive parameter word: packing and unpacking, and what the archiving class receives of it.
#include <KsTools/KsToolsArchive.h>

namespace {

constexpr DWORD kNoSelector = 0x8000;
constexpr DWORD kAllRevisionsBit = 1u << 25;
constexpr LONG kAllRevisions = static_cast<LONG>(0x80000000u);
constexpr int kFormatShift = 16;
constexpr DWORD kFormatMask = 0xF;
constexpr int kBitA = 22, kBitB = 23, kBitC = 24, kBitD = 21, kBitE = 26, kBitF = 27, kBitG = 28;

DWORD Bit(BOOLEAN on, int bit) { return on ? (1u << bit) : 0u; }
BOOLEAN IsSet(DWORD word, int bit) { return (word >> bit) & 1u; }

// -32768 would pack as 0x8000, which reads back as "no selector" (the current revision only), and a wider value would
// keep only its low bits, which can turn a number of days into a number of revisions: the nearest value that 16
// bits hold keeps the selector's kind.
DWORD PackedSelector(LONG value) {
  if (value == kAllRevisions) return kAllRevisionsBit;
  if (value < -32767) value = -32767;
  if (value > 32767) value = 32767;
  return static_cast<DWORD>(value) & 0xFFFFu;
}

}  // namespace

DWORD KsToolsEncodeArchiveParameters(LONG format, VARIANT selector, BOOLEAN a, BOOLEAN b, BOOLEAN c, BOOLEAN d,
                                     BOOLEAN e, BOOLEAN f, BOOLEAN g) {
  DWORD word = selector.vt == VT_I4 ? PackedSelector(selector.lVal) : kNoSelector;
  // A format beyond four bits would spill into the option bits.
  word |= (static_cast<DWORD>(format) & kFormatMask) << kFormatShift;
  return word | Bit(a, kBitA) | Bit(b, kBitB) | Bit(c, kBitC) | Bit(d, kBitD) | Bit(e, kBitE) | Bit(f, kBitF) |
         Bit(g, kBitG);
}

void KsToolsDecodeArchiveParameters(DWORD word, LONG* format, VARIANT* selector, BOOLEAN* a, BOOLEAN* b, BOOLEAN* c,
                                    BOOLEAN* d, BOOLEAN* e, BOOLEAN* f, BOOLEAN* g) {
  if (format) *format = static_cast<LONG>((word >> kFormatShift) & kFormatMask);
  const bool none = (word & 0xFFFFu) == kNoSelector;
  LONG value = 0;
  if (!none) value = IsSet(word, 25) ? kAllRevisions : static_cast<LONG>(static_cast<int16_t>(word & 0xFFFFu));
  if (selector) {
    selector->vt = none ? VT_NULL : VT_I4;
    selector->lVal = value;
  }
  if (a) *a = !none && (value >= 0 || value == kAllRevisions) ? IsSet(word, kBitA) : 0;
  if (b) *b = none ? 0 : IsSet(word, kBitB);
  if (c) *c = none ? 0 : IsSet(word, kBitC);
  if (d) *d = IsSet(word, kBitD);
  if (e) *e = IsSet(word, kBitE);
  if (f) *f = IsSet(word, kBitF);
  if (g) *g = IsSet(word, kBitG);
}

LONG KsToolsArchiveFormatValue(DWORD word) {
  LONG format = 0;
  KsToolsDecodeArchiveParameters(word, &format, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
  return format == 1 ? 0x1000 : format == 2 ? 0x2000 : 0;
}

LONG KsToolsArchiveOptionFlags(DWORD word) {
  VARIANT selector;
  BOOLEAN a, b, c, d, e, f, g;
  KsToolsDecodeArchiveParameters(word, nullptr, &selector, &a, &b, &c, &d, &e, &f, &g);
  return (a ? 0x4 : 0) | (b ? 0x18 : 0) | (c ? 0x10 : 0) | (d ? 0x20 : 0) | (e ? 0x40 : 0) | (f ? 0x80 : 0) |
         (g ? 0x100 : 0);
}
