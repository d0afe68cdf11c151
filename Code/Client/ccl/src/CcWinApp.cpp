#include <Ccl/CcWinApp.h>

#include <Ccl/CcReg.h>
#include <Ccl/Language.h>
#include <Ccl/ProductKey.h>
#include <Ccl/Text.h>

#include <Registry/Registry.h>

#include <QGuiApplication>
#include <QWidget>

namespace {

CcWinApp* g_current = nullptr;

QString Q(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }
CString C(const QString& text) { return CString(reinterpret_cast<const char16_t*>(text.utf16())); }

}  // namespace

CcWinApp::CcWinApp(const char16_t* title) {
  if (title && *title) {
    title_ = title;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::setApplicationDisplayName(Q(title_));
  }
  g_current = this;
  interComm_.onInterComm = [this](const CcInterCommRecord& record) { return OnInterComm(record) != 0; };
  interComm_.onUnhandled = [this](const CcInterCommRecord& record) { return OnInterCommUnhandled(record) != 0; };
  interComm_.notify = [this](int code) { BroadcastNotification(code); };
}

CcWinApp::~CcWinApp() {
  interComm_.notify = nullptr;
  interComm_.Destroy();
  log_.Close();
  if (CcAppProfile::Current() == this) CcAppProfile::SetCurrent(nullptr);
  if (namesTaken_ && QCoreApplication::instance()) {
    QCoreApplication::setApplicationName(previousName_);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::setApplicationDisplayName(previousDisplayName_);
  }
  if (g_current == this) g_current = nullptr;
  if (languageLibrary_ && CcGetAppResourceModule() == languageLibrary_) CcSetAppResourceModule(nullptr);
}

CcWinApp* CcWinApp::Current() { return g_current; }

bool CcWinApp::InitCcl(const char16_t* name, const char16_t* title, DWORD defaultHelpId, DWORD flags) {
  if (!namesTaken_ && QCoreApplication::instance()) {
    namesTaken_ = true;
    previousName_ = QCoreApplication::applicationName();
    previousDisplayName_ = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::applicationDisplayName() : QString();
  }
  flags_ = flags;
  defaultHelpId_ = defaultHelpId;
  name_ = name ? name : u"";
  title_ = title && *title ? CString(title) : CcGetProductName(true);
  if (!title_.IsEmpty() && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    QGuiApplication::setApplicationDisplayName(Q(title_));
  if (registryKey_.IsEmpty()) registryKey_ = CcRegProductKeyPath(false);
  if (!registryKey_.IsEmpty()) {
    const HKEY root = CcGetUILanguage(nullptr);
    CcReg key;
    key.Open(root, (CString(u"Software\\") + registryKey_ + u"\\").GetString());
    CcReadLanguageSettings(key.GetKey(), &language_, 0);
  }
  if (QCoreApplication::instance() && !name_.IsEmpty()) QCoreApplication::setApplicationName(Q(name_));
  CcAppProfile::SetCurrent(this);
  debugMode_ = CcGetDebugMode();
  DWORD saveStates = 1;
  CcReadUserSetting(name_.GetString(), u"SaveStates", &saveStates);
  saveStates_ = saveStates != 0;
  features_.Set(-1, false);
  {
    CcReg user;
    if (user.OpenUserKey()) user.ReadFeatures(&features_);
  }
  if (flags_ & kOwnResources) CcSetResourceModule(nullptr);
  languageLibrary_ = CcLoadLanguageDll(name_.GetString(), nullptr, &language_);
  if (languageLibrary_) CcSetAppResourceModule(languageLibrary_);
  CcSetLocale(language_, (flags_ & kKeepLocale) ? 0 : 9);
  if (flags_ & kNotifications) notificationRegistered_ = true;
  if ((flags_ & kLogging) && log_.Init(name_.GetString())) {
    log_.Print(CC_LOG_HEADER | CC_LOG_INFO, u"");
    logSettingsRecord(CC_LOG_CONNECT);
    log_.Print(CC_LOG_INIT | CC_LOG_INFO, u"%ls starts logging", name_.GetString());
  }
  if (flags_ & kInterComm) interComm_.Create(Q(name_), applicationId_, mainWindow_);
  DWORD look = 2;
  CcReadUserSetting(u"Client", u"ApplicationLook", &look);
  applicationLook_ = look;
  BroadcastNotification(kStarted);
  return true;
}

void CcWinApp::logSettingsRecord(DWORD kind) {
  log_.Print(kind | CC_LOG_INFO, u"Filter=0x%X, Format=%d, Mode=0x%X, File=%ls", log_.filter,
             static_cast<int>(log_.format), log_.mode, log_.file.GetPath().GetString());
}

int CcWinApp::ExitInstance() {
  interComm_.Destroy();
  if ((flags_ & kLogging) && (log_.mode & 0xF)) {
    log_.Print(CC_LOG_FINISH | CC_LOG_INFO, u"%ls ends logging", name_.GetString());
    logSettingsRecord(CC_LOG_DISCONNECT);
    log_.Close();
  }
  BroadcastNotification(kEnded);
  return 0;
}

bool CcWinApp::BroadcastNotification(LPARAM value) {
  if (!(flags_ & kNotifications) || !notificationRegistered_) return false;
  emit notification(applicationId_, value);
  return true;
}

int CcWinApp::OnInterComm(const CcInterCommRecord&) { return 0; }
int CcWinApp::OnInterCommUnhandled(const CcInterCommRecord&) { return 0; }

QString CcWinApp::GetProfileString(const QString& section, const QString& entry, const QString& fallback) {
  CcReg reg;
  const CString path = CString(u"Software\\") + registryKey_ + u"\\" + name_ + u"\\" + C(section);
  CString value;
  if (registryKey_.IsEmpty() || !reg.Open(HKEY_CURRENT_USER, path.GetString()) ||
      !reg.ReadString(reinterpret_cast<const char16_t*>(entry.utf16()), &value))
    return fallback;
  return Q(value);
}

bool CcWinApp::WriteProfileString(const QString& section, const QString& entry, const QString& value) {
  if (registryKey_.IsEmpty()) return false;
  CcReg reg(true);
  const CString path = CString(u"Software\\") + registryKey_ + u"\\" + name_ + u"\\" + C(section);
  return reg.Open(HKEY_CURRENT_USER, path.GetString()) &&
         reg.WriteString(reinterpret_cast<const char16_t*>(entry.utf16()), reinterpret_cast<const char16_t*>(value.utf16()));
}
