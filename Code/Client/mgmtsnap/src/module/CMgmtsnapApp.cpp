#include "CMgmtsnapApp.h"

#include "SnapinStrings.h"

#include <Ccl/ProductKey.h>
#include <Ksl/Help.h>

#include <Base/Utf.h>

#include <cstdlib>
#include <string>

CMgmtsnapApp& CMgmtsnapApp::Get() {
  static CMgmtsnapApp app;
  return app;
}

CMgmtsnapApp::CMgmtsnapApp() {
  productText_ = ReadProductText();
  helpFile_ = KSL::SetAppHelpFile(kClientKind);
  SetWorkingFolderVariable();
}

CString CMgmtsnapApp::ReadProductText() {
  CString text;
  CcReadMachineString(u"mgmtsnap", u"ProductText", &text);
  return text.IsEmpty() ? SnapinTitle() : text;
}

void CMgmtsnapApp::SetWorkingFolderVariable() {
  const char* current = std::getenv("KSCWORKDIR");
  if (current && *current) return;
  std::u16string folder = SnapinModulePath().str();
  const size_t slash = folder.find_last_of(u"/\\");
  folder.resize(slash == std::u16string::npos ? 0 : slash);
  while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
  setenv("KSCWORKDIR", WideToUtf8(folder).c_str(), 1);
}
