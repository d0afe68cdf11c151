#include <ConsoleTools/ConsolePaths.h>

#include <ConsoleTools/ConsoleProgram.h>

#include <KsTools/KsToolsConnection.h>

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Files/Paths.h>

bool ConsoleIsRootedPath(std::u16string_view path) {
  return (!path.empty() && (path[0] == u'/' || path[0] == u'\\')) || (path.size() >= 2 && path[1] == u':');
}

HRESULT ConsoleServerPath(const char16_t* computer, const char16_t* given, std::u16string* path, IErrorInfo** error) {
  const std::u16string text = given ? given : u"";
  if (text.empty() || ConsoleIsRootedPath(text)) {
    *path = text;
    return S_OK;
  }
  if (!KsIsSameComputer(computer, nullptr)) {
    return ConsoleFail(E_INVALIDARG,
                       (u"The path '" + text + u"' is relative; give the full path of the folder on computer '" +
                        computer + u"'.").c_str(),
                       error);
  }
  std::string resolved;
  const DWORD status = CvResolvePath(text.c_str(), &resolved);
  if (status != ERROR_SUCCESS) {
    return ConsoleFail(HRESULT_FROM_WIN32(status), (u"The path '" + text + u"' cannot be resolved.").c_str(), error);
  }
  *path = Utf8ToWide(resolved);
  return S_OK;
}
