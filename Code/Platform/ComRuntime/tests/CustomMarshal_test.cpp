// Objects that marshal themselves (IMarshal), the free-threaded marshaler, the standard marshaler as an
// IMarshal, marshalled HRESULTs and packets cut short.
#include "ApartmentThread.h"

#include <Base/StateRoot.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/GlobalInterfaceTable.h>

#include <Com/ClassFactory.h>
#include <Com/Streams.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// {C0DE0001-5A3B-4C11-9E21-000000000031}
constexpr CLSID kCustomClsid = {0xC0DE0001, 0x5A3B, 0x4C11, {0x9E, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x31}};

// Marshals itself as one DWORD (its value) under kCustomClsid; as the unmarshaller it reads the value into
// itself and hands itself out. Counts every IMarshal call it gets.
class Custom : public CvObjectRoot, public IPersist, public IMarshal {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Custom, IPersist>(), CvEntry<Custom, IMarshal>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = CLSID_NULL;
    clsid->Data1 = value;
    return S_OK;
  }
  HRESULT GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID* cid) override {
    ++calls.unmarshalClass;
    *cid = kCustomClsid;
    return S_OK;
  }
  HRESULT GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* size) override {
    *size = sizeof(DWORD);
    return S_OK;
  }
  HRESULT MarshalInterface(IStream* stm, REFIID, void*, DWORD, void*, DWORD) override {
    ++calls.marshal;
    return stm->Write(&value, sizeof value, nullptr);
  }
  HRESULT UnmarshalInterface(IStream* stm, REFIID riid, void** ppv) override {
    ++calls.unmarshal;
    HRESULT hr = stm->Read(&value, sizeof value, nullptr);
    return FAILED(hr) ? hr : QueryInterface(riid, ppv);
  }
  HRESULT ReleaseMarshalData(IStream* stm) override {
    ++calls.release;
    DWORD ignored = 0;
    return stm->Read(&ignored, sizeof ignored, nullptr);
  }
  HRESULT DisconnectObject(DWORD) override { return S_OK; }

  static ComPtr<IPersist> Make(DWORD value) {
    ComPtr<IPersist> out;
    CvCreator<Custom>::CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&out));
    static_cast<Custom*>(out.Get())->value = value;
    return out;
  }

  struct Calls {
    int unmarshalClass, marshal, unmarshal, release;
  };
  static inline Calls calls{};
  DWORD value = 0;
};

// {C0DE0001-5A3B-4C11-9E21-000000000032}
constexpr CLSID kSelfClsid = {0xC0DE0001, 0x5A3B, 0x4C11, {0x9E, 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32}};

// An IDispatch (Probe's kThreadId: the calling thread) that marshals itself as one DWORD (its value) under
// kSelfClsid; as the unmarshaller it reads the value into itself and hands itself out. Counts the calls of its
// marshaling and the value the last unmarshalled instance read.
class SelfMarshalled : public CvObjectRoot, public IDispatch, public IMarshal {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<SelfMarshalled, IDispatch>(),
                                             CvEntry<SelfMarshalled, IMarshal>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != kThreadId || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = static_cast<LONG>(GetCurrentThreadId());
    return S_OK;
  }

  HRESULT GetUnmarshalClass(REFIID, void*, DWORD, void*, DWORD, CLSID* cid) override {
    *cid = kSelfClsid;
    return S_OK;
  }
  HRESULT GetMarshalSizeMax(REFIID, void*, DWORD, void*, DWORD, DWORD* size) override {
    ++sizeAsked;
    *size = sizeof(DWORD);
    return S_OK;
  }
  HRESULT MarshalInterface(IStream* stm, REFIID, void*, DWORD, void*, DWORD) override {
    ++marshalled;
    return stm->Write(&value, sizeof value, nullptr);
  }
  HRESULT UnmarshalInterface(IStream* stm, REFIID riid, void** ppv) override {
    HRESULT hr = stm->Read(&value, sizeof value, nullptr);
    if (FAILED(hr)) return hr;
    received = value;
    return QueryInterface(riid, ppv);
  }
  HRESULT ReleaseMarshalData(IStream* stm) override {
    DWORD ignored = 0;
    return stm->Read(&ignored, sizeof ignored, nullptr);
  }
  HRESULT DisconnectObject(DWORD) override { return S_OK; }

  static ComPtr<IDispatch> Make(DWORD value) {
    ComPtr<IDispatch> out;
    CvCreator<SelfMarshalled>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&out));
    static_cast<SelfMarshalled*>(out.Get())->value = value;
    return out;
  }
  // Registers the unmarshal class in the calling apartment; the cookie.
  static DWORD Register() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(CvClassFactory::Make(&CvCreator<SelfMarshalled>::CreateInstance, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(CoRegisterClassObject(kSelfClsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTI_SEPARATE, &cookie),
              S_OK);
    return cookie;
  }

  DWORD value = 0;
  static inline std::atomic<int> sizeAsked{0};
  static inline std::atomic<int> marshalled{0};
  static inline std::atomic<DWORD> received{0};
};

// An object with its own marshaler crosses apartments as that marshaler says, on every path an interface takes
// between apartments: its size bound and its data are asked for, and an instance of its unmarshal class in the
// receiving apartment reads that data (it answers there directly, no proxy back to the sender).
TEST(CustomMarshalBetweenApartments, MarshalersOwnDataTravels) {
  enum Path { kCallArgument, kGlobalTable };
  const struct Case {
    const char* name;
    Path path;
  } cases[] = {{"argument of a call through a proxy", kCallArgument}, {"global interface table", kGlobalTable}};
  ComPtr<IGlobalInterfaceTable> git;
  ASSERT_EQ(CvGetGlobalInterfaceTable(IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&git)), S_OK);
  DWORD value = 0x7100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApartmentThread receiver, sender;
    const DWORD cookie = receiver.Run([] { return SelfMarshalled::Register(); });
    const int sized = SelfMarshalled::sizeAsked, marshalled = SelfMarshalled::marshalled;
    ++value;
    DWORD answeredOn = 0;
    switch (c.path) {
      case kCallArgument: {
        ComPtr<IDispatch> probe = receiver.Run([] { return Probe::Make(); });
        ComPtr<IDispatch> proxy = HandOver(receiver, sender, probe.Get(), IID_IDispatch);
        sender.Run([&] {
          ComPtr<IDispatch> own = SelfMarshalled::Make(value);
          VARIANT arg{};
          arg.vt = VT_DISPATCH;
          arg.pdispVal = own.Get();
          VARIANT result{};
          EXPECT_EQ(Call(proxy.Get(), kCallBack, &result, &arg, 1), S_OK);
          answeredOn = static_cast<DWORD>(result.lVal);
          proxy.Reset();
        });
        receiver.Run([&] { probe.Reset(); });
        break;
      }
      case kGlobalTable: {
        const DWORD entry = sender.Run([&] {
          DWORD k = 0;
          EXPECT_EQ(git->RegisterInterfaceInGlobal(SelfMarshalled::Make(value).Get(), IID_IDispatch, &k), S_OK);
          return k;
        });
        receiver.Run([&] {
          ComPtr<IDispatch> got;
          EXPECT_EQ(git->GetInterfaceFromGlobal(entry, IID_IDispatch, reinterpret_cast<void**>(&got)), S_OK);
          if (got) answeredOn = ThreadOf(got.Get());
        });
        sender.Run([&] { EXPECT_EQ(git->RevokeInterfaceFromGlobal(entry), S_OK); });
        break;
      }
    }
    EXPECT_EQ(SelfMarshalled::sizeAsked - sized, 1);
    EXPECT_EQ(SelfMarshalled::marshalled - marshalled, 1);
    EXPECT_EQ(SelfMarshalled::received.load(), value) << "the marshaler's data reached the unmarshaller";
    EXPECT_EQ(answeredOn, receiver.Id()) << "the unmarshalled instance is used directly";
    receiver.Run([&] { CoRevokeClassObject(cookie); });
  }
}

// An object that aggregates the free-threaded marshaler; reports its end.
class Agile : public CvObjectRoot, public IPersist {
 public:
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Agile, IPersist>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    if (iid == IID_IMarshal && marshaler_) return marshaler_->QueryInterface(iid, ppv);
    return ExternalQueryInterface(iid, ppv);
  }
  ULONG AddRef() override { return ExternalAddRef(); }
  ULONG Release() override { return ExternalRelease(); }
  HRESULT FinalConstruct() override { return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &marshaler_); }
  void FinalRelease() override { marshaler_.Reset(); }
  ~Agile() override {
    if (freed) *freed = true;
  }
  HRESULT GetClassID(CLSID* clsid) override {
    *clsid = CLSID_NULL;
    return S_OK;
  }

  static ComPtr<IPersist> Make(std::atomic<bool>* freed) {
    ComPtr<IPersist> out;
    EXPECT_EQ(CvCreator<Agile>::CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&out)), S_OK);
    static_cast<Agile*>(out.Get())->freed = freed;
    return out;
  }
  std::atomic<bool>* freed = nullptr;

 private:
  ComPtr<IUnknown> marshaler_;
};

ComPtr<IStream> NewStream() {
  ComPtr<IStream> s;
  EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  return s;
}

void Rewind(IStream* s) {
  LARGE_INTEGER zero{};
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
}

ULONG Position(IStream* s) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  s->Seek(zero, STREAM_SEEK_CUR, &at);
  return static_cast<ULONG>(at.QuadPart);
}

// A new stream holding the first n bytes of s.
ComPtr<IStream> Prefix(IStream* s, ULONG n) {
  std::vector<unsigned char> bytes(n);
  Rewind(s);
  ULONG read = 0;
  s->Read(bytes.data(), n, &read);
  ComPtr<IStream> out = NewStream();
  out->Write(bytes.data(), read, nullptr);
  Rewind(out.Get());
  return out;
}

class CustomMarshalTest : public ::testing::Test {
 protected:
  CvTempStateRoot root_;  // an unregistered unmarshal class is looked up in the registry
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    Custom::calls = Custom::Calls{};
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CvClassFactory::Make(&CvCreator<Custom>::CreateInstance, IID_IClassFactory,
                                   reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(CoRegisterClassObject(kCustomClsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie_), S_OK);
  }
  void TearDown() override {
    CoRevokeClassObject(cookie_);
    CoUninitialize();
  }
  DWORD cookie_ = 0;
};

TEST_F(CustomMarshalTest, UnmarshallerIsTheClassTheObjectNames) {
  ComPtr<IPersist> object = Custom::Make(0x5150);
  ComPtr<IStream> s = NewStream();
  ASSERT_EQ(CoMarshalInterface(s.Get(), IID_IPersist, object.Get(), MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL), S_OK);
  EXPECT_EQ(Custom::calls.unmarshalClass, 1);
  EXPECT_EQ(Custom::calls.marshal, 1);
  ULONG max = 0;
  EXPECT_EQ(CoGetMarshalSizeMax(&max, IID_IPersist, object.Get(), MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL), S_OK);
  EXPECT_GE(max, Position(s.Get())) << "the size bound covers what was written";
  EXPECT_GT(max, sizeof(DWORD)) << "and the header naming the class";

  Rewind(s.Get());
  ComPtr<IPersist> received;
  ASSERT_EQ(CoUnmarshalInterface(s.Get(), IID_IPersist, reinterpret_cast<void**>(&received)), S_OK);
  EXPECT_EQ(Custom::calls.unmarshal, 1);
  EXPECT_NE(received.Get(), object.Get()) << "a new instance of the unmarshal class";
  CLSID id{};
  received->GetClassID(&id);
  EXPECT_EQ(id.Data1, 0x5150u) << "it read what the object wrote";

  Rewind(s.Get());
  EXPECT_EQ(CoReleaseMarshalData(s.Get()), S_OK);
  EXPECT_EQ(Custom::calls.release, 1);
}

TEST_F(CustomMarshalTest, UnregisteredUnmarshalClassFails) {
  ComPtr<IPersist> object = Custom::Make(1);
  ComPtr<IStream> s = NewStream();
  ASSERT_EQ(CoMarshalInterface(s.Get(), IID_IPersist, object.Get(), MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL), S_OK);
  CoRevokeClassObject(std::exchange(cookie_, 0));
  Rewind(s.Get());
  ComPtr<IPersist> received;
  EXPECT_EQ(CoUnmarshalInterface(s.Get(), IID_IPersist, reinterpret_cast<void**>(&received)), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(received.Get(), nullptr);
}

// Every way an interface pointer leaves its apartment hands an object aggregating the free-threaded
// marshaler over as itself, and the object still ends when its holders let go.
TEST(FreeThreadedMarshaler, ObjectReachesOtherApartmentsAsItself) {
  enum Path { kStream, kTableStrong, kGlobalTable };
  struct Case {
    const char* name;
    Path path;
  } cases[] = {{"thread stream", kStream}, {"table-strong packet", kTableStrong}, {"global interface table", kGlobalTable}};
  ComPtr<IGlobalInterfaceTable> git;
  ASSERT_EQ(CvGetGlobalInterfaceTable(IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&git)), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApartmentThread owner, client;
    std::atomic<bool> freed{false};
    ComPtr<IPersist> object = owner.Run([&] { return Agile::Make(&freed); });
    IUnknown* identity = owner.Run([&] {
      ComPtr<IUnknown> unknown;
      object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
      return unknown.Get();
    });
    IUnknown* seen = nullptr;  // what the client got (its reference already dropped)
    switch (c.path) {
      case kStream: {
        ComPtr<IPersist> got = HandOver(owner, client, object.Get(), IID_IPersist);
        seen = client.Run([&] {
          ComPtr<IUnknown> unknown;
          got->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
          got.Reset();
          return unknown.Get();
        });
        break;
      }
      case kTableStrong: {
        ComPtr<IStream> s = NewStream();
        owner.Run([&] {
          EXPECT_EQ(CoMarshalInterface(s.Get(), IID_IPersist, object.Get(), MSHCTX_INPROC, nullptr,
                                       MSHLFLAGS_TABLESTRONG), S_OK);
        });
        seen = client.Run([&] {
          ComPtr<IUnknown> got;
          for (int i = 0; i < 2; ++i) {
            Rewind(s.Get());
            EXPECT_EQ(CoUnmarshalInterface(s.Get(), IID_IUnknown, reinterpret_cast<void**>(&got)), S_OK);
          }
          Rewind(s.Get());
          EXPECT_EQ(CoReleaseMarshalData(s.Get()), S_OK);
          return got.Get();
        });
        break;
      }
      case kGlobalTable: {
        DWORD cookie = owner.Run([&] {
          DWORD k = 0;
          EXPECT_EQ(git->RegisterInterfaceInGlobal(object.Get(), IID_IPersist, &k), S_OK);
          return k;
        });
        seen = client.Run([&] {
          ComPtr<IUnknown> got;
          EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IUnknown, reinterpret_cast<void**>(&got)), S_OK);
          EXPECT_EQ(git->RevokeInterfaceFromGlobal(cookie), S_OK);
          return got.Get();
        });
        break;
      }
    }
    EXPECT_EQ(seen, identity) << "no proxy: the object itself";
    owner.Run([&] { object.Reset(); });
    EXPECT_TRUE(freed) << "no reference left behind";
  }
}

TEST(FreeThreadedMarshaler, StandaloneMarshalerIsTheFreeClass) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(CoCreateFreeThreadedMarshaler(nullptr, &unknown), S_OK);
  ComPtr<IMarshal> marshal;
  ASSERT_EQ(unknown->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
  CLSID clsid{};
  EXPECT_EQ(marshal->GetUnmarshalClass(IID_IUnknown, unknown.Get(), MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &clsid),
            S_OK);
  EXPECT_EQ(clsid, CLSID_InProcFreeMarshaler);
  ComPtr<IMarshal> made;  // the unmarshaller the runtime creates for its packets
  EXPECT_EQ(CoCreateInstance(CLSID_InProcFreeMarshaler, nullptr, CLSCTX_INPROC_SERVER, IID_IMarshal,
                             reinterpret_cast<void**>(&made)), S_OK);
  EXPECT_EQ(CoCreateFreeThreadedMarshaler(nullptr, nullptr), E_INVALIDARG);
  marshal.Reset();
  unknown.Reset();
  made.Reset();
  CoUninitialize();
}

// The standard marshaler as an IMarshal: its packet unmarshals in another apartment as a proxy.
TEST(StandardMarshaler, MarshalsThroughProxies) {
  ApartmentThread owner, client;
  ComPtr<IDispatch> object = owner.Run([] { return Probe::Make(); });
  ComPtr<IStream> s = NewStream();
  owner.Run([&] {
    ComPtr<IMarshal> standard;
    ASSERT_EQ(CoGetStandardMarshal(IID_IDispatch, object.Get(), MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &standard),
              S_OK);
    CLSID clsid{};
    EXPECT_EQ(standard->GetUnmarshalClass(IID_IDispatch, object.Get(), MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL,
                                          &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_StdMarshal);
    EXPECT_EQ(standard->MarshalInterface(s.Get(), IID_IDispatch, object.Get(), MSHCTX_INPROC, nullptr,
                                         MSHLFLAGS_NORMAL), S_OK);
  });
  Rewind(s.Get());
  client.Run([&] {
    ComPtr<IDispatch> proxy;
    ASSERT_EQ(CoUnmarshalInterface(s.Get(), IID_IDispatch, reinterpret_cast<void**>(&proxy)), S_OK);
    EXPECT_NE(proxy.Get(), object.Get());
    EXPECT_EQ(ThreadOf(proxy.Get()), owner.Id());
  });
  owner.Run([&] { object.Reset(); });
}

TEST(MarshalledHresult, RoundTripsAndShortReadFails) {
  ComPtr<IStream> s = NewStream();
  ASSERT_EQ(CoMarshalHresult(s.Get(), E_ACCESSDENIED), S_OK);
  EXPECT_EQ(Position(s.Get()), 4u);
  Rewind(s.Get());
  HRESULT read = S_OK;
  EXPECT_EQ(CoUnmarshalHresult(s.Get(), &read), S_OK);
  EXPECT_EQ(read, E_ACCESSDENIED);
  ComPtr<IStream> cut = Prefix(s.Get(), 2);
  read = S_OK;
  EXPECT_EQ(CoUnmarshalHresult(cut.Get(), &read), STG_E_READFAULT);
  EXPECT_EQ(read, S_OK) << "nothing stored on failure";
}

// Marshalled data cut short: every reader answers STG_E_READFAULT.
TEST_F(CustomMarshalTest, PacketCutShortIsReadFault) {
  ComPtr<IDispatch> standardObject = Probe::Make();
  ComPtr<IPersist> customObject = Custom::Make(9);
  ComPtr<IStream> standard = NewStream();
  ComPtr<IStream> custom = NewStream();
  ASSERT_EQ(CoMarshalInterface(standard.Get(), IID_IDispatch, standardObject.Get(), MSHCTX_INPROC, nullptr,
                               MSHLFLAGS_NORMAL), S_OK);
  ASSERT_EQ(CoMarshalInterface(custom.Get(), IID_IPersist, customObject.Get(), MSHCTX_INPROC, nullptr,
                               MSHLFLAGS_NORMAL), S_OK);
  const ULONG customSize = Position(custom.Get());
  struct Case {
    const char* name;
    IStream* packet;
    ULONG keep;
  } cases[] = {{"empty stream", standard.Get(), 0},
               {"two bytes", standard.Get(), 2},
               {"half a standard packet", standard.Get(), Position(standard.Get()) / 2},
               {"custom header cut", custom.Get(), 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IStream> cut = Prefix(c.packet, c.keep);
    ComPtr<IUnknown> out;
    EXPECT_EQ(CoUnmarshalInterface(cut.Get(), IID_IUnknown, reinterpret_cast<void**>(&out)), STG_E_READFAULT);
    EXPECT_EQ(out.Get(), nullptr);
    Rewind(cut.Get());
    EXPECT_EQ(CoReleaseMarshalData(cut.Get()), STG_E_READFAULT);
  }
  EXPECT_GT(customSize, 8u);
  Rewind(standard.Get());
  EXPECT_EQ(CoReleaseMarshalData(standard.Get()), S_OK);
  Rewind(custom.Get());
  EXPECT_EQ(CoReleaseMarshalData(custom.Get()), S_OK);
}

}  // namespace
