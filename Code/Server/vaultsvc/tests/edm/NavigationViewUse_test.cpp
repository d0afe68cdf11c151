// Using a navigation view in a vault with role-based security: the view's use privilege decides, by the roles the
// caller holds where the view is enclosed. An account whose role lacks it is refused the view's items; one whose
// role holds it gets as far as the view's levels. The environment lists each caller the views he may use.
#include "repository/CKSDocumentRepository.h"
#include "EnvironmentModelTest.h"
#include "edm/KsEdmCodes.h"
#include "search/KsSearchClasses.h"
#include "selection/KsSelectionClasses.h"

#include <Com/VariantValue.h>
#include <vaultsvc/KsSearch.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace {

class NavigationViewUse : public EnvironmentModelTest {
 protected:
  // The items of the view "Browse" for the caller of section: the repository's answer.
  static HRESULT ItemsOf(IKSSection* section);
};

HRESULT NavigationViewUse::ItemsOf(IKSSection* section) {
  ComPtr<IKSObject> environment = EnvironmentObject(section);
  if (!environment) return E_UNEXPECTED;
  ComPtr<IKSObject> object;
  HRESULT hr = environment->FindChildByInternalName(kKsNavigationViewsLink, BStr(u"Browse"), &object);
  ComPtr<IDispatch> view;
  if (SUCCEEDED(hr)) hr = object->GetTypedObject(&view);
  if (FAILED(hr)) return hr;
  ComPtr<CKSDocumentRepository> repository;
  repository.Attach(new CKSDocumentRepository(nullptr));
  if (FAILED(hr = repository->InitializeSection(section))) return hr;
  ComPtr<IDispatch> items;
  hr = repository->GetNavigationItems(view.Get(), VariantValue().Get(), nullptr, -1, &items);
  EXPECT_EQ(SUCCEEDED(hr), items != nullptr);
  return hr;
}

TEST_F(NavigationViewUse, OnlyCallersHoldingTheUsePrivilegeListTheItems) {
  edm::KsRegisterSearchClasses(cookies_);
  edm::KsRegisterSelectionClasses(cookies_);
  {
    ComPtr<IDispatch> view;
    ASSERT_EQ(S_OK, environment_->NewNavigationView(BStr(u"Browse"), &view)) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(SecureForAccounts());
  // Roles decide about the view where it is an enclosure with assignments: alice is a viewer, whose role is given
  // the view's use privilege; bob is a reader, whose role is not.
  ASSERT_NO_FATAL_FAILURE(Reopen());
  {
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, root_->FindChildByInternalName(kKsNavigationViewsLink, BStr(u"Browse"), &object)) << Text();
    ComPtr<IKSClass> viewClass;
    ASSERT_EQ(S_OK, object->GetClass(&viewClass)) << Text();
    ASSERT_EQ(S_OK, As<IKSRoleBasedSecuredClass>(viewClass.Get(), IID_IKSRoleBasedSecuredClass)
                        ->put_IsEnclosure(VARIANT_TRUE))
        << Text();
    ComPtr<IKSObject> use = Child(root_.Get(), kKsPrivilegesLink, u"PRIVILEGE_NAVIGATIONVIEW_USE_Browse");
    ASSERT_TRUE(use);
    ComPtr<IKSSection> alice = SectionOf(kTestAlice);
    ASSERT_TRUE(alice);
    BStr user;
    ASSERT_EQ(S_OK, alice->get_User(&user));
    alice.Reset();
    const std::u16string prefix(user.View().substr(0, user.View().find(u'\\') + 1));
    ComPtr<IKSRoleBasedEnclosure> enclosure = As<IKSRoleBasedEnclosure>(object.Get(), IID_IKSRoleBasedEnclosure);
    ASSERT_TRUE(enclosure);
    for (auto [name, who, grants] : {std::tuple{u"Viewers", u"alice", true}, std::tuple{u"Browsers", u"bob", false}}) {
      ComPtr<IKSUserRole> role;
      ASSERT_EQ(S_OK, Security(section_.Get())->CreateUserRole(BStr(name), BStr(name), &role)) << Text();
      if (grants) {
        ASSERT_EQ(S_OK, PersistentOf(role.Get())->AddRelation(nullptr, use.Get(), kKsRoleGrantLink, 0)) << Text();
      }
      ComPtr<IDispatch> assignment;
      ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr((prefix + who).c_str()).Get(),
                                               As<IDispatch>(role.Get(), IID_IDispatch).Get(), &assignment))
          << Text();
    }
  }
  ASSERT_NO_FATAL_FAILURE(EndSection(true));
  for (auto [uid, expected, usable] : {std::tuple{kTestBob, KSEDM_E_NOPRIVILEGETOUSENAVIGATIONVIEW, 0L},
                                       // The view has no levels yet: nothing to list, but its use was allowed.
                                       std::tuple{kTestAlice, KSEDM_E_NONEXTNAVIGATIONLEVEL, 1L}}) {
    ComPtr<IKSSection> section = SectionOf(uid);
    ASSERT_TRUE(section);
    EXPECT_EQ(expected, ItemsOf(section.Get())) << uid << " " << Text();
    // The environment lists the views the caller may use by the same rule.
    ComPtr<IKSEDMEnvironment16> environment = EnvironmentOf(section.Get());
    ASSERT_TRUE(environment);
    ComPtr<IDispatch> views;
    ASSERT_EQ(S_OK, environment->get_UsableNavigationViewsTableView(&views)) << Text();
    ComPtr<IKSTableView> rows = As<IKSTableView>(views.Get(), IID_IKSTableView);
    ASSERT_TRUE(rows);
    LONG count = -1;
    EXPECT_EQ(S_OK, rows->get_RowCount(&count));
    // Besides it, the five default views of every vault, usable by every role.
    EXPECT_EQ(usable + 5, count) << uid;
  }
}

}  // namespace
