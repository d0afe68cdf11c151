// Publishing a remembered share on the network: when the computer's Server service ("LanmanServer") is not
// running, the administrator may start it first.
#pragma once

#include <KsTools/KsToolsShares.h>

class QWidget;

class ShareStarter {
 public:
  // The share's result (S_OK when shared). A stopped Server service is offered to be started; declining, or
  // cancelling its start, gives the refusal of the share back.
  static HRESULT Start(QWidget* parent, const char16_t* computer, const KS_SHARE_INFO* record);
};
