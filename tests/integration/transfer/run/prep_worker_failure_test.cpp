// A photo whose preparation kills or hangs its worker process costs that
// photo's row only: the run goes on with a fresh worker, the program lives,
// and nothing else of the queue is lost.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/posix/worker_pool.h"
#include "tests/integration/transfer/run/run_fixture.h"
#include "tests/support/temp_dir.h"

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
    queueFiles({photo("first.jpg"), photo("second.jpg", 2000, 1500), photo("third-bad.jpg"), photo("fourth.jpg"),
                photo("fifth.jpg", 300, 400)});
    run();

    EXPECT_EQ(states(), (std::vector<std::int16_t>{stDone, stDone, stError, stDone, stDone}));
    // The row holds the first 100 characters; the run's record keeps the whole text.
    EXPECT_EQ(messages()[2].rfind("A foto n\xE3o p\xF4" "de ser preparada: Arquivo ileg\xEDvel ou danificado", 0), 0u)
        << messages()[2];
    const std::string record = readFile(recordDir.file("transferencias.log"));
    const std::string cause = std::string(GetParam().rowText).substr(std::string(GetParam().rowText).find("o preparo"));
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
    for (pid_t pid : preparer->livePids()) EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "alive, not a zombie";
    const std::vector<pid_t> live = preparer->livePids();
    preparer.reset();
    for (pid_t pid : live) EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "reaped by the pool";
}

INSTANTIATE_TEST_SUITE_P(
    Workers, PrepWorkerFailure,
    testing::Values(Misbehaviour{"crash", "PELICARTA_TEST_PREP_CRASH", kPrepCrashed},
                    Misbehaviour{"hang", "PELICARTA_TEST_PREP_HANG", kPrepTimedOut}),
    [](const testing::TestParamInfo<Misbehaviour>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelicarta::test
