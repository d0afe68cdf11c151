// The field-path definition: its mirror, its levels and their mirrors, the root folder and the sequence counter.
#include "FieldPathTestModel.h"

#include "edm/KsEdmCodes.h"

#include <objsrv/KsomErrors.h>

namespace {

using Names = std::vector<std::u16string>;

TEST_F(FieldPathTest, NewDefinitionHasItsMirror) {
  BStr name;
  ASSERT_EQ(S_OK, definition_->get_Name(&name)) << Text();
  EXPECT_EQ(0u, Str(name).rfind(u"FieldPathDefinition", 0));
  ComPtr<IKSComplexLookupList2> list = ListOf(definition_.Get());
  ASSERT_TRUE(list);
  BStr listName, role;
  EXPECT_EQ(S_OK, list->get_Name(&listName));
  EXPECT_EQ(Str(name), Str(listName));
  EXPECT_EQ(S_OK, list->get_ValuesLinkRole(&role));
  EXPECT_EQ(u"{C4800880-716F-11D1-B47B-000000000000}", Str(role));
  ASSERT_EQ(S_OK, definition_->put_DisplayName(BStr(u"Projects by customer"))) << Text();
  BStr shown;
  EXPECT_EQ(S_OK, list->get_DisplayName(&shown));
  EXPECT_EQ(u"Projects by customer", Str(shown));
  ComPtr<IDispatch> root;
  EXPECT_EQ(S_OK, definition_->get_RootFolder(&root)) << Text();
  EXPECT_FALSE(root);
}

TEST_F(FieldPathTest, UnboundObjectsAnswerNotInitialized) {
  ComPtr<IKSFieldPathDefinition3> definition;
  ASSERT_EQ(S_OK, edm::CKSFieldPathDefinition::CreateInstanceDirect(nullptr, &definition));
  BStr text;
  LONG number = 0;
  ComPtr<IKSFieldPathLevel> level;
  ComPtr<IKSTableViewCollection> levels;
  ComPtr<IKSFieldPathNamePart> part;
  VARIANT_BOOL flag = VARIANT_FALSE;
  const HRESULT results[] = {
      definition->get_Name(&text),
      definition->put_DisplayName(BStr(u"x")),
      definition->get_NextSequenceNumber(&number),
      definition->ResetSequence(1),
      definition->AddLevel(nullptr, -1, &level),
      definition->get_Levels(&levels),
      definition->AddNamePart(nullptr, &part),
      definition->GetDocumentName(definition.Get(), &text),
      definition->put_RootFolder(nullptr),
      definition->MapFolder(nullptr, nullptr, 0, &level),
      definition->get_DragDropAllowed(&flag),
  };
  for (HRESULT hr : results) EXPECT_EQ(KSEDM_E_FIELDPATHDEFINITIONNOTINITIALIZED, hr);
}

TEST_F(FieldPathTest, LevelsAndTheirMirrorsKeepOneOrder) {
  AddLevel(definition_.Get(), u"Customer");
  AddLevel(definition_.Get(), u"Year");
  AddLevel(definition_.Get(), u"Region", 1);  // before "Year"
  EXPECT_EQ((Names{u"Customer", u"Region", u"Year"}), LevelNames(definition_.Get()));
  EXPECT_EQ((Names{u"Customer", u"Region", u"Year"}), MirrorLevelNames(definition_.Get()));
  ComPtr<IKSFieldPathLevel> customer;
  ASSERT_EQ(S_OK, definition_->get_Level(BStr(u"Customer"), &customer)) << Text();
  ComPtr<IKSFieldPathLevel> next;
  ASSERT_EQ(S_OK, customer->get_NextLevel(&next)) << Text();
  ASSERT_TRUE(next);
  BStr nextName;
  EXPECT_EQ(S_OK, next->get_Name(&nextName));
  EXPECT_EQ(u"Region", Str(nextName));
  ComPtr<IKSFieldPathLevel> year, none;
  ASSERT_EQ(S_OK, definition_->get_Level(BStr(u"Year"), &year)) << Text();
  EXPECT_EQ(S_OK, year->get_NextLevel(&none)) << Text();
  EXPECT_FALSE(none);
  ComPtr<IKSFieldPathBranch> parent;
  EXPECT_EQ(S_OK, year->get_ParentBranch(&parent)) << Text();
  EXPECT_FALSE(parent);
  ComPtr<IKSFieldPathLevel> missing;
  EXPECT_TRUE(FAILED(definition_->get_Level(BStr(u"Nothing"), &missing)));
  // A taken name is refused.
  ComPtr<IKSFieldPathLevel> twin;
  EXPECT_EQ(KSEDM_E_FIELDPATHLEVELALREADYEXISTS, definition_->AddLevel(BStr(u"Year"), -1, &twin));
}

TEST_F(FieldPathTest, RemovingOrMovingALevelChangesItsMirror) {
  AddLevel(definition_.Get(), u"A");
  AddLevel(definition_.Get(), u"B");
  AddLevel(definition_.Get(), u"C");
  ComPtr<IKSTableViewCollection> levels;
  ASSERT_EQ(S_OK, definition_->get_Levels(&levels)) << Text();
  VARIANT first;
  first.vt = VT_I4;
  first.lVal = 0;
  ASSERT_EQ(S_OK, levels->Move(first, 2)) << Text();
  EXPECT_EQ((Names{u"B", u"C", u"A"}), LevelNames(definition_.Get()));
  EXPECT_EQ((Names{u"B", u"C", u"A"}), MirrorLevelNames(definition_.Get()));
  VARIANT key;
  key.vt = VT_BSTR;
  BStr name(u"C");
  key.bstrVal = name.Get();
  ASSERT_EQ(S_OK, levels->Remove(key)) << Text();
  EXPECT_EQ((Names{u"B", u"A"}), LevelNames(definition_.Get()));
  EXPECT_EQ((Names{u"B", u"A"}), MirrorLevelNames(definition_.Get()));
}

TEST_F(FieldPathTest, NothingIsAppendedAfterABranchPoint) {
  AddLevel(definition_.Get(), u"Customer");
  ComPtr<IKSFieldPathLevel> kind = AddLevel(definition_.Get(), u"Kind");
  ASSERT_EQ(S_OK, kind->put_IsBranchPoint(VARIANT_TRUE)) << Text();
  ComPtr<IKSFieldPathLevel> refused;
  EXPECT_EQ(KSEDM_E_LASTLEVELISBRANCHPOINT, definition_->AddLevel(BStr(u"After"), -1, &refused));
  EXPECT_FALSE(refused);
  EXPECT_EQ((Names{u"Customer", u"Kind"}), LevelNames(definition_.Get()));
  // At the branch point's own position the new level goes before it.
  AddLevel(definition_.Get(), u"Before", 1);
  EXPECT_EQ((Names{u"Customer", u"Before", u"Kind"}), LevelNames(definition_.Get()));
  EXPECT_EQ((Names{u"Customer", u"Before", u"Kind"}), MirrorLevelNames(definition_.Get()));
}

TEST_F(FieldPathTest, ABranchPointIsNotMoved) {
  AddLevel(definition_.Get(), u"Customer");
  ComPtr<IKSFieldPathLevel> kind = AddLevel(definition_.Get(), u"Kind");
  ASSERT_EQ(S_OK, kind->put_IsBranchPoint(VARIANT_TRUE)) << Text();
  ComPtr<IKSTableViewCollection> levels;
  ASSERT_EQ(S_OK, definition_->get_Levels(&levels)) << Text();
  VARIANT last;
  last.vt = VT_I4;
  last.lVal = 1;
  EXPECT_TRUE(FAILED(levels->Move(last, -1)));
  EXPECT_EQ((Names{u"Customer", u"Kind"}), MirrorLevelNames(definition_.Get()));
  // The transaction is abandoned: nothing of the move can be stored.
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
}

TEST_F(FieldPathTest, SequenceNumbersFollowTheDefinitionsName) {
  ASSERT_EQ(S_OK, definition_->ResetSequence(41)) << Text();
  LONG number = 0;
  ASSERT_EQ(S_OK, definition_->get_NextSequenceNumber(&number)) << Text();
  EXPECT_EQ(42, number);
  ASSERT_EQ(S_OK, definition_->get_NextSequenceNumber(&number)) << Text();
  EXPECT_EQ(43, number);
  ComPtr<IKSFieldPathDefinition3> temporary = NewDefinition(kKsFieldPathTemporaryDefinitionLink, u"Draft");
  ASSERT_TRUE(temporary);
  ASSERT_EQ(S_OK, temporary->ResetSequence(0)) << Text();
  ASSERT_EQ(S_OK, temporary->get_NextSequenceNumber(&number)) << Text();
  EXPECT_EQ(1, number);
  ASSERT_EQ(S_OK, definition_->get_NextSequenceNumber(&number)) << Text();
  EXPECT_EQ(44, number);
}

TEST_F(FieldPathTest, TheVaultsRootFolderIsSetOnce) {
  ComPtr<IKSObject> root = NewObjectOf(objectClass_.Get());
  ComPtr<IKSObject> other = NewObjectOf(objectClass_.Get());
  ComPtr<IDispatch> rootFace, otherFace;
  ASSERT_EQ(S_OK, root->GetTypedObject(&rootFace)) << Text();
  ASSERT_EQ(S_OK, other->GetTypedObject(&otherFace)) << Text();
  ASSERT_EQ(S_OK, definition_->put_RootFolder(rootFace.Get())) << Text();
  VariantValue mark;
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(root.Get(), IID_IKSExtendedObject)
                      ->GetAttribute(BStr(u"__COMPLEXLOOKUPVALUELINKROLE"), mark.Ptr()));
  ASSERT_EQ(VT_BSTR, mark.Type());
  EXPECT_EQ(u"*", std::u16string(mark.Get().bstrVal));
  EXPECT_EQ(KSEDM_E_ONLYALLOWEDONTEMPDEFINITION, definition_->put_RootFolder(otherFace.Get()));
  // The temporary definition changes its root freely, without marking it; a marked folder is refused.
  ComPtr<IKSFieldPathDefinition3> temporary = NewDefinition(kKsFieldPathTemporaryDefinitionLink, u"Draft");
  ASSERT_TRUE(temporary);
  EXPECT_EQ(KSEDM_E_FOLDERALREADYCONTROLLED, temporary->put_RootFolder(rootFace.Get()));
  ASSERT_EQ(S_OK, temporary->put_RootFolder(otherFace.Get())) << Text();
  ASSERT_EQ(S_OK, temporary->put_RootFolder(otherFace.Get())) << Text();
  VariantValue otherMark;
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(other.Get(), IID_IKSExtendedObject)
                      ->GetAttribute(BStr(u"__COMPLEXLOOKUPVALUELINKROLE"), otherMark.Ptr()));
  EXPECT_NE(VT_BSTR, otherMark.Type());
}

}  // namespace

namespace {

TEST_F(FieldPathTest, OnlyTheLastLevelIsUnmapped) {
  ComPtr<IKSObject> root = NewObjectOf(objectClass_.Get());
  ComPtr<IDispatch> rootFace;
  ASSERT_EQ(S_OK, root->GetTypedObject(&rootFace)) << Text();
  ASSERT_EQ(S_OK, definition_->put_RootFolder(rootFace.Get())) << Text();
  ComPtr<IKSFieldPathLevel> customer = AddLevel(definition_.Get(), u"Customer");
  ComPtr<IKSFieldPathLevel> kind = AddLevel(definition_.Get(), u"Kind");
  ASSERT_EQ(S_OK, kind->put_IsBranchPoint(VARIANT_TRUE)) << Text();
  ComPtr<IKSFieldPathBranch> branch;
  ASSERT_EQ(S_OK, kind->AddBranch(BStr(u"Plans"), &branch)) << Text();
  EXPECT_EQ(KSEDM_E_CANNOTUNMAPINTERMEDIATELEVEL, definition_->UnmapLevel(customer.Get()));
  EXPECT_EQ((Names{u"Customer", u"Kind"}), LevelNames(definition_.Get()));
  // The temporary definition unmaps nothing.
  ComPtr<IKSFieldPathDefinition3> temporary = NewDefinition(kKsFieldPathTemporaryDefinitionLink, u"Draft");
  ASSERT_TRUE(temporary);
  EXPECT_EQ(KSEDM_E_NOTALLOWEDONTEMPDEFINITION, temporary->UnmapLevel(kind.Get()));
  // A branch point goes with its branches and their mirrors.
  ASSERT_EQ(S_OK, definition_->UnmapLevel(kind.Get())) << Text();
  EXPECT_EQ((Names{u"Customer"}), LevelNames(definition_.Get()));
  EXPECT_EQ((Names{u"Customer"}), MirrorLevelNames(definition_.Get()));
  auto rootMark = [&] {
    VariantValue mark;
    EXPECT_EQ(S_OK, As<IKSExtendedObject>(root.Get(), IID_IKSExtendedObject)
                        ->GetAttribute(BStr(u"__COMPLEXLOOKUPVALUELINKROLE"), mark.Ptr()));
    return mark.Type() == VT_BSTR ? std::u16string(mark.Get().bstrVal) : std::u16string(u"<none>");
  };
  EXPECT_EQ(u"*", rootMark());
  // The last level leaves the root folder unmarked.
  ASSERT_EQ(S_OK, definition_->UnmapLevel(customer.Get())) << Text();
  EXPECT_EQ(Names{}, LevelNames(definition_.Get()));
  EXPECT_EQ(Names{}, MirrorLevelNames(definition_.Get()));
  EXPECT_EQ(u"<none>", rootMark());
}

}  // namespace
