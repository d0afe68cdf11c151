// The privilege catalogue as clients meet it: codes to keys and back, the kinds the listings select by, and its
// agreement with the descriptors privileges are created from.
#include "privileges/KsPrivilegeCatalogue.h"
#include "privileges/KsPrivilegeDescriptors.h"
#include "edm/KsSchemaTables.h"

#include <Base/Utf.h>
#include <Com/BStr.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using namespace edm;

std::u16string KeyOf(uint32_t code, uint32_t mask, HRESULT* hr) {
  BStr key;
  *hr = KsPrivilegeKeyFromCode(code, mask, &key);
  return std::u16string(key.View());
}

// Every catalogued key with its code(s), as the catalogue gives them.
std::multimap<std::u16string, uint32_t> CatalogueCodes() {
  std::multimap<std::u16string, uint32_t> codes;
  for (LONG group = 0; group < kKsPrivilegeGroupCount; ++group) {
    for (LONG index = 0; index < kKsPrivilegeEntriesPerGroup; ++index) {
      if (KsPrivilegeCatalogueEntryIsEmpty(group, index)) continue;
      BStr key(KsPrivilegeCatalogueKey(group, index));
      codes.emplace(std::u16string(key.View()), KsPrivilegeGroupCode(group) | KsPrivilegeBit(index));
    }
  }
  return codes;
}

TEST(EdmPrivilegeCatalogue, KeysAndCodesTranslateBothWays) {
  struct Case {
    uint32_t code;
    uint32_t mask;
    HRESULT hr;
    const char16_t* key;
  };
  const Case cases[] = {
      {0x01000000, 0x1, S_OK, u"_BASELINE_RENAME"},
      {0x01000000, 0x8000, S_OK, u"_VAULT_CONFIGURE_VIEWS_REPORTS"},
      {0x02000000, 0x402, S_OK, u"_DOCUMENT_EDIT"},  // the highest bit of the mask counts
      {0x02FFFFFF, 0x400, S_OK, u"_DOCUMENT_EDIT"},  // the code's low bits are ignored
      {0x03000000, 0x400000, S_OK, u"_FOLDER_BFA_UNLOCK"},
      {0x04000000, 0x2, S_OK, u"_WF_REVOKEWORKFLOW"},
      {0x04000000, 0x4, S_OK, u"_WF_RELEASEWORKFLOW"},
      {0x04000000, 0x10000, S_OK, u"_DOCUMENT_SUBMITOTHERWC"},
      {0x04000000, 0x20000, S_OK, u"_DOCUMENT_REVOKEOTHERWC"},
      {0x04000000, 0x40000, S_OK, u"_DOCUMENT_EDITRENDITION_REDLINES"},
      {0x05000000, 0x10, S_OK, u"_GLOBALSEARCHQUERY_RENAME"},
      {0x07000000, 0x200, S_OK, u"_WORKAREA_EDIT"},
      {0x0C000000, 0x8, S_OK, u"_DOCUMENT_EDIT_RENDITION_REDLINES_OUTSIDEWF"},
      {0x0C000000, 0x10000, S_OK, u"_DOCUMENT_EDITREDLINES_OTHER_USERS"},
      {0x0D000000, 0x1, S_OK, u"_DOCREF_CREATE_REFERENCES_MANUALLY"},
      {0x06000000, 0x1, E_NOTIMPL, nullptr},  // group 5 alone is not served
      {0x06000001, 0x1, S_FALSE, nullptr},    // any other code of group 5: an empty entry
      {0x02000000, 0x0, E_INVALIDARG, nullptr},
      {0x00000000, 0x1, E_INVALIDARG, nullptr},
      {0x00FFFFFF, 0x1, E_INVALIDARG, nullptr},
      {0x0E000000, 0x1, S_FALSE, nullptr},
      {0xFF000000, 0x1, S_FALSE, nullptr},
      {0x01000000, 0x10000, S_FALSE, nullptr},    // group 0 ends at index 15
      {0x02000000, 0x4000000, S_FALSE, nullptr},  // bit 26 is beyond every group
      {0x02000000, 0x80000000, S_FALSE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << c.mask);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(c.key ? std::u16string(c.key) : std::u16string(), KeyOf(c.code, c.mask, &hr));
    EXPECT_EQ(c.hr, hr);
  }
  EXPECT_EQ(E_POINTER, KsPrivilegeKeyFromCode(0x02000000, 1, nullptr));

  // Every filled position answers its own key for its own code.
  size_t filled = 0;
  for (const auto& [key, code] : CatalogueCodes()) {
    ++filled;
    HRESULT hr = E_FAIL;
    EXPECT_EQ(key, KeyOf(code & 0xFF000000, code & 0x00FFFFFF, &hr)) << std::hex << code;
    EXPECT_EQ(S_OK, hr);
  }
  EXPECT_EQ(16u + 24 + 23 + 19 + 5 + 0 + 10 + 1 + 3 + 1 + 1 + 17 + 1, filled);
}

TEST(EdmPrivilegeCatalogue, PositionsOutsideTheCatalogueAreEmptyAndKindsSelectListings) {
  EXPECT_TRUE(KsPrivilegeCatalogueEntryIsEmpty(0, 16));
  EXPECT_FALSE(KsPrivilegeCatalogueEntryIsEmpty(0, 15));
  EXPECT_FALSE(KsPrivilegeCatalogueEntryIsEmpty(2, 22));
  EXPECT_TRUE(KsPrivilegeCatalogueEntryIsEmpty(2, 23));
  EXPECT_TRUE(KsPrivilegeCatalogueEntryIsEmpty(5, 0));
  EXPECT_TRUE(KsPrivilegeCatalogueEntryIsEmpty(13, 0));
  EXPECT_TRUE(KsPrivilegeCatalogueEntryIsEmpty(-1, 0));
  EXPECT_TRUE(KsPrivilegeCatalogueEntryIsEmpty(0, -1));
  EXPECT_TRUE(KsPrivilegeCatalogueEntryIsEmpty(0, 26));
  EXPECT_EQ(0x01000000u, KsPrivilegeGroupCode(0));
  EXPECT_EQ(0x0D000000u, KsPrivilegeGroupCode(12));
  EXPECT_EQ(0x2000000u, KsPrivilegeBit(25));

  const struct {
    LONG group, index, kind;
  } kinds[] = {
      {0, 4, kKsPrivilegeGeneral},       {1, 0, kKsPrivilegeDocument},      {1, 13, kKsPrivilegeDocumentType},
      {1, 14, kKsPrivilegeDocumentType}, {1, 15, kKsPrivilegeDocument},     {2, 15, kKsPrivilegeGeneral},
      {2, 16, kKsPrivilegePerFolderType}, {2, 20, kKsPrivilegePerFolderType}, {2, 21, kKsPrivilegeGeneral},
      {4, 2, kKsPrivilegeGeneral},       {4, 3, kKsPrivilegePerObject},     {6, 3, kKsPrivilegeGeneral},
      {6, 4, kKsPrivilegePerObject},     {7, 0, kKsPrivilegePerObject},     {11, 16, kKsPrivilegeDocument},
      {12, 0, kKsPrivilegePerObject},
  };
  for (const auto& k : kinds) {
    EXPECT_EQ(k.kind, KsPrivilegeCatalogueKind(k.group, k.index)) << k.group << "/" << k.index;
  }
}

// The privileges the registration creates are listed under codes of the catalogue, and where the catalogue holds a
// document privilege its descriptor subjects it to document-type security. Four privileges of the registration
// have no place in the catalogue (their groups are full up to where the descriptors number them).
TEST(EdmPrivilegeCatalogue, TheRegisteredPrivilegesHaveCodesOfTheirKind) {
  const std::multimap<std::u16string, uint32_t> codes = CatalogueCodes();
  const std::set<std::u16string> uncatalogued = {u"_VAULT_VIEW_AUDIT_LOG", u"_DOCUMENT_LINK_TO_MASTER",
                                                 u"_DOCUMENT_CONFIRM_MERGE", u"_DOCUMENT_CONFIRM_SUPERSEEDED"};
  const struct {
    const KsPrivilegeDescriptor* list;
    size_t count;
  } lists[] = {{kKsPrivilegeListOne, kKsPrivilegeListOneCount},
               {kKsPrivilegeListTwo, kKsPrivilegeListTwoCount},
               {kKsDocumentTypePrivilegeDescriptors, kKsDocumentTypePrivilegeDescriptorCount}};
  for (const auto& list : lists) {
    for (size_t i = 0; i < list.count; ++i) {
      const KsPrivilegeDescriptor& d = list.list[i];
      SCOPED_TRACE(WideToUtf8(d.key));
      const auto found = codes.find(d.key);
      if (uncatalogued.count(d.key)) {
        EXPECT_EQ(codes.end(), found);
        continue;
      }
      ASSERT_NE(codes.end(), found);
      const LONG group = static_cast<LONG>(found->second >> 24) - 1;
      const LONG index = __builtin_ctz(found->second & 0xFFFFFF);
      const LONG kind = KsPrivilegeCatalogueKind(group, index);
      if (d.documentTypeSecurity == 1) EXPECT_EQ(kKsPrivilegeDocument, kind);
      if (kind == kKsPrivilegeDocument) EXPECT_NE(0, d.documentTypeSecurity);
    }
  }
}

TEST(EdmPrivilegeCatalogue, DocumentTypePrivilegeKeysMatchExactly) {
  EXPECT_EQ(44u, kKsDocumentTypePrivilegeDescriptorCount);
  EXPECT_TRUE(KsIsDocumentTypePrivilegeKey(u"_DOCUMENT_EDIT"));
  EXPECT_TRUE(KsIsDocumentTypePrivilegeKey(u"_DOCUMENT_EDITREDLINES_OTHER_USERS"));
  EXPECT_FALSE(KsIsDocumentTypePrivilegeKey(u"_document_edit"));
  EXPECT_FALSE(KsIsDocumentTypePrivilegeKey(u"_DOCUMENT_EDIT_Drawing"));
  EXPECT_FALSE(KsIsDocumentTypePrivilegeKey(u"_DOCUMENT_EDITREDLINES"));
  EXPECT_FALSE(KsIsDocumentTypePrivilegeKey(u""));
  EXPECT_FALSE(KsIsDocumentTypePrivilegeKey(nullptr));
  for (size_t i = 0; i < kKsDocumentTypePrivilegeDescriptorCount; ++i) {
    EXPECT_EQ(2, kKsDocumentTypePrivilegeDescriptors[i].documentTypeSecurity);
  }
}

}  // namespace
