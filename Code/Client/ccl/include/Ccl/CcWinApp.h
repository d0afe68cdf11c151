// The application object of the library: started by the application's own start-up (InitCcl), it fixes the
// application's names and product registry key, chooses the user-interface language with its language library
// and locale, reads the per-user options, keeps the window profile (placements of dialogs, in the user's registry
// below the product key) and switches on the services the application asks for: the log, the
// inter-communication endpoint and the notifications. ExitInstance undoes them in the opposite order.
//
// The Qt application itself (QApplication) is made by the program before; this object stands beside it. The
// platform's broadcast of the notifications to every window has no counterpart on a Linux desktop: they are
// delivered to this process's listeners (the notification signal).
#pragma once

#include <Ccl/CcAppProfile.h>
#include <Ccl/CcBitArray.h>
#include <Ccl/CcInterCommWnd.h>
#include <Ccl/CcLanguageInfo.h>
#include <Ccl/CcLog.h>

#include <Base/CString.h>
#include <Base/Export.h>
#include <Base/Types.h>

#include <QObject>
#include <QPointer>

class CV_EXPORT CcWinApp : public QObject, public CcAppProfile {
  Q_OBJECT

 public:
  // Start-up flags.
  static constexpr DWORD kNotifications = 0x001;
  static constexpr DWORD kControlContainer = 0x002;
  static constexpr DWORD kKeepLocale = 0x004;
  static constexpr DWORD kOleDebugOptions = 0x008;
  static constexpr DWORD kNoThreadCalls = 0x010;
  static constexpr DWORD kLogging = 0x020;
  static constexpr DWORD kOle = 0x040;
  static constexpr DWORD kOwnResources = 0x080;
  static constexpr DWORD kInterComm = 0x100;
  // Notification values.
  static constexpr LPARAM kStarted = 0x100;
  static constexpr LPARAM kEnded = 0x200;

  explicit CcWinApp(const char16_t* title = nullptr);
  ~CcWinApp() override;

  // The application's object while it lives (null: none).
  static CcWinApp* Current();

  bool InitCcl(const char16_t* name, const char16_t* title, DWORD defaultHelpId, DWORD flags);
  int ExitInstance();
  // Sends the notification (flag 0x001 only); whether it was sent.
  bool BroadcastNotification(LPARAM value);

  // Hooks of the inter-communication endpoint: non-zero handles the record.
  virtual int OnInterComm(const CcInterCommRecord& record);
  virtual int OnInterCommUnhandled(const CcInterCommRecord& record);

  // The window profile: HKCU\Software\<registry key>\<name>\<section>, entry = value.
  QString GetProfileString(const QString& section, const QString& entry, const QString& fallback) override;
  bool WriteProfileString(const QString& section, const QString& entry, const QString& value) override;

  const CString& Name() const { return name_; }
  const CString& Title() const { return title_; }
  void SetTitleText(const CString& text) { titleText_ = text; }
  DWORD Flags() const { return flags_; }
  DWORD DebugMode() const { return debugMode_; }
  DWORD ApplicationId() const { return applicationId_; }
  void SetApplicationId(DWORD id) { applicationId_ = id; }
  DWORD DefaultHelpId() const { return defaultHelpId_; }
  const CcBitArray& Features() const { return features_; }
  CcLog& Log() { return log_; }
  CcInterCommWnd& InterComm() { return interComm_; }
  const CcLanguageInfo& Language() const { return language_; }
  DWORD ApplicationLook() const { return applicationLook_; }
  bool SavesStates() const { return saveStates_; }
  const CString& RegistryKey() const { return registryKey_; }
  HMODULE LanguageLibrary() const { return languageLibrary_; }
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }
  QWidget* MainWindow() const { return mainWindow_; }

 signals:
  void notification(DWORD applicationId, LPARAM value);

 private:
  void logSettingsRecord(DWORD kind);

  CString name_;
  CString title_;
  CString titleText_;
  DWORD flags_ = 0;
  DWORD debugMode_ = 0;
  DWORD applicationId_ = 0;
  DWORD defaultHelpId_ = 0;
  CcBitArray features_{64};
  CcLog log_;
  CcInterCommWnd interComm_;
  CcLanguageInfo language_;
  DWORD applicationLook_ = 2;
  bool notificationRegistered_ = false;
  CString registryKey_;
  bool saveStates_ = true;
  HMODULE languageLibrary_ = nullptr;
  QPointer<QWidget> mainWindow_;
  // Qt's names of the application before InitCcl, given back when the object goes.
  QString previousName_;
  QString previousDisplayName_;
  bool namesTaken_ = false;
};
