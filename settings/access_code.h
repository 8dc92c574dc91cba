#pragma once
// The access gate in front of the server settings: the day's access code and
// the attempt counter of one Authenticate.
//
// Contract: start() sets the counter to 1; every wrong code adds 1 and shows
// "Autenticação incorreta. Tente novamente."; after any check, a counter above
// 3 closes the gate (the third wrong code shows its message, then closes).
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/ui.h"

namespace pelicarta {

// prefix + day + month, in decimal without leading zeros. The prefix's letters
// are taken in upper case, since the code field forces upper case.
std::string accessCodeFor(const std::string& prefix, const LocalDate& date);

extern const char* const kWrongCodeMessage;

class AccessGate {
public:
    enum class Outcome { Accepted, TryAgain, Refused };

    // An empty prefix means no code is set for this installation: nothing is accepted.
    AccessGate(std::string prefix, Clock& clock, Ui& ui);

    void start() { attempts_ = 1; }
    // Checks a typed code against the code of the current date, case counting.
    Outcome check(const std::string& typed);
    std::int32_t attempts() const { return attempts_; }

private:
    std::string prefix_;
    Clock& clock_;
    Ui& ui_;
    std::int32_t attempts_ = 1;
};

}  // namespace pelicarta
