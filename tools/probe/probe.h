#pragma once
// Shared pieces of pelicarta-probe: the command registry and the output rules.
// Every value goes out as one `name=value` line, in UTF-8 converted from
// Windows-1252; every message the logic shows is a line `message=<text>`.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace pelicarta::probe {

using Args = std::vector<std::string>;
// Returns the exit code: 0, or 2 when the arguments are wrong. The program
// exits with 1 instead of 0 when the operation reported a failure: an error
// or a silent abort left it, or the logic showed a message with an OK button
// (every such message of the logic tells of a failure or a refusal).
using Command = std::function<int(const Args& args)>;

struct Entry {
    std::string usage;
    Command command;
};
std::map<std::string, Entry>& registry();

struct Registration {
    Registration(const char* name, const char* usage, Command command);
};

void printValue(const std::string& name, const std::string& cp1252Value);
// Prints the usage of the running command on stderr and returns 2.
int usageError(const std::string& usage);

// Whether a ProbeUi has shown a message that tells of a failure.
bool failureReported();

// A Ui that prints every message and answers Yes/OK.
class ProbeUi : public Ui {
public:
    MsgResult messageBox(const MessageBoxRequest& request) override;
    void setBusyCursor(bool) override {}
    void processEvents() override {}
};

// Text arguments come from the shell in UTF-8.
std::string argToCp1252(const std::string& utf8);

}  // namespace pelicarta::probe

#define PELICARTA_PROBE_CONCAT2(a, b) a##b
#define PELICARTA_PROBE_CONCAT(a, b) PELICARTA_PROBE_CONCAT2(a, b)
#define PELICARTA_PROBE_COMMAND(name, usage, fn)                                                   \
    static ::pelicarta::probe::Registration PELICARTA_PROBE_CONCAT(probeRegistration_,             \
                                                                   __LINE__)(name, usage, fn)
