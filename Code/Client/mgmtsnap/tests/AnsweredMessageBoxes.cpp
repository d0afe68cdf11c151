#include "AnsweredMessageBoxes.h"

#include "SnapinMessageBox.h"

#include <Base/CString.h>
#include <Base/Utf.h>

void AnsweredMessageBoxes::Start() {
  SnapinMessageBox::SetAnswer([this](const CString& text, UINT style) {
    texts.push_back(WideToUtf8(text.GetString()));
    styles.push_back(style);
    if (answers.empty()) return kIdOk;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
}

void AnsweredMessageBoxes::Stop() { SnapinMessageBox::SetAnswer(nullptr); }
