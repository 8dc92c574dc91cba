// The connection check's word on a refused certificate: the certificate's
// own text, with its advice said once, as a row's error says it.
#include "transfer/connection_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/ftp/ftp_certificate_check.h"
#include "transfer/failure_text.h"

namespace pelicarta {
namespace {

// A server whose certificate the client judges as the real one does.
class CertificateFtp : public FtpClient {
public:
    CertificateFtp(TlsPeer peer, std::map<std::string, std::string> trusted)
        : peer_(std::move(peer)), trusted_(std::move(trusted)) {}
    void setWorkHandler(WorkHandler) override {}
    void connect(const std::string& host, const std::string&, const std::string&) override {
        try {
            checkCertificate(host, peer_, trusted_);
        } catch (const FtpCertificateError& e) {
            refusal = e.what();
            throw;
        }
    }
    bool connected() override { return false; }
    void disconnect() override {}
    void changeDir(const std::string&) override {}
    void makeDir(const std::string&) override {}
    void put(const std::string&, const std::string&) override {}

    std::string refusal;

private:
    TlsPeer peer_;
    std::map<std::string, std::string> trusted_;
};

class NoSite : public HttpClient {
public:
    std::string get(const std::string&) override { return {}; }
    void disconnect() override {}
};

// Times `word` stands in `text`, ignoring ASCII case.
int timesIn(std::string text, std::string word) {
    for (std::string* s : {&text, &word})
        for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string& lower = text;
    int n = 0;
    for (auto at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) ++n;
    return n;
}

TEST(ConnectionCheck, ARefusedCertificateGivesItsAdviceOnce) {
    const std::string fingerprint = normalFingerprint(std::string(64, 'B'));
    struct Case {
        const char* what;
        std::map<std::string, std::string> trusted;
        std::vector<std::string> advice;  // the ways of saying what to do
    };
    const Case cases[] = {
        {"not trusted", {}, {"confie", "confiar neste"}},
        {"changed", {{"ftp.example", std::string(64, 'A')}}, {"confirme com o provedor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CertificateFtp ftp({fingerprint, CertificateProblem::SelfSigned}, c.trusted);
        NoSite site;
        TConexao conexao;
        conexao.Seguranca = ConnectionSecurity::ExplicitFtps;
        const std::vector<CheckStep> steps =
            checkConnection(ftp, site, {"u", "p", "ftp.example", "/f", "http://s/"}, conexao,
                            {"g.php", "i", "f", "t"});
        ASSERT_FALSE(steps.empty());
        const CheckStep& step = steps.front();
        EXPECT_EQ(step.step, "servidor");
        EXPECT_FALSE(step.ok);
        EXPECT_EQ(step.fingerprint, fingerprint);
        EXPECT_EQ(step.message, ftp.refusal) << "the words of a row's error";
        EXPECT_EQ(timesIn(step.message, fingerprint), 1);
        int advice = 0;
        for (const std::string& words : c.advice) advice += timesIn(step.message, words);
        EXPECT_EQ(advice, 1) << step.message;
    }
}

}  // namespace
}  // namespace pelicarta
