#include <gtest/gtest.h>

#include "Utils.h"

TEST(Utils, JoinPathUsesTheRootsSeparator) {
    EXPECT_EQ(parvane::JoinPath("http://h/inbox", "boxes"), "http://h/inbox/boxes");
    EXPECT_EQ(parvane::JoinPath("\\\\server\\inbox\\", "boxes"), "\\\\server\\inbox\\boxes");
}
