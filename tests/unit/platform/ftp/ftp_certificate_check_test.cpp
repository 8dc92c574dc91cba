/*
 * Table test for checkCertificate. A certificate the system verified passes whatever the trusted
 * map holds. Otherwise it passes only when the host's entry holds the same fingerprint. Each
 * refusal throws FtpCertificateError carrying the fingerprint, the host as given and a reason text
 * that depends on the problem. changed is set when the host already had a different or unreadable
 * trusted value.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "platform/ftp/ftp_certificate_check.h"

namespace pelicarta {
namespace {

const std::string kFp = "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:"
                        "88:99:AA:BB:CC:DD:EE:FF";
const std::string kOther = "FF:EE:DD:CC:BB:AA:99:88:77:66:55:44:33:22:11:00:FF:EE:DD:CC:BB:AA:99:"
                           "88:77:66:55:44:33:22:11:00";

// inText is only looked for when accepted is false; changed is the flag the thrown error must
// carry.
struct Case {
    const char* name;
    CertificateProblem problem;
    std::map<std::string, std::string> trusted;
    bool accepted;
    bool changed;
    std::string inText;  // Windows-1252
};

// Makes gtest print the case name rather than the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Judge : public testing::TestWithParam<Case> {};

TEST_P(Judge, AcceptsOrRefusesShowingTheFingerprint) {
    const Case& c = GetParam();
    // Every case presents the same fingerprint kFp; only the problem and the trusted map vary.
    const TlsPeer peer{kFp, c.problem};
    if (c.accepted) {
        EXPECT_NO_THROW(checkCertificate("ftp.Exemplo.com.br", peer, c.trusted));
        return;
    }
    try {
        checkCertificate("ftp.Exemplo.com.br", peer, c.trusted);
        // FAIL returns, so a wrongly accepted certificate skips the checks on the error.
        FAIL() << "accepted";
    } catch (const FtpCertificateError& e) {
        const std::string text = e.what();
        EXPECT_EQ(e.fingerprint(), kFp);
        EXPECT_EQ(e.changed(), c.changed);
        EXPECT_NE(text.find(kFp), std::string::npos) << text;
        EXPECT_NE(text.find("ftp.Exemplo.com.br"), std::string::npos) << text;
        EXPECT_NE(text.find(c.inText), std::string::npos) << text;
    }
}

// The trusted host "FTP.exemplo.com.br" matches "ftp.Exemplo.com.br", so host names compare in any
// case. Trusted values are brought to normal form first, so a lower-case fingerprint without
// colons matches. A value that cannot be, like "abc", counts as a change and is quoted in the
// text.
INSTANTIATE_TEST_SUITE_P(
    Table, Judge,
    testing::Values(
        Case{"SystemChecked", CertificateProblem::None, {}, true, false, ""},
        // a certificate that checks needs no fingerprint, even after a change
        Case{"SystemCheckedAfterATrustedOne",
             CertificateProblem::None,
             {{"ftp.exemplo.com.br", kOther}},
             true,
             false,
             ""},
        Case{"SelfSigned", CertificateProblem::SelfSigned, {}, false, false, "\xE9 autoassinado"},
        Case{"UnknownIssuer",
             CertificateProblem::UnknownIssuer,
             {},
             false,
             false,
             "autoridade reconhecida"},
        Case{"OtherName", CertificateProblem::HostNameMismatch, {}, false, false, "outro nome"},
        Case{"Expired", CertificateProblem::Expired, {}, false, false, "vencido"},
        Case{"NotYetValid",
             CertificateProblem::NotYetValid,
             {},
             false,
             false,
             "ainda n\xE3o \xE9 v\xE1lido"},
        Case{"Unverifiable",
             CertificateProblem::Other,
             {},
             false,
             false,
             "n\xE3o p\xF4"
             "de ser verificado"},
        Case{"TrustedHostNameInAnyCase",
             CertificateProblem::SelfSigned,
             {{"FTP.exemplo.com.br", kFp}},
             true,
             false,
             ""},
        Case{"TrustedWithoutColons",
             CertificateProblem::SelfSigned,
             {{"ftp.exemplo.com.br",
               "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"}},
             true,
             false,
             ""},
        Case{"TrustedForAnotherHost",
             CertificateProblem::SelfSigned,
             {{"ftp.outro.com.br", kFp}},
             false,
             false,
             "confie nela"},
        Case{"Changed",
             CertificateProblem::SelfSigned,
             {{"ftp.exemplo.com.br", kOther}},
             false,
             true,
             "ATEN\xC7\xC3O: o certificado do servidor FTP ftp.Exemplo.com.br MUDOU"},
        Case{"ChangedNamesTheOldOne",
             CertificateProblem::SelfSigned,
             {{"ftp.exemplo.com.br", kOther}},
             false,
             true,
             kOther},
        Case{"TrustedValueUnreadable",
             CertificateProblem::SelfSigned,
             {{"ftp.exemplo.com.br", "abc"}},
             false,
             true,
             "confiada: abc"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelicarta
