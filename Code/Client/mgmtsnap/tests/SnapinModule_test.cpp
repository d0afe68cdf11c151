// The snap-in as the console meets it: its registration, its about object, and the module loaded by the console
// window through the registry with its root node and saved state.
#include "SnapinFixture.h"

#include <Mgmtsnap/MgmtsnapIds.h>

#include <Console/ConsoleHost.h>
#include <Console/SnapinRegistry.h>

#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Base/LocalMemory.h>
#include <Com/Streams.h>
#include <ComRuntime/Activation.h>
#include <Registry/Registry.h>

#include <QImage>

#include <cstring>
#include <string>

namespace {

std::u16string ReadText(HKEY root, const std::u16string& path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
  char16_t text[600] = {};
  DWORD bytes = sizeof text - 2, type = 0;
  const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
  RegCloseKey(key);
  return status == ERROR_SUCCESS && type == REG_SZ ? std::u16string(text) : u"<no value>";
}

bool KeyExists(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

const std::u16string kMmc = u"Software\\Microsoft\\MMC";
const std::u16string kSnapinKey = kMmc + u"\\Snapins\\{517F03F1-678B-11D3-AED0-00E02944A4B0}";
const std::u16string kNameSpaceKey =
    kMmc + u"\\NodeTypes\\{476E6449-AAFF-11D0-B944-00C04FD8D5B0}\\Extensions\\NameSpace";

QString Utf8(const std::u16string& text) { return QString::fromStdU16String(text); }

// The saved state of the snap-in in a console, as bytes.
QByteArray SavedState(IComponentData* data) {
  ComPtr<IPersistStreamInit> persist;
  EXPECT_EQ(S_OK, data->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)));
  ComPtr<IStream> stream;
  EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  EXPECT_EQ(S_OK, persist->Save(stream.Get(), TRUE));
  HGLOBAL block = nullptr;
  GetHGlobalFromStream(stream.Get(), &block);
  STATSTG stat{};
  stream->Stat(&stat, 1);
  QByteArray bytes(static_cast<const char*>(GlobalLock(block)), static_cast<qsizetype>(stat.cbSize.QuadPart));
  GlobalUnlock(block);
  return bytes;
}

}  // namespace

TEST_F(SnapinTest, RegistrationWritesTheConsoleKeysAndTheClasses) {
  struct Case {
    HKEY root;
    std::u16string key;
    const char16_t* value;
    std::u16string expected;
  } cases[] = {
      {HKEY_LOCAL_MACHINE, kSnapinKey, u"NameString", u"Corvana Administrator"},
      {HKEY_LOCAL_MACHINE, kSnapinKey, u"About", u"{517F03F2-678B-11D3-AED0-00E02944A4B0}"},
      {HKEY_LOCAL_MACHINE, kSnapinKey, u"Provider", u"Halvex LLC"},
      {HKEY_LOCAL_MACHINE, kSnapinKey, u"Version", u"9.32.6101.6108"},
      {HKEY_LOCAL_MACHINE, kMmc + u"\\NodeTypes\\{517F03F3-678B-11D3-AED0-00E02944A4B0}\\Extensions\\ContextMenu",
       u"{B1AFF7D0-0C49-11D1-BB12-00C04FC9A3A3}", u"Send Console Message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.value).toStdString());
    EXPECT_EQ(Utf8(c.expected), Utf8(ReadText(c.root, c.key, c.value)));
  }
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kSnapinKey + u"\\Standalone"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kSnapinKey + u"\\NodeTypes\\{517F03F3-678B-11D3-AED0-00E02944A4B0}"));
  const std::u16string module =
      ReadText(HKEY_CLASSES_ROOT, u"CLSID\\{517F03F1-678B-11D3-AED0-00E02944A4B0}\\InprocServer32", nullptr);
  EXPECT_TRUE(Utf8(module).endsWith(QStringLiteral("libmgmtsnap.so"))) << Utf8(module).toStdString();
  EXPECT_EQ(Utf8(module), Utf8(ReadText(HKEY_CLASSES_ROOT,
                                        u"CLSID\\{517F03F2-678B-11D3-AED0-00E02944A4B0}\\InprocServer32", nullptr)));
  // Without Computer Management nothing of its key is made.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpaceKey));
  // The console lists the snap-in as one that may be added, with its about texts.
  QList<RegisteredSnapin> listed = SnapinRegistry::standAlone();
  ASSERT_EQ(1, listed.size());
  EXPECT_EQ(QStringLiteral("Corvana Administrator"), listed[0].name);
  ASSERT_EQ(S_OK, SnapinRegistry::describe(&listed[0]));
  EXPECT_EQ(QStringLiteral("This snap-in administers Corvana vaults."), listed[0].description);
  EXPECT_EQ(QStringLiteral("Halvex LLC"), listed[0].provider);
  EXPECT_EQ(QStringLiteral("9.32.6108"), listed[0].version);
}

TEST_F(SnapinTest, RegistrationExtendsComputerManagementOnlyWhereItIsAndUnregisteringRemovesEverything) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kNameSpaceKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  RegCloseKey(key);
  ASSERT_EQ(S_OK, CallEntry("DllRegisterServer"));
  EXPECT_EQ(QStringLiteral("Corvana Administrator"),
            Utf8(ReadText(HKEY_LOCAL_MACHINE, kNameSpaceKey, u"{517F03F1-678B-11D3-AED0-00E02944A4B0}")));

  EXPECT_EQ(S_OK, CallEntry("DllUnregisterServer"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kSnapinKey));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kMmc + u"\\NodeTypes\\{517F03F3-678B-11D3-AED0-00E02944A4B0}"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{517F03F1-678B-11D3-AED0-00E02944A4B0}"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{517F03F2-678B-11D3-AED0-00E02944A4B0}"));
  EXPECT_EQ(u"<no value>", ReadText(HKEY_LOCAL_MACHINE, kNameSpaceKey, u"{517F03F1-678B-11D3-AED0-00E02944A4B0}"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kNameSpaceKey));
  // A second removal finds nothing and still succeeds.
  EXPECT_EQ(S_OK, CallEntry("DllUnregisterServer"));
}

TEST_F(SnapinTest, TheConsoleShowsTheRootForThisComputer) {
  std::unique_ptr<ConsoleWindow> console = NewConsole();
  QTreeWidgetItem* root = RootItem(*console);
  ASSERT_NE(nullptr, root);
  EXPECT_TRUE(root->text(0).endsWith(QStringLiteral(" Administrator (Local)"))) << root->text(0).toStdString();
  EXPECT_FALSE(root->text(0).contains(QStringLiteral("$PRODUCTNAME")));
  console->scopeTree()->setCurrentItem(root);
  EXPECT_EQ(QStringLiteral("Name"), console->resultList()->headerItem()->text(0));
  EXPECT_EQ(QStringLiteral("Description"), console->resultList()->headerItem()->text(1));
  EXPECT_EQ(QStringLiteral("Service Status"), console->resultList()->headerItem()->text(2));
}

TEST_F(SnapinTest, TheSavedConsoleKeepsTheManagedComputer) {
  ComPtr<IComponentData> data;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KSTools, nullptr, CLSCTX_INPROC_SERVER, IID_IComponentData,
                                   reinterpret_cast<void**>(&data)));
  // This computer: 520 zero bytes.
  EXPECT_EQ(QByteArray(520, '\0'), SavedState(data.Get()));

  struct Case {
    std::u16string computer;
    std::u16string shown;
  } cases[] = {{u"SRV1", u"SRV1"}, {std::u16string(300, u'x'), std::u16string(260, u'x')}};
  for (const Case& c : cases) {
    QByteArray state(520, '\0');
    const std::u16string saved = c.computer.substr(0, 260);
    std::memcpy(state.data(), saved.data(), saved.size() * 2);
    ConsoleWindow console;
    ASSERT_EQ(S_OK, console.addSnapin(CLSID_KSTools, state));
    QTreeWidgetItem* root = RootItem(console);
    ASSERT_NE(nullptr, root);
    EXPECT_TRUE(root->text(0).endsWith(QString::fromStdU16String(u" Administrator (" + c.shown + u")")))
        << root->text(0).toStdString();
  }
  // What the console file keeps is read again when the console opens it.
  {
    QByteArray state(520, '\0');
    std::memcpy(state.data(), u"SRV2", 8);
    ConsoleWindow console;
    ASSERT_EQ(S_OK, console.addSnapin(CLSID_KSTools, state));
    ASSERT_EQ(S_OK, console.save());
    console.closeSnapins();
  }
  ConsoleWindow reopened;
  ASSERT_EQ(S_OK, reopened.open());
  ASSERT_NE(nullptr, RootItem(reopened));
  EXPECT_TRUE(RootItem(reopened)->text(0).endsWith(QStringLiteral("(SRV2)")));
}

TEST_F(SnapinTest, TheModuleCanBeUnloadedOnlyWithoutLiveObjects) {
  ComPtr<IComponentData> data;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KSTools, nullptr, CLSCTX_INPROC_SERVER, IID_IComponentData,
                                   reinterpret_cast<void**>(&data)));
  EXPECT_EQ(S_FALSE, CallEntry("DllCanUnloadNow"));
  data = nullptr;
  EXPECT_EQ(S_OK, CallEntry("DllCanUnloadNow"));
}
