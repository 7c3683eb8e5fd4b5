/*
 * Checks the process-wide clock and random-number hooks. A test swaps in a fixed clock and
 * restores the previous one, and two tests turn random fractions into whole numbers from 1 up to
 * the given bound plus one.
 */
#include "platform/base/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, InjectedSourcesReplaceTheSystemOnes)
{
    const QDateTime t(QDate(2005, 2, 2), QTime(14, 30, 15));
    auto fixed = std::make_shared<platform::FixedClock>(t);
    // setClock returns the clock it replaces, so the test can restore it and later tests see the
    // system clock again.
    auto previous = platform::setClock(fixed);
    EXPECT_EQ(platform::clock().now(), t);
    fixed->advanceSeconds(5);
    EXPECT_EQ(platform::clock().now(), t.addSecs(5));
    platform::setClock(previous);
    EXPECT_NE(platform::clock().now(), t.addSecs(5));
}

TEST(Clock, WholeNumbersRoundHalvesToEven)
{
    // value * 2000 rounded half to even, plus 1
    struct Case {
        double value;
        int number;
    };
    const Case cases[] = {
        {0.0, 1}, {0.99999, 2001}, {0.00025, 1}, {0.00075, 3}, {0.5, 1001}, {0.00074, 2},
    };
    for (const Case& c : cases) {
        platform::SequenceRandom r({c.value});
        // For example 0.00025 gives 0.5, which rounds down to the even 0 and so yields 1; 0.00075
        // gives 1.5, which rounds up to 2 and yields 3.
        EXPECT_EQ(platform::randomWholeNumber(r, 2000), c.number) << c.value;
    }
}

TEST(Clock, SystemRandomStaysInRange)
{
    auto& r = platform::random();
    r.reseed();
    for (int i = 0; i < 1000; ++i) {
        const int n = platform::randomWholeNumber(r, 1000);
        ASSERT_GE(n, 1);
        // With a bound of 1000 the rounded product is 0 to 1000, so 1001 is a valid result.
        ASSERT_LE(n, 1001);
    }
}
