#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// Widgets need an application object; without a display they run offscreen,
// while a developer who sets QT_QPA_PLATFORM can still watch them.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
