/*
 * Holds the command registry, the shared output helpers and ProbeUi, which prints each message and
 * records whether one told of a failure, so main can turn a command's 0 into exit code 1.
 */
#include "tools/probe/probe.h"

#include <iostream>
#include <map>

#include "text/cp1252.h"

namespace pelicarta::probe {

std::map<std::string, Entry>& registry() {
    // A function-local static exists before the first call, so registrations run from other files'
    // static initialisers find it ready whatever their order.
    static std::map<std::string, Entry> commands;
    return commands;
}

Registration::Registration(const char* name, const char* usage, Command command) {
    // A later registration under the same name replaces the earlier one.
    registry()[name] = {usage, std::move(command)};
}

void printValue(const std::string& name, const std::string& cp1252Value) {
    std::cout << name << '=' << cp1252ToUtf8(cp1252Value) << '\n' << std::flush;
}

int usageError(const std::string& usage) {
    std::cerr << "usage: pelicarta-probe " << usage << '\n';
    return 2;
}

namespace {
bool failureShown = false;
}  // namespace

bool failureReported() { return failureShown; }

MsgResult ProbeUi::messageBox(const MessageBoxRequest& request) {
    printValue("message", request.text);
    // Yes/No/Cancel questions are answered Yes and do not count as a failure; any other set of
    // buttons sets the failure flag.
    if (request.buttons == MsgButtons::YesNoCancel) return MsgResult::Yes;
    failureShown = true;
    return MsgResult::Ok;
}

std::string argToCp1252(const std::string& utf8) { return utf8ToCp1252(utf8); }

}  // namespace pelicarta::probe
