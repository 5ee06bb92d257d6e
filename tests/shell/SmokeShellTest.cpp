#include <gtest/gtest.h>
#include <QApplication>
TEST(Shell, ApplicationRuns) { EXPECT_NE(qApp, nullptr); }
