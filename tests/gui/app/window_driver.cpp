/*
 * Polls the visible top-level windows with one QTimer per watch, acts once on the first match, and
 * fails the test when a required watch times out.
 */
#include "tests/gui/app/window_driver.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace pelicarta::test {

namespace {
constexpr int kPollMs = 5;
// 2000 polls of 5 ms give up after roughly ten seconds.
constexpr int kMaxPolls = 2000;  // a safety bound, not a timing check
}  // namespace

WindowDriver::~WindowDriver() = default;

void WindowDriver::watch(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act,
                         bool mustFire) {
    auto timer = std::make_unique<QTimer>();
    QTimer* t = timer.get();
    auto polls = std::make_shared<int>(0);
    QObject::connect(t, &QTimer::timeout, [this, t, polls, match, act, mustFire] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && match(w)) {
                // The timer stops before act, so a modal window opened by act cannot fire this
                // watch again.
                t->stop();
                ++fired_;
                act(w);
                return;
            }
        }
        if (++*polls < kMaxPolls) return;
        t->stop();
        if (!mustFire) return;
        ADD_FAILURE() << "the expected window was never shown";
        // Closing the modal window lets the blocking call under test return.
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    t->start(kPollMs);
    timers_.push_back(std::move(timer));
}

}  // namespace pelicarta::test
