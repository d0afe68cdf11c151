#include <Ccl/CcAppProfile.h>

namespace {
CcAppProfile* current = nullptr;
}

CcAppProfile::~CcAppProfile() {
  if (current == this) current = nullptr;
}

CcAppProfile* CcAppProfile::Current() { return current; }
void CcAppProfile::SetCurrent(CcAppProfile* profile) { current = profile; }
