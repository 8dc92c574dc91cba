#pragma once
// A window-less Ui: answers Yes to the run's confirmation and records any
// other box. The run itself never processes events (the loop the benchmark
// turns does); a command that does is counted as UI.
#include <QCoreApplication>
#include <string>
#include <vector>

#include "bench/run/phase_clock.h"
#include "platform/ui.h"

namespace pelicarta::bench {

class CountingUi : public Ui {
public:
    explicit CountingUi(PhaseClock& clock) : clock_(clock) {}

    MsgResult messageBox(const MessageBoxRequest& request) override {
        if (request.buttons == MsgButtons::YesNoCancel) return MsgResult::Yes;
        boxes.push_back(request.text);
        return MsgResult::Ok;
    }
    void setBusyCursor(bool) override {}
    void processEvents() override {
        PhaseScope scope(clock_, Phase::Ui);
        ++calls;
        QCoreApplication::processEvents();
    }

    long calls = 0;
    std::vector<std::string> boxes;

private:
    PhaseClock& clock_;
};

}  // namespace pelicarta::bench
