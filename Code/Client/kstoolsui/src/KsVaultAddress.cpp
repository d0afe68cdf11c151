#include "KsVaultAddress.h"

#include <Base/WideString.h>

std::u16string KsVaultAddress::Text() const {
  std::u16string text = computer.empty() ? dataStore : computer + u"\\" + dataStore;
  if (!vault.empty() && CvICompare(vault, dataStore) != 0) text += u"\\" + vault;
  return text;
}
