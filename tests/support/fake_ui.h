#pragma once
// A Ui for tests: records every message box and answers from a script.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace pelicarta::test {

class FakeUi : public Ui {
public:
    MsgResult messageBox(const MessageBoxRequest& request) override;
    void setBusyCursor(bool busy) override;
    void processEvents() override;
    bool modalOpen() override { return modal || messageBoxOpen; }

    // Answers for the next question boxes, in order; Yes when none is left.
    std::deque<MsgResult> answers;
    // Called by processEvents (a test can act "during" an operation).
    std::function<void()> onProcessEvents;

    // A modal box or dialog the test holds open.
    bool modal = false;
    // Called while a message box is "open" (modalOpen() is true meanwhile):
    // a test can turn the loop inside it, as Qt's box does.
    std::function<void(const MessageBoxRequest&)> whileBoxOpen;
    bool messageBoxOpen = false;

    std::vector<MessageBoxRequest> shown;
    std::vector<std::string> texts() const;
    int busyDepth = 0;  // busy minus normal
    int busyCalls = 0;
    int processEventsCalls = 0;
};

}  // namespace pelicarta::test
