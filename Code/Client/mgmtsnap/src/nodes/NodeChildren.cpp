#include "NodeChildren.h"

#include "CKSTVaultToolsConnection.h"
#include "CKSTWebAccess.h"

std::unique_ptr<CKSToolsData> NewVaultServerNode(CKSToolsRootNode* root, IConsole*) {
  return std::make_unique<CKSTVaultToolsConnection>(root);
}

std::unique_ptr<CKSToolsData> NewWebAccessNode(CKSToolsRootNode* root, IConsole*) {
  return std::make_unique<CKSTWebAccess>(root);
}

// Until its node class exists, user management has no node. The file-system service's node is made in its own
// folder (fileservice).
std::unique_ptr<CKSToolsData> NewUserManagementNode(CKSToolsRootNode*, IConsole*) { return nullptr; }
