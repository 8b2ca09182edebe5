// The entry point of the GoogleTest programs. The test runner starts one
// process per suite; when every test it ran was skipped (sample files absent)
// the process says so with exit status 77, which the runner reports as
// skipped rather than passed.

#include <gtest/gtest.h>

namespace {

constexpr int kAllSkipped = 77;

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const testing::UnitTest &run = *testing::UnitTest::GetInstance();
    if (status == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0) {
        return kAllSkipped;
    }
    return status;
}
