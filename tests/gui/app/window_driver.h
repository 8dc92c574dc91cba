#pragma once
// Acts on windows that the code under test shows modal (or shows and waits
// on): a watch polls the visible top-level windows from the event loop and
// acts once, on the first window of the wanted type. A watch that never
// fires fails the test and closes the modal window, so a test cannot hang.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace pelicarta::test {

class WindowDriver {
public:
    ~WindowDriver();

    template <class W>
    void whenShown(std::function<void(W&)> act, bool mustFire = true) {
        watch([](QWidget* w) { return dynamic_cast<W*>(w) != nullptr; },
              [act](QWidget* w) { act(*dynamic_cast<W*>(w)); }, mustFire);
    }
    // How many watches have acted.
    int fired() const { return fired_; }

private:
    void watch(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act,
               bool mustFire);
    std::vector<std::unique_ptr<QTimer>> timers_;
    int fired_ = 0;
};

}  // namespace pelicarta::test
