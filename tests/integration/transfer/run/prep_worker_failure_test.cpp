// A photo whose preparation kills or hangs its worker process costs that
// photo's row only: the run goes on with a fresh worker, the program lives,
// and nothing else of the queue is lost.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/posix/worker_pool.h"
#include "tests/integration/transfer/run/run_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/cp1252.h"

namespace pelicarta::test {
namespace {

struct Misbehaviour {
    const char* name;
    const char* variable;  // read by the worker
    const char* rowText;
};

class PrepWorkerFailure : public RunFixture, public testing::WithParamInterface<Misbehaviour> {
protected:
    void TearDown() override {
        ::unsetenv(GetParam().variable);
        RunFixture::TearDown();
    }
};

TEST_P(PrepWorkerFailure, OnlyThatPhotosRowFailsAndTheRunGoesOn) {
    ::setenv(GetParam().variable, "third-", 1);
    prepSettings.deadline = std::chrono::milliseconds(1500);
    queueFiles({photo("first.jpg"), photo("second.jpg", 2000, 1500), photo("third-bad.jpg"),
                photo("fourth.jpg"), photo("fifth.jpg", 300, 400)});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone, stError, stDone, stDone}));
    // The row says what happened in whole words; the run's record keeps the
    // whole text with what to do.
    EXPECT_EQ(messages()[2].rfind("Arquivo ileg\xEDvel ou danificado", 0), 0u) << messages()[2];
    EXPECT_LE(messages()[2].size(), 100u);
    const std::string record = readFile(recordDir.file("transferencias.log"));
    const std::string cause =
        std::string(GetParam().rowText).substr(std::string(GetParam().rowText).find("o preparo"));
    EXPECT_NE(record.find(cause), std::string::npos) << record;
    ASSERT_EQ(queue->pending().size(), 1u);
    EXPECT_EQ(queue->pending().front().id, queue->table().row(2).Id);
    for (const char* f : {"fotos/12/first-5.jpg", "fotos/12/second-6.jpg", "fotos/12/fourth-8.jpg",
                          "fotos/12/fifth-9.jpg", "fotos/12\\thumbs/th-fifth-9.jpg"})
        EXPECT_TRUE(onServer(f)) << f;
    EXPECT_FALSE(onServer("fotos/12/third-7.jpg"));
    EXPECT_EQ(siteTargets().size(), 4u);
    // A second worker took over; the dead one was reaped.
    EXPECT_GE(preparer->started(), 2);
    for (pid_t pid : preparer->livePids())
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "alive, not a zombie";
    const std::vector<pid_t> live = preparer->livePids();
    preparer.reset();
    for (pid_t pid : live) EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "reaped by the pool";
}

INSTANTIATE_TEST_SUITE_P(
    Workers, PrepWorkerFailure,
    testing::Values(Misbehaviour{"crash", "PELICARTA_TEST_PREP_CRASH", kPrepCrashed},
                    Misbehaviour{"hang", "PELICARTA_TEST_PREP_HANG", kPrepTimedOut}),
    [](const testing::TestParamInfo<Misbehaviour>& info) { return std::string(info.param.name); });

// A preparation program that is missing or cannot run is no photo's fault:
// every row says so with what to do, the queue keeps every photo, nothing is
// sent, and the run ends.
struct BrokenWorker {
    const char* name;
    const char* file;  // written at the worker's path; nullptr: nothing there
    mode_t mode;
    bool folder = false;
};

class PrepWorkerUnavailable : public RunFixture,
                              public testing::WithParamInterface<BrokenWorker> {};

TEST_P(PrepWorkerUnavailable, EveryRowSaysSoAndThePhotosStayQueued) {
    const BrokenWorker& broken = GetParam();
    prepSettings.workerPath = work.file("pelicarta-prep");
    if (broken.folder) std::filesystem::create_directory(prepSettings.workerPath);
    if (broken.file) {
        work.write("pelicarta-prep", broken.file);
        ::chmod(prepSettings.workerPath.c_str(), broken.mode);
    }
    queueFiles({photo("first.jpg"), photo("second.jpg", 2000, 1500), photo("third.jpg")});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stError, stError, stError}));
    const std::string text = kPrepNotStarted;
    for (const std::string& message : messages())  // what happened, in short
        EXPECT_EQ(message, "O preparador de fotos n\xE3o p\xF4"
                           "de ser iniciado.");
    const std::string record = readFile(recordDir.file("transferencias.log"));
    EXPECT_NE(record.find(cp1252ToUtf8(text)), std::string::npos) << record;  // the whole text
    EXPECT_EQ(record.find("Confira se o arquivo"), std::string::npos) << record;
    ASSERT_EQ(queue->pending().size(), 3u);
    EXPECT_TRUE(siteTargets().empty());
    EXPECT_FALSE(std::filesystem::exists(ftpFile("fotos/12")));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0], std::make_pair(0, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Workers, PrepWorkerUnavailable,
    testing::Values(BrokenWorker{"missing", nullptr, 0}, BrokenWorker{"folder", nullptr, 0, true},
                    BrokenWorker{"not_executable", "#!/bin/sh\nexit 0\n", 0644},
                    // As when a library it needs is missing: the loader ends it.
                    BrokenWorker{"ends_at_once", "#!/bin/sh\nexit 127\n", 0755},
                    BrokenWorker{"ends_after_reading", "#!/bin/sh\nhead -c 8 >/dev/null\n", 0755},
                    BrokenWorker{"says_nonsense", "#!/bin/sh\nprintf 'oops'\nexec sleep 5\n",
                                 0755}),
    [](const testing::TestParamInfo<BrokenWorker>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelicarta::test
