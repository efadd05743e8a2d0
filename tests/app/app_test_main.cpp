#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "platform/application.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Qt's file dialog keeps its state in the user's settings: the tests keep theirs apart.
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    kawarin::platform::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
