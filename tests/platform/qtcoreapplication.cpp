// One application object for the tests of the platform layers that run an
// event loop (local sockets, timers); Qt Core only, as the layers are.
#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class TQtCoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!QCoreApplication::instance())
            app_ = new QCoreApplication(argc_, argv_);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[16] = "test_platform";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication* app_ = nullptr;
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new TQtCoreEnvironment);

} // namespace
