#include "tests/integration/transfer/run/run_fixture.h"

#include <filesystem>

#include "tests/support/image_fixtures.h"

namespace pelicarta::test {

void RunFixture::SetUp() {
    std::filesystem::create_directory(ftpHome.file("fotos"));
    ftpServer.startPyftpdlib(kUser, kPassword, ftpHome.path());
    paths = std::make_unique<FixedPaths>(work.path() + "/");
    ftp = std::make_unique<QtFtpClient>(FtpSettings{5000});
    CurlHttpSettings httpSettings;
    httpSettings.connectTimeout = std::chrono::milliseconds(5000);
    httpSettings.readTimeout = std::chrono::milliseconds(5000);
    http = std::make_unique<CurlHttpClient>(httpSettings);
    settings.Config = {kUser, kPassword, ftpServer.hostname(), "/fotos", ""};
    sitePaths = {"galerias.txt", "insere?galeria=", "&foto=", "thumbs"};
    queue = std::make_unique<PhotoQueue>(ui, host);
    queue->table().open();
}

void RunFixture::TearDown() {
    uploadRun.reset();
    preparer.reset();
    ftp.reset();
}

void RunFixture::startSite(const std::string& insereReply) {
    site = std::make_unique<ScriptedHttpServer>(R"({"/insere": )" + insereReply + "}");
    settings.Config.BaseSite = site->base() + "/";
}

std::string RunFixture::photo(const std::string& name, int w, int h) {
    const std::string path = photos.file(name);
    writeJpeg(path, w, h);
    return path;
}

void RunFixture::queueFiles(const std::vector<std::string>& files, std::int32_t gallery) {
    for (const auto& f : files) queue->AddFile(f, gallery);
}

void RunFixture::run() {
    if (!site) startSite();
    if (!preparer) preparer = std::make_unique<WorkerPool>(prepSettings);
    uploadRun = std::make_unique<UploadRun>(
        RunServices{ui, view, *ftp, *http, *preparer, *paths, random, clock}, settings, sitePaths,
        *queue);
    struct Summaries : RunRecord {
        using RunRecord::RunRecord;
        std::vector<std::pair<std::int32_t, std::int32_t>>* out = nullptr;
        void runEnded(std::int32_t sent, std::int32_t failed) override {
            out->emplace_back(sent, failed);
            RunRecord::runEnded(sent, failed);
        }
    };
    auto summaryRecord = std::make_unique<Summaries>(recordDir.file("transferencias.log"),
                                                     [] { return std::string("hora"); });
    summaryRecord->out = &summaries;
    record = std::move(summaryRecord);
    uploadRun->setObserver(record.get());
    uploadRun->transferCommand();
}

bool RunFixture::onServer(const std::string& relative) const {
    return std::filesystem::is_regular_file(ftpHome.file(relative));
}

std::vector<std::string> RunFixture::siteTargets() const {
    std::vector<std::string> out;
    if (!site) return out;
    for (const auto& raw : site->requests()) {
        const std::string line = parseRequestHead(raw).requestLine;
        const auto first = line.find(' ');
        const auto last = line.rfind(' ');
        out.push_back(line.substr(first + 1, last - first - 1));
    }
    return out;
}

std::vector<std::int16_t> RunFixture::states() const {
    std::vector<std::int16_t> out;
    for (int i = 0; i < queue->table().rowCount(); ++i)
        out.push_back(queue->table().row(i).Estado.value_or(0));
    return out;
}

std::vector<std::string> RunFixture::messages() const {
    std::vector<std::string> out;
    for (int i = 0; i < queue->table().rowCount(); ++i) out.push_back(queue->table().row(i).Msg);
    return out;
}

}  // namespace pelicarta::test
