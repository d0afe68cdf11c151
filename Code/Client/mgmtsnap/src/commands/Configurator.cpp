#include "Configurator.h"

#include "SnapinStrings.h"

#include <Ksl/ClientKind.h>

#include <Base/Errors.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>

namespace {

// The client kind of the configuration program.
constexpr DWORD kConfiguratorKind = 32;
constexpr char16_t kProgramName[] = u"Configurator.exe";

QString Value(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

}  // namespace

CString Configurator::ProgramPath() {
  const CString client = KSL::GetClientExePath(kConfiguratorKind);
  if (!client.IsEmpty()) return client;
  const QFileInfo module(QString::fromUtf16(SnapinModulePath().GetString()));
  if (module.fileName().isEmpty()) return CString(kProgramName);
  const QString beside = module.absoluteDir().filePath(QString::fromUtf16(kProgramName));
  return CString(reinterpret_cast<const char16_t*>(beside.utf16()));
}

QStringList Configurator::Arguments(const char16_t* computer, const char16_t* dataStore, const char16_t* section) {
  return {QStringLiteral("/M=") + Value(computer), QStringLiteral("/D=") + Value(dataStore),
          QStringLiteral("/S=") + Value(section)};
}

HRESULT Configurator::Start(QWidget*, const char16_t* computer, const char16_t* dataStore, const char16_t* section) {
  const QString program = QString::fromUtf16(ProgramPath().GetString());
  if (!QProcess::startDetached(program, Arguments(computer, dataStore, section)))
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return S_OK;
}
