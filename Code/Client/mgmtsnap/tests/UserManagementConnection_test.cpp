// The user-management node reaches the user database of the vault server it manages, never one of its own: on
// another computer that computer's server, over the transport with the login stored for that computer.
#include "VaultServerFixture.h"
#include "VaultComputers.h"

#include <TestSupport/TestAccountIds.h>

#include <Mgmtsnap/MgmtsnapIds.h>

#include <QTreeWidget>

#include <cstring>
#include <fstream>

namespace {

constexpr char kPassword[] = "wonder land";

QStringList Column(QTreeWidget* list, int column) {
  QStringList texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
  texts.sort();
  return texts;
}

class UserManagementConnectionTest : public VaultServerTest {};

}  // namespace

TEST_F(UserManagementConnectionTest, AnotherComputersUsersAreListedFromThatComputersServer) {
  // This computer has an account of its own that the other computer does not.
  std::ofstream(root_->path() + "/accounts") << CvWithTestAccountIds(std::string("user:carol:{5}:{5}:Carol:x\n"));
  kstools_test::OtherComputer other(root_->path(), kPassword);
  ASSERT_TRUE(other.ok()) << other.Log();
  // Any account of the other computer may read its users (alice is none of its administrators).
  ASSERT_TRUE(kstools_test::StoreCredentials(u"VaultB", u"alice", u"wonder land"));

  QByteArray state(520, '\0');
  std::memcpy(state.data(), u"VAULTB", 12);
  ConsoleWindow console;
  ASSERT_EQ(S_OK, console.addSnapin(CLSID_KSTools, state));
  console.show();
  ASSERT_NE(nullptr, SelectBelowRoot(console, {QStringLiteral("Corvana Users and Groups"), QStringLiteral("Users")}));
  QTreeWidget* list = console.resultList();
  EXPECT_EQ(QStringList({QStringLiteral("alice"), QStringLiteral("dave")}), Column(list, 1)) << other.Log();
  EXPECT_EQ(QStringList({QStringLiteral("Alice"), QStringLiteral("Dave")}), Column(list, 0));
}
