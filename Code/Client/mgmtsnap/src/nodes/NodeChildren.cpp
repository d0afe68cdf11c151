#include "NodeChildren.h"

#include "CKSTVaultToolsConnection.h"
#include "CKSTWebAccess.h"

std::unique_ptr<CKSToolsData> NewVaultServerNode(CKSToolsRootNode* root, IConsole*) {
  return std::make_unique<CKSTVaultToolsConnection>(root);
}

std::unique_ptr<CKSToolsData> NewWebAccessNode(CKSToolsRootNode* root, IConsole*) {
  return std::make_unique<CKSTWebAccess>(root);
}

// Until their node classes exist, the file-system service and user management have no node.
std::unique_ptr<CKSToolsData> NewFileSystemServiceNode(CKSToolsRootNode*, IConsole*) { return nullptr; }
