// Marshal packets over streams and the conversion of interface pointers that cross with a call.
#include "ApartmentThread.h"

#include <Com/EnumVariant.h>
#include <Com/Streams.h>

#include <gtest/gtest.h>

namespace {

class MarshalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    object = owner.Run([&] { return Probe::Make(&probe); });
  }
  void TearDown() override {
    owner.Run([&] { object.Reset(); });
  }
  // A packet of object written by the owner (a stream positioned at its start).
  ComPtr<IStream> Packet(DWORD flags) {
    return owner.Run([&] {
      ComPtr<IStream> stream;
      EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
      EXPECT_EQ(CoMarshalInterface(stream.Get(), IID_IDispatch, object.Get(), MSHCTX_INPROC, nullptr, flags), S_OK);
      Rewind(stream.Get());
      return stream;
    });
  }
  static void Rewind(IStream* s) {
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
  }
  // Unmarshals on `where`; the proxy's thread answer, or the failure.
  HRESULT UnmarshalAndCall(ApartmentThread& where, IStream* s, DWORD* thread = nullptr) {
    return where.Run([&] {
      Rewind(s);
      ComPtr<IDispatch> d;
      HRESULT hr = CoUnmarshalInterface(s, IID_IDispatch, reinterpret_cast<void**>(&d));
      if (SUCCEEDED(hr) && thread) *thread = ThreadOf(d.Get());
      return hr;
    });
  }
  int Connections() const { return probe->added - probe->released; }

  ApartmentThread owner;
  ApartmentThread client;
  ComPtr<IDispatch> object;
  Probe* probe = nullptr;
};

TEST_F(MarshalTest, NormalPacketUnmarshalsOnce) {
  ComPtr<IStream> s = Packet(MSHLFLAGS_NORMAL);
  EXPECT_EQ(Connections(), 1);
  DWORD thread = 0;
  EXPECT_EQ(UnmarshalAndCall(client, s.Get(), &thread), S_OK);
  EXPECT_EQ(thread, owner.Id());
  EXPECT_EQ(UnmarshalAndCall(client, s.Get()), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(Connections(), 0);  // the proxy that took the packet's connection is gone
  EXPECT_EQ(probe->added.load(), 1);
}

TEST_F(MarshalTest, TableStrongPacketServesUntilReleased) {
  ComPtr<IStream> s = Packet(MSHLFLAGS_TABLESTRONG);
  EXPECT_EQ(UnmarshalAndCall(client, s.Get()), S_OK);
  EXPECT_EQ(UnmarshalAndCall(client, s.Get()), S_OK);
  // In its own apartment the packet gives the object itself.
  EXPECT_TRUE(owner.Run([&] {
    Rewind(s.Get());
    ComPtr<IDispatch> d;
    return CoUnmarshalInterface(s.Get(), IID_IDispatch, reinterpret_cast<void**>(&d)) == S_OK && d.Get() == object.Get();
  }));
  EXPECT_EQ(Connections(), 1);
  EXPECT_EQ(client.Run([&] {
    Rewind(s.Get());
    return CoReleaseMarshalData(s.Get());
  }), S_OK);
  EXPECT_EQ(Connections(), 0);
  EXPECT_EQ(UnmarshalAndCall(client, s.Get()), CO_E_OBJNOTCONNECTED);
}

// A table-weak packet keeps the object only until its first proxy: the object (no IExternalConnection) then
// lives as long as proxies made from the packet do, and the packet serves while one of them lives.
TEST(TableWeakMarshal, ObjectEndsWithItsLastProxy) {
  struct Case {
    const char* name;
    int clients;
  } cases[] = {{"one client", 1}, {"two clients", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApartmentThread owner;
    ApartmentThread clients[2];
    std::atomic<bool> freed{false};
    class Plain : public CvObjectRoot, public IPersist {
     public:
      CV_IUNKNOWN_METHODS
      static const CvInterfaceEntry* Table() {
        static const CvInterfaceEntry table[] = {CvEntry<Plain, IPersist>(), CvEndEntry()};
        return table;
      }
      const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
      HRESULT GetClassID(CLSID* clsid) override {
        *clsid = CLSID_NULL;
        return S_OK;
      }
      ~Plain() { *freed = true; }
      std::atomic<bool>* freed = nullptr;
    };
    ComPtr<IStream> stream = owner.Run([&] {
      ComPtr<IPersist> object;
      CvCreator<Plain>::CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&object));
      static_cast<Plain*>(object.Get())->freed = &freed;
      ComPtr<IStream> s;
      CreateStreamOnHGlobal(nullptr, TRUE, &s);
      EXPECT_EQ(S_OK, CoMarshalInterface(s.Get(), IID_IPersist, object.Get(), MSHCTX_INPROC, nullptr,
                                         MSHLFLAGS_TABLEWEAK));
      return s;
    });
    EXPECT_FALSE(freed) << "the packet keeps the object until its first proxy";
    ComPtr<IPersist> proxies[2];
    for (int i = 0; i < c.clients; ++i) {
      clients[i].Run([&] {
        LARGE_INTEGER zero{};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        EXPECT_EQ(S_OK, CoUnmarshalInterface(stream.Get(), IID_IPersist, reinterpret_cast<void**>(&proxies[i])));
      });
    }
    for (int i = 0; i < c.clients; ++i) {
      EXPECT_FALSE(freed);
      clients[i].Run([&] { proxies[i].Reset(); });
    }
    EXPECT_TRUE(freed) << "freed with its last proxy";
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, clients[0].Run([&] {
      LARGE_INTEGER zero{};
      stream->Seek(zero, STREAM_SEEK_SET, nullptr);
      ComPtr<IPersist> late;
      return CoUnmarshalInterface(stream.Get(), IID_IPersist, reinterpret_cast<void**>(&late));
    }));
  }
}

// A Probe (it counts connections through IExternalConnection) that reports the live instances and the
// connections of all of them.
class CountedProbe : public Probe {
 public:
  CountedProbe() { ++live; }
  ~CountedProbe() override { --live; }
  static ComPtr<IDispatch> Make() {
    ComPtr<IDispatch> out;
    CvCreator<CountedProbe>::CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&out));
    return out;
  }
  DWORD AddConnection(DWORD type, DWORD reserved) override {
    ++connections;
    return Probe::AddConnection(type, reserved);
  }
  DWORD ReleaseConnection(DWORD type, DWORD reserved, BOOL last) override {
    --connections;
    return Probe::ReleaseConnection(type, reserved, last);
  }
  static inline std::atomic<int> live{0};
  static inline std::atomic<int> connections{0};
};

// Unmarshals the stream from its start on `where` and calls the result; the failure, or the thread that
// answered in *thread.
HRESULT UnmarshalFromStart(ApartmentThread& where, IStream* s, DWORD* thread = nullptr) {
  return where.Run([&] {
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ComPtr<IDispatch> d;
    HRESULT hr = CoUnmarshalInterface(s, IID_IDispatch, reinterpret_cast<void**>(&d));
    if (SUCCEEDED(hr) && thread) *thread = ThreadOf(d.Get());
    return hr;
  });
}

// An object that counts its connections decides its end itself: once the proxies made from its table-weak
// packet are gone (their connections ended), the packet still keeps it and serves, until it is released.
TEST(TableWeakMarshal, ObjectCountingConnectionsLivesUntilThePacketIsReleased) {
  const int live = CountedProbe::live;
  ApartmentThread owner, client;
  ComPtr<IStream> stream = owner.Run([] {
    ComPtr<IStream> s;
    CreateStreamOnHGlobal(nullptr, TRUE, &s);
    EXPECT_EQ(S_OK, CoMarshalInterface(s.Get(), IID_IDispatch, CountedProbe::Make().Get(), MSHCTX_INPROC, nullptr,
                                       MSHLFLAGS_TABLEWEAK));
    return s;
  });
  EXPECT_EQ(CountedProbe::connections, 0) << "a table-weak packet is no connection";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    DWORD thread = 0;
    EXPECT_EQ(UnmarshalFromStart(client, stream.Get(), &thread), S_OK);
    EXPECT_EQ(thread, owner.Id());
    EXPECT_EQ(CountedProbe::connections, 0) << "the proxy's connection ended with it";
    EXPECT_EQ(CountedProbe::live, live + 1) << "the packet keeps the object";
  }
  owner.Run([&] {
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(S_OK, CoReleaseMarshalData(stream.Get()));
  });
  EXPECT_EQ(CountedProbe::live, live) << "released with the packet";
}

// A proxy marshalled table-weak keeps nothing alive: the packet serves while the proxy's object is reachable
// through it, and once that proxy is released the object ends and the packet answers CO_E_OBJNOTCONNECTED,
// whether or not the packet was unmarshalled meanwhile.
TEST(TableWeakMarshal, PacketOfAProxyKeepsNothingAlive) {
  for (const bool unmarshalledFirst : {false, true}) {
    SCOPED_TRACE(unmarshalledFirst ? "unmarshalled before the proxy went" : "never unmarshalled");
    const int live = CountedProbe::live;
    ApartmentThread owner, client, third;
    ComPtr<IDispatch> proxy;
    {
      ComPtr<IDispatch> object = owner.Run([] { return CountedProbe::Make(); });
      proxy = HandOver(owner, client, object.Get(), IID_IDispatch);
      owner.Run([&] { object.Reset(); });
    }
    ComPtr<IStream> weak = client.Run([&] {
      ComPtr<IStream> s;
      CreateStreamOnHGlobal(nullptr, TRUE, &s);
      EXPECT_EQ(S_OK, CoMarshalInterface(s.Get(), IID_IDispatch, proxy.Get(), MSHCTX_INPROC, nullptr,
                                         MSHLFLAGS_TABLEWEAK));
      return s;
    });
    if (unmarshalledFirst) {
      DWORD thread = 0;
      EXPECT_EQ(UnmarshalFromStart(third, weak.Get(), &thread), S_OK);
      EXPECT_EQ(thread, owner.Id());
    }
    client.Run([&] { proxy.Reset(); });
    EXPECT_EQ(CountedProbe::live, live) << "the object ends with the proxy that was marshalled";
    EXPECT_EQ(CountedProbe::connections, 0);
    EXPECT_EQ(UnmarshalFromStart(third, weak.Get()), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(client.Run([&] {
      LARGE_INTEGER zero{};
      weak->Seek(zero, STREAM_SEEK_SET, nullptr);
      return CoReleaseMarshalData(weak.Get());
    }), S_OK);
  }
}

TEST_F(MarshalTest, BadArgumentsAndForeignStreams) {
  client.Run([&] {
    ComPtr<IStream> junk;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &junk), S_OK);
    const char bytes[16] = "not a packet";
    junk->Write(bytes, sizeof bytes, nullptr);
    Rewind(junk.Get());
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoUnmarshalInterface(junk.Get(), IID_IDispatch, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CoMarshalInterface(nullptr, IID_IDispatch, object.Get(), 0, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(CoMarshalInterface(junk.Get(), IID_IDispatch, nullptr, 0, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(CoMarshalInterface(junk.Get(), IID_IDispatch, object.Get(), 0, nullptr, 7), E_INVALIDARG);
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(nullptr, IID_IDispatch, &out), E_INVALIDARG);
    EXPECT_EQ(CoDisconnectObject(nullptr, 0), E_INVALIDARG);
  });
  owner.Run([&] {
    ComPtr<IStream> s;
    EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IEnumVARIANT, object.Get(), &s), E_NOINTERFACE);
    EXPECT_EQ(s.Get(), nullptr);
  });
}

TEST_F(MarshalTest, ObjectPassedBackHomeArrivesUnwrapped) {
  ComPtr<IDispatch> proxy = HandOver(owner, client, object.Get(), IID_IDispatch);
  // The callee calls back on its argument: unwrapped, that is a direct call on the owner's thread.
  client.Run([&] {
    VARIANT arg{};
    arg.vt = VT_DISPATCH;
    arg.pdispVal = proxy.Get();
    VARIANT result{};
    ASSERT_EQ(Call(proxy.Get(), kCallBack, &result, &arg, 1), S_OK);
    EXPECT_EQ(result.lVal, static_cast<LONG>(owner.Id()));
  });
  // A proxy handed on to a third apartment talks to the object directly, not through the first proxy.
  ApartmentThread third;
  ComPtr<IDispatch> onward = HandOver(client, third, proxy.Get(), IID_IDispatch);
  client.Run([&] { proxy.Reset(); });
  EXPECT_EQ(third.Run([&] { return ThreadOf(onward.Get()); }), owner.Id());
  third.Run([&] { onward.Reset(); });
  EXPECT_EQ(Connections(), 0);
}

// Interfaces inside arrays cross too: each element of an [out] array (as many as were fetched), each
// interface argument of a long DISPPARAMS list, and interfaces inside SAFEARRAYs.
TEST_F(MarshalTest, InterfacesInsideArraysCross) {
  ComPtr<IEnumVARIANT> remote = owner.Run([&] {
    VARIANT items[2] = {};
    items[0].vt = items[1].vt = VT_DISPATCH;
    items[0].pdispVal = items[1].pdispVal = object.Get();
    ComPtr<IEnumVARIANT> e;
    EXPECT_EQ(CvCreateEnumVariant(items, 2, &e), S_OK);
    return e;
  });
  remote = HandOver(owner, client, remote.Get(), IID_IEnumVARIANT);
  ASSERT_TRUE(remote);
  client.Run([&] {
    VARIANT got[3] = {};
    ULONG fetched = 0;
    ASSERT_EQ(remote->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    for (VARIANT& v : got) {
      if (v.vt != VT_DISPATCH) continue;
      EXPECT_EQ(ThreadOf(v.pdispVal), owner.Id());
      v.pdispVal->Release();
    }
    remote.Reset();
  });
  ComPtr<IDispatch> proxy = HandOver(owner, client, object.Get(), IID_IDispatch);
  client.Run([&] {
    ComPtr<IDispatch> callback = Probe::Make();
    VARIANT args[10] = {};
    for (VARIANT& a : args) a.vt = VT_I4;
    args[9].vt = VT_DISPATCH;
    args[9].pdispVal = callback.Get();
    VARIANT result{};
    EXPECT_EQ(Call(proxy.Get(), kCallBack, &result, args, 10), S_OK);
    EXPECT_EQ(result.lVal, static_cast<LONG>(client.Id()));
    EXPECT_EQ(args[9].pdispVal, callback.Get());  // the caller's array is left as it was

    // A SAFEARRAY of interfaces, in and out.
    VARIANT inArray{};
    inArray.vt = VT_ARRAY | VT_DISPATCH;
    inArray.parray = SafeArrayCreateVector(VT_DISPATCH, 0, 1);
    static_cast<IDispatch**>(inArray.parray->pvData)[0] = callback.Get();
    callback->AddRef();
    EXPECT_EQ(Call(proxy.Get(), kCallBack, &result, &inArray, 1), S_OK);
    EXPECT_EQ(result.lVal, static_cast<LONG>(client.Id()));
    EXPECT_EQ(static_cast<IDispatch**>(inArray.parray->pvData)[0], callback.Get());
    VariantClear(&inArray);
    VARIANT outArray{};
    ASSERT_EQ(Call(proxy.Get(), kMakeArray, &outArray), S_OK);
    ASSERT_EQ(outArray.vt, VT_ARRAY | VT_DISPATCH);
    EXPECT_EQ(ThreadOf(static_cast<IDispatch**>(outArray.parray->pvData)[0]), owner.Id());
    VariantClear(&outArray);
    proxy.Reset();
  });
  EXPECT_EQ(Connections(), 0);
}

}  // namespace
