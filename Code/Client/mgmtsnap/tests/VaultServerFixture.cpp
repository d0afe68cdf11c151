#include "VaultServerFixture.h"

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
  QTreeWidgetItem* item = RootItem(console);
  if (!item) return nullptr;
  item->setExpanded(true);
  for (const QString& name : path) {
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < item->childCount() && !found; ++i)
      if (item->child(i)->text(0) == name) found = item->child(i);
    if (!found) return nullptr;
    found->setExpanded(true);
    item = found;
  }
  console.scopeTree()->setCurrentItem(item);
  return item;
}
