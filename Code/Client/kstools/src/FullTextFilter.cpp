#include "FullTextFilter.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Com/ErrorInfo.h>
#include <Com/OleAuto.h>
#include <Files/Files.h>
#include <Sync/KernelObject.h>

#include <algorithm>
#include <string>

namespace {

constexpr char16_t kSource[] = u"FullTextFilter";

HRESULT Failure(HRESULT hr, const std::u16string& text) {
  return CvSetErrorInfo(hr, kSource, text.c_str(), IID_IKSFullTextFilter);
}

// The whole file's bytes, or the Win32 code of the failure.
DWORD ReadAll(const std::u16string& path, std::string* bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD failure = ERROR_SUCCESS;
  char chunk[64 * 1024];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
      failure = GetLastError();
      break;
    }
    if (read == 0) break;
    bytes->append(chunk, read);
  }
  CloseHandle(file);
  return failure;
}

std::u16string AsText(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    std::copy_n(bytes.data() + 2, text.size() * 2, reinterpret_cast<char*>(text.data()));
    return text;
  }
  return Utf8ToWide(bytes);
}

}  // namespace

const CvInterfaceEntry* FullTextFilter::Table() {
  static const CvInterfaceEntry table[] = {
      CvEntryAs<FullTextFilter, IKSFullTextFilter>(IID_IKSFullTextFilter),
      CvEntry<FullTextFilter, ISupportErrorInfo>(),
      CvEndEntry(),
  };
  return table;
}

HRESULT FullTextFilter::InterfaceSupportsErrorInfo(REFIID iid) {
  static const IID* const iids[] = {&IID_IKSFullTextFilter};
  return CvInterfaceSupportsErrorInfo(iid, iids, std::size(iids));
}

HRESULT FullTextFilter::Run(BSTR path, LONG, LONG) {
  if (!path || SysStringLen(path) == 0) return Failure(E_INVALIDARG, u"No file was named.");
  const std::u16string name(path, SysStringLen(path));
  std::string bytes;
  if (const DWORD failure = ReadAll(name, &bytes); failure != ERROR_SUCCESS) {
    return Failure(HRESULT_FROM_WIN32(failure), u"The file '" + name + u"' cannot be read.");
  }
  const std::u16string text = AsText(bytes);
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return iswalnum(c) != 0; }) ? S_OK : S_FALSE;
}
