// KsRecoveryLogFile: one recovery log on its way to disk. The log goes only into the folder that the data store's
// configuration names for recovery logs (or a folder below it): a client names the file, and the server must not
// write, replace or remove files anywhere else on its behalf. It is written into a work file beside the log (the
// log's name with the extension ".new") and takes the log's place only when it is complete: the earlier log is
// renamed to the ".old" name, the work file to the log's name, and the earlier log is removed. A log that fails on
// the way leaves the earlier log untouched and no work file.
#pragma once

#include <Base/Types.h>

#include <string>
#include <string_view>

namespace edm {

class KsRecoveryLogFile {
 public:
  KsRecoveryLogFile() = default;
  ~KsRecoveryLogFile();
  KsRecoveryLogFile(const KsRecoveryLogFile&) = delete;
  KsRecoveryLogFile& operator=(const KsRecoveryLogFile&) = delete;

  // Why Place refused a name with E_ACCESSDENIED.
  enum class Refusal {
    kNone,
    kOutside,  // the log would lie outside the folder (or no folder is configured)
    kClosed,   // the folder, or a folder on the way to the log, cannot be entered with the calling identity
  };

  // Places the log name (the platform's path form; a relative name is taken inside folder) below folder.
  // E_INVALIDARG for an empty name, one ending in a separator or whose extension is ".new" or ".old" (any case);
  // E_ACCESSDENIED when no folder is configured, the log would lie outside it, or the folders on the way cannot be
  // entered (Refused says which); the Win32 error as HRESULT when the folder (or the log's own folder) cannot be
  // found.
  HRESULT Place(std::u16string_view folder, const OLECHAR* name);
  Refusal Refused() const { return refusal_; }
  // Whether name (relative: taken inside folder) lies below the folder below by its text alone ("." and ".."
  // applied, links not followed): what can be checked before below exists.
  static bool NamesFileBelow(std::u16string_view folder, std::u16string_view below, const OLECHAR* name);
  // Whether name names its own place (it begins with a separator or a drive) rather than one inside a folder.
  static bool IsRooted(std::u16string_view name);
  // name as it stands: a rooted name as given, any other inside folder ("<folder>/<name>").
  static std::u16string InFolder(std::u16string_view folder, std::u16string_view name);
  // Whether the Linux path path is folder or lies below it, by its text alone.
  static bool Inside(const std::string& path, const std::string& folder);
  // Creates the work file (replacing an earlier one) and writes the header. The Win32 error as HRESULT.
  HRESULT Begin();
  // Writes text (UTF-16) as UTF-8 followed by "\r\n".
  HRESULT WriteLine(std::u16string_view text);
  // Writes the trailer, closes the work file and puts it in the log's place (above). A failure leaves the earlier
  // log in its place (renamed back when it was moved) and removes the work file.
  HRESULT Finish();
  // The Linux path of the log, once placed.
  const std::string& Path() const { return target_; }

  // The exact bytes before and after the commands.
  static const char kHeader[];
  static const char kTrailer[];

 private:
  HRESULT Refuse(Refusal why);
  // hr (an E_ACCESSDENIED of the file system: Refusal::kClosed) passed on.
  HRESULT Refuse(HRESULT hr);
  HRESULT Write(std::string_view bytes);
  HRESULT Flush();
  void Discard();

  std::string target_, work_, old_;
  Refusal refusal_ = Refusal::kNone;
  std::string pending_;
  int fd_ = -1;
};

}  // namespace edm
