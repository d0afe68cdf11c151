// The "&" marks of a control's or menu item's text: the character after one is its access key, "&&" stands for
// the "&" itself.
#pragma once

#include <QString>

// The text as it reads: each mark gone, "&&" read as one "&", a lone "&" at the end dropped.
QString CcWithoutMnemonics(const QString& text);
