/*
 * Checks that an Error returns its message and its kind.
 */
#include "quarvel/base/error.hpp"

#include <gtest/gtest.h>

TEST(ErrorBase, CarriesMessageAndKind) {
    quarvel::Error e("message");
    EXPECT_STREQ(e.what(), "message");
    EXPECT_STREQ(e.kind(), "Error");
}
