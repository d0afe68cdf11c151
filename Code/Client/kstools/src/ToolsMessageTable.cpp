#include "ToolsMessageTable.h"

#include <KsTools/KsToolsMessages.h>

#include <Modules/Modules.h>
#include <Resources/FormatMessage.h>
#include <Resources/Resources.h>

#include <iterator>

namespace {

constexpr UINT kFirstStringId = 2000;
constexpr int kLongestText = 1024;

// Place i has string id 2000 + i; places 30 and 57 are held by 0 and never match.
constexpr DWORD kCodes[] = {
    KSTOOLS_S_VAULTCREATED,
    KSTOOLS_S_BACKUPCREATED,
    KSTOOLS_S_PREPAREDFORBACKUP,
    KSTOOLS_S_BACKUPRESTORED,
    KSTOOLS_S_RECOVERYLOGCREATED,
    KSTOOLS_S_VAULTIMPORTED,
    KSTOOLS_S_HISTORYREMOVED,
    KSTOOLS_W_CANNOTCONNECT,
    KSTOOLS_W_CANNOTLISTVAULTS,
    KSTOOLS_E_CANNOTCREATEVAULT,
    KSTOOLS_E_CANNOTDELETEVAULT,
    KSTOOLS_E_CANNOTCREATEBACKUP,
    KSTOOLS_E_CANNOTPREPAREFORBACKUP,
    KSTOOLS_E_CANNOTRESTOREBACKUP,
    KSTOOLS_E_INTERFACEERROR,
    KSTOOLS_E_CANNOTCREATERECOVERYLOG,
    KSTOOLS_E_CANNOTSETDEFAULTVAULT,
    KSTOOLS_E_CANNOTIMPORTVAULT,
    KSTOOLS_E_CANNOTREMOVEHISTORY,
    KSTOOLS_E_CANNOTDELETELOCATION,
    KSTOOLS_E_CANNOTADDLOCATION,
    KSTOOLS_E_CANNOTMODIFYLOCATION,
    KSTOOLS_E_CANNOTSCHEDULETASK,
    KSTOOLS_E_CANNOTSTARTSERVICE,
    KSTOOLS_E_CANNOTSTOPSERVICE,
    KSTOOLS_E_CANNOTACCESSREGISTRY,
    KSTOOLS_E_CANNOTSHAREPATH,
    KSTOOLS_E_CANNOTDELETESHARE,
    KSTOOLS_E_CANNOTSETDEFAULTSHARE,
    KSTOOLS_E_CANNOTUPGRADEVAULT,
    0,
    KSTOOLS_S_VAULTOPTIMIZED,
    KSTOOLS_E_CANNOTOPTIMIZEVAULT,
    KSTOOLS_S_STREAMSRECOVERED,
    KSTOOLS_E_CANNOTRECOVERSTREAMS,
    KSTOOLS_S_VAULTREPAIRED,
    KSTOOLS_E_CANNOTREPAIRVAULT,
    KSTOOLS_S_FOLDERARCHIVED,
    KSTOOLS_E_CANNOTARCHIVEFOLDER,
    KSTOOLS_S_DOCUMENTSUNLOCKED,
    KSTOOLS_E_CANNOTUNLOCKDOCUMENTS,
    KSTOOLS_S_FULLTEXTINDEXED,
    KSTOOLS_S_FULLTEXTCLEANED,
    KSTOOLS_E_CANNOTINDEXFULLTEXT,
    KSTOOLS_E_CANNOTCONNECTUSERDB,
    KSTOOLS_E_CANNOTREADGROUPS,
    KSTOOLS_E_CANNOTREADUSERS,
    KSTOOLS_E_CANNOTDELETEUSER,
    KSTOOLS_E_CANNOTDELETEGROUP,
    KSTOOLS_S_STREAMSRECOVEREDTOFOLDER,
    KSTOOLS_E_CANNOTRECOVERSTREAMSTOFOLDER,
    KSTOOLS_S_VAULTCHECKED,
    KSTOOLS_E_VAULTINCONSISTENT,
    KSTOOLS_S_USERDOCUMENTSUNLOCKED,
    KSTOOLS_E_CANNOTUNLOCKUSERDOCUMENTS,
    KSTOOLS_S_STATICCOLLECTIONSCLEANED,
    KSTOOLS_E_CANNOTCLEANSTATICCOLLECTIONS,
    0};
static_assert(std::size(kCodes) == 58);

DWORD IconOf(DWORD code) {
  switch (code >> 30) {
    case 2: return KSTOOLS_ICON_WARNING;
    case 3: return KSTOOLS_ICON_ERROR;
    default: return KSTOOLS_ICON_INFORMATION;
  }
}

LPWSTR FormatFrom(DWORD flags, LPCVOID source, DWORD id, const DWORD_PTR inserts[8]) {
  LPWSTR text = nullptr;
  const DWORD_PTR* arguments = inserts;
  FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, source, id, 0,
                 reinterpret_cast<LPWSTR>(&text), 0, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
  return text;
}

}  // namespace

HMODULE KsToolsModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&KsToolsModule), &module);
  return module;
}

UINT KsToolsMessageStringId(DWORD code) {
  if (code == 0) return 0;
  for (size_t i = 0; i < std::size(kCodes); ++i) {
    if (kCodes[i] == code) return kFirstStringId + static_cast<UINT>(i);
  }
  return 0;
}

LPWSTR KsToolsFormatOwnMessage(DWORD code, DWORD* style, const DWORD_PTR inserts[8]) {
  LPWSTR text = nullptr;
  if (const UINT id = KsToolsMessageStringId(code)) {
    WCHAR pattern[kLongestText + 1] = {};
    LoadStringW(KsToolsModule(), id, pattern, kLongestText + 1);
    text = FormatFrom(FORMAT_MESSAGE_FROM_STRING, pattern, 0, inserts);
  } else if (code != 0) {
    text = FormatFrom(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM, KsToolsModule(), code, inserts);
  } else {
    text = FormatFrom(FORMAT_MESSAGE_FROM_STRING, u"%1!ws!", 0, inserts);
  }
  if (style && (*style & KSTOOLS_ICON_MASK) == 0) *style |= IconOf(code);
  return text;
}
