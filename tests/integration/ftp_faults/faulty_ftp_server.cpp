/*
 * Starts tests/servers/ftp_faulty.py with a fault point, an action and a log path in dir_, then
 * reads its port from the script's first stdout line, "PORT n". The destructor kills and reaps the
 * process if it still runs. Start-up problems fail the test through gtest assertions.
 */
#include "tests/integration/ftp_faults/faulty_ftp_server.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <gtest/gtest.h>

#include "platform/qt/qt_text.h"

namespace pelicarta::test {

FaultyFtpServer::~FaultyFtpServer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
}

void FaultyFtpServer::start(const std::string& point, const std::string& action) {
    const QStringList arguments{pathToQString(sourceDir() + "/tests/servers/ftp_faulty.py"), toQString(point),
                                toQString(action), pathToQString(dir_.file("server.log"))};
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    ASSERT_TRUE(process_.waitForStarted(10000)) << "cannot run /usr/bin/python3";
    const QDeadlineTimer deadline(15000);
    // Polls in 200 ms steps until a whole line can be read, failing at 15 s or when the script
    // exits.
    while (!process_.canReadLine()) {
        ASSERT_FALSE(deadline.hasExpired()) << "ftp_faulty.py did not report its port";
        ASSERT_NE(process_.state(), QProcess::NotRunning) << "ftp_faulty.py ended at start";
        process_.waitForReadyRead(200);
    }
    const QByteArray line = process_.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PORT ")) << line.toStdString();
    // mid(5) skips "PORT "; a non-number gives 0, which ASSERT_GT rejects.
    port_ = line.mid(5).toInt();
    ASSERT_GT(port_, 0);
}

}  // namespace pelicarta::test
