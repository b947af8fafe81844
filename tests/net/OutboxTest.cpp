#include "COutbox.h"

#include <QList>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Clock = COutbox::Clock;

// What Take gives at each moment, in whole seconds from the start.
QList<QByteArray> TakeAt(COutbox& outbox, Clock::time_point start,
                         std::initializer_list<int> seconds)
{
    QList<QByteArray> taken;
    for (const int second : seconds) {
        while (const auto line = outbox.Take(start + std::chrono::seconds(second)))
            taken << *line + '@' + QByteArray::number(second);
    }
    return taken;
}

TEST(Outbox, ABurstThenOneLinePerInterval)
{
    COutbox outbox;
    const Clock::time_point start = Clock::now();
    for (int i = 1; i <= 8; ++i)
        outbox.Push("L" + QByteArray::number(i), false);
    EXPECT_EQ(TakeAt(outbox, start, {0, 1, 2, 3, 4, 6}),
              (QList<QByteArray>{"L1@0", "L2@0", "L3@0", "L4@0", "L5@0", "L6@2", "L7@4", "L8@6"}));
    EXPECT_TRUE(outbox.IsEmpty());
    EXPECT_FALSE(outbox.Wait(start + 6s).has_value());
}

TEST(Outbox, WaitSaysWhenTheNextLineMayGo)
{
    COutbox outbox;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 7; ++i)
        outbox.Push("x", false);
    TakeAt(outbox, start, {0});
    EXPECT_EQ(outbox.Wait(start), Clock::duration(2s));
    EXPECT_EQ(outbox.Wait(start + 1500ms), Clock::duration(500ms));
    // A quiet spell refills the burst.
    COutbox rested;
    for (int i = 0; i < 5; ++i)
        rested.Push("x", false);
    TakeAt(rested, start, {0});
    for (int i = 0; i < 6; ++i)
        rested.Push("y", false);
    EXPECT_EQ(TakeAt(rested, start, {60}).size(), 5);
}

TEST(Outbox, UrgentLinesNeverWaitButCount)
{
    COutbox outbox;
    const Clock::time_point start = Clock::now();
    for (int i = 1; i <= 6; ++i)
        outbox.Push("P" + QByteArray::number(i), false);
    EXPECT_EQ(TakeAt(outbox, start, {0}).size(), 5);
    outbox.Push("PONG :a", true);
    outbox.Push("QUIT :b", true);
    EXPECT_EQ(outbox.Wait(start), Clock::duration::zero());
    EXPECT_EQ(TakeAt(outbox, start, {0, 2, 4, 6}),
              (QList<QByteArray>{"PONG :a@0", "QUIT :b@0", "P6@6"}));
}

TEST(Outbox, UrgentLines)
{
    for (const QString& line :
         {u"PONG :x"_s, u"pong x"_s, u"QUIT"_s, u"QUIT :bye"_s, u"PASS p"_s, u"NICK n"_s,
          u"USER u 0 * :r"_s, u"CAP LS 302"_s, u"AUTHENTICATE +"_s})
        EXPECT_TRUE(COutbox::IsUrgent(line)) << line.toStdString();
    for (const QString& line : {u"PRIVMSG #a :PONG"_s, u"PING :x"_s, u"JOIN #a"_s, u"QUITTER"_s,
                                u""_s, u" PONG"_s, u"NOTICE n :\u0001VERSION x\u0001"_s})
        EXPECT_FALSE(COutbox::IsUrgent(line)) << line.toStdString();
}

} // namespace
