#pragma once
// One upload run's world: an FTP server (pyftpdlib) with the gallery root
// /fotos, a web site that logs every registration, real FreeImage, the real
// FTP and HTTP clients with short time-outs, and recording doubles for the
// window and the OS.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/curl/curl_http_client.h"
#include "platform/posix/worker_pool.h"
#include "platform/qt/ftp/qt_ftp_client.h"
#include "queue/photo_queue.h"
#include "settings/config.h"
#include "tests/integration/platform/curl/scripted_http_server.h"
#include "tests/integration/platform/qt/ftp/ftp_test_server.h"
#include "tests/support/fake_queue_host.h"
#include "tests/support/fake_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/unit/transfer/run/run_doubles.h"
#include "transfer/run_record.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {

class RunFixture : public testing::Test {
protected:
    static constexpr const char* kUser = "fotografo";
    static constexpr const char* kPassword = "s3nha";

    void SetUp() override;
    void TearDown() override;

    // The site's replies (tests/servers/http_server.py config); call before run().
    void startSite(const std::string& insereReply = R"({"status": 200, "body": "OK"})");
    // A JPEG of w x h in the photo folder; returns its path.
    std::string photo(const std::string& name, int w = 640, int h = 480);
    void queueFiles(const std::vector<std::string>& paths, std::int32_t gallery = 12);
    // Builds the run over the current settings and runs the "Transferir" command.
    void run();

    std::string ftpFile(const std::string& relative) const { return ftpHome.file(relative); }
    bool onServer(const std::string& relative) const;
    // Raw request targets the site received ("/insere?galeria=12&foto=...").
    std::vector<std::string> siteTargets() const;
    std::vector<std::int16_t> states() const;
    std::vector<std::string> messages() const;

    TempDir ftpHome;
    TempDir photos;
    TempDir work;
    TempDir recordDir;  // the run's record, apart from the work folder the tests inspect
    FtpTestServer ftpServer;
    std::unique_ptr<ScriptedHttpServer> site;

    FakeUi ui;
    FakeQueueHost host;
    RecordingRunView view;
    std::unique_ptr<FixedPaths> paths;
    CountingRandom random;
    RecordingClock clock;
    // Photos are prepared by the real workers; tests may change the settings
    // before run().
    WorkerPoolSettings prepSettings{prepWorkerPath()};
    std::unique_ptr<WorkerPool> preparer;
    std::unique_ptr<QtFtpClient> ftp;
    std::unique_ptr<CurlHttpClient> http;
    Settings settings;
    TSitePaths sitePaths;
    std::unique_ptr<PhotoQueue> queue;
    std::unique_ptr<UploadRun> uploadRun;
    // The run's record, with its log in the work folder.
    std::unique_ptr<RunRecord> record;
    std::vector<std::pair<std::int32_t, std::int32_t>> summaries;  // each runEnded's (sent, failed)
};

}  // namespace pelicarta::test
