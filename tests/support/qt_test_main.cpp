#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    // Widget tests render offscreen unless a display is asked for explicitly.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    QApplication app(argc, argv);
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Qt 6.4's sample cache can deadlock in its exit-time destructor while a sound is still being
    // decoded (its loader thread waits for a lock the destructor holds): end without exit handlers.
    std::fflush(nullptr);
    std::_Exit(result);
}
