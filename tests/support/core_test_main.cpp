#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    // Figures and dates must not depend on the machine running the tests.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    std::setlocale(LC_ALL, "C");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
