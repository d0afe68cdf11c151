#include "NodeChildren.h"

#include "CKSTVaultToolsConnection.h"
#include "CKSTWebAccess.h"

std::unique_ptr<CKSToolsData> NewVaultServerNode(CKSToolsRootNode* root, IConsole*) {
  return std::make_unique<CKSTVaultToolsConnection>(root);
}

std::unique_ptr<CKSToolsData> NewWebAccessNode(CKSToolsRootNode* root, IConsole*) {
  return std::make_unique<CKSTWebAccess>(root);
}

