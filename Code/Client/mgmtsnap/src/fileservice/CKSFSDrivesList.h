// The vault drives of the managed computer: the drive letters the vault file-system service presents as vault
// contexts, remembered as one value per letter under the service's drive connections. Letters are mapped to and
// unmapped from their vault devices only on the computer the console runs on.
#pragma once

#include "CKSFSList.h"

class CKSFSDrivesList : public CKSFSList {
 public:
  explicit CKSFSDrivesList(CKSTKSFSNode* parent);

  // Whether the managed computer is this computer (only here are letters mapped).
  bool OnThisComputer() const;
  bool IsCommandEnabled(LONG command) const override;

 protected:
  HRESULT ReadItems() override;
  HRESULT ListCommand(LONG command, const NodeContext& context) override;

 private:
  void MapAll(bool map, IConsole* console);
};
