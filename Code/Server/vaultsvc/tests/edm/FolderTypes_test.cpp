// Folder types, their routed properties and extension mappings over a vault with the document model's schema: a new
// type with its own class derived from the folder model; its names, settings and the privileges that follow its
// name; a creation or rename that fails partway leaving nothing; routed properties and their checks; mappings named
// and listing their document types; and an account that may only view the configuration refused a change.
#include "QueryAs.h"
#include "AccountsTestSupport.h"
#include "repository/CKSDocumentRepository.h"
#include "folder/CKSConfigurableFolder.h"
#include "folder/CKSExtensionMapping.h"
#include "fieldpath/CKSFieldPathDefinition.h"
#include "folder/CKSFolder.h"
#include "folder/CKSFolderType.h"
#include "folder/CKSRoutedProperty.h"
#include "DescriptorTestSupport.h"
#include "DocumentTestModel.h"
#include "workflow/CICProjectDefinition.h"
#include "edm/KsEdmCodes.h"
#include "fieldpath/KsFieldPathClasses.h"
#include "privileges/KsPrivilegeCatalogue.h"
#include "workflow/KsWorkflowClasses.h"

#include <Base/Utf.h>
#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsFieldPath.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using edm::CKSConfigurableFolder;
using edm::CKSExtensionMapping;
using edm::CKSFolder;
using edm::CKSFolderType;
using edm::CKSRoutedProperty;

std::u16string Wide(BSTR text) { return text ? std::u16string(text) : u""; }

class FolderTypesTest : public DocumentModelTest {
 protected:
  ComPtr<IKSObject> MetaStoreObject() {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(metaStore.Get(), IID_IPersistKSObject);
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    return As<IKSObject>(bound.Get(), IID_IKSObject);
  }
  // A new type below the environment, as the environment makes it: set up, then linked.
  HRESULT NewType(const char16_t* name, ComPtr<IKSFolderType3>& type, GUID* id = nullptr) {
    ComPtr<IKSObject> object = NewObject(u"KSFolderType", nullptr);
    ComPtr<IKSObject> environment = MetaStoreObject();
    if (!object || !environment) return E_UNEXPECTED;
    if (id) object->GetID(id);
    CKSError creator;
    ComPtr<IKSFolderType> made;
    HRESULT hr = CKSFolderType::CreateNew(creator, nullptr, object.Get(), environment.Get(), name, &made);
    if (FAILED(hr)) return hr;
    hr = environment->AddRelation(nullptr, object.Get(), kKsFolderTypesLink, 1);
    if (FAILED(hr)) return hr;
    return made->QueryInterface(IID_IKSFolderType3, reinterpret_cast<void**>(&type));
  }
  HRESULT NewMapping(const char16_t* name, ComPtr<IKSExtensionMapping>& mapping, std::u16string* error = nullptr) {
    ComPtr<IKSObject> object = NewObject(u"KsExtensionMapping", nullptr);
    ComPtr<IKSObject> environment = MetaStoreObject();
    if (!object || !environment) return E_UNEXPECTED;
    CKSError creator;
    HRESULT hr = CKSExtensionMapping::CreateNew(creator, nullptr, object.Get(), environment.Get(), name, &mapping);
    if (error) *error = KsTestThreadErrorText();
    if (FAILED(hr)) return hr;
    return environment->AddRelation(nullptr, object.Get(), kKsExtensionMappingsLink, 1);
  }
  // The privileges the environment makes with a type, qualified by its name.
  void MakeTypePrivileges(const std::u16string& typeName) {
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSRoleBasedSecurityDefinition> definition =
        As<IKSRoleBasedSecurityDefinition>(metaStore.Get(), IID_IKSRoleBasedSecurityDefinition);
    ASSERT_TRUE(definition);
    for (size_t i = 0; i < CKSFolderType::kPrivilegeKeyCount; ++i) {
      ComPtr<IKSPrivilege> made;
      const std::u16string key = std::u16string(CKSFolderType::kPrivilegeKeys[i]) + u"_" + typeName;
      ASSERT_EQ(S_OK, definition->CreatePrivilege(BStr(key.c_str()), BStr(key.c_str()), &made)) << Text();
    }
  }
  bool HasPrivilege(const std::u16string& key) {
    ComPtr<IKSObject> privilege;
    HRESULT hr = MetaStoreObject()->FindChildByInternalName(kKsPrivilegesLink, BStr(key.c_str()), &privilege);
    return hr == S_OK && privilege;
  }
  // Commits the section's work and ends the section (the work is durable when it ends), then goes on in a new one.
  void CommitAndReopen() {
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  // The type of that ID in the present section.
  ComPtr<IKSFolderType3> OpenType(REFGUID id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    ComPtr<IKSFolderType> type;
    EXPECT_EQ(S_OK, CKSFolderType::CreateObject(nullptr, &type));
    if (!object || !type) return nullptr;
    EXPECT_EQ(S_OK, As<IPersistKSObject>(type.Get(), IID_IPersistKSObject)->InitializeObject(nullptr, object.Get()))
        << Text();
    return As<IKSFolderType3>(type.Get(), IID_IKSFolderType3);
  }
  static GUID GuidOf(IKSObject* object) {
    GUID id{};
    EXPECT_EQ(S_OK, object->GetID(&id));
    return id;
  }
  static ComPtr<IKSClass> ClassOf(IKSFolderType3* type) {
    ComPtr<IDispatch> cls;
    EXPECT_EQ(S_OK, type->get_Class(&cls)) << Text();
    return As<IKSClass>(cls.Get(), IID_IKSClass);
  }
  static std::u16string Name(IKSFolderType3* type) {
    BStr name;
    EXPECT_EQ(S_OK, type->get_Name(&name)) << Text();
    return Str(name);
  }
  static std::vector<std::u16string> SetNames(IKSClass* cls) {
    ComPtr<IDispatch> view;
    EXPECT_EQ(S_OK, cls->get_PropertySets(&view)) << Text();
    ComPtr<IKSTableViewCollectionBase> sets = As<IKSTableViewCollectionBase>(view.Get(), IID_IKSTableViewCollectionBase);
    std::vector<std::u16string> names;
    LONG count = 0;
    if (!sets || FAILED(sets->get_Count(&count))) return names;
    for (LONG i = 0; i < count; ++i) {
      VariantValue index, item;
      index.Ptr()->vt = VT_I4;
      index.Ptr()->lVal = i;
      EXPECT_EQ(S_OK, sets->Item(index.Get(), item.Ptr()));
      ComPtr<IKSPropertySet> set = As<IKSPropertySet>(item.Get().punkVal, IID_IKSPropertySet);
      BStr name;
      if (set) set->get_InternalName(&name);
      names.push_back(Str(name));
    }
    return names;
  }
};

TEST_F(FolderTypesTest, ANewTypeOwnsAClassOfTheFolderModelServedAsConfigurableFolder) {
  ComPtr<IKSFolderType3> type;
  ASSERT_EQ(S_OK, NewType(u"Site", type)) << Text();
  EXPECT_EQ(u"Site", Name(type.Get()));
  ComPtr<IKSClass> cls = ClassOf(type.Get());
  ASSERT_TRUE(cls);
  BStr className, progId;
  EXPECT_EQ(S_OK, cls->get_InternalName(&className));
  EXPECT_EQ(u"Site", Str(className));
  EXPECT_EQ(S_OK, cls->get_ProgID(&progId)) << Text();
  EXPECT_EQ(u"{20562E02-DAB9-4929-8107-8D9437C3B617}", Str(progId));
  LONG style = 0;
  EXPECT_EQ(S_OK, cls->get_InheritanceStyle(&style));
  EXPECT_EQ(1, style);
  const std::vector<std::u16string> expected = {
      u"CommonPropertySet", u"KSFSObjectPropertySet", u"KSVersionablePropertySet", u"KSArchivePropertySet",
      u"KSFolderPropertySet", u"KSConfigurableFolderPropertySet", u"TWSharedFolderPropertySet"};
  EXPECT_EQ(expected, SetNames(cls.Get()));
  ComPtr<IDispatch> sets;
  EXPECT_EQ(S_OK, type->get_PropertySets(&sets)) << Text();
  EXPECT_TRUE(sets);

  // Names are unique among the environment's types (the refusal names the type); an unnamed type gets a numbered
  // "New Folder Type".
  ComPtr<IKSFolderType3> twin;
  EXPECT_EQ(KSEDM_E_FOLDERTYPEALREADYEXISTS, NewType(u"Site", twin));
  ComPtr<IKSFolderType3> unnamed;
  ASSERT_EQ(S_OK, NewType(nullptr, unnamed)) << Text();
  BStr display;
  EXPECT_EQ(S_OK, unnamed->get_DisplayName(&display));
  EXPECT_EQ(0u, Str(display).find(u"New Folder Type"));
}

TEST_F(FolderTypesTest, SettingsAndDisplayName) {
  ComPtr<IKSFolderType3> type;
  ASSERT_EQ(S_OK, NewType(u"Site", type)) << Text();
  LONG icon = 0;
  EXPECT_EQ(S_OK, type->get_IconIndex(&icon)) << Text();
  EXPECT_EQ(-1, icon);
  const struct {
    LONG put;
    LONG read;
  } icons[] = {{7, 7}, {0, 0}, {-1, -1}};
  for (const auto& c : icons) {
    ASSERT_EQ(S_OK, type->put_IconIndex(c.put)) << Text();
    EXPECT_EQ(S_OK, type->get_IconIndex(&icon)) << Text();
    EXPECT_EQ(c.read, icon) << c.put;
  }
  // -1 is kept as no value at all.
  VariantValue stored;
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(type.Get(), IID_IPersistKSObject);
  ComPtr<IUnknown> bound;
  ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(bound.Get(), IID_IKSExtendedObject)
                      ->GetAttribute(BStr(u"KSFolderTypePropertySet._ICONINDEX").Get(), stored.Ptr()))
      << Text();
  EXPECT_TRUE(stored.Get().vt == VT_NULL || stored.Get().vt == VT_EMPTY) << stored.Get().vt;

  VARIANT_BOOL flag = VARIANT_TRUE;
  EXPECT_EQ(S_OK, type->get_OnlyForProjects(&flag)) << Text();
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(S_OK, type->get_AllowSFS(&flag)) << Text();
  EXPECT_EQ(VARIANT_FALSE, flag);
  ASSERT_EQ(S_OK, type->put_OnlyForProjects(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, type->put_AllowSFS(VARIANT_TRUE)) << Text();
  EXPECT_EQ(S_OK, type->get_OnlyForProjects(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  EXPECT_EQ(S_OK, type->get_AllowSFS(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);

  BStr text;
  EXPECT_EQ(S_OK, type->get_Description(&text)) << Text();
  EXPECT_EQ(u"", Str(text));
  ASSERT_EQ(S_OK, type->put_Description(BStr(u"Building sites"))) << Text();
  BStr changed;
  EXPECT_EQ(S_OK, type->get_Description(&changed));
  EXPECT_EQ(u"Building sites", Str(changed));

  // The display name goes to the class as well; a taken one changes nothing.
  ComPtr<IKSFolderType3> other;
  ASSERT_EQ(S_OK, NewType(u"Plant", other)) << Text();
  EXPECT_EQ(KSEDM_E_FOLDERTYPEALREADYEXISTS, type->put_DisplayName(BStr(u"Plant")));
  EXPECT_EQ(E_POINTER, type->put_DisplayName(nullptr));
  EXPECT_EQ(E_INVALIDARG, type->put_DisplayName(BStr(u"")));
  ASSERT_EQ(S_OK, type->put_DisplayName(BStr(u"Building Site"))) << Text();
  BStr display, classDisplay;
  EXPECT_EQ(S_OK, type->get_DisplayName(&display));
  EXPECT_EQ(u"Building Site", Str(display));
  EXPECT_EQ(S_OK, ClassOf(type.Get())->get_DisplayName(&classDisplay));
  EXPECT_EQ(u"Building Site", Str(classDisplay));
  EXPECT_EQ(u"Site", Name(type.Get()));
}

// Every privilege qualified by the type follows its name with the class, whichever list it is in.
TEST_F(FolderTypesTest, ARenamedTypeTakesItsPrivilegesAndClassAlong) {
  ComPtr<IKSFolderType3> type, other;
  ASSERT_EQ(S_OK, NewType(u"Site", type)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Plant", other)) << Text();
  ASSERT_NO_FATAL_FAILURE(MakeTypePrivileges(u"Site"));
  EXPECT_EQ(KSEDM_E_FOLDERTYPEALREADYEXISTS, type->put_Name(BStr(u"Plant")));
  EXPECT_EQ(E_INVALIDARG, type->put_Name(BStr(u"")));
  EXPECT_EQ(E_INVALIDARG, type->put_Name(nullptr));
  EXPECT_EQ(S_OK, type->put_Name(BStr(u"Site"))) << Text();
  EXPECT_EQ(u"Site", Name(type.Get()));
  ASSERT_EQ(S_OK, type->put_Name(BStr(u"Yard"))) << Text();
  EXPECT_EQ(u"Yard", Name(type.Get()));
  for (size_t i = 0; i < CKSFolderType::kPrivilegeKeyCount; ++i) {
    const std::u16string key(CKSFolderType::kPrivilegeKeys[i]);
    EXPECT_TRUE(HasPrivilege(key + u"_Yard")) << WideToUtf8(key);
    EXPECT_FALSE(HasPrivilege(key + u"_Site")) << WideToUtf8(key);
  }
  BStr className;
  EXPECT_EQ(S_OK, ClassOf(type.Get())->get_InternalName(&className));
  EXPECT_EQ(u"Yard", Str(className));
}

// A type that lost its class fails the rename after its privileges and its own name were changed: nothing of it can
// be committed.
TEST_F(FolderTypesTest, ARenameThatFailsPartwayLeavesNothing) {
  GUID id{};
  {
    ComPtr<IKSFolderType3> type;
    ASSERT_EQ(S_OK, NewType(u"Site", type, &id)) << Text();
    ASSERT_NO_FATAL_FAILURE(MakeTypePrivileges(u"Site"));
    ComPtr<IUnknown> bound;
    ASSERT_EQ(S_OK, As<IPersistKSObject>(type.Get(), IID_IPersistKSObject)->GetPersistentObject(&bound));
    ASSERT_EQ(S_OK, As<IKSObject>(bound.Get(), IID_IKSObject)->RemoveUniqueChild(kKsTypeClassLink)) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  {
    ComPtr<IKSFolderType3> type = OpenType(id);
    ASSERT_TRUE(type);
    EXPECT_TRUE(FAILED(type->put_Name(BStr(u"Yard"))));
    EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  }
  rootFolder_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_EQ(u"Site", Name(OpenType(id).Get()));
  EXPECT_TRUE(HasPrivilege(u"_FOLDER_EDIT_SHAREDFOLDER_SETTINGS_Site"));
  EXPECT_FALSE(HasPrivilege(u"_FOLDER_EDIT_SHAREDFOLDER_SETTINGS_Yard"));
}

// Classes are found by name: a type is never renamed to the name of another class of the schema, and nothing is
// changed by the refusal.
TEST_F(FolderTypesTest, ATypeIsNotRenamedToTheNameOfAnotherClass) {
  ComPtr<IKSFolderType3> type;
  ASSERT_EQ(S_OK, NewType(u"Site", type)) << Text();
  ASSERT_NO_FATAL_FAILURE(MakeTypePrivileges(u"Site"));
  for (const char16_t* taken : {u"KSFolder", u"KSDocument"}) {
    EXPECT_EQ(KSEDM_E_FOLDERTYPEALREADYEXISTS, type->put_Name(BStr(taken))) << WideToUtf8(taken);
    EXPECT_EQ(u"Site", Name(type.Get()));
    EXPECT_TRUE(HasPrivilege(u"_FOLDER_CLEAN_SHAREDFOLDER_Site"));
  }
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSClass> folderClass;
  ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder"), &folderClass)) << Text();
  BStr progId;
  EXPECT_EQ(S_OK, folderClass->get_ProgID(&progId));
  EXPECT_NE(u"{20562E02-DAB9-4929-8107-8D9437C3B617}", Str(progId));
}

TEST_F(FolderTypesTest, ATypeWhoseClassCannotBeMadeLeavesNothing) {
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSClass> taken;
  ASSERT_EQ(S_OK, metaStore->AddClass(BStr(u"Site"), &taken)) << Text();
  taken.Reset();
  metaStore.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  ComPtr<IKSFolderType3> type;
  EXPECT_TRUE(FAILED(NewType(u"Site", type)));
  EXPECT_FALSE(type);
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  rootFolder_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"Site"), &taken)) << Text();  // the class made before stays
  ComPtr<IKSObject> found;
  EXPECT_TRUE(FAILED(MetaStoreObject()->FindChildByInternalName(kKsFolderTypesLink, BStr(u"Site"), &found)));
  EXPECT_FALSE(found);
}

TEST_F(FolderTypesTest, RoutedPropertiesComeFromTheTypesOwnClass) {
  ComPtr<IKSFolderType3> type;
  ASSERT_EQ(S_OK, NewType(u"Site", type)) << Text();
  ComPtr<IKSPropertySet> own;
  ASSERT_EQ(S_OK, ClassOf(type.Get())->GetPropertySet(BStr(u"KSConfigurableFolderPropertySet"), &own)) << Text();
  ComPtr<DKSPropertyDef2> description;
  ASSERT_EQ(S_OK, own->GetPropertyDef(BStr(u"_DESCRIPTION"), &description)) << Text();
  BStr typeId;
  ASSERT_EQ(S_OK, type->get_ID(&typeId));

  const struct {
    LONG kind;
    const char16_t* road;
  } kinds[] = {{0, u"*XC4800881716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%.?%"},
               {1, u"*XC4800880716F11D1B47B000000000000%.!*XC4800880716F11D1B47B000000000000%.?%"}};
  for (const auto& c : kinds) {
    ComPtr<IKSRoutedProperty> routed;
    ASSERT_EQ(S_OK, type->CreateRoutedProperty(description.Get(), c.kind, &routed)) << Text();
    BStr name;
    LONG kind = -1;
    EXPECT_EQ(S_OK, routed->get_Name(&name));
    EXPECT_EQ(u"Site:_DESCRIPTION", Str(name));
    EXPECT_EQ(S_OK, routed->get_Kind(&kind));
    EXPECT_EQ(c.kind, kind);
    ComPtr<IDispatch> definition;
    ASSERT_EQ(S_OK, routed->get_PropertyDef(&definition));
    routed.Reset();  // the definition outlives the routed property
    ComPtr<DKSPropertyDef> typed = As<DKSPropertyDef>(definition.Get(), IID_DKSPropertyDef);
    ASSERT_TRUE(typed);
    BStr route;
    ASSERT_EQ(S_OK, typed->get_InternalName(&route));
    const std::u16string text = Str(route);
    EXPECT_EQ(0u, text.find(c.road)) << WideToUtf8(text);
    EXPECT_NE(std::u16string::npos, text.find(u"*._DESCRIPTION")) << WideToUtf8(text);
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, typed->get_PropertySet(&set));
    BStr setName;
    set->get_InternalName(&setName);
    EXPECT_EQ(u"RoutedPropertySet", Str(setName));
  }

  ComPtr<IKSRoutedProperty> refused;
  EXPECT_EQ(E_INVALIDARG, type->CreateRoutedProperty(description.Get(), 2, &refused));
  EXPECT_EQ(E_INVALIDARG, type->CreateRoutedProperty(nullptr, 0, &refused));
  EXPECT_EQ(E_POINTER, type->CreateRoutedProperty(description.Get(), 0, nullptr));
  // A definition of a set the type's class does not carry.
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSPropertySet> documents;
  ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSDocumentTypePropertySet"), &documents)) << Text();
  ComPtr<DKSPropertyDef2> foreign;
  ASSERT_EQ(S_OK, documents->GetPropertyDef(BStr(u"_DESCRIPTION"), &foreign)) << Text();
  EXPECT_EQ(KSEDM_E_PROPERTYNOTFROMFOLDERTYPE, type->CreateRoutedProperty(foreign.Get(), 0, &refused));
  EXPECT_FALSE(refused);
}

TEST(RoutedProperty, CreationChecksItsValuesInOrder) {
  ComPtr<IDispatch> definition;
  ASSERT_EQ(S_OK, CKSFolderType::CreateObject(nullptr, reinterpret_cast<IKSFolderType**>(&definition)));
  CKSError creator;
  ComPtr<IKSRoutedProperty> made;
  EXPECT_EQ(E_POINTER, CKSRoutedProperty::Create(creator, nullptr, nullptr, 2, nullptr, &made));
  EXPECT_EQ(E_INVALIDARG, CKSRoutedProperty::Create(creator, nullptr, u"Site:A", 2, nullptr, &made));
  EXPECT_EQ(E_POINTER, CKSRoutedProperty::Create(creator, nullptr, u"Site:A", 1, nullptr, &made));
  EXPECT_FALSE(made);
  ASSERT_EQ(S_OK, CKSRoutedProperty::Create(creator, nullptr, u"Site:A", 1, definition.Get(), &made));
  ComPtr<IUnknown> other;
  EXPECT_EQ(E_NOINTERFACE, made->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&other)));
  EXPECT_EQ(E_POINTER, made->get_Name(nullptr));
  EXPECT_EQ(E_POINTER, made->get_Kind(nullptr));
  EXPECT_EQ(E_POINTER, made->get_PropertyDef(nullptr));
}

TEST(FolderTypeUnbound, EveryMethodAnswersItsOwnError) {
  ComPtr<IKSFolderType> created;
  ASSERT_EQ(S_OK, CKSFolderType::CreateObject(nullptr, &created));
  ComPtr<IKSFolderType3> type = As<IKSFolderType3>(created.Get(), IID_IKSFolderType3);
  ASSERT_TRUE(type);
  BStr text;
  LONG number = 0;
  VARIANT_BOOL flag = VARIANT_FALSE;
  ComPtr<IDispatch> object;
  ComPtr<IKSRoutedProperty> routed;
  const HRESULT results[] = {type->get_Name(&text),
                             type->put_Name(BStr(u"A")),
                             type->get_DisplayName(&text),
                             type->put_DisplayName(BStr(u"A")),
                             type->get_ID(&text),
                             type->get_Class(&object),
                             type->get_PropertySets(&object),
                             type->get_Description(&text),
                             type->put_Description(BStr(u"A")),
                             type->CreateRoutedProperty(nullptr, 0, &routed),
                             type->get_IconIndex(&number),
                             type->put_IconIndex(1),
                             type->get_OnlyForProjects(&flag),
                             type->put_OnlyForProjects(VARIANT_TRUE),
                             type->get_AllowSFS(&flag),
                             type->put_AllowSFS(VARIANT_TRUE)};
  for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(KSEDM_E_FOLDERTYPENOTINITIALIZED, results[i]) << i;
  EXPECT_EQ(E_POINTER, type->get_Name(nullptr));
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(type.Get(), IID_IPersistKSObject);
  ASSERT_TRUE(persist);
  BStr classId;
  EXPECT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_EQ(u"{20562E00-DAB9-4929-8107-8D9437C3B617}", Wide(classId.Get()));

  ComPtr<IKSExtensionMapping> mapping;
  ASSERT_EQ(S_OK, CKSExtensionMapping::CreateObject(nullptr, &mapping));
  EXPECT_EQ(KSEDM_E_EXTENSIONMAPPINGNOTINITIALIZED, mapping->get_Name(&text));
  EXPECT_EQ(KSEDM_E_EXTENSIONMAPPINGNOTINITIALIZED, mapping->put_DisplayName(BStr(u"dwg")));
  EXPECT_EQ(KSEDM_E_EXTENSIONMAPPINGNOTINITIALIZED, mapping->get_DocumentTypes(&object));
  EXPECT_EQ(KSEDM_E_EXTENSIONMAPPINGNOTINITIALIZED, mapping->get_Environment(&object));
  EXPECT_EQ(E_INVALIDARG, mapping->get_ID(nullptr));
  EXPECT_EQ(E_INVALIDARG, mapping->get_DocumentTypes(nullptr));
  BStr mappingClassId;
  EXPECT_EQ(S_OK, As<IPersistKSObject>(mapping.Get(), IID_IPersistKSObject)->GetClassID(&mappingClassId));
  EXPECT_EQ(u"{87CB6C09-B4AD-11D0-A75C-002018345407}", Wide(mappingClassId.Get()));
}

TEST_F(FolderTypesTest, ExtensionMappingsAreNamedAndListTheirDocumentTypes) {
  ComPtr<IKSExtensionMapping> mapping;
  ASSERT_EQ(S_OK, NewMapping(u"dwg", mapping)) << Text();
  BStr name;
  EXPECT_EQ(S_OK, mapping->get_Name(&name));
  EXPECT_EQ(u"dwg", Str(name));
  ComPtr<IKSExtensionMapping> twin;
  EXPECT_EQ(KSEDM_E_EXTENSIONMAPPINGALREADYEXISTS, NewMapping(u"dwg", twin));
  ComPtr<IKSExtensionMapping> unnamed;
  ASSERT_EQ(S_OK, NewMapping(nullptr, unnamed)) << Text();
  BStr display;
  EXPECT_EQ(S_OK, unnamed->get_DisplayName(&display));
  EXPECT_EQ(0u, Str(display).find(u"New Extension Mapping"));
  EXPECT_EQ(KSEDM_E_EXTENSIONMAPPINGALREADYEXISTS, unnamed->put_DisplayName(BStr(u"dwg")));
  EXPECT_EQ(S_FALSE, mapping->put_DisplayName(BStr(u"dwg")));
  EXPECT_EQ(S_OK, unnamed->put_DisplayName(BStr(u"dxf"))) << Text();

  // Without document types the list is empty; a linked type is listed.
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, mapping->get_DocumentTypes(&view)) << Text();
  LONG count = -1;
  ASSERT_EQ(S_OK, As<IKSTableViewCollectionBase>(view.Get(), IID_IKSTableViewCollectionBase)->get_Count(&count));
  EXPECT_EQ(0, count);
  ComPtr<IKSObject> documentType = NewObject(u"KSDocumentType", u"Drawing");
  ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(mapping.Get(), IID_IPersistKSObject);
  ComPtr<IUnknown> bound;
  ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
  ASSERT_EQ(S_OK, As<IKSObject>(bound.Get(), IID_IKSObject)
                      ->AddRelation(nullptr, documentType.Get(), kKsMappedDocumentTypeLink, 0))
      << Text();
  view.Reset();
  ASSERT_EQ(S_OK, mapping->get_DocumentTypes(&view)) << Text();
  ASSERT_EQ(S_OK, As<IKSTableViewCollectionBase>(view.Get(), IID_IKSTableViewCollectionBase)->get_Count(&count));
  EXPECT_EQ(1, count);
  BStr id;
  EXPECT_EQ(S_OK, mapping->get_ID(&id));
  EXPECT_FALSE(Str(id).empty());
}

// ---- Configurable folders

class ConfigurableFolders : public FolderTypesTest {
 protected:
  ComPtr<IKSFolder> Wrap(IKSObject* object) {
    ComPtr<IKSFolder> folder;
    EXPECT_EQ(S_OK, CKSFolder::WrapObject(nullptr, object, &folder)) << Text();
    return folder;
  }
  static ComPtr<IKSObject> PersistentOf(IUnknown* model) {
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, As<IPersistKSObject>(model, IID_IPersistKSObject)->GetPersistentObject(&bound));
    return As<IKSObject>(bound.Get(), IID_IKSObject);
  }
  static VariantValue Attribute(IKSObject* object, const char16_t* name) {
    VariantValue value;
    EXPECT_EQ(S_OK, As<IKSExtendedObject>(object, IID_IKSExtendedObject)->GetAttribute(BStr(name).Get(), value.Ptr()))
        << Text();
    return value;
  }
  // A new folder of type in parent, as its configurable folder.
  static HRESULT NewIn(IKSFolder* parent, IKSFolderType3* type, const char16_t* name,
                       ComPtr<IKSConfigurableFolder>& made) {
    ComPtr<IDispatch> folder;
    HRESULT hr = parent->NewConfigurableFolder(type, name ? BStr(name).Get() : nullptr, &folder);
    if (SUCCEEDED(hr)) made = As<IKSConfigurableFolder>(folder.Get(), IID_IKSConfigurableFolder);
    return hr;
  }
  // The internal name of the object's class.
  static std::u16string ClassNameOf(IKSObject* object) {
    ComPtr<IKSClass> cls;
    BStr name;
    EXPECT_EQ(S_OK, object->GetClass(&cls)) << Text();
    if (cls) { EXPECT_EQ(S_OK, cls->get_InternalName(&name)) << Text(); }
    return Str(name);
  }

  // The number of the folder's links to the type (under the type's own ID).
  static LONG TypeLinks(IKSObject* folder, IKSObject* type) {
    GUID typeId{};
    EXPECT_EQ(S_OK, type->GetID(&typeId));
    LONG linked = -1;
    EXPECT_EQ(S_OK, folder->GetChildCount(typeId, &linked)) << Text();
    return linked;
  }
};

TEST_F(ConfigurableFolders, ANewFolderOfATypeIsOfItsClassAndTakesItsMarks) {
  ComPtr<IKSFolderType3> site, plain;
  ASSERT_EQ(S_OK, NewType(u"Site", site)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Plain", plain)) << Text();
  ASSERT_EQ(S_OK, site->put_IconIndex(5)) << Text();
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSFolder> parent = Wrap(a.Get());
  const struct {
    IKSFolderType3* type;
    const char16_t* name;
    LONG icon;  // -1: none
  } cases[] = {{site.Get(), u"North", 5}, {plain.Get(), u"South", -1}};
  for (const auto& c : cases) {
    ComPtr<IKSConfigurableFolder> made;
    ASSERT_EQ(S_OK, NewIn(parent.Get(), c.type, c.name, made)) << Text();
    ASSERT_TRUE(made);
    BStr name, typeName, expectedType, className;
    EXPECT_EQ(S_OK, made->get_DisplayName(&name)) << Text();
    EXPECT_EQ(c.name, Str(name));
    ComPtr<IKSFolderType> type;
    ASSERT_EQ(S_OK, made->get_FolderType(&type)) << Text();
    EXPECT_EQ(S_OK, type->get_Name(&typeName));
    EXPECT_EQ(S_OK, c.type->get_Name(&expectedType));
    EXPECT_EQ(Str(expectedType), Str(typeName));
    ComPtr<IKSObject> object = PersistentOf(made.Get());
    ComPtr<IKSClass> cls;
    ASSERT_EQ(S_OK, object->GetClass(&cls)) << Text();
    EXPECT_EQ(S_OK, cls->get_InternalName(&className));
    EXPECT_EQ(Str(expectedType), Str(className));
    VariantValue icon = Attribute(object.Get(), u"KSFSObjectPropertySet._ICONINDEX");
    if (c.icon < 0) {
      EXPECT_TRUE(icon.Get().vt == VT_NULL || icon.Get().vt == VT_EMPTY) << icon.Get().vt;
    } else {
      ASSERT_EQ(VT_I4, icon.Get().vt);
      EXPECT_EQ(c.icon, icon.Get().lVal);
    }
    // The folder links its type under the type's own ID.
    GUID typeId{};
    ASSERT_EQ(S_OK, PersistentOf(c.type)->GetID(&typeId));
    LONG linked = 0;
    EXPECT_EQ(S_OK, object->GetChildCount(typeId, &linked)) << Text();
    EXPECT_EQ(1, linked);
    // Its folder is a folder of the tree, which knows its type.
    ComPtr<IDispatch> folderDispatch;
    ASSERT_EQ(S_OK, made->get_Folder(&folderDispatch)) << Text();
    ComPtr<IKSFolder> folder = As<IKSFolder>(folderDispatch.Get(), IID_IKSFolder5);
    ASSERT_TRUE(folder);
    VARIANT_BOOL configurable = VARIANT_FALSE;
    EXPECT_EQ(S_OK, folder->get_IsConfigurable(&configurable)) << Text();
    EXPECT_EQ(VARIANT_TRUE, configurable);
    BStr folderTypeName;
    EXPECT_EQ(S_OK, folder->get_FolderTypeName(&folderTypeName)) << Text();
    EXPECT_EQ(Str(expectedType), Str(folderTypeName));
    EXPECT_TRUE(As<IKSFolder>(made.Get(), IID_IKSFolder));  // the folder's faces are answered too
  }
  EXPECT_EQ(2, [&] {
    LONG count = -1;
    a->GetChildCount(kKsFolderContainmentLink, &count);
    return count;
  }());
  VARIANT_BOOL configurable = VARIANT_TRUE;
  EXPECT_EQ(S_OK, parent->get_IsConfigurable(&configurable)) << Text();
  EXPECT_EQ(VARIANT_FALSE, configurable);
  BStr none;
  EXPECT_EQ(KSEDM_E_FOLDERNOTCONFIGURABLE, parent->get_FolderTypeName(&none));
  ComPtr<IDispatch> refused;
  EXPECT_EQ(E_INVALIDARG, parent->NewConfigurableFolder(nullptr, nullptr, &refused));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(ConfigurableFolders, DescriptionAndTheUnboundFolder) {
  ComPtr<IKSFolderType3> site;
  ASSERT_EQ(S_OK, NewType(u"Site", site)) << Text();
  ComPtr<IKSConfigurableFolder> made;
  ASSERT_EQ(S_OK, NewIn(Wrap(rootFolder_.Get()).Get(), site.Get(), u"North", made)) << Text();
  BStr text;
  EXPECT_EQ(S_OK, made->get_Description(&text)) << Text();
  EXPECT_EQ(u"", Str(text));
  ASSERT_EQ(S_OK, made->put_Description(BStr(u"Northern site"))) << Text();
  BStr changed;
  EXPECT_EQ(S_OK, made->get_Description(&changed));
  EXPECT_EQ(u"Northern site", Str(changed));
  EXPECT_EQ(E_INVALIDARG, made->put_DisplayName(BStr(u"")));
  ComPtr<IDispatch> basic;

  ComPtr<IKSConfigurableFolder> unbound;
  ASSERT_EQ(S_OK, CKSConfigurableFolder::CreateClassInstance(nullptr, IID_IKSConfigurableFolder,
                                                             reinterpret_cast<void**>(&unbound)));
  BStr name;
  EXPECT_EQ(KSEDM_E_CONFIGURABLEFOLDERNOTINITIALIZED, unbound->get_Name(&name));
  EXPECT_EQ(KSEDM_E_CONFIGURABLEFOLDERNOTINITIALIZED, unbound->get_Folder(&basic));
  EXPECT_EQ(E_POINTER, unbound->get_Name(nullptr));
  BStr classId;
  EXPECT_EQ(S_OK, As<IPersistKSObject>(unbound.Get(), IID_IPersistKSObject)->GetClassID(&classId));
  EXPECT_EQ(u"{20562E02-DAB9-4929-8107-8D9437C3B617}", Str(classId));
}

// A folder goes from plain to a type, from type to type and back to plain: its class, its type link and its icon
// follow every step, and the steps the folder's kind rules out are refused with its name.
TEST_F(ConfigurableFolders, AFolderChangesItsTypeAndDropsIt) {
  ComPtr<IKSFolderType3> site, yard;
  ASSERT_EQ(S_OK, NewType(u"Site", site)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Yard", yard)) << Text();
  ASSERT_EQ(S_OK, site->put_IconIndex(5)) << Text();
  ASSERT_EQ(S_OK, yard->put_IconIndex(7)) << Text();
  ComPtr<IKSObject> siteObject = PersistentOf(site.Get()), yardObject = PersistentOf(yard.Get());
  ComPtr<IKSObject> object = FolderIn(rootFolder_.Get(), u"North");
  const GUID id = GuidOf(object.Get());
  const auto icon = [&] {
    VariantValue value = Attribute(object.Get(), u"KSFSObjectPropertySet._ICONINDEX");
    return value.Get().vt == VT_I4 ? value.Get().lVal : -1;
  };

  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, Wrap(object.Get())->ConvertToConfigurableFolder(site.Get(), &made)) << Text();
  ComPtr<IKSConfigurableFolder> configurable = As<IKSConfigurableFolder>(made.Get(), IID_IKSConfigurableFolder);
  ASSERT_TRUE(configurable);
  EXPECT_EQ(u"Site", ClassNameOf(object.Get()));
  EXPECT_EQ(5, icon());
  EXPECT_EQ(1, TypeLinks(object.Get(), siteObject.Get()));
  ComPtr<IDispatch> again;
  EXPECT_EQ(KSEDM_E_FOLDERALREADYCONFIGURABLE, Wrap(object.Get())->ConvertToConfigurableFolder(yard.Get(), &again));
  EXPECT_FALSE(again);

  const auto changeTo = [&](IKSFolderType3* type) {
    return configurable->ChangeFolderType(As<IKSFolderType>(type, IID_IKSFolderType).Get());
  };
  ASSERT_EQ(S_OK, changeTo(yard.Get())) << Text();
  EXPECT_EQ(u"Yard", ClassNameOf(object.Get()));
  EXPECT_EQ(7, icon());
  EXPECT_EQ(0, TypeLinks(object.Get(), siteObject.Get())) << "the old type is left";
  EXPECT_EQ(1, TypeLinks(object.Get(), yardObject.Get()));
  ASSERT_EQ(S_OK, changeTo(yard.Get())) << "the type it has: nothing changes; " << Text();
  EXPECT_EQ(1, TypeLinks(object.Get(), yardObject.Get()));

  ComPtr<IDispatch> basic;
  ASSERT_EQ(S_OK, configurable->ConvertToBasicFolder(&basic)) << Text();
  ComPtr<IKSFolder> plain = As<IKSFolder>(basic.Get(), IID_IKSFolder5);
  ASSERT_TRUE(plain);
  VARIANT_BOOL isConfigurable = VARIANT_TRUE;
  EXPECT_EQ(S_OK, plain->get_IsConfigurable(&isConfigurable)) << Text();
  EXPECT_EQ(VARIANT_FALSE, isConfigurable);
  EXPECT_EQ(u"KSFolder", ClassNameOf(object.Get()));
  EXPECT_EQ(-1, icon());
  EXPECT_EQ(0, TypeLinks(object.Get(), yardObject.Get()));
  ComPtr<IDispatch> twice;
  EXPECT_EQ(KSEDM_E_FOLDERNOTCONFIGURABLE, configurable->ConvertToBasicFolder(&twice));

  // Refusals of missing arguments.
  EXPECT_EQ(E_INVALIDARG, configurable->ChangeFolderType(nullptr));
  EXPECT_EQ(E_POINTER, configurable->ConvertToBasicFolder(nullptr));
  EXPECT_EQ(E_INVALIDARG, plain->ConvertToConfigurableFolder(nullptr, &twice));
  EXPECT_EQ(E_POINTER, plain->ConvertToConfigurableFolder(site.Get(), nullptr));

  // What was committed is what the next section sees.
  ASSERT_EQ(S_OK, Wrap(object.Get())->ConvertToConfigurableFolder(site.Get(), &made)) << Text();
  object.Reset();
  configurable.Reset();
  made.Reset();
  plain.Reset();
  basic.Reset();
  siteObject.Reset();
  yardObject.Reset();
  site.Reset();
  yard.Reset();
  again.Reset();
  twice.Reset();
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());  // the section commits once nothing holds it
  ComPtr<IKSObject> reopened;
  ASSERT_EQ(S_OK, section_->OpenObject(id, &reopened)) << Text();
  EXPECT_EQ(u"Site", ClassNameOf(reopened.Get()));
}

// A shared folder (its workspace location neither empty nor "LWS") keeps a type that allows shared folders: it
// changes only to another such type and never drops its type; any other folder changes freely. The configurable
// folder answers the folder's shared-folder face with the location.
TEST_F(ConfigurableFolders, ASharedFolderKeepsATypeThatAllowsSharedFolders) {
  ComPtr<IKSFolderType3> site, open, closed;
  ASSERT_EQ(S_OK, NewType(u"Site", site)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Open", open)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Closed", closed)) << Text();
  ASSERT_EQ(S_OK, site->put_AllowSFS(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, open->put_AllowSFS(VARIANT_TRUE)) << Text();
  constexpr HRESULT kKept = KSEDM_E_CANNOT_CHANGETYPE_OF_SHAREDFOLDER;
  const struct {
    const char16_t* location;
    HRESULT toOpen, toClosed, toBasic;
  } cases[] = {{u"", S_OK, S_OK, S_OK}, {u"LWS", S_OK, S_OK, S_OK}, {u"X", S_OK, kKept, kKept}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.location));
    for (auto [target, expected] : {std::pair{open.Get(), c.toOpen}, std::pair{closed.Get(), c.toClosed},
                                    std::pair{static_cast<IKSFolderType3*>(nullptr), c.toBasic}}) {
      SCOPED_TRACE(target == open.Get() ? "to a type allowing shared folders" : target ? "to another type" : "basic");
      ComPtr<IKSConfigurableFolder> folder;
      const std::u16string name = u"F" + std::u16string(1, static_cast<char16_t>(u'a' + n++));
      ASSERT_EQ(S_OK, NewIn(Wrap(rootFolder_.Get()).Get(), site.Get(), name.c_str(), folder)) << Text();
      ComPtr<IKSObject> object = PersistentOf(folder.Get());
      ASSERT_EQ(S_OK, As<IKSExtendedObject>(object.Get(), IID_IKSExtendedObject)
                          ->SetAttribute(0, 2, BStr(u"TWSharedFolderPropertySet._WSLOCATION").Get(),
                                         VariantValue(c.location).Get()))
          << Text();
      ComPtr<IKSSharedFolder> shared = As<IKSSharedFolder>(folder.Get(), IID_IKSSharedFolder);
      ASSERT_TRUE(shared);
      BStr location;
      EXPECT_EQ(S_OK, shared->get_WorkspaceID(&location)) << Text();
      EXPECT_EQ(std::u16string(c.location), Str(location));
      HRESULT hr = E_UNEXPECTED;
      if (target) {
        hr = folder->ChangeFolderType(As<IKSFolderType>(target, IID_IKSFolderType).Get());
      } else {
        ComPtr<IDispatch> basic;
        hr = folder->ConvertToBasicFolder(&basic);
      }
      EXPECT_EQ(expected, hr) << Text();
      EXPECT_EQ(SUCCEEDED(expected) ? (target ? std::u16string(target == open.Get() ? u"Open" : u"Closed")
                                              : std::u16string(u"KSFolder"))
                                    : std::u16string(u"Site"),
                ClassNameOf(object.Get()));
    }
  }
}

// A type whose icon index is no number cannot be applied: a conversion to it, or a change to it, fails after the
// class changed, and the section's transaction is revoked, so the folder keeps its class.
TEST_F(ConfigurableFolders, ATypeChangeThatFailsPartwayLeavesTheFolderAsItWas) {
  GUID plainId{}, typedId{};
  {
    ComPtr<IKSFolderType3> broken, site;
    ASSERT_EQ(S_OK, NewType(u"Broken", broken)) << Text();
    ASSERT_EQ(S_OK, NewType(u"Site", site)) << Text();
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"five");
    HRESULT written = As<IKSExtendedObject>(PersistentOf(broken.Get()).Get(), IID_IKSExtendedObject)
                          ->SetAttribute(1, 2, BStr(u"KSFolderTypePropertySet._ICONINDEX").Get(), text);
    VariantClear(&text);
    if (FAILED(written)) GTEST_SKIP() << "the object layer keeps the icon index a number";
    plainId = GuidOf(FolderIn(rootFolder_.Get(), u"Plain").Get());
    ComPtr<IKSConfigurableFolder> typed;
    ASSERT_EQ(S_OK, NewIn(Wrap(rootFolder_.Get()).Get(), site.Get(), u"Typed", typed)) << Text();
    typedId = GuidOf(PersistentOf(typed.Get()).Get());
  }
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  const struct {
    const char* what;
    GUID folder;
    const char16_t* keptClass;
  } cases[] = {{"conversion", plainId, u"KSFolder"}, {"change", typedId, u"Site"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      ComPtr<IKSObject> folder, typeObject;
      ASSERT_EQ(S_OK, section_->OpenObject(c.folder, &folder)) << Text();
      ASSERT_EQ(S_OK, MetaStoreObject()->FindChildByInternalName(kKsFolderTypesLink, BStr(u"Broken"), &typeObject));
      ComPtr<IKSFolderType> type;
      ASSERT_EQ(S_OK, CKSFolderType::CreateObject(nullptr, &type));
      ASSERT_EQ(S_OK,
                As<IPersistKSObject>(type.Get(), IID_IPersistKSObject)->InitializeObject(nullptr, typeObject.Get()));
      if (c.folder == plainId) {
        ComPtr<IDispatch> made;
        EXPECT_EQ(E_UNEXPECTED, Wrap(folder.Get())->ConvertToConfigurableFolder(type.Get(), &made));
        EXPECT_FALSE(made);
      } else {
        ComPtr<IKSConfigurableFolder> configurable;
        ASSERT_EQ(S_OK, CKSConfigurableFolder::WrapObject(nullptr, folder.Get(), &configurable)) << Text();
        EXPECT_EQ(E_UNEXPECTED, configurable->ChangeFolderType(type.Get()));
      }
      EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
    }
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    ASSERT_NO_FATAL_FAILURE(Open());
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section_->OpenObject(c.folder, &folder)) << Text();
    EXPECT_EQ(c.keptClass, ClassNameOf(folder.Get()));
  }
}

static LONG Rows(IDispatch* view) {
  LONG count = -1;
  ComPtr<IKSTableViewCollectionBase> rows = As<IKSTableViewCollectionBase>(view, IID_IKSTableViewCollectionBase);
  if (rows) { EXPECT_EQ(S_OK, rows->get_Count(&count)); }
  return count;
}

// Every type is offered where the caller may create folders of all types; the Ex form splits them by their
// "only for projects" switch.
TEST_F(ConfigurableFolders, TheTypesOfferedSplitIntoProjectTypesAndOthers) {
  ComPtr<IKSFolderType3> project, office, yard;
  ASSERT_EQ(S_OK, NewType(u"Project", project)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Office", office)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Yard", yard)) << Text();
  ASSERT_EQ(S_OK, project->put_OnlyForProjects(VARIANT_TRUE)) << Text();
  ComPtr<IKSFolder> folder = Wrap(rootFolder_.Get());
  const struct {
    VARIANT_BOOL projects;
    VARIANT_BOOL others;
    HRESULT result;
    LONG rows;
  } cases[] = {{VARIANT_TRUE, VARIANT_TRUE, S_OK, 3},
               {VARIANT_TRUE, VARIANT_FALSE, S_OK, 1},
               {VARIANT_FALSE, VARIANT_TRUE, S_OK, 2},
               {VARIANT_FALSE, VARIANT_FALSE, E_INVALIDARG, -1}};
  for (const auto& c : cases) {
    VARIANT_BOOL any = VARIANT_FALSE;
    ComPtr<IDispatch> types;
    EXPECT_EQ(c.result, folder->GetCreatableFolderTypesEx(&any, c.projects, c.others, &types)) << Text();
    if (c.result != S_OK) continue;
    EXPECT_EQ(VARIANT_TRUE, any);
    EXPECT_EQ(c.rows, Rows(types.Get())) << c.projects << c.others;
  }
  VARIANT_BOOL any = VARIANT_FALSE;
  ComPtr<IDispatch> all;
  ASSERT_EQ(S_OK, folder->GetCreatableFolderTypes(&any, &all)) << Text();
  EXPECT_EQ(3, Rows(all.Get()));
  EXPECT_EQ(E_POINTER, folder->GetCreatableFolderTypes(nullptr, &all));
}

// Where a field path governs a folder, the definition or level it is filed under names the types offered, and may
// rule out folders of no type.
TEST_F(ConfigurableFolders, AFieldPathNamesTheTypesOfItsFolders) {
  std::vector<DWORD> fieldPathClasses;
  edm::KsRegisterFieldPathClasses(fieldPathClasses);
  ComPtr<IKSFolderType3> office, yard, unused;
  ASSERT_EQ(S_OK, NewType(u"Office", office)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Yard", yard)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Unused", unused)) << Text();
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, As<IKSMetaStore2>(metaStore.Get(), IID_IKSMetaStore2)->AddPropertySet(BStr(u"Plans"), &set))
      << Text();
  ComPtr<DKSPropertyDef2> region;
  ASSERT_EQ(S_OK, As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2)->CreatePropertyDefOfType(BStr(u"Region"), 2, 1,
                                                                                              &region))
      << Text();
  ComPtr<IKSClass> documents;
  ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &documents)) << Text();
  ComPtr<IDispatch> sets;
  ASSERT_EQ(S_OK, documents->get_PropertySets(&sets)) << Text();
  VariantValue item, none;
  item.Ptr()->vt = VT_DISPATCH;
  item.Ptr()->pdispVal = As<IDispatch>(set.Get(), IID_IDispatch).Detach();
  ASSERT_EQ(S_OK, As<IKSTableViewCollection>(sets.Get(), IID_IKSTableViewCollection)
                      ->Add(item.Get(), none.Get(), none.Get(), none.Get()))
      << Text();
  ComPtr<IKSObject> environment = PersistentOf(metaStore.Get());
  ComPtr<IKSObject> object = NewObject(u"KSFieldPathDefinition", nullptr);
  CKSError creator;
  ComPtr<IKSFieldPathDefinition3> definition;
  ASSERT_EQ(S_OK, edm::CKSFieldPathDefinition::CreateAndInitialize(creator, nullptr, object.Get(), environment.Get(),
                                                                   nullptr, &definition))
      << Text();
  ASSERT_EQ(S_OK, environment->AddRelation(nullptr, object.Get(), kKsFieldPathVaultDefinitionLink, 1)) << Text();
  ComPtr<IKSObject> north = FolderIn(rootFolder_.Get(), u"North");
  ASSERT_EQ(S_OK, definition->put_RootFolder(As<IDispatch>(rootFolder_.Get(), IID_IDispatch).Get())) << Text();
  ComPtr<IKSFieldPathLevel> level;
  ASSERT_EQ(S_OK, definition->MapFolder(As<IDispatch>(north.Get(), IID_IDispatch).Get(),
                                        As<IDispatch>(region.Get(), IID_IDispatch).Get(), 0, &level))
      << Text();
  // The definition offers Office and Yard and no folder of no type; the level Yard only.
  for (auto [owner, type] : {std::pair{PersistentOf(definition.Get()), PersistentOf(office.Get())},
                             std::pair{PersistentOf(definition.Get()), PersistentOf(yard.Get())},
                             std::pair{PersistentOf(level.Get()), PersistentOf(yard.Get())}}) {
    ASSERT_EQ(S_OK, owner->AddRelation(nullptr, type.Get(), kKsFieldPathFolderTypeLink, 0)) << Text();
  }
  ASSERT_EQ(S_OK, As<IKSFieldPathFolderTypeAvailability>(definition.Get(), IID_IKSFieldPathFolderTypeAvailability)
                      ->put_DisableNormalFolder(VARIANT_TRUE))
      << Text();
  const struct {
    const char* what;
    IKSObject* folder;
    LONG rows;
    VARIANT_BOOL any;
  } cases[] = {{"the root folder: the definition's", rootFolder_.Get(), 2, VARIANT_FALSE},
               {"a level's folder: the level's", north.Get(), 1, VARIANT_TRUE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT_BOOL any = VARIANT_FALSE;
    ComPtr<IDispatch> types;
    ASSERT_EQ(S_OK, Wrap(c.folder)->GetCreatableFolderTypes(&any, &types)) << Text();
    EXPECT_EQ(c.rows, Rows(types.Get()));
    EXPECT_EQ(c.any, any);
  }
  definition.Reset();
  level.Reset();
  for (DWORD cookie : fieldPathClasses) CoRevokeClassObject(cookie);
}

// Shared workspaces do not nest: a type that allows them is refused inside (or at) a folder of such a type.
TEST_F(ConfigurableFolders, SharedWorkspacesDoNotNest) {
  ComPtr<IKSFolderType3> shared, plain;
  ASSERT_EQ(S_OK, NewType(u"Shared", shared)) << Text();
  ASSERT_EQ(S_OK, NewType(u"Plain", plain)) << Text();
  ASSERT_EQ(S_OK, shared->put_AllowSFS(VARIANT_TRUE)) << Text();
  ComPtr<IKSFolder> root = Wrap(rootFolder_.Get());
  ComPtr<IKSConfigurableFolder> workspace, inner, nested;
  ASSERT_EQ(S_OK, NewIn(root.Get(), shared.Get(), u"Workspace", workspace)) << Text();
  ComPtr<IKSFolder> workspaceFolder = Wrap(PersistentOf(workspace.Get()).Get());
  ASSERT_EQ(S_OK, NewIn(workspaceFolder.Get(), plain.Get(), u"Inner", inner)) << Text();
  ComPtr<IKSFolder> innerFolder = Wrap(PersistentOf(inner.Get()).Get());
  EXPECT_EQ(KSEDM_E_NOTALLOWEDINSHAREDFOLDER, NewIn(workspaceFolder.Get(), shared.Get(), u"Nested", nested));
  EXPECT_EQ(KSEDM_E_NOTALLOWEDINSHAREDFOLDER, NewIn(innerFolder.Get(), shared.Get(), u"Nested", nested));
  EXPECT_FALSE(nested);
  EXPECT_EQ(S_OK, NewIn(innerFolder.Get(), plain.Get(), u"Deeper", nested)) << Text();
}

// A type whose icon index is no number cannot be applied: the folder made for it is not kept.
TEST_F(ConfigurableFolders, AFolderWhoseTypeCannotBeAppliedLeavesNothing) {
  GUID aId{};
  {
    ComPtr<IKSFolderType3> site;
    ASSERT_EQ(S_OK, NewType(u"Site", site)) << Text();
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"five");
    HRESULT written = As<IKSExtendedObject>(PersistentOf(site.Get()).Get(), IID_IKSExtendedObject)
                          ->SetAttribute(1, 2, BStr(u"KSFolderTypePropertySet._ICONINDEX").Get(), text);
    VariantClear(&text);
    if (FAILED(written)) GTEST_SKIP() << "the object layer keeps the icon index a number";
    aId = GuidOf(FolderIn(rootFolder_.Get(), u"A").Get());
  }
  ASSERT_NO_FATAL_FAILURE(CommitAndReopen());
  {
    ComPtr<IKSObject> reopened;
    ASSERT_EQ(S_OK, section_->OpenObject(aId, &reopened)) << Text();
    ComPtr<IKSObject> typeObject;
    ASSERT_EQ(S_OK, MetaStoreObject()->FindChildByInternalName(kKsFolderTypesLink, BStr(u"Site"), &typeObject));
    ComPtr<IKSFolderType> type;
    ASSERT_EQ(S_OK, CKSFolderType::CreateObject(nullptr, &type));
    ASSERT_EQ(S_OK, As<IPersistKSObject>(type.Get(), IID_IPersistKSObject)->InitializeObject(nullptr, typeObject.Get()));
    ComPtr<IDispatch> made;
    EXPECT_EQ(E_UNEXPECTED, Wrap(reopened.Get())->NewConfigurableFolder(type.Get(), BStr(u"North").Get(), &made));
    EXPECT_FALSE(made);
    EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  }
  rootFolder_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  ComPtr<IKSObject> a;
  ASSERT_EQ(S_OK, section_->OpenObject(aId, &a)) << Text();
  LONG count = -1;
  EXPECT_EQ(S_OK, a->GetChildCount(kKsFolderContainmentLink, &count)) << Text();
  EXPECT_EQ(0, count);
}

// ---- Project folders

class ProjectFolders : public ConfigurableFolders {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConfigurableFolders::SetUp());
    // The object layer hands out stored folder types (a definition's type) and the workflow classes.
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CKSFolderType::CreateClassInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(kKsFolderTypeClassId, factory.Get(), CLSCTX_INPROC_SERVER,
                                          REGCLS_MULTIPLEUSE, &cookie));
    cookies_.push_back(cookie);
    edm::KsRegisterWorkflowClasses(cookies_);
  }
  void TearDown() override {
    edm::KsRevokeWorkflowClasses(cookies_);
    ConfigurableFolders::TearDown();
  }
  ComPtr<IICProjectDefinition> NewDefinition(const char16_t* name, IKSFolderType3* type) {
    ComPtr<IKSObject> object = NewObject(u"ICProjectDefinition", nullptr);
    CKSError creator;
    ComPtr<IICProjectDefinition> made;
    EXPECT_EQ(S_OK, edm::CICProjectDefinition::CreateNew(creator, nullptr, object.Get(), MetaStoreObject().Get(),
                                                         name, &made))
        << Text();
    if (made && type) { EXPECT_EQ(S_OK, made->putref_FolderType(type)) << Text(); }
    return made;
  }
  static std::u16string NameOf(IKSFolder* folder) {
    BStr name;
    EXPECT_EQ(S_OK, folder->get_DisplayName(&name)) << Text();
    return Str(name);
  }

  std::vector<DWORD> cookies_;
};

TEST_F(ProjectFolders, AFolderRunsAProjectOfItsOwnFolderType) {
  ComPtr<IKSFolderType3> site;
  ASSERT_EQ(S_OK, NewType(u"Site", site)) << Text();
  ComPtr<IICProjectDefinition> plain = NewDefinition(u"Plain", nullptr);
  ComPtr<IICProjectDefinition> typed = NewDefinition(u"Typed", site.Get());
  ASSERT_TRUE(plain && typed);
  ComPtr<IKSFolder> root = Wrap(rootFolder_.Get());
  ComPtr<IKSConfigurableFolder> siteFolder;
  ASSERT_EQ(S_OK, NewIn(root.Get(), site.Get(), u"North", siteFolder)) << Text();
  ComPtr<IKSFolder> north = Wrap(PersistentOf(siteFolder.Get()).Get());
  ComPtr<IKSFolder> a = Wrap(FolderIn(rootFolder_.Get(), u"A").Get());
  ComPtr<IKSFolder> b = Wrap(FolderIn(rootFolder_.Get(), u"B").Get());
  const struct {
    IKSFolder* folder;
    IICProjectDefinition* definition;
    HRESULT result;
  } cases[] = {{a.Get(), plain.Get(), S_OK},
               {a.Get(), plain.Get(), KSEDM_E_ALREADYAPROJECTFOLDER},
               {b.Get(), typed.Get(), KSEDM_E_FOLDERTYPEDOESNTMATCHPROJECT},
               {north.Get(), plain.Get(), KSEDM_E_FOLDERTYPEDOESNTMATCHPROJECT},
               {north.Get(), typed.Get(), S_OK}};
  for (const auto& c : cases) {
    ComPtr<IKSFolder> converted;
    EXPECT_EQ(c.result, c.folder->ConvertToProjectFolder(c.definition, &converted)) << WideToUtf8(NameOf(c.folder));
    EXPECT_EQ(c.result == S_OK, static_cast<bool>(converted));
  }
  for (const auto& [folder, project] : {std::pair{a.Get(), VARIANT_TRUE}, std::pair{b.Get(), VARIANT_FALSE},
                                        std::pair{north.Get(), VARIANT_TRUE}}) {
    VARIANT_BOOL isProject = VARIANT_FALSE;
    EXPECT_EQ(S_OK, folder->get_IsProject(&isProject)) << Text();
    EXPECT_EQ(project, isProject) << WideToUtf8(NameOf(folder));
  }
  // A new project folder takes the definition's folder type.
  ComPtr<IKSFolder> job;
  ASSERT_EQ(S_OK, root->NewProjectFolder(typed.Get(), BStr(u"Job").Get(), &job)) << Text();
  VARIANT_BOOL flag = VARIANT_FALSE;
  EXPECT_EQ(S_OK, job->get_IsProject(&flag));
  EXPECT_EQ(VARIANT_TRUE, flag);
  BStr typeName;
  EXPECT_EQ(S_OK, job->get_FolderTypeName(&typeName)) << Text();
  EXPECT_EQ(u"Site", Str(typeName));
  ComPtr<IKSFolder> plainJob;
  ASSERT_EQ(S_OK, root->NewProjectFolder(plain.Get(), nullptr, &plainJob)) << Text();
  EXPECT_EQ(S_OK, plainJob->get_IsConfigurable(&flag));
  EXPECT_EQ(VARIANT_FALSE, flag);
  EXPECT_EQ(E_INVALIDARG, root->NewProjectFolder(nullptr, nullptr, &plainJob));
}

// A > B > C are projects and F a plain folder in C; the folder itself is never its own project.
TEST_F(ProjectFolders, ProjectsAboveAreFoundNearestFirstAndUpTheUnbrokenRun) {
  ComPtr<IICProjectDefinition> definition = NewDefinition(u"Plain", nullptr);
  ASSERT_TRUE(definition);
  ComPtr<IKSFolder> root = Wrap(rootFolder_.Get());
  const auto project = [&](IKSFolder* parent, const char16_t* name) {
    ComPtr<IKSFolder> made;
    EXPECT_EQ(S_OK, parent->NewProjectFolder(definition.Get(), BStr(name).Get(), &made)) << Text();
    return made;
  };
  ComPtr<IKSFolder> a = project(root.Get(), u"A");
  ComPtr<IKSFolder> b = project(a.Get(), u"B");
  ComPtr<IKSFolder> c = project(b.Get(), u"C");
  ComPtr<IKSFolder> f;
  ASSERT_EQ(S_OK, c->NewFolderWithName(BStr(u"F"), &f)) << Text();
  ComPtr<IKSFolder> parent, topmost;
  ASSERT_EQ(S_OK, f->GetParentProject(&parent)) << Text();
  EXPECT_EQ(u"C", NameOf(parent.Get()));
  ASSERT_EQ(S_OK, f->GetTopmostProject(&topmost)) << Text();
  EXPECT_EQ(u"A", NameOf(topmost.Get()));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINPROJECT, a->GetParentProject(&parent));
  EXPECT_EQ(KSEDM_E_FOLDERNOTINPROJECT, root->GetTopmostProject(&topmost));
  // The nearest project's ID, and none outside any project.
  BStr parentId, cId, none;
  EXPECT_EQ(S_OK, f->get_ParentProjectID(&parentId)) << Text();
  EXPECT_EQ(S_OK, c->get_ID(&cId));
  EXPECT_EQ(Str(cId), Str(parentId));
  EXPECT_EQ(S_FALSE, a->get_ParentProjectID(&none));
  EXPECT_EQ(nullptr, none.Get());
  // A project folder names its definition; a plain folder names none.
  ComPtr<IDispatch> named;
  ASSERT_EQ(S_OK, c->get_ProjectDefinition(&named)) << Text();
  BStr definitionName;
  EXPECT_EQ(S_OK, As<IICProjectDefinition>(named.Get(), IID_IICProjectDefinition)->get_Name(&definitionName));
  EXPECT_EQ(u"Plain", Str(definitionName));
  EXPECT_EQ(KSEDM_E_NOTAPROJECTFOLDER, f->get_ProjectDefinition(&named));
  // A plain folder between A and B breaks the run.
  ComPtr<IKSFolder> x, y, z, g;
  ASSERT_EQ(S_OK, a->NewFolderWithName(BStr(u"X"), &x)) << Text();
  y = project(x.Get(), u"Y");
  z = project(y.Get(), u"Z");
  ASSERT_EQ(S_OK, z->NewFolderWithName(BStr(u"G"), &g)) << Text();
  ASSERT_EQ(S_OK, g->GetTopmostProject(&topmost)) << Text();
  EXPECT_EQ(u"Y", NameOf(topmost.Get()));
}

// P1 lies at the first level, P2 inside a plain folder at the second; P3 inside P1 is P1's and not listed. P2 has
// project status 1, listed only when asked for.
TEST_F(ProjectFolders, ProjectsBelowAreListedWithoutThoseInsideAProject) {
  ComPtr<IICProjectDefinition> definition = NewDefinition(u"Plain", nullptr);
  ASSERT_TRUE(definition);
  ComPtr<IKSFolder> root = Wrap(rootFolder_.Get());
  ComPtr<IKSFolder> p1, x, p2, p3;
  ASSERT_EQ(S_OK, root->NewProjectFolder(definition.Get(), BStr(u"P1").Get(), &p1)) << Text();
  ASSERT_EQ(S_OK, root->NewFolderWithName(BStr(u"X"), &x)) << Text();
  ASSERT_EQ(S_OK, x->NewProjectFolder(definition.Get(), BStr(u"P2").Get(), &p2)) << Text();
  ASSERT_EQ(S_OK, p1->NewProjectFolder(definition.Get(), BStr(u"P3").Get(), &p3)) << Text();
  VARIANT status;
  VariantInit(&status);
  status.vt = VT_I4;
  status.lVal = 1;
  ASSERT_EQ(S_OK, As<IKSExtendedObject>(PersistentOf(p2.Get()).Get(), IID_IKSExtendedObject)
                      ->SetAttribute(1, 2, BStr(u"KSProjectWorkflowPropertySet._STATUS").Get(), status))
      << Text();
  VariantValue stored = Attribute(PersistentOf(p2.Get()).Get(), u"KSProjectWorkflowPropertySet._STATUS");
  ASSERT_EQ(VT_I4, stored.Get().vt);
  for (const auto& [include, rows] : {std::pair{VARIANT_TRUE, 2L}, std::pair{VARIANT_FALSE, 1L}}) {
    ComPtr<IDispatch> projects;
    ASSERT_EQ(S_OK, root->GetDepthFirstProjects(include, &projects)) << Text();
    EXPECT_EQ(rows, Rows(projects.Get())) << include;
  }
  ComPtr<IDispatch> none;
  ASSERT_EQ(S_OK, p3->GetDepthFirstProjects(VARIANT_TRUE, &none)) << Text();
  EXPECT_EQ(0, Rows(none.Get()));

  // A project folder offers the sub-projects of its definition; a plain folder inside a project offers none.
  ComPtr<IKSTableViewROCollection> allowed;
  ASSERT_EQ(S_OK, definition->GetAvailableSubProjectDefinitions(&allowed)) << Text();
  ComPtr<IDispatch> creatable;
  ASSERT_EQ(S_OK, p1->GetCreatableProjects(&creatable)) << Text();
  EXPECT_EQ(Rows(allowed.Get()), Rows(creatable.Get()));
  ComPtr<IKSFolder> inside;
  ASSERT_EQ(S_OK, p1->NewFolderWithName(BStr(u"Inside"), &inside)) << Text();
  ASSERT_EQ(S_OK, inside->GetCreatableProjects(&creatable)) << Text();
  EXPECT_EQ(0, Rows(creatable.Get()));
  // A plain folder outside any project offers the vault's definitions that may start one.
  ASSERT_EQ(S_OK, MetaStoreObject()->AddRelation(nullptr, PersistentOf(definition.Get()).Get(),
                                                 kKsProjectDefinitionEnvironmentLink, 1)) << Text();
  ASSERT_EQ(S_OK, x->GetCreatableProjects(&creatable)) << Text();
  EXPECT_EQ(0, Rows(creatable.Get()));
  ASSERT_EQ(S_OK, definition->put_AllowTopLevel(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, x->GetCreatableProjects(&creatable)) << Text();
  EXPECT_EQ(1, Rows(creatable.Get()));
}

// The project elements are the folder's own sub-folders (no documents, nothing further down): P and Q run projects,
// R, S, T and U do not; P, T and U have project status 1 (active). Each flag narrows the rows on its own.
TEST_F(ProjectFolders, ProjectElementsAreTheSubFoldersNarrowedByProjectAndStatus) {
  ComPtr<IICProjectDefinition> definition = NewDefinition(u"Plain", nullptr);
  ASSERT_TRUE(definition);
  ComPtr<IKSObject> top = FolderIn(rootFolder_.Get(), u"Top");
  ComPtr<IKSFolder> folder = Wrap(top.Get());
  const struct {
    const char16_t* name;
    bool project, active;
  } children[] = {{u"P", true, true},   {u"Q", true, false},  {u"R", false, false},
                  {u"S", false, false}, {u"T", false, true}, {u"U", false, true}};
  VARIANT status;
  VariantInit(&status);
  status.vt = VT_I4;
  status.lVal = 1;
  for (const auto& child : children) {
    ComPtr<IKSFolder> made;
    ASSERT_EQ(S_OK, child.project ? folder->NewProjectFolder(definition.Get(), BStr(child.name).Get(), &made)
                                  : folder->NewFolderWithName(BStr(child.name).Get(), &made))
        << Text();
    if (child.active) {
      ASSERT_EQ(S_OK, As<IKSExtendedObject>(PersistentOf(made.Get()).Get(), IID_IKSExtendedObject)
                          ->SetAttribute(1, 2, BStr(u"KSProjectWorkflowPropertySet._STATUS").Get(), status))
          << Text();
    }
    ComPtr<IKSFolder> below;
    ASSERT_EQ(S_OK, made->NewFolderWithName(BStr(u"Below").Get(), &below)) << Text();
  }
  DocumentIn(top.Get(), u"Spec");
  SAFEARRAYBOUND bound{1, 0};
  SAFEARRAY* names = SafeArrayCreate(VT_BSTR, 1, &bound);
  LONG index = 0;
  ASSERT_EQ(S_OK, SafeArrayPutElement(names, &index, BStr(u"CommonPropertySet._DISPLAYNAME").Get()));
  VariantValue list;
  list.Ptr()->vt = VT_ARRAY | VT_BSTR;
  list.Ptr()->parray = names;
  VARIANT missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  const VariantValue single(u"CommonPropertySet._DISPLAYNAME");
  const struct {
    VARIANT_BOOL withoutProject, onlyActive;
    const VARIANT* columns;
    HRESULT result;
    LONG rows;
  } cases[] = {
      {VARIANT_FALSE, VARIANT_FALSE, &missing, S_OK, 6},
      {VARIANT_TRUE, VARIANT_FALSE, &missing, S_OK, 4},
      {VARIANT_FALSE, VARIANT_TRUE, &missing, S_OK, 3},
      {VARIANT_TRUE, VARIANT_TRUE, &missing, S_OK, 2},
      {VARIANT_FALSE, VARIANT_FALSE, &list.Get(), S_OK, 6},
      {VARIANT_TRUE, VARIANT_TRUE, &list.Get(), S_OK, 2},
      {VARIANT_FALSE, VARIANT_FALSE, &single.Get(), E_INVALIDARG, -1},
  };
  for (const auto& c : cases) {
    ComPtr<IDispatch> elements;
    const HRESULT hr = folder->get_ProjectElements(c.withoutProject, c.onlyActive, *c.columns, 0, -1, &elements);
    EXPECT_EQ(c.result, hr) << "case " << &c - cases << ": " << Text();
    EXPECT_EQ(c.rows, elements ? Rows(elements.Get()) : -1) << "case " << &c - cases;
  }
  EXPECT_EQ(E_POINTER, folder->get_ProjectElements(VARIANT_FALSE, VARIANT_FALSE, missing, 0, -1, nullptr));
  ComPtr<IKSFolder> unbound;
  ASSERT_EQ(S_OK, CKSFolder::CreateUnbound(nullptr, &unbound));
  ComPtr<IDispatch> none;
  EXPECT_EQ(KSEDM_E_FOLDERNOTINITIALIZED,
            unbound->get_ProjectElements(VARIANT_FALSE, VARIANT_FALSE, missing, 0, -1, &none));
}

// The repository asks a folder's privileges as a folder's when told to: by the folder's type (its privileges keyed
// by the type's name), or by the folder itself when it has none. A folder's listing row is answered the same way.
TEST_F(ConfigurableFolders, TheRepositoryAsksAFoldersPrivilegesThroughItsType) {
  ComPtr<IKSFolderType3> site;
  ASSERT_EQ(S_OK, NewType(u"Site", site)) << Text();
  ASSERT_NO_FATAL_FAILURE(MakeTypePrivileges(u"Site"));
  ComPtr<IKSFolder> root = Wrap(rootFolder_.Get());
  ComPtr<IKSConfigurableFolder> north;
  ASSERT_EQ(S_OK, NewIn(root.Get(), site.Get(), u"North", north)) << Text();
  ComPtr<IKSObject> south = FolderIn(rootFolder_.Get(), u"South");
  // The object layer makes a folder's typed wrapper by its class, as the vault server registers the classes.
  struct Registered {
    DWORD cookie = 0;
    ~Registered() {
      if (cookie) CoRevokeClassObject(cookie);
    }
  } folderClass, configurableClass;
  for (auto [cls, create, cookie] : {std::tuple{&kKsFolderClassId, &CKSFolder::CreateClassInstance, &folderClass.cookie},
                                     std::tuple{&kKsConfigurableFolderClassId,
                                                &CKSConfigurableFolder::CreateClassInstance,
                                                &configurableClass.cookie}}) {
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(*cls, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, cookie));
  }
  ComPtr<CKSDocumentRepository> repository;
  repository.Attach(new CKSDocumentRepository(nullptr));
  ASSERT_EQ(S_OK, repository->InitializeSection(section_.Get())) << Text();
  const VariantValue none;
  const VariantValue key(u"_FOLDER_CLEAN_SHAREDFOLDER");
  // The bits of the privileges held per folder type, by group: a folder's row asks them, an object's row does not.
  std::vector<uint32_t> perType(edm::kKsPrivilegeGroupCount, 0);
  for (LONG group = 0; group < edm::kKsPrivilegeGroupCount; ++group) {
    for (LONG index = 0; index < edm::kKsPrivilegeEntriesPerGroup; ++index) {
      if (edm::KsPrivilegeCatalogueEntryIsEmpty(group, index)) break;
      if (edm::KsPrivilegeCatalogueKind(group, index) == edm::kKsPrivilegePerFolderType) {
        perType[group] |= edm::KsPrivilegeBit(index);
      }
    }
  }
  const ComPtr<IKSObject> northObject = PersistentOf(north.Get());
  const struct {
    const char* what;
    IKSObject* folder;
  } folders[] = {{"folder of a type", northObject.Get()}, {"plain folder", south.Get()}};
  for (const auto& f : folders) {
    SCOPED_TRACE(f.what);
    const ComPtr<IDispatch> face = As<IDispatch>(f.folder, IID_IDispatch);
    VARIANT object;
    VariantInit(&object);
    object.vt = VT_DISPATCH;
    object.pdispVal = face.Get();
    // The vault here checks no roles: what is asked is held.
    VARIANT_BOOL granted = VARIANT_FALSE;
    EXPECT_EQ(S_OK, repository->HasPrivilege(nullptr, object, none.Get(), key.Get(), none.Get(), 0xD8, &granted))
        << Text();
    EXPECT_EQ(VARIANT_TRUE, granted);
    for (const auto& [flags, asked] : {std::pair{0x88, true}, std::pair{0x08, false}}) {
      SCOPED_TRACE(flags);
      ComPtr<IDispatch> listing;
      ASSERT_EQ(S_OK, repository->GetUserPrivileges(nullptr, object, flags, &listing)) << Text();
      ComPtr<IKSTableView> table = As<IKSTableView>(listing.Get(), IID_IKSTableView);
      ASSERT_TRUE(table);
      for (LONG group = 0; group < edm::kKsPrivilegeGroupCount; ++group) {
        VariantValue cell;
        ASSERT_EQ(S_OK, table->GetValue(0, group + 1, cell.Ptr())) << Text();
        EXPECT_EQ(asked ? perType[group] : 0u, static_cast<uint32_t>(cell.Get().lVal) & perType[group]) << group;
      }
    }
  }
}

// Alice and bob may open and edit the vault's objects (their descriptors); by the roles assigned at the vault's
// meta store object only alice may change the configuration ("_CONFIGURATION_CHANGE"). Each changes a folder type
// and an extension mapping in a section of their own.
class FolderTypeRights : public FolderTypesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KsTestWriteAccounts(StateRoot()));
    KsTestForgetSecurityCaches();
    ASSERT_NO_FATAL_FAILURE(FolderTypesTest::SetUp());
    {
      ComPtr<IKSFolderType3> type;
      ASSERT_EQ(S_OK, NewType(u"Site", type, &typeId_)) << Text();
      ComPtr<IKSExtensionMapping> mapping;
      ASSERT_EQ(S_OK, NewMapping(u"dwg", mapping)) << Text();
      ComPtr<IUnknown> bound;
      ASSERT_EQ(S_OK, As<IPersistKSObject>(mapping.Get(), IID_IPersistKSObject)->GetPersistentObject(&bound));
      ASSERT_EQ(S_OK, As<IKSObject>(bound.Get(), IID_IKSObject)->GetID(&mappingId_));
    }
    const VariantValue descriptor =
        KsTestDescriptor(KsTestIds(u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x6000;;;S-1-22-1-{1})"));
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ComPtr<IKSObject> store = MetaStoreObject();
    ComPtr<IKSObjectSecurity> security = As<IKSObjectSecurity>(root.Get(), IID_IKSObjectSecurity);
    ASSERT_EQ(S_OK, security->PutObjectDescriptor(const_cast<VARIANT*>(&descriptor.Get()))) << Text();
    ASSERT_EQ(S_OK, EdmTestSecureConfiguration(section_.Get(), descriptor.Get())) << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSRoleBasedSecurityDefinition> definition =
        As<IKSRoleBasedSecurityDefinition>(metaStore.Get(), IID_IKSRoleBasedSecurityDefinition);
    ComPtr<IKSObject> change;
    ASSERT_EQ(S_OK, store->FindChildByInternalName(kKsPrivilegesLink, BStr(u"_CONFIGURATION_CHANGE"), &change))
        << Text();
    ComPtr<IKSPrivilege> createSite;
    ASSERT_EQ(S_OK, definition->CreatePrivilege(BStr(u"_PRIVILEGE_FOLDER_CREATE_OF_THIS_TYPE_Site"),
                                                BStr(u"Create Folder of this Type"), &createSite))
        << Text();
    ComPtr<IUnknown> createBound;
    ASSERT_EQ(S_OK, As<IPersistKSObject>(createSite.Get(), IID_IPersistKSObject)->GetPersistentObject(&createBound));
    ComPtr<IKSObject> create = As<IKSObject>(createBound.Get(), IID_IKSObject);
    ComPtr<IKSClass> storeClass;
    ASSERT_EQ(S_OK, store->GetClass(&storeClass)) << Text();
    ASSERT_EQ(S_OK, As<IKSRoleBasedSecuredClass>(storeClass.Get(), IID_IKSRoleBasedSecuredClass)
                        ->put_IsEnclosure(VARIANT_TRUE)) << Text();
    ComPtr<IKSRoleBasedEnclosure> enclosure = As<IKSRoleBasedEnclosure>(store.Get(), IID_IKSRoleBasedEnclosure);
    ASSERT_TRUE(enclosure);
    RevokeUserDatabase();
    ASSERT_EQ(S_OK, CvClassFactory::Make(&KsTestAccountsUserDatabase::Create, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory_)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ICUserDB, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
    ComPtr<IKSSection> aliceSection;
    ASSERT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &aliceSection);
    })) << Text();
    BStr alice;
    ASSERT_EQ(S_OK, aliceSection->get_User(&alice));
    aliceSection.Reset();
    const std::u16string prefix(alice.View().substr(0, alice.View().find(u'\\') + 1));
    for (auto [role, who, grants] : {std::tuple{u"Administrators", u"alice", true},
                                     std::tuple{u"Readers", u"bob", false}}) {
      ComPtr<IKSUserRole> made;
      ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(role), BStr(role), &made)) << Text();
      ComPtr<IUnknown> bound;
      ASSERT_EQ(S_OK, As<IPersistKSObject>(made.Get(), IID_IPersistKSObject)->GetPersistentObject(&bound));
      if (grants) {
        ASSERT_EQ(S_OK, As<IKSObject>(bound.Get(), IID_IKSObject)->AddRelation(nullptr, change.Get(),
                                                                              kKsRoleGrantLink, 0)) << Text();
        ASSERT_EQ(S_OK, As<IKSObject>(bound.Get(), IID_IKSObject)->AddRelation(nullptr, create.Get(),
                                                                              kKsRoleGrantLink, 0)) << Text();
      }
      ComPtr<IDispatch> assignment;
      ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr((prefix + who).c_str()).Get(),
                                               As<IDispatch>(made.Get(), IID_IDispatch).Get(), &assignment))
          << Text();
    }
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
  }
  void TearDown() override {
    KsTestForgetSecurityCaches();
    if (factory_) {
      CoRevokeClassObject(cookie_);
      factory_->Release();
      factory_ = nullptr;
    }
    FolderTypesTest::TearDown();
  }
  // Runs change on the objects of the type and the mapping bound in a section of uid's own; committed when it
  // succeeds.
  template <class Change>
  HRESULT ChangeAs(uid_t uid, Change change) {
    ComPtr<IKSSection> section;
    HRESULT hr = KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    });
    if (FAILED(hr)) return hr;
    ComPtr<IKSObject> typeObject, mappingObject;
    if (FAILED(hr = section->OpenObject(typeId_, &typeObject))) return hr;
    if (FAILED(hr = section->OpenObject(mappingId_, &mappingObject))) return hr;
    ComPtr<IKSFolderType> type;
    ComPtr<IKSExtensionMapping> mapping;
    CKSFolderType::CreateObject(nullptr, &type);
    CKSExtensionMapping::CreateObject(nullptr, &mapping);
    if (FAILED(hr = As<IPersistKSObject>(type.Get(), IID_IPersistKSObject)->InitializeObject(nullptr, typeObject.Get())))
      return hr;
    if (FAILED(hr = As<IPersistKSObject>(mapping.Get(), IID_IPersistKSObject)
                        ->InitializeObject(nullptr, mappingObject.Get())))
      return hr;
    hr = change(type.Get(), mapping.Get());
    if (SUCCEEDED(hr)) hr = section->Commit();
    return hr;
  }

  GUID typeId_{};
  GUID mappingId_{};
  IUnknown* factory_ = nullptr;  // the accounts' user database, registered as CLSID_ICUserDB
  DWORD cookie_ = 0;
};

// Only the types the caller may create folders of are offered.
TEST_F(FolderTypeRights, OnlyTheTypesTheCallerMayCreateAreOffered) {
  for (const auto& [uid, rows] : {std::pair{kTestAlice, 1}, std::pair{kTestBob, 0}}) {
    ComPtr<IKSSection> section;
    ASSERT_EQ(S_OK, KsTestCallAs(uid, [&] {
      return store_->OpenSection(BStr(u"").Get(), nullptr, 0, nullptr, 2, nullptr, &section);
    })) << Text();
    ComPtr<IKSObject> root, folder;
    ASSERT_EQ(S_OK, section->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, root->GetUniqueChild(kKsRootFolderLink, &folder)) << Text();
    ComPtr<IKSFolder> wrapped;
    ASSERT_EQ(S_OK, CKSFolder::WrapObject(nullptr, folder.Get(), &wrapped)) << Text();
    VARIANT_BOOL any = VARIANT_FALSE;
    ComPtr<IDispatch> types;
    ASSERT_EQ(S_OK, wrapped->GetCreatableFolderTypes(&any, &types)) << Text();
    EXPECT_EQ(rows, Rows(types.Get())) << (uid == kTestAlice ? "alice" : "bob");
  }
}

TEST_F(FolderTypeRights, AnAccountThatMayOnlyViewTheConfigurationChangesNothing) {
  const struct {
    const char* what;
    HRESULT (*change)(IKSFolderType*, IKSExtensionMapping*);
  } changes[] = {
      {"description", [](IKSFolderType* t, IKSExtensionMapping*) { return t->put_Description(BStr(u"x")); }},
      {"name", [](IKSFolderType* t, IKSExtensionMapping*) { return t->put_Name(BStr(u"Yard")); }},
      {"display name", [](IKSFolderType* t, IKSExtensionMapping*) { return t->put_DisplayName(BStr(u"Yard")); }},
      {"icon", [](IKSFolderType* t, IKSExtensionMapping*) { return t->put_IconIndex(3); }},
      {"mapping", [](IKSFolderType*, IKSExtensionMapping* m) { return m->put_DisplayName(BStr(u"dxf")); }},
  };
  for (const auto& c : changes) {
    EXPECT_EQ(E_ACCESSDENIED, ChangeAs(kTestBob, c.change)) << c.what << ": " << Text();
    EXPECT_EQ(S_OK, ChangeAs(kTestAlice, c.change)) << c.what << ": " << Text();
  }
}

}  // namespace
