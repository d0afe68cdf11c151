// Navigation views and their levels on a section with the document model's schema: the chain of levels, level
// names unique per view, the properties a level groups by (byte arrays refused), the view's settings, its use
// privilege that follows its name, and the answers of unbound views and levels.
#include "environment/CKSEDMEnvironment.h"
#include "search/CKSNavigationLevel.h"
#include "search/CKSNavigationView.h"
#include "DocumentTestModel.h"
#include "EdmTestClassObjects.h"
#include "edm/KsEdmCodes.h"
#include "search/KsSearchClasses.h"
#include "workflow/KsWorkflowClasses.h"

#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>
#include <vector>

namespace {

using edm::CKSNavigationView;

class NavigationViewTest : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    edm::KsRegisterWorkflowClasses(cookies_);
    edm::KsRegisterSearchClasses(cookies_);
    ASSERT_NO_FATAL_FAILURE(
        EdmTestServeClass(&edm::CKSEDMEnvironment::CreateInstance, CLSID_KSEDMEnvironment, cookies_));
    owner_ = NewFolder(u"Environment");
    ASSERT_EQ(S_OK, NewView(u"Plans", &view_)) << Text();
  }
  void TearDown() override {
    view_.Reset();
    owner_.Reset();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    DocumentModelTest::TearDown();
  }
  HRESULT NewView(const char16_t* name, IKSNavigationView** out) {
    ComPtr<IKSObject> object = NewObject(u"KSNavigationView", nullptr);
    HRESULT hr = CKSNavigationView::CreateNew(error_, nullptr, object.Get(), owner_.Get(), name, out);
    return SUCCEEDED(hr) ? owner_->AddRelation(nullptr, object.Get(), kKsNavigationViewsLink, 1) : hr;
  }
  template <class Face>
  static ComPtr<Face> As(IUnknown* object, REFIID iid) {
    ComPtr<Face> face;
    if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&face));
    return face;
  }
  static std::u16string IdText(IKSNavigationLevel* level) {
    BStr id;
    EXPECT_EQ(S_OK, level->get_ID(&id));
    return Str(id);
  }
  // A property definition of a set of the test's own, of that type.
  ComPtr<DKSPropertyDef2> Definition(const char16_t* name, LONG type) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore));
    if (!set_) { EXPECT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"Grouping"), &set_)) << Text(); }
    ComPtr<DKSPropertyDef2> def;
    EXPECT_EQ(S_OK, As<IKSPropertySet2>(set_.Get(), IID_IKSPropertySet2)->CreatePropertyDefOfType(BStr(name), 2, type,
                                                                                                    &def))
        << Text();
    return def;
  }
  static LONG Count(IKSTableViewCollection* collection) {
    LONG count = -1;
    EXPECT_EQ(S_OK, collection->get_Count(&count));
    return count;
  }

  CKSError error_;
  std::vector<DWORD> cookies_;
  ComPtr<IKSObject> owner_;
  ComPtr<IKSPropertySet> set_;
  ComPtr<IKSNavigationView> view_;
};

TEST_F(NavigationViewTest, LevelsFormAChainFromTheFirstToTheLast) {
  ComPtr<IKSNavigationLevel> none;
  EXPECT_EQ(KSEDM_E_NONEXTNAVIGATIONLEVEL, view_->get_FirstLevel(&none));
  EXPECT_EQ(nullptr, none.Get());
  ComPtr<IKSNavigationLevel> top, bottom;
  ASSERT_EQ(S_OK, view_->NewLevel(BStr(u"Project"), &top)) << Text();
  ASSERT_EQ(S_OK, view_->NewLevel(nullptr, &bottom)) << Text();
  ComPtr<IKSTableViewCollection> levels;
  ASSERT_EQ(S_OK, view_->get_Levels(&levels)) << Text();
  EXPECT_EQ(2, Count(levels.Get()));
  ComPtr<IKSNavigationLevel> first, next, after;
  ASSERT_EQ(S_OK, view_->get_FirstLevel(&first)) << Text();
  EXPECT_EQ(IdText(top.Get()), IdText(first.Get()));
  VARIANT_BOOL last = VARIANT_TRUE;
  EXPECT_EQ(S_OK, first->get_IsLastLevel(&last));
  EXPECT_EQ(VARIANT_FALSE, last);
  ASSERT_EQ(S_OK, first->get_NextLevel(&next)) << Text();
  EXPECT_EQ(IdText(bottom.Get()), IdText(next.Get()));
  EXPECT_EQ(S_OK, next->get_IsLastLevel(&last));
  EXPECT_EQ(VARIANT_TRUE, last);
  EXPECT_EQ(KSEDM_E_NONEXTNAVIGATIONLEVEL, next->get_NextLevel(&after));
  // A level opened by its ID is the view's own.
  ComPtr<IKSNavigationLevel> opened;
  ASSERT_EQ(S_OK, view_->GetLevel(BStr(IdText(bottom.Get()).c_str()), &opened)) << Text();
  BStr name;
  ASSERT_EQ(S_OK, opened->get_DisplayName(&name));
  EXPECT_EQ(u"New Navigation Level", Str(name));
}

TEST_F(NavigationViewTest, LevelNamesAreUniquePerView) {
  ComPtr<IKSNavigationLevel> level, twin, other, elsewhere;
  ASSERT_EQ(S_OK, view_->NewLevel(BStr(u"Year"), &level)) << Text();
  EXPECT_EQ(KSEDM_E_NAVIGATIONLEVELALREADYEXISTS, view_->NewLevel(BStr(u"Year"), &twin));
  ASSERT_EQ(S_OK, view_->NewLevel(BStr(u"Month"), &other)) << Text();
  EXPECT_EQ(KSEDM_E_NAVIGATIONLEVELALREADYEXISTS, other->put_DisplayName(BStr(u"Year")));
  EXPECT_EQ(S_FALSE, other->put_DisplayName(BStr(u"Month")));
  ComPtr<IKSNavigationView> second;
  ASSERT_EQ(S_OK, NewView(u"Archive", &second)) << Text();
  EXPECT_EQ(S_OK, second->NewLevel(BStr(u"Year"), &elsewhere)) << Text();
  ComPtr<IKSNavigationView> twinView;
  EXPECT_EQ(KSEDM_E_NAVIGATIONVIEWALREADYEXISTS, NewView(u"Archive", &twinView));
  EXPECT_EQ(KSEDM_E_NAVIGATIONVIEWALREADYEXISTS, second->put_DisplayName(BStr(u"Plans")));
  // Another view's level is not opened through this view.
  ComPtr<IKSNavigationLevel> foreign;
  EXPECT_TRUE(FAILED(view_->GetLevel(BStr(IdText(elsewhere.Get()).c_str()), &foreign)));
}

TEST_F(NavigationViewTest, ALevelGroupsByPropertiesButNotByByteArrays) {
  ComPtr<IKSNavigationLevel> level;
  ASSERT_EQ(S_OK, view_->NewLevel(BStr(u"Year"), &level)) << Text();
  ComPtr<IKSTableViewCollection> properties;
  ASSERT_EQ(S_OK, level->get_PropertyDefs(&properties)) << Text();
  struct Case {
    const char16_t* name;
    LONG type;
    bool accepted;
  } cases[] = {{u"Title", 1, true}, {u"Year", 4, true}, {u"Link", 10, false}, {u"Notes", 11, false},
               {u"Blob", 12, false}};
  LONG expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    ComPtr<DKSPropertyDef2> def = Definition(c.name, c.type);
    VariantValue item;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = def.Get();
    def->AddRef();
    VariantValue missing;
    missing.Ptr()->vt = VT_ERROR;
    missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
    const HRESULT hr = properties->Add(item.Get(), missing.Get(), missing.Get(), missing.Get());
    EXPECT_EQ(c.accepted, SUCCEEDED(hr)) << Text();
    if (c.accepted) ++expected;
    EXPECT_EQ(expected, Count(properties.Get()));
  }
  // The links hold only the accepted ones.
  ComPtr<IKSTableViewCollection> again;
  ASSERT_EQ(S_OK, level->get_PropertyDefs(&again)) << Text();
  EXPECT_EQ(2, Count(again.Get()));
}

TEST_F(NavigationViewTest, SettingsAreKept) {
  struct Flag {
    const char* name;
    std::function<HRESULT(VARIANT_BOOL*)> get;
    std::function<HRESULT(VARIANT_BOOL)> put;
  };
  ComPtr<IKSNavigationLevel> level;
  ASSERT_EQ(S_OK, view_->NewLevel(nullptr, &level)) << Text();
  IKSNavigationView* v = view_.Get();
  ComPtr<IKSDocumentFilterEx> ex = As<IKSDocumentFilterEx>(v, IID_IKSDocumentFilterEx);
  const Flag flags[] = {
      {"AllowHistoryMode", [&](VARIANT_BOOL* f) { return v->get_AllowHistoryMode(f); },
       [&](VARIANT_BOOL f) { return v->put_AllowHistoryMode(f); }},
      {"FlexibleDepth", [&](VARIANT_BOOL* f) { return v->get_FlexibleDepth(f); },
       [&](VARIANT_BOOL f) { return v->put_FlexibleDepth(f); }},
      {"ShowOutOfScopeDocs", [&](VARIANT_BOOL* f) { return v->get_ShowOutOfScopeDocs(f); },
       [&](VARIANT_BOOL f) { return v->put_ShowOutOfScopeDocs(f); }},
      {"LogicalOr", [&](VARIANT_BOOL* f) { return ex->get_LogicalOr(f); },
       [&](VARIANT_BOOL f) { return ex->put_LogicalOr(f); }},
      {"IncludeNotCategorised", [&](VARIANT_BOOL* f) { return level->get_IncludeNotCategorised(f); },
       [&](VARIANT_BOOL f) { return level->put_IncludeNotCategorised(f); }},
  };
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.name);
    VARIANT_BOOL value = VARIANT_TRUE;
    EXPECT_EQ(S_OK, f.get(&value)) << Text();
    EXPECT_EQ(VARIANT_FALSE, value);
    ASSERT_EQ(S_OK, f.put(VARIANT_TRUE)) << Text();
    EXPECT_EQ(S_OK, f.get(&value));
    EXPECT_EQ(VARIANT_TRUE, value);
  }
  LONG icon = -1;
  ASSERT_EQ(S_OK, level->put_IconIndex(7));
  EXPECT_EQ(S_OK, level->get_IconIndex(&icon));
  EXPECT_EQ(7, icon);
  ComPtr<IKSSearchArea> area = As<IKSSearchArea>(v, IID_IKSSearchArea);
  ASSERT_TRUE(area);
  EXPECT_EQ(E_INVALIDARG, area->put_SearchArea(3, nullptr));
  ASSERT_EQ(S_OK, area->put_SearchArea(1, BStr(u"\\Plans")));
  LONG kind = 0;
  EXPECT_EQ(S_OK, area->get_SearchArea(&kind));
  EXPECT_EQ(1, kind);
}

TEST_F(NavigationViewTest, TheUsePrivilegeFollowsTheName) {
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore));
  ComPtr<IUnknown> storeObject;
  ASSERT_EQ(S_OK, As<IPersistKSObject>(metaStore.Get(), IID_IPersistKSObject)->GetPersistentObject(&storeObject));
  ComPtr<IKSObject> store = As<IKSObject>(storeObject.Get(), IID_IKSObject);
  ComPtr<IKSObject> privilege = NewFolder(nullptr);
  ASSERT_EQ(S_OK, privilege->PutInternalName(BStr(u"PRIVILEGE_NAVIGATIONVIEW_USE_Plans")));
  ASSERT_EQ(S_OK, store->AddRelation(nullptr, privilege.Get(), kKsPrivilegesLink, 0)) << Text();
  EXPECT_EQ(S_OK, view_->put_Name(BStr(u"Plans"))) << Text();
  BStr key;
  ASSERT_EQ(S_OK, privilege->GetInternalName(&key));
  EXPECT_EQ(u"PRIVILEGE_NAVIGATIONVIEW_USE_Plans", Str(key));
  ASSERT_EQ(S_OK, view_->put_Name(BStr(u"Drawings"))) << Text();
  ASSERT_EQ(S_OK, privilege->GetInternalName(&key));
  EXPECT_EQ(u"PRIVILEGE_NAVIGATIONVIEW_USE_Drawings", Str(key));
}

TEST_F(NavigationViewTest, UnboundViewsAndLevelsAnswerNotInitialized) {
  ComPtr<IUnknown> unbound;
  ASSERT_EQ(S_OK, CKSNavigationView::CreateInstanceDirect(nullptr, &unbound));
  ComPtr<IKSNavigationView3> v = As<IKSNavigationView3>(unbound.Get(), IID_IKSNavigationView3);
  ComPtr<IKSSearchArea> area = As<IKSSearchArea>(unbound.Get(), IID_IKSSearchArea);
  ComPtr<IKSDocumentFilterEx> ex = As<IKSDocumentFilterEx>(unbound.Get(), IID_IKSDocumentFilterEx);
  ASSERT_TRUE(v && area && ex);
  ComPtr<IDispatch> out;
  ComPtr<IKSNavigationLevel> level;
  ComPtr<IKSTableViewCollection> collection;
  VARIANT_BOOL flag = VARIANT_FALSE;
  LONG number = 0;
  const std::function<HRESULT()> calls[] = {
      [&] { return v->get_PropertyFilters(&out); },    [&] { return v->get_DocumentTypes(&out); },
      [&] { return v->get_Levels(&collection); },      [&] { return v->NewLevel(nullptr, &level); },
      [&] { return v->get_FirstLevel(&level); },       [&] { return v->put_Name(BStr(u"x")); },
      [&] { return ex->get_LogicalOr(&flag); },        [&] { return area->get_SearchArea(&number); },
      [&] { return v->put_FlexibleDepth(VARIANT_TRUE); },
  };
  for (size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(KSEDM_E_NAVIGATIONVIEWNOTINITIALIZED, calls[i]());
  }
  BStr text;
  ASSERT_EQ(S_OK, As<IPersistKSObject>(unbound.Get(), IID_IPersistKSObject)->GetClassID(&text));
  EXPECT_EQ(u"{87CB6C0A-B4AD-11D0-A75C-002018345407}", Str(text));

  ComPtr<IUnknown> unboundLevel;
  ASSERT_EQ(S_OK, edm::CKSNavigationLevel::CreateInstanceDirect(nullptr, &unboundLevel));
  ComPtr<IKSNavigationLevel> l = As<IKSNavigationLevel>(unboundLevel.Get(), IID_IKSNavigationLevel);
  EXPECT_EQ(KSEDM_E_NAVIGATIONLEVELNOTINITIALIZED, l->get_IsLastLevel(&flag));
  EXPECT_EQ(KSEDM_E_NAVIGATIONLEVELNOTINITIALIZED, l->put_IconIndex(1));
  EXPECT_EQ(KSEDM_E_NAVIGATIONLEVELNOTINITIALIZED, l->get_PropertyDefs(&collection));
  EXPECT_FALSE(As<IKSEventSinkHost>(unboundLevel.Get(), IID_IKSEventSinkHost));
}

}  // namespace
