// Share security descriptors on the C heap: the rights a new share gets and self-relative copies.
#include <KsTools/KsToolsShares.h>

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Security/SecurityDescriptor.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Everyone may read (generic read and execute, the page's "Read"); Administrators have full control. Full control
// for Everyone would open every new share of vault data to any account for writing and deleting.
constexpr char16_t kDefaultShareSecurity[] = u"D:(A;;0xA0000000;;;WD)(A;;GA;;;BA)";

}  // namespace

void* KsCreateDefaultShareSecurity() {
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kDefaultShareSecurity, SDDL_REVISION_1, &made,
                                                            nullptr)) {
    return nullptr;
  }
  void* copy = KsCopySecurityDescriptor(made);
  LocalFree(made);
  return copy;
}

void* KsCopySecurityDescriptor(void* securityDescriptor) {
  if (!securityDescriptor || !IsValidSecurityDescriptor(securityDescriptor)) return nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorControl(securityDescriptor, &control, &revision)) return nullptr;
  DWORD length = 0;
  if (control & SE_SELF_RELATIVE) {
    length = GetSecurityDescriptorLength(securityDescriptor);
  } else {
    MakeSelfRelativeSD(securityDescriptor, nullptr, &length);
  }
  if (length == 0) return nullptr;
  void* copy = std::malloc(length);
  if (!copy) return nullptr;
  if (control & SE_SELF_RELATIVE) {
    std::memcpy(copy, securityDescriptor, length);
  } else if (!MakeSelfRelativeSD(securityDescriptor, copy, &length)) {
    std::free(copy);
    return nullptr;
  }
  return copy;
}

namespace {

std::atomic<KS_SHARE_SECURITY_EDITOR> g_editor{nullptr};

}  // namespace

void KsSetShareSecurityEditor(KS_SHARE_SECURITY_EDITOR editor) { g_editor.store(editor); }

BOOL KsEditShareSecurity(HWND owner, LPCWSTR server, LPCWSTR shareName, void** descriptor) {
  // The editor is a dialog of the console; a program without the console's dialogs has none, and nothing changes.
  const KS_SHARE_SECURITY_EDITOR editor = g_editor.load();
  return editor && descriptor ? editor(owner, server, shareName, descriptor) : FALSE;
}
