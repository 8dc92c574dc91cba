/*
 * Entry point of the probe tool: looks up the command named by the first argument in the registry
 * that static registrations fill, runs it on the remaining arguments, and maps the outcome to an
 * exit code: 2 for bad usage, 1 for a reported failure or an exception.
 */
#include <iostream>
#include <map>

#include "platform/errors.h"
#include "platform/posix/core_dumps.h"
#include "tools/probe/probe.h"

int main(int argc, char** argv) {
    // The settings commands hold the password in plain.
    pelicarta::disableCoreDumps();
    using namespace pelicarta::probe;
    auto& commands = registry();
    if (argc < 2 || commands.find(argv[1]) == commands.end()) {
        std::cerr << "usage: pelicarta-probe <command> [arguments]\ncommands:\n";
        for (const auto& [name, entry] : commands) std::cerr << "  " << entry.usage << '\n';
        return 2;
    }
    const Args args(argv + 2, argv + argc);
    try {
        const int code = commands[argv[1]].command(args);
        // A command that returned 0 still exits with 1 when a ProbeUi message marked a failure.
        return code == 0 && failureReported() ? 1 : code;
    } catch (const pelicarta::Abort&) {
        return 1;  // the logic already showed its message
    } catch (const std::exception& e) {
        printValue("error", e.what());
        return 1;
    }
}
