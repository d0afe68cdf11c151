// The change mark of a predefined key: any write to a hive the key reads from moves it, by this process or
// another; writes elsewhere and reads do not; another hive behind the key is another mark.
#include "RegistryFixture.h"

#include <Registry/RegistryChangeMark.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

class RegistryChangeMark : public RegistryTest {
 protected:
  static CvRegChangeMark MarkOf(HKEY predefined) {
    CvRegChangeMark mark;
    EXPECT_EQ(ERROR_SUCCESS, CvRegGetChangeMark(predefined, &mark));
    return mark;
  }
};

TEST_F(RegistryChangeMark, MovesWithEveryWriteToTheKeysHives) {
  // Both hives exist before the first mark: the user's is made on first use.
  HKEY userKey = Create(HKEY_CURRENT_USER, u"Software\\Test");
  const struct Case {
    const char* what;
    std::function<void()> change;
    bool classes, user, machine;  // which marks move
  } cases[] = {
      {"nothing", [] {}, false, false, false},
      {"a read", [&] { SubKeys(key_); }, false, false, false},
      {"a machine value", [&] { SetDword(key_, u"v", 1); }, true, false, true},
      {"a user value", [&] { SetDword(userKey, u"v", 1); }, true, true, false},
      {"a class key", [&] { RegCloseKey(Create(HKEY_CLASSES_ROOT, u"CLSID\\{1}")); }, true, false, true},
      {"a machine value written by another process",
       [] {
         const std::string reg = CV_REG_TOOL;
         ASSERT_EQ(0, std::system((reg + " add 'HKLM\\SOFTWARE\\Test' /v w /t REG_DWORD /d 2 /f >/dev/null").c_str()));
       },
       true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CvRegChangeMark classes = MarkOf(HKEY_CLASSES_ROOT);
    const CvRegChangeMark user = MarkOf(HKEY_CURRENT_USER);
    const CvRegChangeMark machine = MarkOf(HKEY_LOCAL_MACHINE);
    c.change();
    EXPECT_EQ(c.classes, classes != MarkOf(HKEY_CLASSES_ROOT));
    EXPECT_EQ(c.user, user != MarkOf(HKEY_CURRENT_USER));
    EXPECT_EQ(c.machine, machine != MarkOf(HKEY_LOCAL_MACHINE));
  }
  RegCloseKey(userKey);
}

TEST_F(RegistryChangeMark, FollowsAnOverrideAndRefusesOtherKeys) {
  const CvRegChangeMark classes = MarkOf(HKEY_CLASSES_ROOT);
  ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, key_));
  const CvRegChangeMark overridden = MarkOf(HKEY_CLASSES_ROOT);
  ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr));
  EXPECT_NE(classes, overridden);
  EXPECT_EQ(classes, MarkOf(HKEY_CLASSES_ROOT));

  // Overrides by keys of the classes themselves read the very hives the key reads, yet answer otherwise.
  HKEY clsid = Create(HKEY_CLASSES_ROOT, u"CLSID");
  HKEY interfaces = Create(HKEY_CLASSES_ROOT, u"Interface");
  const CvRegChangeMark before = MarkOf(HKEY_CLASSES_ROOT);
  ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, clsid));
  const CvRegChangeMark byClsid = MarkOf(HKEY_CLASSES_ROOT);
  ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, interfaces));
  const CvRegChangeMark byInterfaces = MarkOf(HKEY_CLASSES_ROOT);
  ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr));
  EXPECT_EQ(before.hive[0], byClsid.hive[0]);
  EXPECT_EQ(before.hive[1], byClsid.hive[1]);
  EXPECT_NE(before, byClsid);
  EXPECT_NE(byClsid, byInterfaces);
  RegCloseKey(interfaces);
  RegCloseKey(clsid);

  CvRegChangeMark mark;
  EXPECT_EQ(ERROR_INVALID_HANDLE, CvRegGetChangeMark(HKEY_USERS, &mark));
  EXPECT_EQ(ERROR_INVALID_HANDLE, CvRegGetChangeMark(key_, &mark));
  EXPECT_EQ(ERROR_INVALID_HANDLE, CvRegGetChangeMark(HKEY_LOCAL_MACHINE, nullptr));
}

}  // namespace
