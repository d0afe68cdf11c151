// The document types the environment offers: by a file's extension (the mappings' types united, or the default
// type), for creation in a folder (availability, document-type security, the hybrid-part type, the refusal of an
// empty offer), and the per-type privileges of the roles kept in line with a source type or with the plain ones.
#include "EnvironmentModelTest.h"
#include "edm/KsEdmCodes.h"

#include <Com/OleAuto.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocumentType.h>

#include <memory>
#include <set>
#include <string>

namespace {

using Names = std::set<std::u16string>;

class EnvironmentOfferedTypes : public EnvironmentModelTest {
 protected:
  // A new type of that name and availability, committed with the section so that views over IDs see it.
  void NewType(const char16_t* name, LONG availability = 0) {
    ComPtr<IDispatch> made;
    ASSERT_EQ(S_OK, environment_->NewDocumentType(BStr(name), &made)) << Text();
    ComPtr<IKSDocumentType15> type = As<IKSDocumentType15>(made.Get(), IID_IKSDocumentType15);
    ASSERT_TRUE(type);
    ASSERT_EQ(S_OK, type->put_Availability(availability)) << Text();
  }
  // A mapping of extension to the types named.
  void Map(const char16_t* extension, std::initializer_list<const char16_t*> types) {
    ComPtr<IKSObject> mapping = NewObject(u"KsExtensionMapping", nullptr);
    ASSERT_TRUE(mapping);
    ASSERT_EQ(S_OK, mapping->PutInternalName(BStr(extension))) << Text();
    ASSERT_EQ(S_OK, root_->AddRelation(nullptr, mapping.Get(), kKsExtensionMappingsLink, 1)) << Text();
    for (const char16_t* name : types) {
      ComPtr<IKSObject> type = Child(root_.Get(), kKsDocumentTypesLink, name);
      ASSERT_TRUE(type);
      ASSERT_EQ(S_OK, mapping->AddRelation(nullptr, type.Get(), kKsMappedDocumentTypeLink, 0)) << Text();
    }
  }
  void CommitAndReopen() {
    ASSERT_NO_FATAL_FAILURE(EndSection(true));
    ASSERT_NO_FATAL_FAILURE(Reopen());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, root->GetUniqueChild(kKsRootFolderLink, &rootFolder_)) << Text();
  }
  void UseTypeSecurity(bool use) {
    ComPtr<IKSExtendedObject> object = As<IKSExtendedObject>(root_.Get(), IID_IKSExtendedObject);
    ASSERT_EQ(S_OK, object->SetAttribute(1, 0, BStr(u"_USE_DOCUMENTTYPE_SECURITY"), VariantValue(use).Get()))
        << Text();
  }
  // The internal names of the types of a view.
  static Names NamesOf(IDispatch* view) {
    Names names;
    ComPtr<IKSTableViewCollectionBase> items = As<IKSTableViewCollectionBase>(view, IID_IKSTableViewCollectionBase);
    EXPECT_TRUE(items);
    if (!items) return names;
    LONG count = 0;
    EXPECT_EQ(S_OK, items->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
      VariantValue item;
      EXPECT_EQ(S_OK, items->Item(VariantValue(i).Get(), item.Ptr())) << Text();
      ComPtr<IKSDocumentType> type =
          item.Type() == VT_DISPATCH ? As<IKSDocumentType>(item.Get().pdispVal, IID_IKSDocumentType) : nullptr;
      BStr name;
      if (type) {
        EXPECT_EQ(S_OK, type->get_Name(&name));
      }
      names.insert(name.Get() ? std::u16string(name.View()) : u"?");
    }
    return names;
  }
  Names ForExtension(const char16_t* extension) {
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, environment_->GetDocumentTypesForExtension(BStr(extension), &view)) << Text();
    return view ? NamesOf(view.Get()) : Names{};
  }
  HRESULT Available(const char16_t* extension, LONG flags, Names* names) {
    VARIANT folder;
    VariantInit(&folder);
    folder.vt = VT_UNKNOWN;
    folder.punkVal = rootFolder_.Get();  // borrowed: an [in] argument
    ComPtr<IDispatch> view;
    const HRESULT hr = environment_->GetAvailableDocumentTypes(0, extension ? BStr(extension).Detach() : nullptr,
                                                               folder, flags, &view);
    if (names) *names = view ? NamesOf(view.Get()) : Names{};
    return hr;
  }

  const std::u16string emergency_ = u"_EmergencyDocument_68A072001F47417984E4198BBC3F020B";
};

TEST_F(EnvironmentOfferedTypes, AnExtensionOffersTheTypesOfItsMappingsOrTheDefaultType) {
  ASSERT_NO_FATAL_FAILURE(NewType(u"Drawing"));
  ASSERT_NO_FATAL_FAILURE(NewType(u"Sketch"));
  ASSERT_NO_FATAL_FAILURE(NewType(u"Plan"));
  ASSERT_NO_FATAL_FAILURE(Map(u"dwg", {u"Drawing"}));
  ASSERT_NO_FATAL_FAILURE(Map(u"DWG", {u"Sketch", u"Drawing"}));
  ASSERT_NO_FATAL_FAILURE(Map(u"pln", {u"Plan"}));
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  EXPECT_EQ((Names{u"Drawing", u"Sketch"}), ForExtension(u"Dwg"));
  EXPECT_EQ((Names{u"Plan"}), ForExtension(u"pln"));
  EXPECT_EQ((Names{u"GenericDocument"}), ForExtension(u"txt"));
  IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(E_INVALIDARG, environment_->GetDocumentTypesForExtension(nullptr, &poisoned));
  EXPECT_EQ(nullptr, poisoned);
  EXPECT_EQ(E_POINTER, environment_->GetDocumentTypesForExtension(BStr(u"dwg"), nullptr));
}

TEST_F(EnvironmentOfferedTypes, TypesForCreationFollowAvailabilityAndDocumentTypeSecurity) {
  ASSERT_NO_FATAL_FAILURE(NewType(u"Drawing"));
  ASSERT_NO_FATAL_FAILURE(NewType(u"Sketch", 1));  // offered without a privilege test
  ASSERT_NO_FATAL_FAILURE(NewType(u"Plan", 2));    // never offered
  ASSERT_NO_FATAL_FAILURE(Map(u"dwg", {u"Drawing", u"Plan"}));
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  Names names;
  ASSERT_EQ(S_OK, Available(nullptr, 0, &names)) << Text();
  EXPECT_EQ((Names{u"GenericDocument", u"_HybridPartDocument", emergency_, u"Drawing", u"Sketch"}), names);
  ASSERT_EQ(S_OK, Available(u"DWG", 0, &names)) << Text();
  EXPECT_EQ((Names{u"Drawing"}), names);
  // With document-type security the hybrid-part type is never offered; the caller of this vault holds every
  // create privilege.
  ASSERT_NO_FATAL_FAILURE(UseTypeSecurity(true));
  ASSERT_EQ(S_OK, Available(nullptr, 0, &names)) << Text();
  EXPECT_EQ((Names{u"GenericDocument", emergency_, u"Drawing", u"Sketch"}), names);
  // Nothing to offer: an empty view, or a refusal when the caller asks for one.
  ASSERT_NO_FATAL_FAILURE(Map(u"pln", {u"Plan"}));
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  ASSERT_EQ(S_OK, Available(u"pln", 0, &names)) << Text();
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(E_ACCESSDENIED, Available(u"pln", 1, nullptr));
  IDispatch* poisoned = reinterpret_cast<IDispatch*>(0x1);
  EXPECT_EQ(E_INVALIDARG, environment_->GetAvailableDocumentTypes(0, nullptr, VARIANT{}, 0, &poisoned));
  EXPECT_EQ(nullptr, poisoned);
}

TEST_F(EnvironmentOfferedTypes, ATypeTakesTheRolesPrivilegesOfItsSource) {
  ComPtr<IKSObject> editors = NewRole(u"Editors");
  ASSERT_TRUE(editors);
  ASSERT_NO_FATAL_FAILURE(NewType(u"Drawing"));
  ASSERT_NO_FATAL_FAILURE(NewType(u"Sketch"));
  ASSERT_NO_FATAL_FAILURE(NewType(u"Plan"));
  ComPtr<IKSObject> drawingEdit = Child(root_.Get(), kKsPrivilegesLink, u"_DOCUMENT_EDIT_Drawing");
  ComPtr<IKSObject> sketchView = Child(root_.Get(), kKsPrivilegesLink, u"_DOCUMENT_VIEWCONTENT_Sketch");
  ASSERT_TRUE(drawingEdit && sketchView);
  ASSERT_EQ(S_OK, editors->AddRelation(nullptr, drawingEdit.Get(), kKsRoleGrantLink, 0)) << Text();
  ASSERT_EQ(S_OK, editors->AddRelation(nullptr, sketchView.Get(), kKsRoleGrantLink, 0)) << Text();

  SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, 3);
  ASSERT_TRUE(list);
  LONG index = 0;
  VariantValue stop(static_cast<LONG>(7));
  BStr sketchId;
  ASSERT_EQ(S_OK, Child(root_.Get(), kKsDocumentTypesLink, u"Sketch")->GetIDText(&sketchId));
  VariantValue sketchRef(sketchId.Get());
  BStr planId;
  ASSERT_EQ(S_OK, Child(root_.Get(), kKsDocumentTypesLink, u"Plan")->GetIDText(&planId));
  VariantValue planRef(planId.Get());
  // Sketch, then an integer that ends the list: Plan after it is left alone.
  for (const VariantValue* element : {std::addressof(sketchRef), std::addressof(stop), std::addressof(planRef)}) {
    ASSERT_EQ(S_OK, SafeArrayPutElement(list, &index, const_cast<VARIANT*>(&element->Get())));
    ++index;
  }
  VARIANT types;
  VariantInit(&types);
  types.vt = VT_ARRAY | VT_VARIANT;
  types.parray = list;
  BStr drawingId;
  ASSERT_EQ(S_OK, Child(root_.Get(), kKsDocumentTypesLink, u"Drawing")->GetIDText(&drawingId));
  ASSERT_EQ(S_OK, environment_->SynchronizeDocumentTypePrivileges(VariantValue(drawingId.Get()).Get(), types))
      << Text();
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_EDIT_Sketch"));
  EXPECT_FALSE(Holds(editors.Get(), u"_DOCUMENT_VIEWCONTENT_Sketch"));  // Drawing's role does not hold it
  EXPECT_FALSE(Holds(editors.Get(), u"_DOCUMENT_EDIT_Plan"));
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_EDIT_Drawing"));

  EXPECT_EQ(E_INVALIDARG, environment_->SynchronizeDocumentTypePrivileges(VARIANT{}, types));
  EXPECT_EQ(E_INVALIDARG, environment_->SynchronizeDocumentTypePrivileges(VariantValue(drawingId.Get()).Get(),
                                                                          VariantValue(u"Sketch").Get()));
  VariantClear(&types);
}

TEST_F(EnvironmentOfferedTypes, WithoutSourceEveryRoleGetsTheCopiesOfWhatItHoldsPlainly) {
  ComPtr<IKSObject> editors = NewRole(u"Editors");
  ASSERT_TRUE(editors);
  ASSERT_NO_FATAL_FAILURE(NewType(u"Drawing"));
  ComPtr<IKSObject> edit = Child(root_.Get(), kKsPrivilegesLink, u"_DOCUMENT_EDIT");
  ASSERT_TRUE(edit);
  ASSERT_EQ(S_OK, editors->AddRelation(nullptr, edit.Get(), kKsRoleGrantLink, 0)) << Text();
  SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  ASSERT_TRUE(list);
  LONG index = 0;
  for (const char16_t* name : {u"Drawing", u"_HybridPartDocument"}) {
    ComPtr<IDispatch> typed;
    ASSERT_EQ(S_OK, Child(root_.Get(), kKsDocumentTypesLink, name)->GetTypedObject(&typed)) << Text();
    VARIANT element;
    VariantInit(&element);
    element.vt = VT_DISPATCH;
    element.pdispVal = typed.Get();
    ASSERT_EQ(S_OK, SafeArrayPutElement(list, &index, &element));
    ++index;
  }
  ASSERT_EQ(S_OK, static_cast<edm::CKSEDMEnvironment*>(environment_.Get())->SyncRoleDocumentTypePrivileges(nullptr,
                                                                                                           list))
      << Text();
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_EDIT_Drawing"));
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_TYPE_CREATE_Drawing"));
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_TYPE_DELETE_Drawing"));
  EXPECT_FALSE(Holds(editors.Get(), u"_DOCUMENT_VIEWCONTENT_Drawing"));
  // The hybrid-part type gets every copy.
  EXPECT_TRUE(Holds(editors.Get(), u"_DOCUMENT_VIEWCONTENT__HybridPartDocument"));
  SafeArrayDestroy(list);
}

}  // namespace
