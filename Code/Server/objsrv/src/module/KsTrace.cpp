#include "KsTrace.h"

#include <Base/CodePage.h>
#include <Base/Errors.h>
#include <Base/WideFormat.h>
#include <Base/WideString.h>
#include <EventLog/EventLog.h>
#include <Files/Files.h>
#include <Registry/Registry.h>
#include <Sync/KernelObject.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const OLECHAR kDebugKey[] = u"Software\\Pellam\\Debug";
constexpr size_t kMaxComponent = 31;
constexpr size_t kMaxLine = 255;
constexpr DWORD kMaxDeviceValueBytes = 512;

enum class Output { Device, Debugger };
enum class DeviceState { NotTried, None, Opened };

struct TraceState {
  DWORD filter = 0;
  OLECHAR component[kMaxComponent + 1] = {};
  Output output = Output::Device;
  bool deviceSettingRead = false;
  DeviceState device = DeviceState::NotTried;
  HANDLE deviceHandle = nullptr;
};

TraceState g_trace;      // guarded by g_traceLock
std::mutex g_traceLock;

// The component's key when it has one, else the base key; null when neither can be opened. The caller closes it.
HKEY OpenTraceKey(const OLECHAR* component) {
  HKEY key = nullptr;
  if (component && *component) {
    std::u16string path = std::u16string(kDebugKey) + u"\\" + component;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) return key;
  }
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDebugKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) return key;
  return nullptr;
}

void ReadDeviceSetting() {
  g_trace.deviceSettingRead = true;
  HKEY key = OpenTraceKey(g_trace.component);
  if (!key) return;
  BYTE data[kMaxDeviceValueBytes + sizeof(OLECHAR)] = {};
  DWORD type = 0;
  DWORD size = kMaxDeviceValueBytes;
  if (RegQueryValueExW(key, u"Device", nullptr, &type, data, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::u16string value(reinterpret_cast<const OLECHAR*>(data), size / sizeof(OLECHAR));
    value.resize(wcsnlen(value.c_str(), value.size()));
    if (CvIEquals(value, u"Window")) g_trace.output = Output::Debugger;
  }
  RegCloseKey(key);
}

// Opens the trace device once per process. The platform's second device (a driver reached by device control)
// does not exist here, so a missing "\\.\MONO" means no device.
void OpenDevice() {
  HANDLE h = CreateFileW(u"\\\\.\\MONO", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    g_trace.device = DeviceState::None;
    return;
  }
  g_trace.device = DeviceState::Opened;
  g_trace.deviceHandle = h;
}

void WriteToDevice(const char* text) {
  if (g_trace.device == DeviceState::NotTried) OpenDevice();
  if (g_trace.device != DeviceState::Opened) return;
  DWORD written = 0;
  WriteFile(g_trace.deviceHandle, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
}

std::string ToAnsi(const OLECHAR* text) {
  int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string out(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), length, nullptr, nullptr);
  out.resize(static_cast<size_t>(length - 1));
  return out;
}

template <class Char>
const Char* FileNameOf(const Char* path) {
  const Char* name = path;
  for (const Char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

}  // namespace

extern "C" void KsTraceInit(const OLECHAR* component) {
  std::lock_guard<std::mutex> lock(g_traceLock);
  HKEY key = OpenTraceKey(component);
  if (!key) return;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueExW(key, u"Filter", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof(value)) {
    g_trace.filter = value;
  }
  RegCloseKey(key);
  wcsncpy_s(g_trace.component, component ? component : u"", _TRUNCATE);
}

extern "C" int KsTraceEnabled(DWORD category, int active) {
  std::lock_guard<std::mutex> lock(g_traceLock);
  return (active && (g_trace.filter & category) == category) ? 0 : 1;
}

extern "C" void KsTraceWriteA(const char* text) {
  if (!text) return;
  std::lock_guard<std::mutex> lock(g_traceLock);
  if (!g_trace.deviceSettingRead) ReadDeviceSetting();
  if (g_trace.output == Output::Debugger) {
    OutputDebugStringA(text);
  } else {
    WriteToDevice(text);
  }
}

extern "C" void KsTraceWriteW(const OLECHAR* text) {
  if (!text) return;
  std::lock_guard<std::mutex> lock(g_traceLock);
  if (!g_trace.deviceSettingRead) ReadDeviceSetting();
  if (g_trace.output == Output::Debugger) {
    OutputDebugStringW(text);
  } else {
    WriteToDevice(ToAnsi(text).c_str());
  }
}

extern "C" void KsTracePrefixA(const char* sourceFile, int line) {
  char prefix[kMaxLine + 1];
  snprintf(prefix, sizeof(prefix), "%-12s(%3d): ", sourceFile ? FileNameOf(sourceFile) : "", line);
  KsTraceWriteA(prefix);
}

extern "C" void KsTracePrefixW(const OLECHAR* sourceFile, int line) {
  OLECHAR prefix[kMaxLine + 1];
  _snwprintf(prefix, kMaxLine, u"%-12s(%3d): ", sourceFile ? FileNameOf(sourceFile) : u"", line);
  prefix[kMaxLine] = 0;
  KsTraceWriteW(prefix);
}

extern "C" void KsTracePrintfA(const char* format, ...) {
  if (!format) return;
  char line[kMaxLine + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  KsTraceWriteA(line);
}

extern "C" void KsTracePrintfW(const OLECHAR* format, ...) {
  if (!format) return;
  OLECHAR line[kMaxLine + 1] = {};
  va_list args;
  va_start(args, format);
  _vsnwprintf(line, kMaxLine, format, args);
  va_end(args);
  line[kMaxLine] = 0;
  KsTraceWriteW(line);
}

void KsTraceResetForTests() {
  std::lock_guard<std::mutex> lock(g_traceLock);
  if (g_trace.device == DeviceState::Opened) CloseHandle(g_trace.deviceHandle);
  g_trace = TraceState{};
}
