// The notification class against a recording content-indexing service registered in this process: what it sends
// and in which order for local and named computers, the one-ID form, the failures that stop it, the held
// connection, the asynchronous call that the object layer starts and never finishes, and the library's
// registration on a temporary state root.
#include "CCINotification.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Registry/Registry.h>
#include <ftindex/FtIndexIds.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

extern "C" HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
extern "C" HRESULT DllCanUnloadNow();
extern "C" HRESULT DllRegisterServer();
extern "C" HRESULT DllUnregisterServer();

namespace {

GUID IdOf(unsigned long n) { return GUID{n, 0x51, 0x6A, {1, 2, 3, 4, 5, 6, 7, 8}}; }

std::string IdText(const GUID& id) { return std::to_string(id.Data1); }

// What the recording service saw (every service object writes here), and how it answers.
struct ServiceLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;
  int made = 0;
  int alive = 0;
  HRESULT setSourceAnswer = S_OK;
  HRESULT notifyAnswer = S_OK;

  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::move(call));
    changed.notify_all();
  }
};
ServiceLog* g_log = nullptr;

class RecordingService final : public CvObjectRoot, public IContentIndexingService {
 public:
  RecordingService() {
    number_ = ++g_log->made;
    ++g_log->alive;
  }
  ~RecordingService() override {
    --g_log->alive;
    g_log->Add("release " + std::to_string(number_));
  }
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<RecordingService, IContentIndexingService>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  HRESULT SetSource(BSTR dataStore, BSTR vaultComputer) override {
    g_log->Add(Who() + "source " + WideToUtf8(dataStore) + " '" + WideToUtf8(vaultComputer) + "'");
    return g_log->setSourceAnswer;
  }
  HRESULT NotifyObject(GUID* id, LONG first, LONG second) override {
    g_log->Add(Who() + "object " + IdText(*id) + " " + std::to_string(first) + " " + std::to_string(second));
    return g_log->notifyAnswer;
  }
  HRESULT NotifyObjects(ULONG count, GUID* ids) override {
    std::string call = Who() + "objects " + std::to_string(count);
    for (ULONG i = 0; i < count; ++i) call += " " + IdText(ids[i]);
    g_log->Add(call);
    return g_log->notifyAnswer;
  }

 private:
  std::string Who() const { return std::to_string(number_) + ":"; }
  int number_ = 0;
};

class CINotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    g_log = &log_;
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(&CvCreator<RecordingService>::CreateInstance, IID_IUnknown,
                                         reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ContentIndexingService, factory.Get(),
                                          CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
    ComPtr<IClassFactory> notifications;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_CINotification, IID_IClassFactory,
                                      reinterpret_cast<void**>(&notifications)));
    ASSERT_EQ(S_OK, notifications->CreateInstance(nullptr, IID_ICINotification,
                                                  reinterpret_cast<void**>(&notification_)));
  }
  void TearDown() override {
    notification_.Reset();
    CoRevokeClassObject(cookie_);
    g_log = nullptr;
    CoUninitialize();
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(log_.mutex);
    return log_.calls;
  }
  HRESULT Notify(const char16_t* machine, const char16_t* user, std::vector<GUID> ids) {
    BStr m(machine), u(user), d(u""), p(u"secret"), c(u"VAULTPC"), s(u"Main");
    return notification_->NotifyObjects(m.Get(), u.Get(), d.Get(), p.Get(), c.Get(), s.Get(),
                                        static_cast<LONG>(ids.size()), ids.data());
  }

  CvTempStateRoot root_;
  ServiceLog log_;
  DWORD cookie_ = 0;
  ComPtr<ICINotification> notification_;
};

// The source and the IDs, for this computer (no vault computer sent) and for a named one (this one by name: the
// vault server's computer is sent); the one-ID form sends what the list form sends with one ID.
TEST_F(CINotificationTest, SendsSourceThenObjects) {
  struct Case {
    const char* name;
    const char16_t* machine;
    const char16_t* user;
    std::vector<GUID> ids;
    std::vector<std::string> calls;
  } cases[] = {
      {"this computer, account ignored", u"", u"someone", {IdOf(1), IdOf(2)},
       {"1:source Main ''", "1:objects 2 1 2"}},
      {"a named computer without an account", u"localhost", u"", {IdOf(3)}, {"1:source Main 'VAULTPC'", "1:objects 1 3"}},
      {"a named computer with an account", u"localhost", u"someone", {IdOf(4), IdOf(5), IdOf(6)},
       {"1:source Main 'VAULTPC'", "1:objects 3 4 5 6"}},
      {"no IDs", u"", u"", {}, {"1:source Main ''", "1:objects 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notification_.Reset();
    log_.calls.clear();
    log_.made = 0;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, DllGetClassObject(CLSID_CINotification, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ICINotification, reinterpret_cast<void**>(&notification_)));
    EXPECT_EQ(S_OK, Notify(c.machine, c.user, c.ids));
    EXPECT_EQ(c.calls, Calls());
  }
  log_.calls.clear();
  log_.made = 0;
  BStr m(u""), u(u""), d(u""), p(u""), comp(u"VAULTPC"), s(u"Main");
  ASSERT_EQ(S_OK, notification_->NotifyObject(m.Get(), u.Get(), d.Get(), p.Get(), comp.Get(), s.Get(), IdOf(9)));
  // The earlier connection goes before the new one is made.
  EXPECT_EQ((std::vector<std::string>{"release 1", "1:source Main ''", "1:objects 1 9"}), Calls());
}

// A failing source stops the notification with its code and keeps the connection; a failing notification gives
// its code; the held connection serves NotifyObjectOnConnection, which without one calls nothing.
TEST_F(CINotificationTest, FailuresAndTheHeldConnection) {
  EXPECT_EQ(E_UNEXPECTED, notification_->NotifyObjectOnConnection(IdOf(1), 7, 8));
  EXPECT_TRUE(Calls().empty());

  log_.setSourceAnswer = E_ACCESSDENIED;
  EXPECT_EQ(E_ACCESSDENIED, Notify(u"", u"", {IdOf(1)}));
  EXPECT_EQ((std::vector<std::string>{"1:source Main ''"}), Calls());
  EXPECT_EQ(S_OK, notification_->NotifyObjectOnConnection(IdOf(2), 7, 8));
  EXPECT_EQ("1:object 2 7 8", Calls().back());

  log_.setSourceAnswer = S_OK;
  log_.notifyAnswer = E_OUTOFMEMORY;
  log_.calls.clear();
  EXPECT_EQ(E_OUTOFMEMORY, Notify(u"", u"", {IdOf(3)}));
  EXPECT_EQ((std::vector<std::string>{"release 1", "2:source Main ''", "2:objects 1 3"}), Calls());
  EXPECT_EQ(1, log_.alive);

  // A connection that cannot be made: nothing held afterwards.
  CoRevokeClassObject(cookie_);
  cookie_ = 0;
  log_.calls.clear();
  EXPECT_TRUE(FAILED(Notify(u"", u"", {IdOf(4)})));
  EXPECT_EQ((std::vector<std::string>{"release 2"}), Calls());
  EXPECT_EQ(E_UNEXPECTED, notification_->NotifyObjectOnConnection(IdOf(5), 0, 0));
  // A negative count is refused before anything is sent.
  BStr m(u""), e(u"");
  EXPECT_EQ(E_INVALIDARG, notification_->NotifyObjects(m.Get(), e.Get(), e.Get(), e.Get(), e.Get(), e.Get(), -1,
                                                       nullptr));
}

// As the object layer calls it: a call object from the class's call factory, Begin with copies of everything, and
// every reference let go at once without Finish; the notification still reaches the service.
TEST_F(CINotificationTest, AsynchronousCallCompletesWithoutFinish) {
  ComPtr<ICallFactory> factory;
  ASSERT_EQ(S_OK, notification_->QueryInterface(IID_ICallFactory, reinterpret_cast<void**>(&factory)));
  ComPtr<IUnknown> refused;
  EXPECT_EQ(E_NOINTERFACE, factory->CreateCall(IID_ICINotification, nullptr, IID_IUnknown, &refused));
  {
    ComPtr<AsyncICINotification> call;
    ASSERT_EQ(S_OK, factory->CreateCall(IID_AsyncICINotification, nullptr, IID_AsyncICINotification,
                                        reinterpret_cast<IUnknown**>(&call)));
    std::vector<GUID> ids = {IdOf(11), IdOf(12)};
    BStr m(u""), u(u""), d(u""), p(u""), c(u"VAULTPC"), s(u"Main");
    ASSERT_EQ(S_OK, call->Begin_NotifyObjects(m.Get(), u.Get(), d.Get(), p.Get(), c.Get(), s.Get(), 2, ids.data()));
    ids.assign(2, IdOf(0));  // the caller's list is its own again as soon as Begin returns
  }
  factory.Reset();
  notification_.Reset();
  // The running call holds the notification object until it is done, which releases the connection last.
  std::unique_lock<std::mutex> lock(log_.mutex);
  ASSERT_TRUE(log_.changed.wait_for(lock, std::chrono::seconds(60), [this] { return log_.calls.size() >= 3; }));
  EXPECT_EQ((std::vector<std::string>{"1:source Main ''", "1:objects 2 11 12", "release 1"}), log_.calls);
}

// Finish waits for the outcome and returns it; a second Begin on the same call is refused.
TEST_F(CINotificationTest, FinishReturnsTheOutcome) {
  log_.setSourceAnswer = E_ACCESSDENIED;
  ComPtr<ICallFactory> factory;
  ASSERT_EQ(S_OK, notification_->QueryInterface(IID_ICallFactory, reinterpret_cast<void**>(&factory)));
  ComPtr<AsyncICINotification> call;
  ASSERT_EQ(S_OK, factory->CreateCall(IID_AsyncICINotification, nullptr, IID_AsyncICINotification,
                                      reinterpret_cast<IUnknown**>(&call)));
  EXPECT_EQ(E_UNEXPECTED, call->Finish_NotifyObject());
  BStr m(u""), e(u""), s(u"Main");
  ASSERT_EQ(S_OK, call->Begin_NotifyObject(m.Get(), e.Get(), e.Get(), e.Get(), e.Get(), s.Get(), IdOf(1)));
  EXPECT_EQ(E_UNEXPECTED, call->Begin_NotifyObject(m.Get(), e.Get(), e.Get(), e.Get(), e.Get(), s.Get(), IdOf(2)));
  EXPECT_EQ(E_ACCESSDENIED, call->Finish_NotifyObject());
  EXPECT_EQ((std::vector<std::string>{"1:source Main ''"}), Calls());
}

bool KeyExists(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A client that locks the class object keeps the library loaded, with no object of it alive.
TEST_F(CINotificationTest, ALockedClassObjectKeepsTheLibraryLoaded) {
  notification_.Reset();
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_CINotification, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  ASSERT_EQ(S_OK, factory->LockServer(TRUE));
  factory.Reset();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_CINotification, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
}

// Registration makes the class creatable by ID and ProgID and links the two interfaces; unregistration removes
// what is the library's own and leaves the shared keys.
TEST_F(CINotificationTest, RegistrationAndUnregistration) {
  const std::u16string clsid = u"CLSID\\{ED05033B-EBAB-4941-BDE7-B83A2D055BC2}";
  const std::u16string sync = u"Interface\\{CAD98D16-CE1A-4BF2-8468-1CB4ACDC6B97}";
  const std::u16string async = u"Interface\\{D1CFEC58-53B1-424F-BCCB-85BB4F8AB207}";
  const std::u16string appId = u"AppID\\{3E7FAE0B-8953-4B7E-B8FB-E51ACCDDD8BD}";
  ASSERT_EQ(S_OK, DllRegisterServer());
  for (const std::u16string& key : {clsid + u"\\InprocServer32", sync + u"\\AsynchronousInterface",
                                    async + u"\\SynchronousInterface", appId, std::u16string(u"AppID\\idxsignal.DLL"),
                                    std::u16string(u"idxsignal.CINotification\\CurVer")}) {
    EXPECT_TRUE(KeyExists(key)) << WideToUtf8(key);
  }
  CLSID byName{};
  EXPECT_EQ(S_OK, CLSIDFromProgID(u"idxsignal.CINotification", &byName));
  EXPECT_EQ(CLSID_CINotification, byName);

  ASSERT_EQ(S_OK, DllUnregisterServer());
  for (const std::u16string& key : {std::u16string(u"AppID"), std::u16string(u"Interface"), std::u16string(u"CLSID"),
                                    sync, async}) {
    EXPECT_TRUE(KeyExists(key)) << WideToUtf8(key);
  }
  for (const std::u16string& key : {clsid, sync + u"\\AsynchronousInterface", async + u"\\SynchronousInterface",
                                    appId, std::u16string(u"AppID\\idxsignal.DLL"),
                                    std::u16string(u"idxsignal.CINotification"),
                                    std::u16string(u"idxsignal.CINotification.1")}) {
    EXPECT_FALSE(KeyExists(key)) << WideToUtf8(key);
  }
}

}  // namespace
