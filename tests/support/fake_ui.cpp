/*
 * Records each message box and replies from the scripted answers, lets a test act while a box is
 * open or while events are processed, and counts busy-cursor and event calls.
 */
#include "tests/support/fake_ui.h"

namespace pelicarta::test {

MsgResult FakeUi::messageBox(const MessageBoxRequest& request) {
    shown.push_back(request);
    if (whileBoxOpen) {
        messageBoxOpen = true;
        whileBoxOpen(request);
        messageBoxOpen = false;
    }
    // A box with only an Ok button gets Ok without using up a scripted answer.
    if (request.buttons == MsgButtons::Ok) return MsgResult::Ok;
    if (answers.empty()) return MsgResult::Yes;
    const MsgResult answer = answers.front();
    answers.pop_front();
    return answer;
}

void FakeUi::setBusyCursor(bool busy) {
    ++busyCalls;
    busyDepth = busy ? 1 : 0;
}

void FakeUi::processEvents() {
    ++processEventsCalls;
    if (onProcessEvents) onProcessEvents();
}


std::vector<std::string> FakeUi::texts() const {
    std::vector<std::string> out;
    for (const auto& m : shown) out.push_back(m.text);
    return out;
}

}  // namespace pelicarta::test
