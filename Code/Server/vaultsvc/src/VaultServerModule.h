// The server module: one start sequence and one stop sequence for both ways the program runs (as the service
// "DAV_Service" under the service manager, or in the foreground as a local server until it is told to stop).
#pragma once

#include "ApartmentPool.h"
#include "VaultServerLock.h"

#include <Base/Types.h>
#include <Services/Services.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct IKSDataStore;

struct VaultServerOptions {
  bool foreground = false;      // run as a local server, not through the service manager
  bool activated = false;       // started by a client's activation: ends once no client holds any of its objects
  size_t apartments = 0;        // 0: four per processor
  std::u16string dataStore;     // created on the embedded engine when not installed yet (empty: none)
  std::u16string dataFolder;    // its folder (streams/ and data/ below it)
  bool fullText = false;        // that data store searched through this computer's index service (VaultDefaultFullText)
};

class VaultServerModule {
 public:
  static constexpr char16_t kServiceName[] = u"DAV_Service";
  static constexpr DWORD kStartWaitHint = 20000;
  static constexpr DWORD kStopWaitHint = 30000;
  static constexpr DWORD kShortStopWait = 15000;
  static constexpr DWORD kStopSlice = 3200;
  static constexpr DWORD kLongStopWait = 600000;
  // An activated server ends this long after its clients let go of its last object (or after its start, when none
  // came).
  static constexpr DWORD kShutdownTimeout = 5000;

  explicit VaultServerModule(VaultServerOptions options);

  // The whole run: as a service when the AppID names one and the foreground was not asked for, else in the
  // foreground. Returns the process exit status.
  int Main();

  // The start and stop sequences and the message loop between them (the service thread's, or the main
  // thread's in the foreground).
  HRESULT Run();
  HRESULT Start();
  void Loop();
  HRESULT Stop();

  // Ends the message loop of the running thread (a stop control, or a signal in the foreground).
  void RequestStop();

 private:
  static void ServiceMain(DWORD argc, LPWSTR* argv);
  // The two control handlers ("ServiceWin2003Compatibility" chooses the plain one); both act alike.
  static void Handler(DWORD control);
  static DWORD HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);
  void OnControl(DWORD control);
  // Reads "ServiceWin2003Compatibility" (DWORD under <product root>\Server): nonzero selects the plain handler.
  void ReadHandlerChoice();
  // The controls a running service accepts: STOP with SHUTDOWN for the plain handler, else with PRESHUTDOWN.
  DWORD AcceptedControls() const;
  bool NamedAsService() const;
  void Report(DWORD state, DWORD waitHint, DWORD accepted);
  void Checkpoint();
  void SwitchOnFullText();
  void GiveRecoveryFolder();
  HRESULT CreateDefaultDataStore();
  void GiveBackBehaviorList(IKSDataStore* store, const std::u16string& name);
  // Takes the state root for this server (one root, one vault server): S_OK; S_FALSE for a server a client's
  // activation started while another one started or served the root (that one serves the client); else the code
  // of the refusal, said on stderr and in the log.
  HRESULT TakeRoot();
  // Waits for the load threads, then (when they ended in time) for the apartments, up to bound ms in all on
  // *waited. True when both ended in time; a failed wait is kept in *result unless it holds a failure already.
  bool WaitForThreads(DWORD* waited, DWORD bound, HRESULT* result);
  // In an activated run: stops the server once no client has held any of its objects for the shutdown timeout.
  void WatchClients();
  int RunInForeground();
  int RunAsService();

  VaultServerOptions options_;
  HMODULE languageModule_ = nullptr;  // searched before the program for texts; null: none (owned)
  bool plainHandler_ = false;
  VaultServerLock rootLock_;
  bool rootTaken_ = false;  // this process took the root and began its start: only then does it say it stopped
  std::unique_ptr<ApartmentPool> pool_;
  DWORD classCookie_ = 0;
  DWORD repositoryCookie_ = 0;
  DWORD environmentCookie_ = 0;
  DWORD documentCookie_ = 0;
  DWORD documentTypeCookie_ = 0;
  DWORD documentTemplateCookie_ = 0;
  DWORD folderCookie_ = 0;
  DWORD docRefTypeCookie_ = 0;
  DWORD docRefCookie_ = 0;
  DWORD waitingListCookie_ = 0;
  DWORD baselineCookie_ = 0;
  DWORD folderTypeCookie_ = 0;
  DWORD extensionMappingCookie_ = 0;
  DWORD configurableFolderCookie_ = 0;
  DWORD workPackageCookie_ = 0;
  DWORD workListCookie_ = 0;
  DWORD contentIndexSourceCookie_ = 0;
  std::vector<DWORD> clientClassCookies_;  // kVaultClientClasses served to clients
  bool userDatabase_ = false;  // set up at start: shut down at stop
  std::atomic<DWORD> loopThread_{0};
  bool asService_ = false;
  SERVICE_STATUS_HANDLE statusHandle_ = nullptr;
  SERVICE_STATUS status_{};
  DWORD checkpoint_ = 1;
  std::atomic<bool> stopping_{false};
};

// The server's AppID {1D3FA248-553A-4A3D-9E4E-ABE4066B9770}.
inline constexpr char16_t kVaultServerAppId[] = u"{1D3FA248-553A-4A3D-9E4E-ABE4066B9770}";
