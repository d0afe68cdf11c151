// The documents of a work-area transition: every document of the table has its revision ended in the work area in
// turn, submitted upwards or revoked, by one document object rebound to each; missing arguments are refused.
#include "VersionableRevisionsTestModel.h"

#include "document/CKSDocument.h"
#include "edm/KsEdmCodes.h"

#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace {

using edm::CKSVersionable;

class DocumentTransitions : public RevisionTest {
 protected:
  // The documents' rows (by object ID) in a table of section.
  static ComPtr<IUnknown> Table(IKSSection* section, const std::vector<GUID>& ids) {
    ComPtr<IKSInternalSection> internal;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSInternalSection, reinterpret_cast<void**>(&internal)));
    ComPtr<IUnknown> table;
    EXPECT_EQ(S_OK, internal->CreateTableViewCollection(0, &table)) << Text();
    ComPtr<IKSTableViewCollectionWrite> rows;
    EXPECT_EQ(S_OK, table->QueryInterface(IID_IKSTableViewCollectionWrite, reinterpret_cast<void**>(&rows)));
    for (const GUID& id : ids) {
      VariantValue none;
      EXPECT_EQ(S_OK, rows->AddEntry(0, GUID{}, 0, id, none.Get(), none.Get())) << Text();
    }
    return table;
  }
  // Runs the transition's revision step over ids in a section of the work area "Design", committed.
  HRESULT Transition(const std::vector<GUID>& ids, bool revoke) {
    ComPtr<IKSSection> section = SectionIn(designId_, false);
    ComPtr<IKSContext> area;
    EXPECT_EQ(S_OK, section->get_Context(&area));
    ComPtr<IKSDocument> document;
    EXPECT_EQ(S_OK, edm::CKSDocument::CreateUnbound(nullptr, &document));
    auto* typed = static_cast<edm::CKSDocument*>(document.Get());
    ComPtr<IUnknown> table = Table(section.Get(), ids);
    HRESULT hr = typed->TransitionDocuments(table.Get(), section.Get(), false, area.Get(), revoke, false, nullptr);
    document.Reset();
    if (SUCCEEDED(hr)) { EXPECT_EQ(S_OK, section->Commit()) << Text(); }
    return hr;
  }
  std::u16string VersionIn(REFGUID context, REFGUID id) {
    ComPtr<IKSSection> section = SectionIn(context, false);
    ComPtr<RevisionTestDocument> document = Open(section.Get(), id);
    return document ? Read(&CKSVersionable::get_VersionNr, document->Part()) : u"?";
  }
};

TEST_F(DocumentTransitions, EachDocumentIsSubmittedUpwardsOrRevokedInTurn) {
  StructuredNumbering(3, 0);
  const std::vector<GUID> ids = {ReleasedDocument(), ReleasedDocument()};
  ASSERT_EQ(S_OK, Transition(ids, false)) << Text();
  for (const GUID& id : ids) {
    // Released from the work area upwards: numbered there and seen at the root.
    EXPECT_EQ(u"A", VersionIn(designId_, id));
    EXPECT_EQ(u"A", VersionIn(GUID{}, id));
  }
  // A new revision of the first in the work area, revoked by the next transition.
  {
    ComPtr<IKSSection> section = SectionIn(designId_, false);
    ComPtr<RevisionTestDocument> document = Open(section.Get(), ids[0]);
    ASSERT_EQ(S_OK, document->Part()->CreateWorkingCopy(nullptr)) << Text();
    EXPECT_EQ(u"B.1", Read(&CKSVersionable::get_VersionNr, document->Part()));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ASSERT_EQ(S_OK, Transition({ids[0]}, true)) << Text();
  EXPECT_EQ(u"A", VersionIn(designId_, ids[0]));
}

TEST_F(DocumentTransitions, ATableSectionAndWorkAreaAreNeeded) {
  ComPtr<IKSSection> section = SectionIn(designId_, false);
  ComPtr<IKSContext> area;
  ASSERT_EQ(S_OK, section->get_Context(&area));
  ComPtr<IKSDocument> document;
  ASSERT_EQ(S_OK, edm::CKSDocument::CreateUnbound(nullptr, &document));
  auto* typed = static_cast<edm::CKSDocument*>(document.Get());
  ComPtr<IUnknown> table = Table(section.Get(), {});
  EXPECT_EQ(E_UNEXPECTED, typed->TransitionDocuments(nullptr, section.Get(), false, area.Get(), false, false, nullptr));
  EXPECT_EQ(E_UNEXPECTED, typed->TransitionDocuments(table.Get(), nullptr, false, area.Get(), false, false, nullptr));
  EXPECT_EQ(E_UNEXPECTED,
            typed->TransitionDocuments(table.Get(), section.Get(), false, nullptr, false, false, nullptr));
  EXPECT_EQ(S_OK, typed->TransitionDocuments(table.Get(), section.Get(), false, area.Get(), false, false, nullptr));
}

}  // namespace
