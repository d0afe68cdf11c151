#include "VaultServerFixture.h"

#include "ScopeSelection.h"
#include "VaultServerProcess.h"

#include <KsTools/KsToolsUtilities.h>
#include <Registry/Registry.h>

#include <unistd.h>

#include <fstream>
#include <string>

void VaultServerTest::SetUp() {
  SnapinTest::SetUp();
  std::string error;
  ASSERT_TRUE(VaultServerProcess::Register(&error)) << error;
}

void VaultServerTest::TearDown() {
  server_.reset();
  SnapinTest::TearDown();
}

void VaultServerTest::StartServer(bool openVault) {
  std::string error;
  server_ = VaultServerProcess::Start(root_->path(), &error, openVault);
  ASSERT_NE(nullptr, server_) << error;
}

void VaultServerTest::MakeCallerTheServersManager() {
  if (geteuid() == 0) return;
  std::ofstream(root_->path() + "/accounts", std::ios::app)
      << "user:runner:" << geteuid() << ":" << getegid() << ":Runner:x\n"
      << "group:runner:" << getegid() << ":\n";
  HKEY key = nullptr;
  ASSERT_EQ(S_OK, KsToolsOpenProductKey(nullptr, FALSE, u"OML\\KSServerManagerAccount", &key));
  const std::u16string manager = u"runner";
  EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(manager.c_str()),
                                          static_cast<DWORD>((manager.size() + 1) * sizeof(char16_t))));
  RegCloseKey(key);
}

QTreeWidgetItem* VaultServerTest::SelectBelowRoot(ConsoleWindow& console, const QStringList& path) {
  return SelectScopeBelowRoot(console, path);
}
