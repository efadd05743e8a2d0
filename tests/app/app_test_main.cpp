#include <gtest/gtest.h>

#include "platform/application.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    kawarin::platform::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
