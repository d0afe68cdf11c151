// Full-text search of the server's own data store, asked for with the switch "fulltext" (scripts/serve does): the
// data store is searched through the index service of this computer and tells it what each commit changed. An
// administrator's own choice wins: a data store whose switch is set already, on or off, is left as it is.
#pragma once

#include <Base/Types.h>

#include <string>

class VaultDefaultFullText {
 public:
  // Switches full-text search of the installed data store on when it has no switch yet. S_OK when it was
  // switched on, S_FALSE when it kept its own; the registry's failure otherwise.
  static HRESULT SwitchOn(const std::u16string& dataStore);
};
