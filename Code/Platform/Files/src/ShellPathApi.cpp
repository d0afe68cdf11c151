// Shell path helpers on text ("\" and "/" both separate), plus PathFileExistsW.
#include <Base/Boundary.h>
#include <Base/Errors.h>
#include <Base/WideString.h>
#include <Files/Paths.h>
#include <unistd.h>

#include <algorithm>


namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Length of the root that must stay: "X:\", "X:", "\" or "/", or 0.
size_t RootLength(const char16_t* path) {
  if (path[0] && path[1] == u':') return IsSeparator(path[2]) ? 3 : 2;
  return IsSeparator(path[0]) ? 1 : 0;
}

char16_t SeparatorFor(const char16_t* path) {
  bool slash = false;
  for (const char16_t* c = path; *c; ++c) {
    if (*c == u'\\') return u'\\';
    slash = slash || *c == u'/';
  }
  return slash ? u'/' : u'\\';
}

}  // namespace

extern "C" {

BOOL PathFileExistsW(LPCWSTR path) {
  return CvLastErrorBoundary(FALSE, ERROR_NOT_ENOUGH_MEMORY, [&]() -> BOOL {
    std::string linuxPath;
    if (!path || CvResolvePath(path, &linuxPath) != ERROR_SUCCESS) return FALSE;
    return access(linuxPath.c_str(), F_OK) == 0;
  });
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path) return FALSE;
  size_t length = wcslen(path);
  size_t root = RootLength(path);
  size_t cut = length;
  while (cut > root && !IsSeparator(path[cut - 1])) --cut;  // start of the last component
  size_t end = cut;
  while (end > root && IsSeparator(path[end - 1])) --end;    // drop the separators before it
  if (end == length) return FALSE;
  path[end] = 0;
  return TRUE;
}

LPWSTR PathAddBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  size_t length = wcslen(path);
  if (length == 0 || IsSeparator(path[length - 1])) return path + length;
  if (length + 2 > MAX_PATH) return nullptr;
  path[length] = SeparatorFor(path);
  path[length + 1] = 0;
  return path + length + 1;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  while (IsSeparator(*more)) ++more;
  size_t length = wcslen(path);
  size_t moreLength = wcslen(more);
  bool needSeparator = length > 0 && !IsSeparator(path[length - 1]) && moreLength > 0;
  if (length + (needSeparator ? 1 : 0) + moreLength + 1 > MAX_PATH) return FALSE;
  if (needSeparator) path[length++] = SeparatorFor(path);
  std::copy(more, more + moreLength + 1, path + length);
  return TRUE;
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  const char16_t* name = path;
  for (const char16_t* c = path; *c; ++c) {
    if ((IsSeparator(*c) || *c == u':') && c[1] && !IsSeparator(c[1])) name = c + 1;
  }
  return const_cast<LPWSTR>(name);
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  const char16_t* dot = nullptr;
  const char16_t* c = path;
  for (; *c; ++c) {
    if (IsSeparator(*c) || *c == u' ') dot = nullptr;
    else if (*c == u'.') dot = c;
  }
  return const_cast<LPWSTR>(dot ? dot : c);
}

BOOL PathUnquoteSpacesW(LPWSTR path) {
  if (!path) return FALSE;
  size_t length = wcslen(path);
  if (length < 2 || path[0] != u'"' || path[length - 1] != u'"') return FALSE;
  std::copy(path + 1, path + length - 1, path);
  path[length - 2] = 0;
  return TRUE;
}

}  // extern "C"
