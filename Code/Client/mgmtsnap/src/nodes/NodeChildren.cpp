#include "NodeChildren.h"

// Until their node classes exist, the file-system service and user management
// have no node.
std::unique_ptr<CKSToolsData> NewFileSystemServiceNode(CKSToolsRootNode *, IConsole *) { return nullptr; }
std::unique_ptr<CKSToolsData> NewUserManagementNode(CKSToolsRootNode *, IConsole *) { return nullptr; }

// Until the service nodes are built.
std::unique_ptr<CKSToolsData> NewVaultServerNode(CKSToolsRootNode *, IConsole *) { return nullptr; }
std::unique_ptr<CKSToolsData> NewWebAccessNode(CKSToolsRootNode *, IConsole *) { return nullptr; }
