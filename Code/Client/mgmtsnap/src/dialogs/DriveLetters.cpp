#include "DriveLetters.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsFileSystem.h>

#include <Ccl/DialogApi.h>
#include <Com/BStr.h>
#include <Directory/Drives.h>
#include <Registry/Registry.h>

namespace {

constexpr int kLetters = 26;
constexpr DWORD kFloppiesAndSystem = 0x7;  // A, B and C

DWORD BitOf(char16_t letter) {
  if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
  return letter >= u'A' && letter <= u'Z' ? DWORD{1} << (letter - u'A') : 0;
}

DWORD LettersOfOtherVaults(const char16_t* computer) {
  DWORD letters = 0;
  for (int n = 0; n < kLetters; ++n)
    if (KsGetDriveKind(computer, static_cast<WCHAR>(u'A' + n), nullptr) == KS_DRIVE_OTHER_VAULT) letters |= 1u << n;
  return letters;
}

DWORD RememberedLetters(const char16_t* computer) {
  HKEY key = nullptr;
  if (FAILED(KsOpenDriveConnectionsKey(computer, TRUE, &key))) return 0;
  DWORD letters = 0;
  for (int n = 0; n < kLetters; ++n) {
    BStr location;
    if (SUCCEEDED(KsReadDriveConnection(key, static_cast<WCHAR>(u'A' + n), &location))) letters |= 1u << n;
  }
  RegCloseKey(key);
  return letters;
}

}  // namespace

DWORD DriveLetters::FreeLetters(DWORD inUse, DWORD otherVault, DWORD remembered, char16_t current) {
  const DWORD used = (inUse & ~otherVault) | remembered;
  return (~used & ((1u << kLetters) - 1)) | BitOf(current);
}

DWORD DriveLetters::FreeLetters(const char16_t* computer, char16_t current) {
  const bool local = KsIsSameComputer(computer, nullptr);
  const DWORD inUse = local ? GetLogicalDrives() : kFloppiesAndSystem;
  return FreeLetters(inUse, LettersOfOtherVaults(computer), RememberedLetters(computer), current);
}

int DriveLetters::Selection(DWORD mask, char16_t current) {
  const DWORD wanted = BitOf(current) ? BitOf(current) : BitOf(u'V');
  int index = -1, chosen = -1;
  for (int n = 0; n < kLetters; ++n) {
    if (!(mask & (1u << n))) continue;
    ++index;
    if ((1u << n) == wanted) chosen = index;
  }
  return chosen >= 0 ? chosen : index;
}

void KsFillDriveLetterCombo(HWND combo, const char16_t* computer, char16_t current) {
  const DWORD mask = DriveLetters::FreeLetters(computer, current);
  SendControlMessage(combo, CB_RESETCONTENT, 0, 0);
  for (int n = 0; n < kLetters; ++n) {
    if (!(mask & (1u << n))) continue;
    const char16_t text[] = {static_cast<char16_t>(u'A' + n), u':', 0};
    const LRESULT index = SendControlMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (index >= 0) SendControlMessage(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), n);
  }
  const int selection = DriveLetters::Selection(mask, current);
  if (selection >= 0) SendControlMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}
