/*
 * Builds the day's access code from the upper-cased prefix followed by the day and month, and
 * counts wrong codes so that check() answers accept, try again or refuse.
 */
#include "settings/access_code.h"

#include <utility>

namespace pelicarta {

const char* const kWrongCodeMessage = "Autentica\xE7\xE3o incorreta. Tente novamente.";

std::string accessCodeFor(const std::string& prefix, const LocalDate& date) {
    std::string code;
    // Only ASCII a to z are raised; every other byte passes through unchanged.
    for (const char c : prefix)
        code += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // Prefix "ab" on day 7 of month 3 gives "AB73".
    return code + std::to_string(date.day) + std::to_string(date.month);
}

AccessGate::AccessGate(std::string prefix, Clock& clock, Ui& ui)
    : prefix_(std::move(prefix)), clock_(clock), ui_(ui) {}

AccessGate::Outcome AccessGate::check(const std::string& typed) {
    const bool right = !prefix_.empty() && typed == accessCodeFor(prefix_, clock_.today());
    if (!right) {
        ++attempts_;
        showPlainMessage(ui_, kWrongCodeMessage);
    }
    // The count is tested after it is raised: from start() at 1, the third wrong code makes it 4,
    // shows its message and refuses, and every later check refuses, a right code included.
    if (attempts_ > 3) return Outcome::Refused;
    return right ? Outcome::Accepted : Outcome::TryAgain;
}

}  // namespace pelicarta
