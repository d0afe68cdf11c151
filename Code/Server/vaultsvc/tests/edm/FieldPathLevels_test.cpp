// Field-path levels and branches: the branch-point rules, branches and their mirrors, renames, levels inside a
// branch, folder types on a branch point, and the property kept by a level's mirror.
#include "FieldPathTestModel.h"

#include "edm/KsEdmCodes.h"

#include <objsrv/KsomErrors.h>

namespace {

using Names = std::vector<std::u16string>;

class FieldPathLevelsTest : public FieldPathTest {
 protected:
  // A definition whose last level "Kind" is a branch point with the branches "Plans" and "Reports".
  void SetUp() override {
    FieldPathTest::SetUp();
    if (HasFatalFailure()) return;
    customer_ = AddLevel(definition_.Get(), u"Customer");
    kind_ = AddLevel(definition_.Get(), u"Kind");
    ASSERT_TRUE(kind_);
    ASSERT_EQ(S_OK, kind_->put_IsBranchPoint(VARIANT_TRUE)) << Text();
    ASSERT_EQ(S_OK, kind_->AddBranch(BStr(u"Plans"), &plans_)) << Text();
    ASSERT_EQ(S_OK, kind_->AddBranch(BStr(u"Reports"), &reports_)) << Text();
  }
  void TearDown() override {
    plans_.Reset();
    reports_.Reset();
    kind_.Reset();
    customer_.Reset();
    FieldPathTest::TearDown();
  }
  Names BranchNames(IKSFieldPathLevel* level) {
    ComPtr<IKSTableViewCollection> branches;
    EXPECT_EQ(S_OK, level->get_Branches(&branches)) << Text();
    return branches ? NamesOf(branches.Get()) : Names{};
  }
  Names MirrorBranchNames(IKSFieldPathLevel* level) {
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, MirrorOf(level)->get_Branches(&view)) << Text();
    return view ? NamesOf(view.Get()) : Names{};
  }
  static VARIANT_BOOL MirrorIsBranchPoint(IKSComplexLookupListLevel* mirror) {
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(S_OK, mirror->get_IsBranchPoint(&flag));
    return flag;
  }

  ComPtr<IKSFieldPathLevel> customer_, kind_;
  ComPtr<IKSFieldPathBranch> plans_, reports_;
};

TEST_F(FieldPathLevelsTest, BranchPointRules) {
  // Only the last level becomes a branch point; a branch point with branches stays one. Neither refusal
  // changes the level or its mirror.
  EXPECT_EQ(KSEDM_E_NOTLASTLEVEL, customer_->put_IsBranchPoint(VARIANT_TRUE));
  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(S_OK, customer_->get_IsBranchPoint(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(VARIANT_FALSE, MirrorIsBranchPoint(MirrorOf(customer_.Get()).Get()));
  EXPECT_EQ(KSEDM_E_BRANCHESSTILLDEFINED, kind_->put_IsBranchPoint(VARIANT_FALSE));
  EXPECT_EQ(S_OK, kind_->get_IsBranchPoint(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  EXPECT_EQ(VARIANT_TRUE, MirrorIsBranchPoint(MirrorOf(kind_.Get()).Get()));
  // A level that is no branch point gets no branch, and nothing is made.
  ComPtr<IKSFieldPathBranch> refused;
  EXPECT_EQ(KSEDM_E_NOTABRANCHPOINT, customer_->AddBranch(BStr(u"Other"), &refused));
  EXPECT_FALSE(refused);
  EXPECT_EQ(Names{}, BranchNames(customer_.Get()));
}

TEST_F(FieldPathLevelsTest, BranchesHaveMirrorsBelowTheirLevelsMirror) {
  EXPECT_EQ((Names{u"Plans", u"Reports"}), BranchNames(kind_.Get()));
  EXPECT_EQ((Names{u"Plans", u"Reports"}), MirrorBranchNames(kind_.Get()));
  ComPtr<IKSFieldPathBranch> twin;
  EXPECT_EQ(KSEDM_E_FIELDPATHBRANCHALREADYEXISTS, kind_->AddBranch(BStr(u"Plans"), &twin));
  EXPECT_FALSE(twin);
  ComPtr<IKSFieldPathBranch> found;
  ASSERT_EQ(S_OK, kind_->get_Branch(BStr(u"Reports"), &found)) << Text();
  BStr id, foundId;
  EXPECT_EQ(S_OK, reports_->get_ID(&id));
  EXPECT_EQ(S_OK, found->get_ID(&foundId));
  EXPECT_EQ(Str(id), Str(foundId));
  ComPtr<IKSFieldPathLevel> parent;
  ASSERT_EQ(S_OK, reports_->get_ParentLevel(&parent)) << Text();
  BStr parentName;
  EXPECT_EQ(S_OK, parent->get_Name(&parentName));
  EXPECT_EQ(u"Kind", Str(parentName));
}

TEST_F(FieldPathLevelsTest, RemovingABranchRemovesItsMirror) {
  ComPtr<IKSTableViewCollection> branches;
  ASSERT_EQ(S_OK, kind_->get_Branches(&branches)) << Text();
  VARIANT key;
  key.vt = VT_BSTR;
  BStr name(u"Plans");
  key.bstrVal = name.Get();
  ASSERT_EQ(S_OK, branches->Remove(key)) << Text();
  EXPECT_EQ((Names{u"Reports"}), BranchNames(kind_.Get()));
  EXPECT_EQ((Names{u"Reports"}), MirrorBranchNames(kind_.Get()));
  // A mirror that is gone already is no error.
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, MirrorOf(kind_.Get())->get_Branches(&view)) << Text();
  BStr reports(u"Reports");
  key.bstrVal = reports.Get();
  ASSERT_EQ(S_OK, As<IKSTableViewCollection>(view.Get(), IID_IKSTableViewCollection)->Remove(key)) << Text();
  ASSERT_EQ(S_OK, kind_->get_Branches(&branches)) << Text();
  EXPECT_EQ(S_OK, branches->Remove(key)) << Text();
  EXPECT_EQ(Names{}, BranchNames(kind_.Get()));
}

TEST_F(FieldPathLevelsTest, RenamingABranchRenamesItsMirror) {
  ASSERT_EQ(S_OK, plans_->put_DisplayName(BStr(u"Drawings"))) << Text();
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, MirrorOf(kind_.Get())->get_Branches(&view)) << Text();
  ComPtr<IKSComplexLookupListBranch> mirror;
  ASSERT_EQ(S_OK, MirrorOf(kind_.Get())->GetBranch(BStr(u"Plans"), &mirror)) << Text();
  BStr shown;
  EXPECT_EQ(S_OK, mirror->get_DisplayName(&shown));
  EXPECT_EQ(u"Drawings", Str(shown));
  // A sibling's name is refused and nothing is renamed.
  EXPECT_EQ(KSEDM_E_FIELDPATHBRANCHALREADYEXISTS, reports_->put_DisplayName(BStr(u"Drawings")));
  BStr kept;
  EXPECT_EQ(S_OK, reports_->get_DisplayName(&kept));
  EXPECT_EQ(u"Reports", Str(kept));
}

TEST_F(FieldPathLevelsTest, LevelsInsideABranchKeepTheirMirrorsInOrder) {
  ComPtr<IKSFieldPathLevel> year, month;
  ASSERT_EQ(S_OK, plans_->AddLevel(BStr(u"Year"), -1, &year)) << Text();
  ASSERT_EQ(S_OK, plans_->AddLevel(BStr(u"Month"), -1, &month)) << Text();
  ComPtr<IKSFieldPathBranch> parent;
  ASSERT_EQ(S_OK, year->get_ParentBranch(&parent)) << Text();
  ASSERT_TRUE(parent);
  ComPtr<IKSComplexLookupListBranch> mirror;
  ASSERT_EQ(S_OK, MirrorOf(kind_.Get())->GetBranch(BStr(u"Plans"), &mirror)) << Text();
  ComPtr<IDispatch> mirrorLevels;
  ASSERT_EQ(S_OK, mirror->get_Levels(&mirrorLevels)) << Text();
  EXPECT_EQ((Names{u"Year", u"Month"}), NamesOf(mirrorLevels.Get()));
  // A move inside a branch is repeated in the mirror, as one in the definition is: the object layer files by the
  // mirror's order.
  ComPtr<IKSTableViewCollection> levels;
  ASSERT_EQ(S_OK, plans_->get_Levels(&levels)) << Text();
  VARIANT first;
  first.vt = VT_I4;
  first.lVal = 0;
  ASSERT_EQ(S_OK, levels->Move(first, 1)) << Text();
  EXPECT_EQ((Names{u"Month", u"Year"}), NamesOf(levels.Get()));
  ASSERT_EQ(S_OK, mirror->get_Levels(&mirrorLevels)) << Text();
  EXPECT_EQ((Names{u"Month", u"Year"}), NamesOf(mirrorLevels.Get()));
}

TEST_F(FieldPathLevelsTest, FolderTypesAreNotControlledOnABranchPoint) {
  ComPtr<IDispatch> type;
  EXPECT_EQ(S_OK, kind_->get_FolderType(&type)) << Text();
  EXPECT_FALSE(type);
  EXPECT_EQ(KSEDM_E_CANNOT_CONTROL_FOLDERTYPE_ON_BRANCHPOINT, kind_->put_FolderType(nullptr));
  ComPtr<IKSFieldPathFolderTypeAvailability> availability =
      As<IKSFieldPathFolderTypeAvailability>(kind_.Get(), IID_IKSFieldPathFolderTypeAvailability);
  ASSERT_EQ(S_OK, As<IKSFieldPathFolderTypeAvailability>(customer_.Get(), IID_IKSFieldPathFolderTypeAvailability)
                      ->put_DisableNormalFolder(VARIANT_TRUE))
      << Text();
  EXPECT_EQ(KSEDM_E_CANNOT_CONTROL_FOLDERTYPE_ON_BRANCHPOINT, availability->put_DisableNormalFolder(VARIANT_TRUE));
  VARIANT_BOOL disabled = VARIANT_TRUE;
  EXPECT_EQ(S_OK, availability->get_DisableNormalFolder(&disabled));
  EXPECT_EQ(VARIANT_FALSE, disabled);
  ComPtr<IDispatch> types;
  EXPECT_EQ(S_OK, availability->get_AvailableFolderTypes(&types));
  EXPECT_FALSE(types);
}

TEST_F(FieldPathLevelsTest, ALevelsSettingsReachItsMirror) {
  ASSERT_EQ(S_OK, customer_->put_PropertyDef(title_.Get())) << Text();
  ComPtr<DKSPropertyDef2> def;
  ASSERT_EQ(S_OK, customer_->get_PropertyDef(&def)) << Text();
  ASSERT_TRUE(def);
  BStr name;
  EXPECT_EQ(S_OK, def->get_InternalName(&name));
  EXPECT_EQ(u"Title", Str(name));
  ASSERT_EQ(S_OK, customer_->put_Required(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, customer_->put_IconIndex(7)) << Text();
  ASSERT_EQ(S_OK, customer_->put_DisplayName(BStr(u"Client"))) << Text();
  ComPtr<IKSComplexLookupListLevel> mirror = MirrorOf(customer_.Get());
  VARIANT_BOOL required = VARIANT_FALSE;
  LONG icon = 0;
  BStr shown;
  EXPECT_EQ(S_OK, mirror->get_Required(&required));
  EXPECT_EQ(VARIANT_TRUE, required);
  EXPECT_EQ(S_OK, mirror->get_IconIndex(&icon));
  EXPECT_EQ(7, icon);
  EXPECT_EQ(S_OK, mirror->get_DisplayName(&shown));
  EXPECT_EQ(u"Client", Str(shown));
  EXPECT_EQ(E_NOTIMPL, customer_->Reserved());
}

}  // namespace
