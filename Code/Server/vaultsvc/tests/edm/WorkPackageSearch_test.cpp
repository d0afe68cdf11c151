// Searches of a repository that works in a work package keep to the package's documents: a search query finds
// only those, and a navigation view's nodes come from them, widened by the documents the package's reference view
// reaches from them, unless the view shows out-of-scope documents; at the vault level every document counts.
//
// The vault (Kind of the property set "Grouping"; the context path names the package of each document):
//   Pump   Alpha  "Rotating"     references Spec
//   Spec   Beta   "Paper"
//   Valve  Beta   "Static"
#include "reference/CKSDocRef.h"
#include "reference/CKSDocRefType.h"
#include "reference/CKSDocRefView.h"
#include "repository/CKSDocumentRepository.h"
#include "doctype/CKSDocumentType.h"
#include "environment/CKSEDMEnvironment.h"
#include "search/CKSNavigationView.h"
#include "EdmTestClassObjects.h"
#include "search/KsSearchClasses.h"
#include "selection/KsSelectionClasses.h"
#include "versionable/KsVersionableNames.h"
#include "WorkPackageTestModel.h"

#include <vaultsvc/KsReference.h>
#include <vaultsvc/KsSearch.h>
#include <vaultsvc/KsedmRepository.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::u16string>;

class SearchInWorkPackage : public WorkPackageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkPackageTest::SetUp());
    edm::KsRegisterSearchClasses(cookies_);
    edm::KsRegisterSelectionClasses(cookies_);  // the view's column set
    Register(&edm::CKSEDMEnvironment::CreateInstance, CLSID_KSEDMEnvironment);
    Register(&edm::CKSDocRefType::CreateClassInstance, kKsDocRefTypeClassId);
    Register(&edm::CKSDocRef::CreateClassInstance, kKsDocRefClassId);
    Register(&edm::CKSDocumentType::CreateClassInstance, kKsDocumentTypeClassId);
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, OpenSection(section)) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->AddPropertySet(BStr(u"Grouping").Get(), &set)) << Text();
    ComPtr<IKSPropertySet2> typed;
    ASSERT_EQ(S_OK, set->QueryInterface(IID_IKSPropertySet2, reinterpret_cast<void**>(&typed)));
    ComPtr<DKSPropertyDef2> kind;
    ASSERT_EQ(S_OK, typed->CreatePropertyDefOfType(BStr(u"Kind").Get(), 2, 1, &kind)) << Text();
    const struct {
      const char16_t* name;
      GUID package;
      const char16_t* kind;
    } documents[] = {{u"Pump", alphaId_, u"Rotating"}, {u"Spec", betaId_, u"Paper"}, {u"Valve", betaId_, u"Static"}};
    for (const auto& d : documents) {
      ASSERT_NO_FATAL_FAILURE(NewDocumentIn(section.Get(), d.name, d.package, d.kind));
    }
    // Pump references Spec.
    ComPtr<IKSObject> typeObject = NewOf(section.Get(), u"KSDocRefType");
    ComPtr<IUnknown> environment;
    ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, metaStore.Get(), &environment));
    ComPtr<IKSObject> environmentObject;
    ASSERT_EQ(S_OK, environment->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&environmentObject)));
    CKSError creator;
    ComPtr<IKSDocRefType> uses;
    ASSERT_EQ(S_OK, edm::CKSDocRefType::CreateNew(creator, nullptr, typeObject.Get(), environmentObject.Get(), u"Uses",
                                                 &uses))
        << Text();
    ASSERT_EQ(S_OK, environmentObject->AddRelation(nullptr, typeObject.Get(), kKsDocRefTypesLink, 1)) << Text();
    ComPtr<IKSDocRefType5> usesFace;
    ASSERT_EQ(S_OK, uses->QueryInterface(IID_IKSDocRefType5, reinterpret_cast<void**>(&usesFace)));
    ComPtr<IDispatch> pump = DocumentIn(section.Get(), ids_[u"Pump"]), spec = DocumentIn(section.Get(), ids_[u"Spec"]);
    ComPtr<IKSDocument> from;
    ASSERT_TRUE(pump && spec);
    ASSERT_EQ(S_OK, pump->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&from)));
    VariantValue to;
    to.Ptr()->vt = VT_DISPATCH;
    to.Ptr()->pdispVal = spec.Get();
    spec->AddRef();
    ComPtr<IDispatch> reference;
    ASSERT_EQ(S_OK, from->NewDocRef(to.Get(), usesFace.Get(), &reference)) << Text();
    // The view "Kinds" with one level of Kind, below a folder.
    ComPtr<IKSObject> owner = NewOf(section.Get(), u"KSFolder");
    ComPtr<IKSObject> viewObject = NewOf(section.Get(), u"KSNavigationView");
    ASSERT_TRUE(owner && viewObject);
    ComPtr<IKSNavigationView> view;
    ASSERT_EQ(S_OK, edm::CKSNavigationView::CreateNew(creator, nullptr, viewObject.Get(), owner.Get(), u"Kinds", &view))
        << Text();
    ASSERT_EQ(S_OK, owner->AddRelation(nullptr, viewObject.Get(), kKsNavigationViewsLink, 1)) << Text();
    ComPtr<IKSNavigationLevel> level;
    ASSERT_EQ(S_OK, view->NewLevel(nullptr, &level)) << Text();
    ComPtr<IKSTableViewCollection> defs;
    ASSERT_EQ(S_OK, level->get_PropertyDefs(&defs)) << Text();
    VariantValue item, none;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = kind.Detach();
    ASSERT_EQ(S_OK, defs->Add(item.Get(), none.Get(), none.Get(), none.Get())) << Text();
    viewId_ = IdOfObject(viewObject.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  void TearDown() override {
    ids_.clear();
    WorkPackageTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) { EdmTestServeClass(create, clsid, cookies_); }
  // A document of the main area named name, of the work package package, whose Kind is kind.
  void NewDocumentIn(IKSSection* section, const char16_t* name, REFGUID package, const char16_t* kind) {
    ComPtr<VersionableTestDocument> document = NewBoundDocument(section);
    ASSERT_TRUE(document);
    edm::CKSVersionable* part = document->Part();
    ASSERT_EQ(S_OK, part->PutPropertyString(edm::kIdsContextPath, Element(package).c_str())) << Text();
    ComPtr<IUnknown> object;
    ASSERT_EQ(S_OK, part->GetPersistentObject(&object));
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->PutDisplayName(BStr(name).Get())) << Text();
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(u"KSFSObjectPropertySet._ISFOLDER").Get(),
                                           VariantValue(false).Get()))
        << Text();
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(u"Grouping.Kind").Get(), VariantValue(kind).Get())) << Text();
    ids_[name] = IdOfObject(object.Get());
  }
  // The nodes of the view's level as a repository on section lists them, sorted; the view's out-of-scope switch
  // and the package's reference view (include: 0 off, 1 one step) set first, in a section of their own.
  Rows Nodes(REFGUID context, bool outOfScope, LONG include) {
    {
      ComPtr<IKSSection> root;
      EXPECT_EQ(S_OK, OpenSection(root)) << Text();
      ComPtr<IKSNavigationView> view = ViewIn(root.Get());
      if (!view) return {u"<no view>"};
      EXPECT_EQ(S_OK, view->put_ShowOutOfScopeDocs(outOfScope ? VARIANT_TRUE : VARIANT_FALSE)) << Text();
      // The package's reference view keeps its settings on the package.
      ComPtr<IKSWorkPackage4> alpha = WorkPackageIn(root.Get(), alphaId_);
      ComPtr<IUnknown> package;
      if (alpha) { EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, alpha.Get(), &package)); }
      ComPtr<IKSDocRefView> references;
      if (package) { EXPECT_EQ(S_OK, edm::CKSDocRefView::Create(alpha.Get(), root.Get(), package.Get(), &references)); }
      if (references) { EXPECT_EQ(S_OK, references->put_IncludeReferenced(include)) << Text(); }
      EXPECT_EQ(S_OK, root->Commit()) << Text();
    }
    ComPtr<IKSSection> section = SectionIn(context, false);
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    EXPECT_EQ(S_OK, repository->InitializeSection(section.Get())) << Text();
    ComPtr<IKSNavigationView> view = ViewIn(section.Get());
    if (!view) return {u"<no view>"};
    VariantValue noValues;
    ComPtr<IDispatch> items;
    EXPECT_EQ(S_OK, repository->GetNavigationItems(view.Get(), noValues.Get(), nullptr, 0, &items)) << Text();
    ComPtr<IKSTableView2> table;
    if (!items || FAILED(items->QueryInterface(IID_IKSTableView2, reinterpret_cast<void**>(&table)))) {
      return {u"<no table>"};
    }
    Rows rows;
    LONG count = 0;
    EXPECT_EQ(S_OK, table->get_RowCount(&count));
    for (LONG row = 0; row < count; ++row) {
      VariantValue value;
      EXPECT_EQ(S_OK, table->GetValue(row, 0, value.Ptr()));
      rows.push_back(value.Type() == VT_BSTR ? std::u16string(value.Get().bstrVal) : u"-");
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The names of the documents a new search query of a repository on a section in context finds, sorted.
  Rows Found(REFGUID context) {
    ComPtr<IKSSection> section = SectionIn(context, false);
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    EXPECT_EQ(S_OK, repository->InitializeSection(section.Get())) << Text();
    ComPtr<IDispatch> query, found;
    EXPECT_EQ(S_OK, repository->NewSearchQuery(&query)) << Text();
    if (!query) return {u"<no query>"};
    EXPECT_EQ(S_OK, repository->ExecuteQuery(query.Get(), nullptr, -1, nullptr, &found)) << Text();
    ComPtr<IKSTableView2> table;
    if (!found || FAILED(found->QueryInterface(IID_IKSTableView2, reinterpret_cast<void**>(&table)))) {
      return {u"<no table>"};
    }
    Rows rows;
    LONG count = 0;
    EXPECT_EQ(S_OK, table->get_RowCount(&count));
    for (LONG row = 0; row < count; ++row) {
      GUID id{};
      EXPECT_EQ(S_OK, table->GetRowId(row, &id));
      for (const auto& [name, known] : ids_) {
        if (IsEqualGUID(id, known)) rows.push_back(name);
      }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  ComPtr<IKSNavigationView> ViewIn(IKSSection* section) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section->OpenObject(viewId_, &object)) << Text();
    ComPtr<IDispatch> model;
    if (object) { EXPECT_EQ(S_OK, object->GetTypedObject(&model)) << Text(); }
    ComPtr<IKSNavigationView> view;
    if (model) model->QueryInterface(IID_IKSNavigationView, reinterpret_cast<void**>(&view));
    return view;
  }

  std::map<std::u16string, GUID> ids_;
  GUID viewId_{};
};

TEST_F(SearchInWorkPackage, ASearchQueryFindsThePackagesDocuments) {
  EXPECT_EQ((Rows{u"Pump", u"Spec", u"Valve"}), Found(GUID{}));
  EXPECT_EQ(Rows{u"Pump"}, Found(alphaId_));
  EXPECT_EQ((Rows{u"Spec", u"Valve"}), Found(betaId_));
}

TEST_F(SearchInWorkPackage, APackagesNodesComeFromItsOwnAndItsReferencedDocuments) {
  const struct Case {
    const char* what;
    bool inAlpha;
    bool outOfScope;
    LONG include;
    Rows nodes;
  } cases[] = {
      {"vault level: every document", false, false, 0, {u"Paper", u"Rotating", u"Static"}},
      {"in the package: its own", true, false, 0, {u"Rotating"}},
      {"in the package, its reference view on: and what they reference", true, false, 1, {u"Paper", u"Rotating"}},
      {"in the package, out-of-scope documents shown", true, true, 1, {u"Paper", u"Rotating", u"Static"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.nodes, Nodes(c.inAlpha ? alphaId_ : GUID{}, c.outOfScope, c.include));
  }
}

}  // namespace
