/*
 * Checks how result records are reset: Clear returns them to a failed, empty state, and a record
 * that holds a list gives up its own reference without touching other holders.
 */
#include "core/ReturnRecords.h"

#include <gtest/gtest.h>

TEST(ReturnRecords, ClearReportsFailureAndEmptiesValueAndMessage)
{
    TReturnBoolean b;
    b.HasError = false;
    b.Value = true;
    b.Mensage = QStringLiteral("x");
    b.Clear();
    EXPECT_TRUE(b.HasError);
    EXPECT_FALSE(b.Value);
    EXPECT_TRUE(b.Mensage.isEmpty());

    TReturnInt64 i;
    i.Value = 7;
    i.Clear();
    EXPECT_EQ(i.Value, 0);
    TReturnString s;
    s.Value = QStringLiteral("y");
    s.Clear();
    EXPECT_TRUE(s.Value.isEmpty());
    EXPECT_TRUE(TReturnInteger().HasError);  // an operation that ends early reports an error
}

TEST(ReturnRecords, ClearDropsTheReferenceButNotAnObjectTheCallerHolds)
{
    TReturnList<QString> r;
    r.Value = std::make_shared<QList<QString>>(QList<QString>{QStringLiteral("a")});
    TReturnList<QString> copy = r;  // copying copies the reference
    EXPECT_EQ(copy.Value.get(), r.Value.get());
    // A weak pointer owns nothing, so it shows whether the list is still alive. After Clear, copy
    // is the one owner left and must keep it.
    const std::weak_ptr<QList<QString>> seen = r.Value;
    r.Clear();
    EXPECT_EQ(r.Value, nullptr);
    ASSERT_FALSE(seen.expired());
    EXPECT_EQ(copy.Value->first(), QStringLiteral("a"));
}
