// Where the database server's programs are: Debian's PostgreSQL packages install each major version's programs in
// a folder of its own, /usr/lib/postgresql/<major>/bin, and several versions live side by side during an upgrade.
// Callers take the newest that holds the program they run: a client program (pg_dump) must not be older than the
// server it reads, and a server made for tests should be the newest installed.
#pragma once

#include <Base/Export.h>

#include <string>

CV_BEGIN_EXPORTS

inline constexpr char kCvPostgresProgramsRoot[] = "/usr/lib/postgresql";

// "<root>/<major>/bin/" (with its trailing '/') of the highest major version whose bin folder holds program as a
// file; "" when there is none. Versions compare as numbers ("9.6" < "10" < "16"); a folder whose name is not a
// version number is passed over.
std::string CvNewestPostgresBinFolder(const std::string& program, const std::string& root = kCvPostgresProgramsRoot);

CV_END_EXPORTS
