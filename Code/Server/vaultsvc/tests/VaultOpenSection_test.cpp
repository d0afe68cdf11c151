// A client in another process reaches the section its repository works in: what it changes there is the
// repository's transaction, committed or discarded with the repository's close.
#include "VaultModelServerTest.h"

#include <vaultsvc/KsRepositoryMaintenance.h>
#include <vaultsvc/KsedmRepository.h>

#include <objsrv/KsomSection.h>

namespace {

constexpr HRESULT kNotOpened = static_cast<HRESULT>(0x80042001);

using VaultOpenSectionTest = VaultModelServerTest;

ComPtr<IKSDocumentRepository31> OpenedSecond() {
  ComPtr<IKSDocumentRepository31> repository;
  EXPECT_EQ(S_OK, CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository)));
  if (!repository) return nullptr;
  VARIANT moment;
  VariantInit(&moment);
  EXPECT_EQ(S_OK, repository->OpenRepository(BStr(u"Second").Get(), nullptr, &moment, nullptr, VARIANT_TRUE, nullptr,
                                             2, nullptr));
  return repository;
}

ComPtr<DKSSection> SectionOf(IKSDocumentRepository31* repository) {
  ComPtr<IKSRepositorySection> face;
  EXPECT_EQ(S_OK, repository->QueryInterface(IID_IKSRepositorySection, reinterpret_cast<void**>(&face)));
  ComPtr<IDispatch> opened;
  if (face) {
    EXPECT_EQ(S_OK, face->GetOpenSection(&opened));
  }
  ComPtr<DKSSection> section;
  if (opened) {
    EXPECT_EQ(S_OK, opened->QueryInterface(IID_DKSSection, reinterpret_cast<void**>(&section)));
  }
  return section;
}

// The counter "Probe" of the vault, set through the repository's section (set < 0: only read); then the
// repository closes with commit or without.
LONG Probe(LONG set, VARIANT_BOOL commit) {
  ComPtr<IKSDocumentRepository31> repository = OpenedSecond();
  ComPtr<DKSSection> section = repository ? SectionOf(repository.Get()) : nullptr;
  if (!section) return -1;
  LONG value = -1;
  if (set >= 0) {
    EXPECT_EQ(S_OK, section->ResetSequence(BStr(u"").Get(), BStr(u"Probe").Get(), set));
  }
  EXPECT_EQ(S_OK, section->get_SequenceNumber(BStr(u"").Get(), BStr(u"Probe").Get(), &value));
  section.Reset();
  EXPECT_EQ(S_OK, repository->CloseRepository(commit));
  return value;
}

TEST_F(VaultOpenSectionTest, WhatTheClientChangesInTheSectionFollowsTheRepositorysClose) {
  ASSERT_NO_FATAL_FAILURE(CreateVault(u"Second"));
  EXPECT_EQ(2, Probe(2, VARIANT_TRUE));
  EXPECT_EQ(5, Probe(5, VARIANT_FALSE));  // seen inside its own transaction, then discarded
  EXPECT_EQ(2, Probe(-1, VARIANT_FALSE));
}

TEST_F(VaultOpenSectionTest, AClosedRepositoryHasNoSection) {
  ComPtr<IKSRepositorySection> face;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_KSDocumentRepository, nullptr, CLSCTX_LOCAL_SERVER, IID_IKSRepositorySection,
                                   reinterpret_cast<void**>(&face)));
  ComPtr<IDispatch> opened;
  EXPECT_EQ(kNotOpened, face->GetOpenSection(&opened));
  EXPECT_FALSE(opened);
}

}  // namespace
