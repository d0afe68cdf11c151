#include "AboutWindow.h"

#include "CMgmtsnapApp.h"
#include "MgmtsnapResIds.h"
#include "SnapinStrings.h"

#include <Ksl/CKSAboutWnd.h>
#include <KsTools/KsToolsConnection.h>
#include <vaultsvc/KsedmRepository.h>

#include <Com/BStr.h>
#include <Com/ComPtr.h>

#include <string>

namespace {

// The version the vault server of computer gives; empty when it cannot be reached.
QString VaultServerVersion(const char16_t* computer) {
  ComPtr<IKSDocumentRepository> repository;
  BStr version;
  if (FAILED(KsToolsCreateObjectOnComputer(computer, CLSID_KSDocumentRepository, IID_IKSDocumentRepository,
                                           reinterpret_cast<void**>(&repository))) ||
      FAILED(repository->get_DAVServerVersion(&version)))
    return QString();
  return QString::fromStdU16String(std::u16string(version.View()));
}

}  // namespace

void KsShowAbout(QWidget* parent, const char16_t* computer) {
  KSL::CKSAboutWnd about(parent, CMgmtsnapApp::kClientKind);
  KSL::CKSAboutWnd::Texts& texts = about.texts();
  texts.application = QStringLiteral("Administrator");
  // The snap-in's version is the build line under the product line; the component's version line (the window
  // fills it with the support library's own when left empty) is the vault server's.
  texts.build = QString::asprintf("Version %d.%d, build %d", CMgmtsnapApp::kVersionMajor, CMgmtsnapApp::kVersionMinor,
                                  CMgmtsnapApp::kVersionBuild);
  texts.componentProduct = QString::fromUtf16(LoadSnapinString(kIdsVaultServerName).GetString());
  const QString server = VaultServerVersion(computer && *computer ? computer : nullptr);
  texts.componentVersion = server.isEmpty() ? QStringLiteral("Version unknown: no vault server answers")
                                            : QStringLiteral("Version ") + server;
  about.DoModal();
}
