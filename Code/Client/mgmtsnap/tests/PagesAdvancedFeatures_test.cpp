// The Advanced Features page of a vault against a running vault server: the connection strings it writes are read
// back through the tools library, their passwords never shown.
#include "VaultServerFixture.h"
#include "PageTest.h"

#include "AdvancedFeaturesPage.h"
#include "ConnectionStringDialog.h"
#include "IKSExtensionRegistrar.h"
#include "PageCreators.h"
#include "PasswordMask.h"
#include "SnapinMessageBox.h"

#include <KsTools/KsToolsConnection.h>
#include <KsTools/KsToolsParameters.h>
#include <KsTools/KsToolsSettings.h>

#include <objsrv/KsomSection.h>
#include <vaultsvc/KsRepositoryMaintenance.h>
#include <vaultsvc/KsedmRepository.h>

#include <Ccl/CcDialog.h>
#include <Ccl/CcStaticLabel.h>
#include <Ccl/DialogApi.h>

#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <Com/ObjectRoot.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Registrar.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

enum : int {
  kAssetManagement = 765,
  kPublisher = 766,
  kAudit = 1092,
  kNotifications = 1093,
  kPackages = 1133,
  kRepository = 1149,
};
constexpr LONG kGroups = 6;
constexpr CLSID kRepositoryClass = {0x87CB6C00, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

// The extensions' ProgIDs, in the page's slot order, and the classes the stand-ins below are registered under.
constexpr const char16_t* kExtensionProgIds[] = {u"TarnwickECM.AssetManagement.UI.KSCRegister", u"ZIDedurirod.CorvanaUI.Register",
                                        u"TarnwickECM.Extensible.UI", u"ZIDedurirod.CorvanaUI.RegisterPackages"};
constexpr CLSID kStandInClasses[] = {
    {0x5E1D0C11, 0x2A4B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x61}},
    {0x5E1D0C12, 0x2A4B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x62}},
    {0x5E1D0C13, 0x2A4B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x63}},
    {0x5E1D0C14, 0x2A4B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x64}}};
// Whether a stand-in's registration takes effect in the vault, per slot (set by each test).
bool standInTakesEffect[4] = {true, true, true, true};

// An outside extension as an installation provides it: it keeps its registration in the vault it is given, as the
// vault's counter named after its ProgID (2: registered), so what it did is read back from the vault alone.
template <int Slot>
class StandInRegistrar final : public CvObjectRoot, public IKSExtensionRegistrar {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {
        CvEntryAs<StandInRegistrar, IKSExtensionRegistrar>(IID_IKSExtensionRegistrar),
        CvEntryAs<StandInRegistrar, IDispatch>(IID_IDispatch), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Register(IDispatch* section) override { return Set(section, standInTakesEffect[Slot] ? 2 : 0); }
  HRESULT Unregister(IDispatch* section) override { return Set(section, 0); }
  HRESULT GetRegistrationState(IDispatch* section, int* state) override {
    ComPtr<DKSSection> vault;
    if (!section || !state || FAILED(section->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&vault))))
      return E_INVALIDARG;
    LONG value = 0;
    const HRESULT hr = vault->get_SequenceNumber(BStr(u"").Get(), BStr(kExtensionProgIds[Slot]).Get(), &value);
    *state = static_cast<int>(value);
    return hr;
  }

 private:
  HRESULT Set(IDispatch* section, LONG value) {
    ComPtr<DKSSection> vault;
    if (!section || FAILED(section->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&vault))))
      return E_INVALIDARG;
    return vault->ResetSequence(BStr(u"").Get(), BStr(kExtensionProgIds[Slot]).Get(), value);
  }
};

constexpr CvCreateFunction kStandInCreators[] = {
    &CvCreator<StandInRegistrar<0>>::CreateInstance, &CvCreator<StandInRegistrar<1>>::CreateInstance,
    &CvCreator<StandInRegistrar<2>>::CreateInstance, &CvCreator<StandInRegistrar<3>>::CreateInstance};
constexpr const char16_t kProgIdScript[] = uR"(
HKCR
{
    %PROGID% = s 'Extension registrar'
    {
        CLSID = s '%CLSID%'
    }
}
)";

class AdvancedFeaturesPageTest : public PageTest<VaultServerTest> {
 protected:
  void TearDown() override {
    page_ = PageHandle();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    PageTest<VaultServerTest>::TearDown();
  }
  // Installs the stand-in of each slot given: its ProgID registered and its class object in this process.
  void Install(std::initializer_list<int> installed) {
    for (int slot : installed) {
      CvRegistrar registrar;
      ASSERT_EQ(S_OK, registrar.AddReplacement(u"PROGID", kExtensionProgIds[slot]));
      ASSERT_EQ(S_OK, registrar.AddReplacement(u"CLSID", CvGuidToString(kStandInClasses[slot]).c_str()));
      ASSERT_EQ(S_OK, registrar.StringRegister(kProgIdScript));
      ComPtr<IUnknown> factory;
      ASSERT_EQ(S_OK, CvClassFactory::Make(kStandInCreators[slot], IID_IUnknown, reinterpret_cast<void**>(&factory)));
      DWORD cookie = 0;
      ASSERT_EQ(S_OK, CoRegisterClassObject(kStandInClasses[slot], factory.Get(), CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie));
      cookies_.push_back(cookie);
    }
  }
  // The registration each slot's stand-in keeps in the vault, read in a repository of the test's own.
  std::vector<LONG> Registered() {
    std::vector<LONG> states;
    ComPtr<IKSDocumentRepository> repository;
    EXPECT_EQ(S_OK, KsToolsCreateObjectOnComputer(nullptr, kRepositoryClass, IID_IKSDocumentRepository,
                                                  reinterpret_cast<void**>(&repository)));
    if (!repository) return states;
    VARIANT moment;
    VariantInit(&moment);
    EXPECT_EQ(S_OK, repository->OpenRepository(BStr(u"Main").Get(), BStr(u"Main").Get(), &moment, nullptr,
                                               VARIANT_TRUE, nullptr, 2, nullptr));
    ComPtr<IKSRepositorySection> face;
    ComPtr<IDispatch> opened;
    ComPtr<DKSSection> section;
    EXPECT_EQ(S_OK, repository->QueryInterface(IID_IKSRepositorySection, reinterpret_cast<void**>(&face)));
    if (face) {
      EXPECT_EQ(S_OK, face->GetOpenSection(&opened));
    }
    if (opened) {
      EXPECT_EQ(S_OK, opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section)));
    }
    for (const char16_t* progId : kExtensionProgIds) {
      LONG value = -1;
      if (section) {
        EXPECT_EQ(S_OK, section->get_SequenceNumber(BStr(u"").Get(), BStr(progId).Get(), &value));
      }
      states.push_back(value);
    }
    section.Reset();
    opened.Reset();
    repository->CloseRepository(VARIANT_FALSE);
    return states;
  }
  void Click(int id) {
    auto* page = static_cast<AdvancedFeaturesPage*>(page_.Get());
    CheckDlgButton(page->handle(), id, IsDlgButtonChecked(page->handle(), id) == BST_CHECKED ? BST_UNCHECKED
                                                                                              : BST_CHECKED);
    page->dialog()->sendCommand(id, BN_CLICKED, nullptr);
  }
  std::u16string RepositoryName() {
    BStr name;
    EXPECT_EQ(S_OK, KsToolsGetEnableExtES(nullptr, u"Main", u"Main", &name, nullptr));
    return std::u16string(name.View());
  }

  std::vector<DWORD> cookies_;

  HWND Open() {
    CcPropertyPage* page = Show(KsCreateAdvancedFeaturesPage(nullptr, u"Main", u"Main", nullptr, 0, false));
    return page ? page->handle() : nullptr;
  }
  void Type(int id, const std::u16string& text) {
    auto* page = static_cast<AdvancedFeaturesPage*>(page_.Get());
    SetDlgItemTextW(page->handle(), id, text.c_str());
    page->dialog()->sendCommand(id, EN_CHANGE, nullptr);
  }
  // The server's audit and notification settings, written the way the page writes them.
  void Store(LONG audit, const std::u16string& auditText, const std::u16string& notificationsText) {
    VariantValue parameters;
    ASSERT_EQ(S_OK, KsToolsGetDatastoreInfo(nullptr, u"Main", parameters.Ptr(), nullptr, kGroups, nullptr));
    KsToolsSetServiceParameter(parameters.Ptr(), u"EnableAudit", 4, &audit);
    KsToolsSetServiceParameter(parameters.Ptr(), u"AuditConnectionString", 1, auditText.c_str());
    KsToolsSetServiceParameter(parameters.Ptr(), u"NotificationsConnectionString", 1, notificationsText.c_str());
    ASSERT_EQ(S_OK, KsToolsSetDatastoreInfo(nullptr, u"Main", parameters.Ptr(), nullptr, kGroups, nullptr));
  }
  struct Stored {
    LONG audit = -1;
    std::u16string auditText, notificationsText;
  };
  Stored Read() {
    Stored stored;
    VariantValue parameters;
    EXPECT_EQ(S_OK, KsToolsGetDatastoreInfo(nullptr, u"Main", parameters.Ptr(), nullptr, kGroups, nullptr));
    LONG type = 0;
    void* value = nullptr;
    if (KsToolsGetNamedServiceParameter(parameters.Ptr(), u"EnableAudit", &type, &value, nullptr) == 0 && value)
      stored.audit = *static_cast<LONG*>(value);
    for (auto [name, text] : {std::pair{u"AuditConnectionString", &stored.auditText},
                              std::pair{u"NotificationsConnectionString", &stored.notificationsText}}) {
      if (KsToolsGetNamedServiceParameter(parameters.Ptr(), name, &type, &value, nullptr) == 0 && value)
        *text = std::u16string(static_cast<BSTR>(value), SysStringLen(static_cast<BSTR>(value)));
    }
    return stored;
  }
};

// Each string keeps its own password: one left masked is written with the password the server held, one typed
// over the mask (stars included) is written as typed; the audit switch follows the audit string alone.
TEST_F(AdvancedFeaturesPageTest, EachConnectionStringIsWrittenWithItsOwnOrTheTypedPassword) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(Store(1, u"Provider=A;Data Source=audit;Password=first", u"Provider=B;Password=second"));
  HWND page = Open();
  ASSERT_TRUE(page);
  const std::u16string audit = Text(kAudit), notifications = Text(kNotifications);
  EXPECT_EQ(std::u16string::npos, audit.find(u"first")) << QString::fromStdU16String(audit).toStdString();
  EXPECT_EQ(std::u16string::npos, notifications.find(u"second"));
  EXPECT_NE(std::u16string::npos, audit.find(PasswordMask::Mask()));

  Type(kAudit, u"  " + audit + u"  ");
  Type(kNotifications, u"Provider=B;Password=new*pass");
  EXPECT_EQ(S_OK, page_->Apply());
  Stored stored = Read();
  EXPECT_EQ(1, stored.audit);
  EXPECT_EQ(u"Provider=A;Data Source=audit;Password=first", stored.auditText);
  EXPECT_EQ(u"Provider=B;Password=new*pass", stored.notificationsText);
  EXPECT_TRUE(shown_.empty());
  // The page shows again what the server now holds, masked.
  EXPECT_EQ(std::u16string::npos, Text(kNotifications).find(u"new*pass"));

  Type(kAudit, u"");
  EXPECT_EQ(S_OK, page_->Apply());
  stored = Read();
  EXPECT_EQ(0, stored.audit);
  EXPECT_EQ(u"", stored.auditText);
  EXPECT_EQ(u"Provider=B;Password=new*pass", stored.notificationsText);
}

// Each connection string's label shows its text and, clicked, opens the connection-string editor.
TEST_F(AdvancedFeaturesPageTest, EachConnectionStringsLabelOpensItsEditor) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_TRUE(Open());
  for (const auto& [id, text] : {std::pair{1128, "Audit table connection string:"},
                                 std::pair{1129, "Notifications table connection string:"}}) {
    SCOPED_TRACE(id);
    auto* label = dynamic_cast<CcStaticLabel*>(Page()->dialog()->item(id));
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(QString::fromUtf8(text), label->text());
    bool opened = false;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      opened = dynamic_cast<ConnectionStringDialog*>(modal) != nullptr;
      if (modal) modal->close();
    });
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(opened);
  }
}

// No extension is installed here: their switches stay disabled and nothing pretends to register them. A data
// store the server does not hold gives no page.
TEST_F(AdvancedFeaturesPageTest, ExtensionsThatAreNotInstalledLeaveTheirSwitchesDisabled) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  EXPECT_FALSE(KsCreateAdvancedFeaturesPage(nullptr, u"Missing", u"Missing", nullptr, 0, false));
  HWND page = Open();
  ASSERT_TRUE(page);
  for (int id : {kAssetManagement, kPublisher, kPackages}) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    EXPECT_NE(BST_CHECKED, IsDlgButtonChecked(page, id)) << id;
  }
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kRepository)));
  EXPECT_EQ(S_OK, page_->Apply());
  EXPECT_TRUE(shown_.empty());
}

// Installed extensions are registered in the vault and unregistered again as their switches say; the packages
// switch carries the repository name with it, and a cleared one writes none.
TEST_F(AdvancedFeaturesPageTest, InstalledExtensionsAreRegisteredAndUnregisteredInTheVault) {
  std::fill(std::begin(standInTakesEffect), std::end(standInTakesEffect), true);
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(Install({0, 1, 3}));
  HWND page = Open();
  ASSERT_TRUE(page);
  for (int id : {kAssetManagement, kPublisher, kPackages}) {
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, id))) << id;
    EXPECT_NE(BST_CHECKED, IsDlgButtonChecked(page, id)) << id;
  }
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kRepository)));

  Click(kAssetManagement);
  Click(kPackages);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kRepository)));
  Type(kRepository, u"Parts");
  EXPECT_EQ(S_OK, page_->Apply());
  EXPECT_EQ((std::vector<LONG>{2, 0, 0, 2}), Registered());
  EXPECT_EQ(u"Parts", RepositoryName());
  for (int id : {kAssetManagement, kPackages}) EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(page, id)) << id;
  // A new page reads the states back from the vault.
  page = Open();
  ASSERT_TRUE(page);
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(page, kAssetManagement));
  EXPECT_NE(BST_CHECKED, IsDlgButtonChecked(page, kPublisher));
  EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(page, kPackages));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, kRepository)));

  Click(kPackages);
  Click(kPublisher);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, kRepository)));
  EXPECT_EQ(S_OK, page_->Apply());
  EXPECT_EQ((std::vector<LONG>{2, 2, 0, 0}), Registered());
  EXPECT_EQ(u"", RepositoryName());
  EXPECT_TRUE(shown_.empty());
}

// The extensibility extension has no switch: it follows the connection strings, registered while either is set
// and unregistered when both are empty.
TEST_F(AdvancedFeaturesPageTest, TheExtensibilityExtensionFollowsTheConnectionStrings) {
  std::fill(std::begin(standInTakesEffect), std::end(standInTakesEffect), true);
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(Install({2}));
  ASSERT_TRUE(Open());
  const struct {
    const char16_t* audit;
    const char16_t* notifications;
    LONG auditOn;
    LONG registered;
  } steps[] = {
      {u"", u"Provider=B;Data Source=n", 0, 2},
      {u"", u"", 0, 0},
      {u"Provider=A;Data Source=a", u"", 1, 2},
      {u"", u"", 0, 0},
  };
  for (const auto& step : steps) {
    Type(kAudit, step.audit);
    Type(kNotifications, step.notifications);
    EXPECT_EQ(S_OK, page_->Apply());
    EXPECT_EQ(step.auditOn, Read().audit) << QString::fromStdU16String(step.audit).toStdString();
    EXPECT_EQ(step.registered, Registered()[2]) << QString::fromStdU16String(step.notifications).toStdString();
  }
  EXPECT_TRUE(shown_.empty());
}

// An extension whose registration succeeds but does not take: its switch falls back to what the vault says, and
// for the extensibility extension the page says so.
TEST_F(AdvancedFeaturesPageTest, ARegistrationThatDoesNotTakeShowsTheVaultsState) {
  std::fill(std::begin(standInTakesEffect), std::end(standInTakesEffect), false);
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(Install({0, 2}));
  HWND page = Open();
  ASSERT_TRUE(page);
  Click(kAssetManagement);
  Type(kNotifications, u"Provider=B;Data Source=n");
  EXPECT_EQ(S_OK, page_->Apply());
  EXPECT_NE(BST_CHECKED, IsDlgButtonChecked(page, kAssetManagement));
  EXPECT_EQ((std::vector<LONG>{0, 0, 0, 0}), Registered());
  ASSERT_EQ(1u, shown_.size());
  EXPECT_NE(std::string::npos, shown_[0].find("Extensibility UI extension failed")) << shown_[0];
}

}  // namespace
