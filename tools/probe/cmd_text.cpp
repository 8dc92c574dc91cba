// pelicarta-probe text <rule> <hex bytes>: one text rule on raw Windows-1252 bytes.
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "text/text_rules.h"
#include "tools/probe/probe.h"

namespace pelicarta::probe {
namespace {

// Printed by usageError on every bad argument and registered with the command, so main lists it
// too.
constexpr const char* kUsage =
    "text <RemoveAccents|SingleLine|SpaceToHyphen|CleanName> <hex bytes>";

// Returns the digit's value in either case, or -1 for anything else; for example 'B' lowers to 'b'
// and gives 11.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const int lower = std::tolower(static_cast<unsigned char>(c));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Pairs of hex digits; spaces anywhere between pairs are ignored.
std::optional<std::string> parseHex(const Args& parts) {
    std::string digits;
    for (const auto& part : parts) {
        for (char c : part) {
            if (c == ' ') continue;
            if (hexDigit(c) < 0) return std::nullopt;
            digits += c;
        }
    }
    // An odd number of digits would leave half a byte, so the whole input is rejected rather than
    // padded.
    if (digits.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // For example, "4a" gives 4*16+10 = 74; every digit here already passed the check above,
        // so -1 never reaches this sum.
        bytes += static_cast<char>(hexDigit(digits[i]) * 16 + hexDigit(digits[i + 1]));
    }
    return bytes;
}

// Reading each byte as unsigned char keeps bytes above 0x7f from printing as negative numbers;
// 0xE9 becomes "e9".
std::string toHex(const std::string& bytes) {
    std::string out;
    char pair[3];
    for (unsigned char b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

int runText(const Args& args) {
    // Built once, on the first call; a rule name must match exactly, case included.
    static const std::map<std::string, std::function<std::string(std::string)>> rules = {
        {"RemoveAccents", RemoveAccents},
        {"SingleLine", SingleLine},
        {"SpaceToHyphen", SpaceToHyphen},
        {"CleanName", CleanName},
    };
    // Needs a rule name and at least one hex argument; the later arguments are joined, so "4a 62"
    // and "4a62" give the same bytes.
    if (args.size() < 2) return usageError(kUsage);
    const auto rule = rules.find(args[0]);
    if (rule == rules.end()) return usageError(kUsage);
    const auto bytes = parseHex(Args(args.begin() + 1, args.end()));
    if (!bytes) return usageError(kUsage);
    // The result goes out as hex, so bytes the rule leaves unprintable still show.
    printValue("result", toHex(rule->second(*bytes)));
    return 0;
}

}  // namespace

PELICARTA_PROBE_COMMAND("text", kUsage, runText);

}  // namespace pelicarta::probe
