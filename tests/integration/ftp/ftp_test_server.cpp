/*
 * Runs a Python FTP server script from the source tree under QProcess and learns its port from the
 * first line the script prints, "PORT n". Both public start variants build the script's arguments
 * and go through start(). finishAndLog reads back the command log that the scripted server wrote,
 * and the destructor kills whatever still runs. Start-up problems fail the running test through
 * gtest assertions, which also return from start() early.
 */
#include "tests/integration/ftp/ftp_test_server.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <gtest/gtest.h>
#include <sstream>

#include "platform/qt/qt_text.h"

namespace pelicarta::test {

FtpTestServer::~FtpTestServer() { kill(); }

void FtpTestServer::kill() {
    // Nothing is done for a server never started or already ended. Otherwise the kill is followed
    // by a bounded wait so the process is reaped.
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
}

void FtpTestServer::start(const std::string& script, const std::vector<std::string>& args) {
    QStringList arguments{pathToQString(sourceDir() + "/tests/servers/" + script)};
    for (const std::string& arg : args) arguments << pathToQString(arg);
    // The script's stderr goes straight to the test's stderr, while stdout stays readable for the
    // port line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    ASSERT_TRUE(process_.waitForStarted(10000)) << "cannot run /usr/bin/python3";
    const QDeadlineTimer deadline(15000);
    // Waits in 200 ms steps for a whole line, failing if 15 s pass or the script exits first.
    while (!process_.canReadLine()) {
        ASSERT_FALSE(deadline.hasExpired()) << script << " did not report its port";
        ASSERT_NE(process_.state(), QProcess::NotRunning) << script << " ended at start (is python3-pyftpdlib installed?)";
        process_.waitForReadyRead(200);
    }
    const QByteArray line = process_.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PORT ")) << line.toStdString();
    // mid(5) skips "PORT "; toInt gives 0 for a non-number, which the next assertion catches.
    port_ = line.mid(5).toInt();
    ASSERT_GT(port_, 0);
}

void FtpTestServer::startPyftpdlib(const std::string& user, const std::string& password, const std::string& home,
                                   const std::vector<std::string>& options) {
    // With port 0, the choice of port is left to the script, which reports it.
    std::vector<std::string> args{"--user", user, "--password", password, "--home", home, "--port", "0"};
    args.insert(args.end(), options.begin(), options.end());
    start("ftp_server.py", args);
}

void FtpTestServer::startScripted(const std::string& script, const TempDir& dir) {
    dir.write("script.txt", script);
    // The log path is kept for finishAndLog.
    logPath_ = dir.file("commands.log");
    start("ftp_scripted.py", {dir.file("script.txt"), logPath_});
}

std::vector<std::string> FtpTestServer::finishAndLog() {
    // EXPECT, not ASSERT: after a timeout the log is still read and returned.
    EXPECT_TRUE(process_.waitForFinished(15000)) << "scripted server did not end";
    std::vector<std::string> lines;
    std::istringstream in(readFile(logPath_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace pelicarta::test
