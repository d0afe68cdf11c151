#include "ConfigWire.h"

#include <Base/Utf.h>

void AddConfig(WireMessage* message, const ServiceConfig& config) {
  message->Add(WideToUtf8(config.name)).Add(config.type).Add(config.start).Add(config.errorControl);
  message->Add(WideToUtf8(config.imagePath)).Add(WideToUtf8(config.displayName));
  message->Add(WideToUtf8(config.description)).Add(WideToUtf8(config.objectName));
  for (const auto& dependency : config.dependOn) message->Add(WideToUtf8(dependency));
}

ServiceConfig ConfigFrom(const WireMessage& message, size_t first) {
  ServiceConfig config;
  config.name = Utf8ToWide(message.Text(first));
  config.type = message.Number(first + 1);
  config.start = message.Number(first + 2);
  config.errorControl = message.Number(first + 3);
  config.imagePath = Utf8ToWide(message.Text(first + 4));
  config.displayName = Utf8ToWide(message.Text(first + 5));
  config.description = Utf8ToWide(message.Text(first + 6));
  config.objectName = Utf8ToWide(message.Text(first + 7));
  for (size_t i = first + 8; i < message.Size(); ++i) config.dependOn.push_back(Utf8ToWide(message.Text(i)));
  return config;
}

void AddStatus(WireMessage* message, const SERVICE_STATUS_PROCESS& status) {
  message->Add(status.dwServiceType).Add(status.dwCurrentState).Add(status.dwControlsAccepted);
  message->Add(status.dwWin32ExitCode).Add(status.dwServiceSpecificExitCode).Add(status.dwCheckPoint);
  message->Add(status.dwWaitHint).Add(status.dwProcessId).Add(status.dwServiceFlags);
}

SERVICE_STATUS_PROCESS StatusFrom(const WireMessage& message, size_t first) {
  SERVICE_STATUS_PROCESS status{};
  DWORD* fields[kStatusFields] = {&status.dwServiceType,      &status.dwCurrentState, &status.dwControlsAccepted,
                                  &status.dwWin32ExitCode,    &status.dwServiceSpecificExitCode,
                                  &status.dwCheckPoint,       &status.dwWaitHint,     &status.dwProcessId,
                                  &status.dwServiceFlags};
  for (size_t i = 0; i < kStatusFields; ++i) *fields[i] = message.Number(first + i);
  return status;
}
