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

    // Answers for the next question boxes, in order; Yes when none is left.
    std::deque<MsgResult> answers;
    // Called by processEvents (a test can act "during" an operation).
    std::function<void()> onProcessEvents;

    std::vector<MessageBoxRequest> shown;
    std::vector<std::string> texts() const;
    int busyDepth = 0;         // busy minus normal
    int busyCalls = 0;
    int processEventsCalls = 0;
};

}  // namespace pelicarta::test
