// The fixture of the tests on the content of revisions: revisable documents released in a place and revised
// through the object layer or through the document as a client sees it, with the content storage read and
// written directly.
#pragma once

#include "VersionableRevisionsTestModel.h"

#include "document/CKSDocument.h"

#include <string>

class RevisionContentTest : public RevisionTest {
 protected:
  static constexpr LONG kRead = 0;
  static constexpr LONG kWrite = 2;

  static ComPtr<IUnknown> ContentStorage(IKSSection* section) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &cls)) << Text();
    ComPtr<IDispatch> storage;
    if (cls) { EXPECT_EQ(S_OK, cls->GetStorage(BStr(u"CONT").Get(), &storage)) << Text(); }
    return ComPtr<IUnknown>(storage.Get());
  }
  static HRESULT Write(IKSSection* section, IKSObject* object, const std::string& text) {
    ComPtr<IUnknown> stream;
    HRESULT hr = object->OpenStream(ContentStorage(section).Get(), kWrite, IID_IStream, &stream);
    if (hr != S_OK) return FAILED(hr) ? hr : E_ACCESSDENIED;
    ComPtr<IStream> typed;
    if (FAILED(hr = stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)))) return hr;
    ULARGE_INTEGER none{};
    if (FAILED(hr = typed->SetSize(none))) return hr;
    ULONG written = 0;
    return typed->Write(text.data(), static_cast<ULONG>(text.size()), &written);
  }
  static std::string Read(IKSSection* section, IKSObject* object) {
    ComPtr<IUnknown> stream;
    HRESULT hr = object->OpenStream(ContentStorage(section).Get(), kRead, IID_IStream, &stream);
    EXPECT_EQ(S_OK, hr) << Text();
    ComPtr<IStream> typed;
    if (FAILED(hr) || FAILED(stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)))) return "<none>";
    std::string text;
    char chunk[256];
    for (;;) {
      ULONG read = 0;
      if (FAILED(typed->Read(chunk, sizeof chunk, &read)) || read == 0) break;
      text.append(chunk, read);
    }
    return text;
  }
  // The same through the document as a client sees it: its working copy, its content stream, its release.
  void ReviseDocument(IKSSection* section, IKSObject* object, const std::string& text) {
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object, &document)) << Text();
    ComPtr<IKSVersionable> versionable;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&versionable)));
    BStr revision;
    ASSERT_EQ(S_OK, versionable->CreateWorkingCopyWithComment(BStr(u"next").Get(), &revision)) << Text();
    ComPtr<IUnknown> storage, stream;
    ASSERT_EQ(S_OK, document->get_ContentStorage(&storage)) << Text();
    ASSERT_EQ(S_OK, document->GetStream(storage.Get(), kWrite, &stream)) << Text();
    ComPtr<IStream> typed;
    ASSERT_EQ(S_OK, stream->QueryInterface(IID_IStream, reinterpret_cast<void**>(&typed)));
    ULONG written = 0;
    ASSERT_EQ(S_OK, typed->Write(text.data(), static_cast<ULONG>(text.size()), &written));
    ULARGE_INTEGER size{};
    size.QuadPart = text.size();
    ASSERT_EQ(S_OK, typed->SetSize(size));
    typed.Reset();
    stream.Reset();
    ComPtr<IKSDocumentWorkFlow4> workflow;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow)));
    ASSERT_EQ(S_OK, workflow->ReleaseDocument(BStr(u"released").Get())) << Text();
    EXPECT_EQ(text, Read(section, object));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  // A new revisable document made in the user's own context below place, released there, committed.
  GUID ReleasedIn(REFGUID place) {
    ComPtr<IKSSection> section = SectionIn(place, true);
    ComPtr<IKSObject> object = NewDocument(section.Get(), kRevisable);
    EXPECT_TRUE(object);
    if (!object) return GUID{};
    ComPtr<RevisionTestDocument> document = BindRevision(section.Get(), object.Get());
    ComPtr<IUnknown> type;
    EXPECT_EQ(S_OK, document->Part()->GetDocumentType(&type)) << Text();
    EXPECT_EQ(S_OK, document->Part()->InitializeNewVersioning(type.Get(), 1024, 1)) << Text();
    EXPECT_EQ(S_OK, section->Commit()) << Text();
    return IdOfObject(object.Get());
  }
  // A working copy of the document in the user's own context, given text as its content and submitted; the
  // content read back right after the submit; committed.
  void Revise(REFGUID place, REFGUID id, const std::string& text, bool throughDocument) {
    ComPtr<IKSSection> section = SectionIn(place, true);
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
    if (throughDocument) return ReviseDocument(section.Get(), object.Get(), text);
    ComPtr<RevisionTestDocument> document = BindRevision(section.Get(), object.Get());
    ASSERT_EQ(S_OK, document->Part()->CreateWorkingCopy(nullptr)) << Text();
    ASSERT_EQ(S_OK, Write(section.Get(), object.Get(), text)) << Text();
    EXPECT_EQ(text, Read(section.Get(), object.Get()));
    ASSERT_EQ(S_OK, document->Workflow()->ReleaseDocument(BStr(u"released").Get())) << Text();
    EXPECT_EQ(text, Read(section.Get(), object.Get()));
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
};
