// Mapping existing folders onto a field-path definition: the first level below the root, folders already mapped,
// branch points made from the folders' names, and the checks that refuse a mapping.
#include "folder/CKSFolder.h"
#include "FieldPathTestModel.h"

#include "edm/KsEdmCodes.h"

#include <objsrv/KsomErrors.h>

#include <algorithm>

namespace {

using Names = std::vector<std::u16string>;

class FieldPathMappingTest : public FieldPathTest {
 protected:
  // The root folder with the sub-folders "North" and "South"; "North" holds "Plans" and "Reports".
  void SetUp() override {
    FieldPathTest::SetUp();
    if (HasFatalFailure()) return;
    root_ = Folder(nullptr, u"Root");
    north_ = Folder(root_.Get(), u"North");
    south_ = Folder(root_.Get(), u"South");
    plans_ = Folder(north_.Get(), u"Plans");
    reports_ = Folder(north_.Get(), u"Reports");
    ASSERT_EQ(S_OK, definition_->put_RootFolder(Face(root_.Get()).Get())) << Text();
  }
  void TearDown() override {
    root_.Reset();
    north_.Reset();
    south_.Reset();
    plans_.Reset();
    reports_.Reset();
    FieldPathTest::TearDown();
  }
  ComPtr<IKSObject> Folder(IKSObject* parent, const char16_t* name) {
    ComPtr<IKSObject> folder = NewObjectOf(u"KSFolder");
    EXPECT_EQ(S_OK, folder->PutDisplayName(BStr(name))) << Text();
    if (parent) { EXPECT_EQ(S_OK, parent->AddRelation(nullptr, folder.Get(), kKsFolderContainmentLink, 1)) << Text(); }
    return folder;
  }
  static ComPtr<IDispatch> Face(IKSObject* object) { return As<IDispatch>(object, IID_IDispatch); }
  static std::u16string PersistentIdOf(IUnknown* model) {
    BStr id;
    EXPECT_EQ(S_OK, PersistentOf(model)->GetIDText(&id));
    return Str(id);
  }
  static std::u16string Mark(IKSObject* object) {
    VariantValue mark;
    EXPECT_EQ(S_OK, As<IKSExtendedObject>(object, IID_IKSExtendedObject)
                        ->GetAttribute(BStr(u"__COMPLEXLOOKUPVALUELINKROLE"), mark.Ptr()));
    return mark.Type() == VT_BSTR ? std::u16string(mark.Get().bstrVal) : std::u16string(u"<none>");
  }

  ComPtr<IKSObject> root_, north_, south_, plans_, reports_;
};

TEST_F(FieldPathMappingTest, TheFirstMappingMakesTheFirstLevel) {
  VARIANT_BOOL allowed = VARIANT_FALSE;
  ASSERT_EQ(S_OK, definition_->CanMapFolder(Face(north_.Get()).Get(), title_.Get(), 0, &allowed)) << Text();
  EXPECT_EQ(VARIANT_TRUE, allowed);
  ComPtr<IKSFieldPathLevel> level;
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(north_.Get()).Get(), title_.Get(), 0, &level)) << Text();
  ASSERT_TRUE(level);
  EXPECT_EQ(1u, LevelNames(definition_.Get()).size());
  BStr shown;
  EXPECT_EQ(S_OK, level->get_DisplayName(&shown));
  EXPECT_EQ(u"Title", Str(shown));
  EXPECT_EQ(u"*", Mark(root_.Get()));
  // Every folder at that position is filed: the second one is mapped already.
  EXPECT_NE(u"<none>", Mark(south_.Get()));
  ComPtr<IKSFieldPathLevel> again;
  EXPECT_EQ(KSEDM_E_FOLDERALREADYMAPPED, definition_->MapFolder(Face(south_.Get()).Get(), count_.Get(), 0, &again));
  // The root itself, a folder below an unmapped one, and the temporary definition are refused.
  ComPtr<IKSObject> loose = Folder(nullptr, u"Loose");
  ComPtr<IKSObject> inner = Folder(loose.Get(), u"Inner");
  EXPECT_EQ(KSEDM_E_CANNOTMAPROOTFOLDER, definition_->MapFolder(Face(loose.Get()).Get(), count_.Get(), 0, &again));
  EXPECT_EQ(KSEDM_E_PARENTFOLDERNOTMAPPED, definition_->MapFolder(Face(inner.Get()).Get(), count_.Get(), 0, &again));
  EXPECT_EQ(E_INVALIDARG, definition_->MapFolder(Face(plans_.Get()).Get(), count_.Get(), 2, &again));
  ComPtr<IKSFieldPathDefinition3> temporary = NewDefinition(kKsFieldPathTemporaryDefinitionLink, u"Draft");
  EXPECT_EQ(KSEDM_E_NOTALLOWEDONTEMPDEFINITION,
            temporary->MapFolder(Face(plans_.Get()).Get(), count_.Get(), 0, &again));
}

TEST_F(FieldPathMappingTest, MappingBelowAMappedFolderAppendsALevel) {
  ComPtr<IKSFieldPathLevel> first, second;
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(north_.Get()).Get(), title_.Get(), 0, &first)) << Text();
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(plans_.Get()).Get(), count_.Get(), 0, &second)) << Text();
  EXPECT_EQ(2u, LevelNames(definition_.Get()).size());
  EXPECT_EQ(2u, MirrorLevelNames(definition_.Get()).size());
  EXPECT_NE(u"<none>", Mark(reports_.Get()));
  // A folder whose parent's level has a following level is refused, and the transaction stays usable. (The
  // folder was made outside the field-path rules: it carries no mark.)
  ComPtr<IKSObject> late = Folder(north_.Get(), u"Late");
  VariantValue none;
  none.Ptr()->vt = VT_NULL;
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(late.Get(), IID_IKSExtendedObject)
                      ->SetAttribute(1, 2, BStr(u"__COMPLEXLOOKUPVALUELINKROLE"), none.Get()));
  ComPtr<IKSFieldPathLevel> refused;
  EXPECT_EQ(KSEDM_E_CANNOTMAPINTERMEDIATELEVEL, definition_->MapFolder(Face(late.Get()).Get(), due_.Get(), 0, &refused));
  // So is a sub-folder of the root that was left out of the first level: a level of its own would stand below
  // the last level instead of at the first.
  ComPtr<IKSObject> east = Folder(root_.Get(), u"East");
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(east.Get(), IID_IKSExtendedObject)
                      ->SetAttribute(1, 2, BStr(u"__COMPLEXLOOKUPVALUELINKROLE"), none.Get()));
  EXPECT_EQ(KSEDM_E_CANNOTMAPINTERMEDIATELEVEL, definition_->MapFolder(Face(east.Get()).Get(), due_.Get(), 0, &refused));
  EXPECT_EQ(2u, LevelNames(definition_.Get()).size());
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(FieldPathMappingTest, ABranchPointGetsOneBranchPerFolderName) {
  ComPtr<IKSFieldPathLevel> first, kinds;
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(north_.Get()).Get(), title_.Get(), 0, &first)) << Text();
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(plans_.Get()).Get(), count_.Get(), 1, &kinds)) << Text();
  VARIANT_BOOL branchPoint = VARIANT_FALSE;
  EXPECT_EQ(S_OK, kinds->get_IsBranchPoint(&branchPoint));
  EXPECT_EQ(VARIANT_TRUE, branchPoint);
  ComPtr<IKSTableViewCollection> branches;
  ASSERT_EQ(S_OK, kinds->get_Branches(&branches)) << Text();
  EXPECT_EQ((Names{u"Plans", u"Reports"}), NamesOf(branches.Get()));
  // Below a branch folder the next level goes into the branch; a second one there is refused.
  ComPtr<IKSObject> year = Folder(plans_.Get(), u"2024");
  ComPtr<IKSFieldPathLevel> inBranch;
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(year.Get()).Get(), due_.Get(), 0, &inBranch)) << Text();
  ComPtr<IKSFieldPathBranch> parent;
  ASSERT_EQ(S_OK, inBranch->get_ParentBranch(&parent)) << Text();
  ASSERT_TRUE(parent);
  BStr branchName;
  EXPECT_EQ(S_OK, parent->get_Name(&branchName));
  EXPECT_EQ(u"Plans", Str(branchName));
  ComPtr<IKSObject> other = Folder(plans_.Get(), u"Other");
  VARIANT_BOOL allowed = VARIANT_TRUE;
  EXPECT_EQ(KSEDM_E_FOLDERALREADYMAPPED, definition_->CanMapFolder(Face(other.Get()).Get(), due_.Get(), 0, &allowed));
  EXPECT_EQ(VARIANT_FALSE, allowed);
}

// The names in a names VARIANT, sorted.
Names Sorted(const VARIANT& names) {
  Names result;
  if (names.vt == (VT_ARRAY | VT_VARIANT)) {
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(names.parray, 1, &lower);
    SafeArrayGetUBound(names.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
      VariantValue name;
      SafeArrayGetElement(names.parray, &i, name.Ptr());
      result.emplace_back(name.Type() == VT_BSTR ? name.Get().bstrVal : u"?");
    }
  }
  std::sort(result.begin(), result.end());
  return result;
}

TEST_F(FieldPathMappingTest, NamesBelowAPath) {
  ComPtr<IKSFieldPathLevel> first, kinds;
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(north_.Get()).Get(), title_.Get(), 0, &first)) << Text();
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(plans_.Get()).Get(), count_.Get(), 1, &kinds)) << Text();
  // "Reports" admits one document type only; "Plans" admits every type.
  ComPtr<IKSFieldPathBranch> reports;
  ASSERT_EQ(S_OK, kinds->get_Branch(BStr(u"Reports"), &reports)) << Text();
  ComPtr<IKSObject> admitted = NewObjectOf(objectClass_.Get());
  ComPtr<IKSObject> other = NewObjectOf(objectClass_.Get());
  ASSERT_EQ(S_OK, PersistentOf(reports.Get())
                      ->AddRelation(nullptr, admitted.Get(), kKsFieldPathBranchDocumentTypeLink, 0))
      << Text();
  ComPtr<IKSObject> drafts = Folder(plans_.Get(), u"Drafts");
  struct Case {
    const char16_t* path;
    IKSObject* type;
    Names expected;
  };
  const Case cases[] = {
      {u"\\", nullptr, {u"North", u"South"}},
      {u"", nullptr, {u"North", u"South"}},
      {u"\\North", nullptr, {u"Plans", u"Reports"}},
      {u"\\North\\", admitted.Get(), {u"Plans", u"Reports"}},
      {u"North", other.Get(), {u"Plans"}},
      {u"\\North\\Plans", nullptr, {u"Drafts"}},
      {u"\\South\\", nullptr, {u"Plans", u"Reports"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    VariantValue names;
    ComPtr<IDispatch> type = c.type ? Face(c.type) : ComPtr<IDispatch>();
    ASSERT_EQ(S_OK, definition_->GetSubFolderNames(BStr(c.path), type.Get(), names.Ptr())) << Text();
    EXPECT_EQ(c.expected, Sorted(names.Get()));
  }
  VariantValue none;
  EXPECT_EQ(KSOM_E_OBJECTNOTFOUND, definition_->GetSubFolderNames(BStr(u"\\Nowhere"), nullptr, none.Ptr()));
  ASSERT_EQ(S_OK, definition_->GetSubFolderNames(BStr(u"\\North\\Reports"), nullptr, none.Ptr())) << Text();
  EXPECT_EQ(VT_EMPTY, none.Type());
}

// The names offered for one property of an object follow the object's values down to that property's level: the
// folders that exist there, or the branches of a branch point; values that lead to no folder yet offer nothing.
TEST_F(FieldPathMappingTest, NamesForOnePropertyFollowTheValues) {
  ComPtr<IKSFieldPathLevel> first, kinds, years;
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(north_.Get()).Get(), title_.Get(), 0, &first)) << Text();
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(plans_.Get()).Get(), count_.Get(), 1, &kinds)) << Text();
  ComPtr<IKSObject> year = Folder(plans_.Get(), u"2024");
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(year.Get()).Get(), due_.Get(), 0, &years)) << Text();
  Folder(plans_.Get(), u"2025");
  ComPtr<IDispatch> object = Face(NewObjectOf(objectClass_.Get()).Get());
  BStr titleId;
  ASSERT_EQ(S_OK, PersistentOf(title_.Get())->GetIDText(&titleId));
  const VARIANT none{};
  VariantValue null;
  null.Ptr()->vt = VT_NULL;
  struct Case {
    const char* what;
    DKSPropertyDef2* property;
    const char16_t* title;  // null: VT_NULL
    const char16_t* kind;
    bool titleByIdText;
    Names expected;
    IKSFieldPathLevel* level;
  };
  const Case cases[] = {
      {"first level: the root's folders", title_.Get(), nullptr, nullptr, false, {u"North", u"South"}, first.Get()},
      {"a branch point's own property: its branches", count_.Get(), u"East", nullptr, false,
       {u"Plans", u"Reports"}, kinds.Get()},
      {"below a branch", due_.Get(), u"North", u"Plans", false, {u"2024", u"2025"}, years.Get()},
      {"a property named by its ID text", due_.Get(), u"North", u"plans", true, {u"2024", u"2025"}, years.Get()},
      {"a folder that does not exist yet", due_.Get(), u"East", u"Plans", false, {}, years.Get()},
      {"a branch that does not exist", due_.Get(), u"North", u"Specs", false, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VariantValue properties, values;
    properties.Ptr()->vt = VT_ARRAY | VT_VARIANT;
    properties.Ptr()->parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    values.Ptr()->vt = VT_ARRAY | VT_VARIANT;
    values.Ptr()->parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VariantValue title = c.titleByIdText ? VariantValue(titleId.Get()) : VariantValue();
    if (!c.titleByIdText) {
      title.Ptr()->vt = VT_DISPATCH;
      title.Ptr()->pdispVal = As<IDispatch>(title_.Get(), IID_IDispatch).Detach();
    }
    VariantValue kind;
    kind.Ptr()->vt = VT_DISPATCH;
    kind.Ptr()->pdispVal = As<IDispatch>(count_.Get(), IID_IDispatch).Detach();
    VariantValue titleValue = c.title ? VariantValue(c.title) : null;
    VariantValue kindValue = c.kind ? VariantValue(c.kind) : null;
    for (LONG i : {0, 1}) {
      ASSERT_EQ(S_OK, SafeArrayPutElement(properties.Get().parray, &i, i == 0 ? title.Ptr() : kind.Ptr()));
      ASSERT_EQ(S_OK, SafeArrayPutElement(values.Get().parray, &i, i == 0 ? titleValue.Ptr() : kindValue.Ptr()));
    }
    VariantValue names;
    ComPtr<IKSFieldPathLevel> level;
    LONG mode = 0;
    ASSERT_EQ(S_OK, definition_->GetFolderNamesEx(object.Get(), properties.Get(), values.Get(),
                                                  As<IDispatch>(c.property, IID_IDispatch).Get(), &level, &mode,
                                                  names.Ptr()))
        << Text();
    EXPECT_EQ(c.expected, Sorted(names.Get()));
    if (c.expected.empty()) { EXPECT_EQ(VT_EMPTY, names.Type()); }
    EXPECT_EQ(c.level ? PersistentIdOf(c.level) : u"<none>", level ? PersistentIdOf(level.Get()) : u"<none>");
    VariantValue plain;
    ASSERT_EQ(S_OK, definition_->GetFolderNames(object.Get(), properties.Get(), values.Get(),
                                                As<IDispatch>(c.property, IID_IDispatch).Get(), &mode, plain.Ptr()))
        << Text();
    EXPECT_EQ(c.expected, Sorted(plain.Get()));
  }
  // The refusals: no property, no object, no place for the names; a value that is no folder name; a required level
  // before the property without a value.
  VariantValue names;
  LONG mode = 0;
  EXPECT_EQ(E_INVALIDARG, definition_->GetFolderNames(object.Get(), none, none, nullptr, &mode, names.Ptr()));
  EXPECT_EQ(E_INVALIDARG, definition_->GetFolderNames(nullptr, none, none, As<IDispatch>(title_.Get(), IID_IDispatch).Get(),
                                                      &mode, names.Ptr()));
  EXPECT_EQ(E_POINTER, definition_->GetFolderNames(object.Get(), none, none, As<IDispatch>(title_.Get(), IID_IDispatch).Get(),
                                                   &mode, nullptr));
  VariantValue property, slashed(u"North\\Plans");
  property.Ptr()->vt = VT_DISPATCH;
  property.Ptr()->pdispVal = As<IDispatch>(title_.Get(), IID_IDispatch).Detach();
  EXPECT_EQ(KSOM_E_INVALIDNAME, definition_->GetFolderNames(object.Get(), property.Get(), slashed.Get(),
                                                            As<IDispatch>(due_.Get(), IID_IDispatch).Get(), &mode,
                                                            names.Ptr()));
  ASSERT_EQ(S_OK, first->put_Required(VARIANT_TRUE)) << Text();
  EXPECT_EQ(KSOM_E_PROPERTYREQUIRED, definition_->GetFolderNames(object.Get(), property.Get(), null.Get(),
                                                                 As<IDispatch>(due_.Get(), IID_IDispatch).Get(),
                                                                 &mode, names.Ptr()));
  EXPECT_EQ(VT_EMPTY, names.Type());
}

// A folder whose sub-folders a branch point names offers the branches' names: all, those no sub-folder stands for
// yet (what a new sub-folder without a name takes), or the sub-folders' own; other folders offer none.
TEST_F(FieldPathMappingTest, AFolderOffersTheNamesOfTheBranchesBelowIt) {
  ComPtr<IKSFieldPathLevel> first, kinds;
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(north_.Get()).Get(), title_.Get(), 0, &first)) << Text();
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(plans_.Get()).Get(), count_.Get(), 1, &kinds)) << Text();
  struct Case {
    const char* what;
    IKSObject* folder;
    LONG flags;
    HRESULT expected;
    Names names;
  };
  const Case cases[] = {
      {"the root: its level is no branch point", root_.Get(), 1, S_FALSE, {}},
      {"all branches", north_.Get(), 1, S_OK, {u"Plans", u"Reports"}},
      {"the sub-folders", north_.Get(), 3, S_OK, {u"Plans", u"Reports"}},
      {"none left unused", north_.Get(), 2, S_OK, {}},
      {"all unused where no sub-folder is", south_.Get(), 2, S_OK, {u"Plans", u"Reports"}},
      {"a branch's folder without levels below", plans_.Get(), 1, S_FALSE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSFolder> folder;
    ASSERT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, c.folder, &folder)) << Text();
    VariantValue names;
    ASSERT_EQ(c.expected, folder->GetChildPossibleNames(c.flags, names.Ptr())) << Text();
    EXPECT_EQ(c.names, Sorted(names.Get()));
    EXPECT_EQ(c.expected == S_OK ? VT_ARRAY | VT_VARIANT : VT_EMPTY, names.Type());
  }
  // A new sub-folder without a name takes the first unused branch; with none left there is no place for one.
  ComPtr<IKSFolder> south, north, made;
  ASSERT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, south_.Get(), &south)) << Text();
  ASSERT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, north_.Get(), &north)) << Text();
  ASSERT_EQ(S_OK, south->NewFolderWithName(nullptr, &made)) << Text();
  BStr name;
  ASSERT_EQ(S_OK, made->get_DisplayName(&name)) << Text();
  EXPECT_EQ(u"Plans", Str(name));
  made.Reset();
  EXPECT_EQ(KSEDM_E_CANNOTCREATENEWBRANCH, north->NewFolderWithName(nullptr, &made));
}

TEST_F(FieldPathMappingTest, RenamingABranchRenamesItsFolders) {
  ComPtr<IKSFieldPathLevel> first, kinds;
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(north_.Get()).Get(), title_.Get(), 0, &first)) << Text();
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(plans_.Get()).Get(), count_.Get(), 1, &kinds)) << Text();
  ComPtr<IKSFieldPathBranch> plans;
  ASSERT_EQ(S_OK, kinds->get_Branch(BStr(u"Plans"), &plans)) << Text();
  ASSERT_EQ(S_OK, plans->put_DisplayName(BStr(u"Drawings"))) << Text();
  BStr name;
  ASSERT_EQ(S_OK, plans_->GetDisplayName(&name));
  EXPECT_EQ(u"Drawings", Str(name));
  ASSERT_EQ(S_OK, reports_->GetDisplayName(&name));
  EXPECT_EQ(u"Reports", Str(name));
}

TEST_F(FieldPathMappingTest, ANewBranchGetsItsFolders) {
  // Both "North" and "South" hold folders of the branch point.
  ComPtr<IKSObject> southPlans = Folder(south_.Get(), u"Plans");
  ComPtr<IKSFieldPathLevel> first, kinds;
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(north_.Get()).Get(), title_.Get(), 0, &first)) << Text();
  ASSERT_EQ(S_OK, definition_->MapFolder(Face(plans_.Get()).Get(), count_.Get(), 1, &kinds)) << Text();
  ComPtr<IKSFieldPathBranch> specs;
  ASSERT_EQ(S_OK, kinds->AddBranch(BStr(u"Specs"), &specs)) << Text();
  for (IKSObject* parent : {north_.Get(), south_.Get()}) {
    ComPtr<IKSObject> made;
    EXPECT_EQ(S_OK, parent->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"Specs"), &made)) << Text();
    EXPECT_TRUE(made);
  }
  VariantValue names;
  ASSERT_EQ(S_OK, definition_->GetSubFolderNames(BStr(u"\\South"), nullptr, names.Ptr())) << Text();
  EXPECT_EQ((Names{u"Plans", u"Reports", u"Specs"}), Sorted(names.Get()));
}

}  // namespace
