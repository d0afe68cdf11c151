#include "KsTextFileLines.h"

#include <Base/Utf.h>
#include <Files/Files.h>

#include <string_view>

namespace {

HRESULT SystemError(CKSError& error, DWORD code) {
  return error.Raise(HRESULT_FROM_WIN32(code ? code : ERROR_GEN_FAILURE));
}

}  // namespace

HRESULT KsReadTextLines(CKSError& error, const std::u16string& path, std::vector<KsTextLine>* lines) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return SystemError(error, GetLastError());
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  BOOL ok = TRUE;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &read, nullptr)) && read > 0) bytes.append(buffer, read);
  const DWORD code = GetLastError();
  CloseHandle(file);
  if (!ok) return SystemError(error, code);
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
  } else {
    std::string_view utf8(bytes);
    if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
    text = Utf8ToWide(utf8);
  }
  size_t start = 0, number = 1;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines->push_back({number++, std::move(line)});
    start = end + 1;
  }
  return S_OK;
}
