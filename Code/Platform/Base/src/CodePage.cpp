#include <Base/CodePage.h>
#include <Base/Errors.h>
#include <Base/Utf.h>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// A single-byte code page as two tables built once from ICU's converter: byte -> unit (U+FFFD where the
// page defines nothing) and the reverse for the units the page can represent.
struct SingleBytePage {
  char16_t toWide[256];
  std::unordered_map<char16_t, unsigned char> toByte;
};

UConverter* OpenConverter(UINT codePage) {
  for (const char* prefix : {"windows-", "ibm-", "cp"}) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* c = ucnv_open((prefix + std::to_string(codePage)).c_str(), &status);
    if (U_SUCCESS(status)) return c;
  }
  return nullptr;
}

std::unique_ptr<SingleBytePage> BuildPage(UINT codePage) {
  UConverter* c = OpenConverter(codePage);
  if (!c) return nullptr;
  if (ucnv_getMaxCharSize(c) != 1) {
    ucnv_close(c);
    return nullptr;
  }
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  auto page = std::make_unique<SingleBytePage>();
  for (int b = 255; b >= 0; --b) {  // downwards, so the lowest byte wins where two map to one unit
    char in = static_cast<char>(b);
    UChar out[2];
    status = U_ZERO_ERROR;
    ucnv_reset(c);
    int32_t n = ucnv_toUChars(c, out, 2, &in, 1, &status);
    page->toWide[b] = U_SUCCESS(status) && n == 1 ? static_cast<char16_t>(out[0]) : kReplacement;
    if (page->toWide[b] != kReplacement) page->toByte[page->toWide[b]] = static_cast<unsigned char>(b);
  }
  ucnv_close(c);
  return page;
}

// The page, built on first use; null when ICU has no single-byte converter for it. Pages live as long as
// the process and are read-only once built.
const SingleBytePage* PageFor(UINT codePage) {
  static std::mutex mutex;
  static auto& pages = *new std::map<UINT, std::unique_ptr<SingleBytePage>>;  // never destroyed
  std::lock_guard<std::mutex> lock(mutex);
  auto it = pages.find(codePage);
  if (it == pages.end()) it = pages.emplace(codePage, BuildPage(codePage)).first;
  return it->second.get();
}

bool IsUtf8(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_MACCP ||
         codePage == CP_UTF8;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Copies the converted units to out as the two conversion functions answer: size 0 asks for the count.
template <typename Text, typename Unit>
int Deliver(const Text& text, Unit* out, int outSize) {
  int n = static_cast<int>(text.size());
  if (outSize == 0) return n;
  if (n > outSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(out, text.data(), text.size() * sizeof(Unit));
  return n;
}

std::u16string DecodeSingleByte(const SingleBytePage& page, std::string_view in) {
  std::u16string out(in.size(), u'\0');
  for (size_t i = 0; i < in.size(); ++i) out[i] = page.toWide[static_cast<unsigned char>(in[i])];
  return out;
}

std::string EncodeSingleByte(const SingleBytePage& page, std::u16string_view in, char fallback, bool& used) {
  std::string out(in.size(), '\0');
  for (size_t i = 0; i < in.size(); ++i) {
    auto it = page.toByte.find(in[i]);
    bool found = it != page.toByte.end() || in[i] == 0;
    used |= !found;
    out[i] = in[i] == 0 ? '\0' : found ? static_cast<char>(it->second) : fallback;
  }
  return out;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                        int wideLength) {
  if (!multiByte || multiByteLength == 0 || multiByteLength < -1 || wideLength < 0 || (wideLength && !wide))
    return Fail(ERROR_INVALID_PARAMETER);
  std::string_view in(multiByte, multiByteLength == -1 ? std::strlen(multiByte) + 1 : multiByteLength);
  std::u16string out;
  if (IsUtf8(codePage)) {
    out = Utf8ToWide(in);
    if ((flags & MB_ERR_INVALID_CHARS) && WideToUtf8(out) != in) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  } else {
    const SingleBytePage* page = PageFor(codePage);
    if (!page) return Fail(ERROR_INVALID_PARAMETER);
    out = DecodeSingleByte(*page, in);
    if ((flags & MB_ERR_INVALID_CHARS) && out.find(kReplacement) != std::u16string::npos)
      return Fail(ERROR_NO_UNICODE_TRANSLATION);
  }
  return Deliver(out, wide, wideLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                        int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!wide || wideLength == 0 || wideLength < -1 || multiByteLength < 0 || (multiByteLength && !multiByte))
    return Fail(ERROR_INVALID_PARAMETER);
  std::u16string_view in(wide, wideLength == -1 ? std::char_traits<char16_t>::length(wide) + 1 : wideLength);
  std::string out;
  bool used = false;
  if (IsUtf8(codePage)) {
    out = WideToUtf8(in);
    if ((flags & WC_ERR_INVALID_CHARS) && Utf8ToWide(out) != in) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  } else {
    const SingleBytePage* page = PageFor(codePage);
    if (!page) return Fail(ERROR_INVALID_PARAMETER);
    out = EncodeSingleByte(*page, in, defaultChar ? *defaultChar : '?', used);
  }
  if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  return Deliver(out, multiByte, multiByteLength);
}

UINT GetACP() { return CP_UTF8; }
UINT GetOEMCP() { return CP_UTF8; }

BOOL IsValidCodePage(UINT codePage) {
  return codePage == CP_UTF8 || (!IsUtf8(codePage) && PageFor(codePage) != nullptr);
}

BOOL CharToOemW(LPCWSTR src, LPSTR dst) {
  if (!src || !dst) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string text = WideToUtf8(src);
  std::memcpy(dst, text.c_str(), text.size() + 1);
  return TRUE;
}
