/*
 * A small state machine. feed() gathers bytes into line_ up to each LF, endLine() adds the
 * finished line to current_ and moves a complete reply to done_, and take() pops replies from
 * done_ in arrival order. fail() keeps its text in failure_ and empties every buffer, so later
 * feed() calls throw that same text until reset().
 */
#include "platform/ftp/ftp_reply_reader.h"

namespace pelicarta {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The code of a reply's first line, or -1 when the line does not start with one.
int leadingCode(const std::string& line) {
    // Three digits, then a space, a hyphen or the line end: "220 Ready" and a bare "220" give 220,
    // while "2200" gives -1.
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2])) return -1;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-') return -1;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// Printable form of a bad line's start, for the error text.
std::string quoteStart(const std::string& line) {
    std::string out;
    // At most 16 bytes, with control bytes shown as \xNN, so the error text stays short and
    // printable.
    for (std::size_t i = 0; i < line.size() && i < 16; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

void FtpReplyReader::feed(std::string_view bytes) {
    if (!failure_.empty()) throw FtpReplyFormatError(failure_);
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lf);
        // A CR may still follow in the piece, so allow one byte over the bound.
        if (line_.size() + piece.size() > limits_.maxLineBytes + 1)
            fail("Linha de resposta FTP maior que " + std::to_string(limits_.maxLineBytes) +
                 " bytes");
        line_.append(piece);
        if (lf == std::string_view::npos) return;
        bytes.remove_prefix(lf + 1);
        endLine();
    }
}

void FtpReplyReader::endLine() {
    // Only one CR is dropped. The length is checked again without it, because feed allowed one
    // byte over the limit.
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (line_.size() > limits_.maxLineBytes)
        fail("Linha de resposta FTP maior que " + std::to_string(limits_.maxLineBytes) + " bytes");
    std::string line = std::move(line_);
    line_.clear();
    if (current_.lines.empty()) {
        const int code = leadingCode(line);
        if (code < 0) fail("Resposta FTP inv\xE1lida: \"" + quoteStart(line) + "\"");
        const bool multiLine = line.size() > 3 && line[3] == '-';
        current_.code = code;
        current_.lines.push_back(std::move(line));
        if (!multiLine) {
            done_.push_back(std::move(current_));
            current_ = FtpReply{};
        }
        return;
    }
    // A reply may hold maxLines lines; the next line after that fails.
    if (current_.lines.size() >= limits_.maxLines)
        fail("Resposta FTP com mais de " + std::to_string(limits_.maxLines) + " linhas");
    // A closing line must repeat the first line's three characters and have a space at index 3, so
    // a bare "220" does not close a reply. Inner lines starting with another code, or with a
    // hyphen, stay part of the reply.
    const bool last =
        line.size() >= 4 && line[3] == ' ' && line.compare(0, 3, current_.lines.front(), 0, 3) == 0;
    current_.lines.push_back(std::move(line));
    if (last) {
        done_.push_back(std::move(current_));
        current_ = FtpReply{};
    }
}

std::optional<FtpReply> FtpReplyReader::take() {
    if (done_.empty()) return std::nullopt;
    FtpReply reply = std::move(done_.front());
    done_.pop_front();
    return reply;
}

// The only way out of the failed state.
void FtpReplyReader::reset() {
    line_.clear();
    current_ = FtpReply{};
    done_.clear();
    failure_.clear();
}

void FtpReplyReader::fail(const std::string& text) {
    failure_ = text;
    line_.clear();
    current_ = FtpReply{};
    done_.clear();
    throw FtpReplyFormatError(text);
}

}  // namespace pelicarta
