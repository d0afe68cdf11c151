#include <KsToolsUi/KsMountFolderBrowse.h>

#include <KsToolsUi/KsToolsBrowse.h>

#include <Com/OleAuto.h>

#include <algorithm>
#include <vector>

int KsBrowseFolderInto(HWND parent, BSTR* path) {
  if (!path) return 1;
  std::vector<char16_t> buffer(KS_BROWSE_PATH_CHARS, u'\0');
  if (*path) {
    const size_t length = std::min<size_t>(SysStringLen(*path), KS_BROWSE_PATH_CHARS - 1);
    std::copy(*path, *path + length, buffer.begin());
  }
  if (!KsBrowseForFolder(parent, buffer.data(), nullptr, FALSE, FALSE)) return 1;
  BSTR chosen = SysAllocString(buffer.data());
  if (!chosen) return 1;
  SysFreeString(*path);
  *path = chosen;
  return 0;
}
