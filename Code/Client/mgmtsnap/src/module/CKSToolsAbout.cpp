#include "CKSToolsAbout.h"

#include "CMgmtsnapApp.h"

#include "MgmtsnapResIds.h"
#include "NodeImages.h"
#include "SnapinStrings.h"

#include <Base/Boundary.h>

namespace {

// A string of the table as a task-memory text: E_OUTOFMEMORY with a null text when it is missing.
HRESULT StringOut(UINT id, LPOLESTR* out) {
  if (!out) return E_POINTER;
  const CString text = LoadSnapinString(id);
  *out = text.IsEmpty() ? nullptr : TaskMemoryText(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

CKSToolsAbout::CKSToolsAbout()
    : small_(NodeImagePicture(kImageComputer)),
      large_(NodeImagePicture(kImageComputer).scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)) {}

const CvInterfaceEntry* CKSToolsAbout::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CKSToolsAbout, ISnapinAbout>(), CvEndEntry()};
  return table;
}

HRESULT CKSToolsAbout::GetSnapinDescription(LPOLESTR* description) {
  return CvComBoundary([&] { return StringOut(kIdsSnapinDescription, description); });
}

HRESULT CKSToolsAbout::GetProvider(LPOLESTR* provider) {
  return CvComBoundary([&] { return StringOut(kIdsProvider, provider); });
}

HRESULT CKSToolsAbout::GetSnapinVersion(LPOLESTR* version) {
  return CvComBoundary([&]() -> HRESULT {
    if (!version) return E_POINTER;
    CString text;
    text.Format(u"%d.%d.%d", CMgmtsnapApp::kVersionMajor, CMgmtsnapApp::kVersionMinor,
                CMgmtsnapApp::kVersionBuild);
    *version = TaskMemoryText(text);
    return *version ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CKSToolsAbout::GetSnapinImage(void** icon) {
  if (!icon) return E_POINTER;
  *icon = &large_;
  return S_OK;
}

HRESULT CKSToolsAbout::GetStaticFolderImage(void** smallImage, void** smallOpenImage, void** largeImage, DWORD* mask) {
  if (!smallImage || !smallOpenImage || !largeImage || !mask) return E_POINTER;
  *smallImage = *smallOpenImage = &small_;
  *largeImage = &large_;
  *mask = 0x00FF00FF;
  return S_OK;
}
