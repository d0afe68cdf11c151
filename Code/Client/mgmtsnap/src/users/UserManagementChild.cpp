// The root's user-management child. It is left out when the managed computer's vault server leaves its users to
// the enterprise services, unless the snap-in's setting "ForceShowUserManagementNode" asks for it anyway; a server
// that cannot be asked never hides it (the node then shows why it cannot connect).
#include "NodeChildren.h"

#include "CKSTUserManagementNode.h"
#include "CKSToolsRootNode.h"

#include <Ccl/ProductKey.h>
#include <KsTools/KsToolsConnection.h>
#include <objsrv/KsomServer.h>

#include <Com/ComPtr.h>

#include <new>

namespace {

// The server's settings are asked through its face for other processes: the server lives in one.
bool ServerUsesEnterpriseServices(const char16_t* computer) {
  ComPtr<DKSServer> server;
  ComPtr<DKSServer6> settings;
  VARIANT_BOOL use = VARIANT_FALSE;
  if (FAILED(KsToolsConnectToServer(computer, &server)) || !server ||
      FAILED(server->QueryInterface(IID_DKSServer6, reinterpret_cast<void**>(&settings))) ||
      FAILED(settings->get_UseEnterpriseServicesForUserManagement(&use)))
    return false;
  return use != VARIANT_FALSE;
}

}  // namespace

std::unique_ptr<CKSToolsData> NewUserManagementNode(CKSToolsRootNode* root, IConsole*) {
  DWORD forceShow = 0;
  CcRegReadDword(nullptr, u"mgmtsnap", nullptr, u"ForceShowUserManagementNode", &forceShow);
  if (!forceShow && ServerUsesEnterpriseServices(root->computerArgument())) return nullptr;
  return std::unique_ptr<CKSToolsData>(new (std::nothrow) CKSTUserManagementNode(root));
}
