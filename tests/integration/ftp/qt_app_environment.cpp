// Qt's sockets want a QCoreApplication; one lives for the whole test run.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class QtAppEnvironment : public testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "test_ftp_client";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
