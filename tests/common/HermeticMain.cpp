/*
 * Sets up the hermetic home before gtest starts, then runs every test.
 */
#include <gtest/gtest.h>

#include "tests/common/HermeticEnvironment.h"

int main(int argc, char** argv)
{
    kinemo::test::SetUpHermeticEnvironment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
