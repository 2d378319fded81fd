#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    // Widget tests run without a display; ctest sets this too, but test discovery runs the binary directly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);

    ::testing::InitGoogleMock(&argc, argv);
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZENK"));
    QApplication::setApplicationName(QStringLiteral("QuorlinTests"));
    return RUN_ALL_TESTS();
}
