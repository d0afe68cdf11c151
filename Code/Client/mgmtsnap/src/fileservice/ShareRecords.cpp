#include "ShareRecords.h"

#include "FileServiceIds.h"
#include "SnapinStrings.h"
#include "ToolMessages.h"

#include <KsTools/KsToolsFileSystem.h>
#include <KsTools/KsToolsShares.h>

bool KsShareRecordExists(const char16_t* computer, const CString& name) {
  HKEY key = nullptr;
  if (name.IsEmpty() || FAILED(KsOpenSharesKey(computer, TRUE, &key))) return false;
  KS_SHARE_INFO record{};
  record.maxUses = -1;
  const bool found = SUCCEEDED(KsReadShareRecord(key, name.GetString(), &record));
  KsClearShareInfo(&record);
  RegCloseKey(key);
  return found;
}

CString KsShareStatusText(const char16_t* computer, const KS_SHARE_INFO& record) {
  constexpr HRESULT kNoSuchShare = static_cast<HRESULT>(0x80070906);
  KS_SHARE_INFO live{};
  live.maxUses = -1;
  const HRESULT hr = KsNetShareGetInfo(computer, record.netname, &live);
  UINT id = kIdsShareShared;
  if (hr == kNoSuchShare)
    id = kIdsShareNotShared;
  else if (FAILED(hr))
    id = kIdsShareNotAvailable;
  else if (CString(live.path).CompareNoCase(record.path) != 0)
    id = kIdsShareOtherPath;
  KsClearShareInfo(&live);
  return LoadSnapinString(id);
}

CString KsShareFailureText(DWORD code, HRESULT result, const char16_t* computer, const KS_SHARE_INFO& record) {
  ToolCommand arguments;
  if (computer && *computer) arguments.computer = CString(computer);
  arguments.vault = CString(record.netname);
  arguments.detail1 = CString(record.path);
  return ToolMessages::Format(code, result, nullptr, arguments, 0);
}
