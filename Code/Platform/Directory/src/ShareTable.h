// ShareTable: the records of the share table in shares/shares.db under the state root. Each call opens the
// database, does its work in one statement and closes it again, so several processes share the table safely.
#pragma once

#include <Base/Types.h>

#include <string>
#include <vector>

namespace cvdir {

struct ShareRecord {
  std::u16string name;
  DWORD type = 0;
  std::u16string remark;
  DWORD permissions = 0;
  DWORD maxUses = 0;
  DWORD currentUses = 0;
  std::u16string path;
  std::vector<BYTE> security;  // self-relative descriptor; empty for none
};

class ShareTable {
 public:
  // Every stored share in the order of addition.
  static DWORD List(std::vector<ShareRecord>* shares);
  // The share of that name (without case); NERR_NetNameNotFound when none.
  static DWORD Find(const std::u16string& name, ShareRecord* share);
  // NERR_DuplicateShare when the name is taken.
  static DWORD Add(const ShareRecord& share);
  // NERR_NetNameNotFound when none.
  static DWORD Remove(const std::u16string& name);
};

}  // namespace cvdir
