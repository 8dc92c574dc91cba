#pragma once
// The main window's controls and actions, found by their object names (the
// names the user's documentation uses). A missing one fails the test.
#include <QLatin1StringView>
#include <QObject>
#include <stdexcept>
#include <string>

namespace pelicarta::test {

template <class T>
T* control(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1StringView(name));
    if (!found) throw std::logic_error(std::string("the window has no ") + name);
    return found;
}

}  // namespace pelicarta::test
