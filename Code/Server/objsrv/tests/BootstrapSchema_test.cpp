// The built-in schema's tables: each kind's attribute, class and display names (from the string table), wrapper
// class, inheritance style and property sets, and the property sets with their definitions.
#include "KsBootstrapSchema.h"
#include "KsPropertyPath.h"
#include "KsStringCache.h"
#include "ObjsrvTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Text(UINT id) {
  const OLECHAR* text = KsLoadStringCached(id);
  return text ? text : u"<missing>";
}

class BootstrapSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override { KsTestAttach(); }
};

TEST_F(BootstrapSchemaTest, ClassesByKind) {
  struct Case {
    const char16_t* attribute;
    const char16_t* name;
    const char16_t* display;
    const char16_t* wrapper;
    LONG style;
    std::vector<std::u16string> sets;
  } cases[] = {
      {u"_CLASS_ROOT", u"KSObject", u"Object", u"{67CB6C80-B4AD-11D0-A75C-002018345407}", 0, {u"CommonPropertySet"}},
      {u"_CLASS_METASTORE", u"KSMetaStore", u"MetaStore", u"{67CB6C95-B4AD-11D0-A75C-002018345407}", 0, {}},
      {u"_CLASS_CLASS", u"KSClass", u"Class", u"{67CB6C89-B4AD-11D0-A75C-002018345407}", 1,
       {u"CommonPropertySet", u"ClassPropertySet"}},
      {u"_CLASS_PROPERTYDEF", u"KSPropertyDef", u"PropertyDef", u"{68CB6CD0-B4AD-11D0-A75C-002018345407}", 0,
       {u"CommonPropertySet", u"PropertyDefPropertySet"}},
      {u"_CLASS_PROPERTYSET", u"KSPropertySet", u"PropertySet", u"{67CB6C13-B4AD-11D0-A75C-002018345407}", 1,
       {u"CommonPropertySet"}},
      {u"_CLASS_COMREF", u"KSComRef", u"ComRef", u"{67CB6C14-B4AD-11D0-A75C-002018345407}", 1,
       {u"CommonPropertySet", u"ComRefPropertySet"}},
      {u"_CLASS_STORAGE", u"KSStorage", u"Storage", u"{67CB6C17-B4AD-11D0-A75C-002018345407}", 1,
       {u"CommonPropertySet", u"StoragePropertySet"}},
      {u"_CLASS_CONTEXT", u"KSContext", u"Context", u"{67CB6C18-B4AD-11D0-A75C-002018345407}", 0,
       {u"CommonPropertySet", u"ContextPropertySet"}},
      {u"_CLASS_KSPRIVILEGE", u"KSPrivilege", u"Privilege", u"{67CB6C31-B4AD-11D0-A75C-002018345407}", 0,
       {u"CommonPropertySet", u"PrivilegePropertySet"}},
      {u"_CLASS_KSUSERROLE", u"KSUserRole", u"UserRole", u"{67CB6C30-B4AD-11D0-A75C-002018345407}", 0,
       {u"CommonPropertySet"}},
      {u"_CLASS_KSASSIGNMENT", u"KSAssignment", u"Assignment", u"{67CB6C32-B4AD-11D0-A75C-002018345407}", 0,
       {u"CommonPropertySet"}},
      {u"_CLASS_KSLOOKUPLIST", u"KSLookupList", u"Lookup List", u"{67CB6D34-B4AD-11D0-A75C-002018345407}", 0,
       {u"CommonPropertySet"}},
      {u"_CLASS_KSLOOKUPVALUE", u"KSLookupValue", u"Lookup Value", u"{67CB6C80-B4AD-11D0-A75C-002018345407}", 0,
       {u"CommonPropertySet"}},
      {u"_CLASS_KSCOMPLEXLOOKUPLIST", u"KSComplexLookupList", u"Complex Lookup List",
       u"{67CB6D35-B4AD-11D0-A75C-002018345407}", 0, {u"CommonPropertySet", u"KSComplexLookupListPropertySet"}},
      {u"_CLASS_KSCOMPLEXLOOKUPLISTLEVEL", u"KSComplexLookupListLevel", u"Complex Lookup List Level",
       u"{67CB6D36-B4AD-11D0-A75C-002018345407}", 0,
       {u"CommonPropertySet", u"KSComplexLookupListLevelPropertySet"}},
      {u"_CLASS_KSCOMPLEXLOOKUPLISTBRANCH", u"KSComplexLookupListBranch", u"Complex Lookup List Branch",
       u"{67CB6D37-B4AD-11D0-A75C-002018345407}", 0,
       {u"CommonPropertySet", u"KSComplexLookupListBranchPropertySet"}},
  };
  ASSERT_EQ(std::size(cases), KsBootstrapKinds().size());
  for (LONG kind = 0; kind < static_cast<LONG>(std::size(cases)); ++kind) {
    SCOPED_TRACE(kind);
    const Case& c = cases[kind];
    const KsBootstrapKind* entry = KsBootstrapKindOf(kind);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(std::u16string(c.attribute), entry->attribute);
    EXPECT_EQ(c.name, Text(entry->nameId));
    EXPECT_EQ(c.display, Text(entry->displayId));
    EXPECT_EQ(std::u16string(c.wrapper), entry->wrapperClsid);
    EXPECT_EQ(c.style, entry->inheritanceStyle);
    std::vector<std::u16string> sets;
    for (UINT id : entry->propertySets) sets.push_back(Text(id));
    EXPECT_EQ(c.sets, sets);
  }
  EXPECT_EQ(nullptr, KsBootstrapKindOf(-1));
  EXPECT_EQ(nullptr, KsBootstrapKindOf(16));
}

TEST_F(BootstrapSchemaTest, PropertySetsWithTheirDefinitions) {
  struct Definition {
    const char16_t* name;
    const char16_t* display;
    LONG type;
    SHORT length;
  };
  struct Case {
    const char16_t* name;
    const char16_t* display;
    std::vector<Definition> definitions;
  } cases[] = {
      {u"CommonPropertySet", u"Common",
       {{u"_PET4_LOCAL_INTERNALNAME", u"Internal Name", 1, 128}, {u"_PET2_LOCAL_DISPLAYNAME", u"Name", 1, 128}}},
      {u"PropertyDefPropertySet", u"Property Definition",
       {{u"_PET2_LOCAL_TYPE", u"Type", 4, 4},
        {u"_PET2_LOCAL_LENGTH", u"Length", 3, 2},
        {u"_PET2_LOCAL_KSPROPERTYEFFECTIVITYTYPES", u"PropertyEffectivityType", 4, 4},
        {u"*X04950700ED4F11D0B37E000000000000%.CommonPropertySet._INTERNALNAME", u"Property Set", 1, 128}}},
      {u"ClassPropertySet", u"Class",
       {{u"_PET2_LOCAL_ICONOPENNAME", u"Icon Open", 1, 128},
        {u"_PET2_LOCAL_ICONCLOSENAME", u"Icon Close", 1, 128},
        {u"_PET2_LOCAL_PROGID", u"Windows Program ID", 1, 128},
        {u"_PET2_LOCAL_INHERITANCESTYLE", u"Inheritance Style", 4, 4}}},
      {u"ComRefPropertySet", u"COM Reference",
       {{u"_PET5_LOCAL_CLSID_M6", u"Windows Class ID", 1, 128},
        {u"_PET5_LOCAL_CODEBASE_M6", u"CodeBase", 1, 128},
        {u"_PET5_LOCAL_FILEVERSION_M6", u"File version", 1, 128},
        {u"_PET5_LOCAL_TYPEID_M6", u"Type ID", 1, 128},
        {u"_PET5_LOCAL_FLAGS_M6", u"Flags", 4, 4}}},
      {u"StoragePropertySet", u"Storage",
       {{u"_PET2_LOCAL_FLAGS", u"Flags", 4, 4},
        {u"_PET2_LOCAL_KSPROPERTYEFFECTIVITYTYPES", u"PropertyEffectivityType", 4, 4},
        {u"_PET2_LOCAL_INHERITANCESTYLE", u"Inheritance Style", 4, 4}}},
      {u"ContextPropertySet", u"Context",
       {{u"_PET2_LOCAL_CTX_FLAGS", u"Flags", 4, 4},
        {u"_PET4_LOCAL_CTX_CREATIONDATE", u"CreationDate", 8, 8},
        {u"*X04750722ED4F11D0B37E000000000000%", u"Parent context ID", 1, 256},
        {u"_PET4_LOCAL_CONTEXTPATH", u"Context Path", 1, 256}}},
      {u"KSComplexLookupListPropertySet", u"Complex Lookup List",
       {{u"_PET2_LOCAL_VALUESLINKROLE", u"ValuesLinkRole", 1, 256},
        {u"_PET2_LOCAL_OBJECTLINKROLE", u"ObjectLinkRole", 1, 256}}},
      {u"KSComplexLookupListLevelPropertySet", u"Complex Lookup List Level",
       {{u"_PET2_LOCAL_ISBRANCHPOINT", u"Is Branch Point", 7, 2},
        {u"_PET2_LOCAL_ICONINDEX", u"Icon Index", 4, 4},
        {u"_PET2_LOCAL_REQUIRED", u"Required", 7, 2}}},
      {u"KSComplexLookupListBranchPropertySet", u"Complex Lookup List Branch",
       {{u"_PET2_LOCAL_ICONINDEX", u"Icon Index", 4, 4}}},
      {u"PrivilegePropertySet", u"Privilege",
       {{u"_PET2_LOCAL_CATEGORY", u"Category", 1, 255},
        {u"%X04750751ED4F11D0B37E000000000000*.CommonPropertySet._DISPLAYNAME", u"Sub Category", 1, 255},
        {u"%X04750751ED4F11D0B37E000000000000*", u"Associated Object ID", 1, 255},
        {u"_PET2_LOCAL_GROUP", u"Privilege group", 4, 4},
        {u"_PET2_LOCAL_NUMBER", u"Privilege number", 4, 4},
        {u"_PET2_LOCAL_DTSAWARE", u"Is privilege document type related", 4, 4},
        {u"_PET2_LOCAL_PROTECTIONMODE", u"Privilege protection mode", 4, 4}}},
  };
  auto sets = KsBootstrapPropertySets();
  ASSERT_EQ(std::size(cases), sets.size());
  for (size_t i = 0; i < sets.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_EQ(c.name, Text(sets[i].nameId));
    EXPECT_EQ(c.display, Text(sets[i].displayId));
    ASSERT_EQ(c.definitions.size(), sets[i].definitions.size());
    for (size_t d = 0; d < c.definitions.size(); ++d) {
      SCOPED_TRACE(d);
      const KsBootstrapDefinition& record = sets[i].definitions[d];
      EXPECT_EQ(c.definitions[d].name, Text(record.nameId));
      EXPECT_EQ(c.definitions[d].display, Text(record.displayId));
      EXPECT_EQ(c.definitions[d].type, record.type);
      EXPECT_EQ(c.definitions[d].length, record.length);
      // Every name decodes into a bare name with its element type (what the bootstrap writes by).
      const OLECHAR* bare = nullptr;
      LONG elementType = -1;
      BOOL local = FALSE;
      EXPECT_EQ(S_OK, KsDecodePropertyName(Text(record.nameId).c_str(), true, &bare, &elementType, &local));
    }
  }
}

}  // namespace
