// The project definitions offered for new projects below a folder outside any project: those that may start a
// project, narrowed by the folder types that may be created below the folder.
#include "EnvironmentModelTest.h"
#include "workflow/KsProjectDefinitionQueries.h"

#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsWorkflow.h>

#include <map>
#include <set>

namespace {

class EnvironmentProjectDefinitions : public EnvironmentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EnvironmentModelTest::SetUp());
    for (const char16_t* name : {u"Site", u"Office"}) {
      ComPtr<IDispatch> type;
      ASSERT_EQ(S_OK, environment_->NewFolderType(BStr(name), &type)) << Text();
      types_[name] = type;
    }
    // name, may start a project, folder type (none: a plain project folder)
    const struct {
      const char16_t* name;
      bool topLevel;
      const char16_t* type;
    } definitions[] = {{u"Open", true, nullptr},
                       {u"SiteRun", true, u"Site"},
                       {u"OfficeRun", true, u"Office"},
                       {u"Nested", false, nullptr},
                       {u"NestedSite", false, u"Site"}};
    for (const auto& d : definitions) {
      ComPtr<IDispatch> made;
      ASSERT_EQ(S_OK, environment_->NewICProjectDefinition(BStr(d.name), &made)) << Text();
      ComPtr<IICProjectDefinition> definition = As<IICProjectDefinition>(made.Get(), IID_IICProjectDefinition);
      ASSERT_TRUE(definition);
      if (d.topLevel) {
        ASSERT_EQ(S_OK, definition->put_AllowTopLevel(VARIANT_TRUE)) << Text();
      }
      if (d.type) {
        ASSERT_EQ(S_OK, definition->putref_FolderType(types_[d.type].Get())) << Text();
      }
      GUID id{};
      ASSERT_EQ(S_OK, PersistentOf(made.Get())->GetID(&id));
      names_[Key(id)] = d.name;
    }
  }
  static std::u16string Key(const GUID& id) {
    OLECHAR text[40];
    StringFromGUID2(id, text, 40);
    return text;
  }
  // A table of the named folder types' rows, as a folder hands out the types that may be created below it.
  ComPtr<IUnknown> TypeList(std::initializer_list<const char16_t*> names) {
    ComPtr<IKSInternalSection> internal = As<IKSInternalSection>(section_.Get(), IID_IKSInternalSection);
    ComPtr<IUnknown> table;
    EXPECT_EQ(S_OK, internal->CreateTableViewCollection(0, &table)) << Text();
    ComPtr<IKSTableViewCollectionWrite> rows = As<IKSTableViewCollectionWrite>(table.Get(),
                                                                               IID_IKSTableViewCollectionWrite);
    for (const char16_t* name : names) {
      GUID id{};
      EXPECT_EQ(S_OK, PersistentOf(types_[name].Get())
                          ->GetID(&id));
      VariantValue none;
      EXPECT_EQ(S_OK, rows->AddEntry(0, GUID{}, 0, id, none.Get(), none.Get())) << Text();
    }
    return table;
  }
  std::set<std::u16string> Offered(bool topLevel, bool anyType, IUnknown* folderTypes) {
    ComPtr<IKSEDMEnvironment16> made;
    EXPECT_EQ(S_OK, edm::CKSEDMEnvironment::CreateInstanceDirect(nullptr, &made));
    auto* environment = static_cast<edm::CKSEDMEnvironment*>(made.Get());
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    EXPECT_EQ(S_OK, environment->InitializeMetaStore(As<IDispatch>(metaStore.Get(), IID_IDispatch).Get())) << Text();
    ComPtr<IKSTableViewROCollection> view;
    std::set<std::u16string> offered;
    const HRESULT hr =
        edm::KsQueryProjectDefinitions(*environment, topLevel, anyType, folderTypes, &view);
    EXPECT_EQ(S_OK, hr) << Text();
    ComPtr<IKSTableView2> rows = As<IKSTableView2>(view.Get(), IID_IKSTableView2);
    if (FAILED(hr) || !rows) return offered;
    LONG count = 0;
    EXPECT_EQ(S_OK, rows->get_RowCount(&count));
    for (LONG row = 0; row < count; ++row) {
      GUID id{};
      EXPECT_EQ(S_OK, rows->GetRowId(row, &id));
      offered.insert(names_.count(Key(id)) ? names_[Key(id)] : u"?");
    }
    return offered;
  }

  std::map<std::u16string, ComPtr<IDispatch>> types_;
  std::map<std::u16string, std::u16string> names_;  // by ID text
};

TEST_F(EnvironmentProjectDefinitions, TheFolderTypesThatMayBeCreatedDecide) {
  const struct {
    const char* what;
    bool topLevel;
    bool anyType;
    bool withList;
    std::initializer_list<const char16_t*> listed;
    std::set<std::u16string> offered;
  } cases[] = {
      {"any type", true, true, false, {}, {u"Open", u"SiteRun", u"OfficeRun"}},
      {"any type, nested ones too", false, true, false, {}, {u"Open", u"SiteRun", u"OfficeRun", u"Nested",
                                                             u"NestedSite"}},
      {"no type named", true, false, false, {}, {u"SiteRun", u"OfficeRun"}},
      {"the listed type only", true, false, true, {u"Site"}, {u"SiteRun"}},
      {"the listed type and plain folders", true, true, true, {u"Site"}, {u"Open", u"SiteRun"}},
      {"an empty list", true, false, true, {}, {}},
      {"the listed type, nested ones too", false, false, true, {u"Site"}, {u"SiteRun", u"NestedSite"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IUnknown> list = c.withList ? TypeList(c.listed) : nullptr;
    EXPECT_EQ(c.offered, Offered(c.topLevel, c.anyType, list.Get()));
  }
  ComPtr<IKSEDMEnvironment16> made;
  ASSERT_EQ(S_OK, edm::CKSEDMEnvironment::CreateInstanceDirect(nullptr, &made));
  EXPECT_EQ(E_POINTER, edm::KsQueryProjectDefinitions(
                           *static_cast<edm::CKSEDMEnvironment*>(made.Get()), true, true, nullptr, nullptr));
}

}  // namespace
