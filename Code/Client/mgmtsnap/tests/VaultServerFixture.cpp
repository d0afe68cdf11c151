#include "VaultServerFixture.h"

#include "ScopeSelection.h"
#include "VaultServerProcess.h"

#include <unistd.h>

#include <fstream>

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

void VaultServerTest::MakeCallerKnown() {
  if (geteuid() == 0) return;
  std::ofstream(root_->path() + "/accounts", std::ios::app)
      << "user:runner:" << geteuid() << ":" << getegid() << ":Runner:x\n"
      << "group:runner:" << getegid() << ":\n";
}

QTreeWidgetItem* VaultServerTest::SelectBelowRoot(ConsoleWindow& console, const QStringList& path) {
  return SelectScopeBelowRoot(console, path);
}
