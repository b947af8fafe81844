#include "COutbox.h"

#include <QList>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Clock = COutbox::Clock;
using EKind = COutbox::EKind;

void Push(COutbox& outbox, const QByteArray& bytes, EKind kind, Clock::time_point now)
{
    outbox.Push({bytes, QString::fromLatin1(bytes), kind}, now);
}

void PushPaced(COutbox& outbox, const QByteArray& prefix, int count, Clock::time_point now)
{
    for (int i = 1; i <= count; ++i)
        Push(outbox, prefix + QByteArray::number(i), EKind::Paced, now);
}

// What Take gives at each moment, in milliseconds from the start.
QList<QByteArray> TakeAt(COutbox& outbox, Clock::time_point start, std::initializer_list<int> ms)
{
    QList<QByteArray> taken;
    for (const int at : ms) {
        while (const auto line = outbox.Take(start + std::chrono::milliseconds(at)))
            taken << line->bytes + '@' + QByteArray::number(at);
    }
    return taken;
}

TEST(Outbox, ABurstThenOneLinePerInterval)
{
    COutbox outbox;
    const Clock::time_point start = Clock::now();
    PushPaced(outbox, "L", 8, start);
    EXPECT_EQ(TakeAt(outbox, start, {0, 1000, 2000, 3000, 4000, 6000}),
              (QList<QByteArray>{"L1@0", "L2@0", "L3@0", "L4@0", "L5@0", "L6@2000", "L7@4000",
                                 "L8@6000"}));
    EXPECT_TRUE(outbox.IsEmpty());
    EXPECT_FALSE(outbox.Wait(start + 6s).has_value());
}

TEST(Outbox, WaitSaysWhenTheNextLineMayGo)
{
    COutbox outbox;
    const Clock::time_point start = Clock::now();
    PushPaced(outbox, "x", 7, start);
    TakeAt(outbox, start, {0});
    EXPECT_EQ(outbox.Wait(start), Clock::duration(2s));
    EXPECT_EQ(outbox.Wait(start + 1500ms), Clock::duration(500ms));
    // A quiet spell refills the burst.
    COutbox rested;
    PushPaced(rested, "x", 5, start);
    TakeAt(rested, start, {0});
    PushPaced(rested, "y", 6, start + 60s);
    EXPECT_EQ(TakeAt(rested, start, {60000}).size(), 5);
}

// A server that PINGs more often than the pace: every PONG goes at once,
// yet the paste still goes one line per interval, and a storm of PONGs
// leaves the counter at one burst, not a minute of waiting.
TEST(Outbox, LinesAheadNeverHoldThePacedOnesBack)
{
    COutbox outbox;
    const Clock::time_point start = Clock::now();
    PushPaced(outbox, "P", 8, start);
    QList<QByteArray> taken;
    for (int at = 0; at <= 8000; at += 500) {
        Push(outbox, "PONG", EKind::Ahead, start + std::chrono::milliseconds(at));
        taken << TakeAt(outbox, start, {at});
    }
    QList<QByteArray> paced;
    for (const QByteArray& line : taken) {
        if (!line.startsWith("PONG"))
            paced << line;
    }
    // The first PONG took a place of the burst.
    EXPECT_EQ(paced, (QList<QByteArray>{"P1@0", "P2@0", "P3@0", "P4@0", "P5@2000", "P6@4000",
                                        "P7@6000", "P8@8000"}));
    EXPECT_EQ(taken.size() - paced.size(), 17);

    COutbox stormed;
    for (int i = 0; i < 100; ++i)
        Push(stormed, "PONG", EKind::Ahead, start);
    EXPECT_EQ(TakeAt(stormed, start, {0}).size(), 100);
    PushPaced(stormed, "A", 2, start);
    EXPECT_EQ(TakeAt(stormed, start, {0, 1999, 2000, 3999, 4000}),
              (QList<QByteArray>{"A1@0", "A2@2000"}));
}

// The keep-alive goes ahead of a paste, and one waiting is enough.
TEST(Outbox, TheProbeGoesAheadAndIsNeverQueuedTwice)
{
    COutbox outbox;
    const Clock::time_point start = Clock::now();
    PushPaced(outbox, "P", 60, start);
    EXPECT_EQ(TakeAt(outbox, start, {0}).size(), 5);
    EXPECT_TRUE(outbox.Push({"PING", u"PING"_s, EKind::Probe}, start));
    EXPECT_FALSE(outbox.Push({"PING", u"PING"_s, EKind::Probe}, start));
    const auto next = outbox.Take(start);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->bytes, "PING");
    EXPECT_EQ(next->kind, EKind::Probe);
    EXPECT_FALSE(outbox.Take(start).has_value());
    EXPECT_TRUE(outbox.Push({"PING", u"PING"_s, EKind::Probe}, start));
}

// A QUIT keeps its place behind a paste, but the paste gives way once the
// QUIT has waited its limit; what was thrown away is kept for the report.
TEST(Outbox, AQuitWaitsForTheLinesBeforeItThenTheyGiveWay)
{
    COutbox outbox;
    const Clock::time_point start = Clock::now();
    PushPaced(outbox, "P", 8, start);
    Push(outbox, "QUIT", EKind::Quit, start);
    Push(outbox, "after", EKind::Paced, start);
    EXPECT_EQ(TakeAt(outbox, start, {0}).size(), 5);
    EXPECT_EQ(outbox.Wait(start + 1s), Clock::duration(COutbox::kQuitWait - 1s));
    const int due = static_cast<int>(COutbox::kQuitWait.count());
    EXPECT_EQ(TakeAt(outbox, start, {due - 1, due, due + 1999, due + 2000}),
              (QList<QByteArray>{"QUIT@" + QByteArray::number(due),
                                 "after@" + QByteArray::number(due + 2000)}));
    EXPECT_EQ(outbox.TakeDropped(), (QStringList{u"P6"_s, u"P7"_s, u"P8"_s}));
    EXPECT_TRUE(outbox.TakeDropped().isEmpty());

    // Where the pace allows, nothing gives way.
    COutbox quiet;
    PushPaced(quiet, "P", 2, start);
    Push(quiet, "QUIT", EKind::Quit, start);
    EXPECT_EQ(TakeAt(quiet, start, {0}), (QList<QByteArray>{"P1@0", "P2@0", "QUIT@0"}));
    EXPECT_FALSE(quiet.HasDropped());
}

TEST(Outbox, UnsentLinesInTheirOrderAndAnEmptyBoxAfter)
{
    COutbox outbox;
    const Clock::time_point start = Clock::now();
    PushPaced(outbox, "P", 7, start);
    Push(outbox, "QUIT", EKind::Quit, start);
    Push(outbox, "late", EKind::Paced, start);
    TakeAt(outbox, start, {0, 2000}); // the QUIT pushes P6 and P7 out
    Push(outbox, "PING", EKind::Probe, start + 2s);
    Push(outbox, "NICK n", EKind::Ahead, start + 2s);
    // The keep-alive is Tarvo's own: a line lost is one somebody sent.
    EXPECT_EQ(outbox.TakeUnsent(), (QStringList{u"P6"_s, u"P7"_s, u"NICK n"_s, u"late"_s}));
    EXPECT_TRUE(outbox.IsEmpty());
    EXPECT_FALSE(outbox.Wait(start + 2s).has_value());
    EXPECT_TRUE(outbox.Push({"PING", u"PING"_s, EKind::Probe}, start + 2s));
}

// Without a pace nothing waits, so nothing goes ahead either: a PONG or the
// keep-alive keeps its place behind the lines sent before it.
TEST(Outbox, WithoutPacingEveryLineGoesAtOnceInItsOrder)
{
    COutbox outbox;
    outbox.SetPacing(COutbox::kBurst, 0ms);
    const Clock::time_point start = Clock::now();
    PushPaced(outbox, "P", 50, start);
    Push(outbox, "PONG", EKind::Ahead, start);
    Push(outbox, "PING", EKind::Probe, start);
    Push(outbox, "QUIT", EKind::Quit, start);
    const QList<QByteArray> taken = TakeAt(outbox, start, {0});
    ASSERT_EQ(taken.size(), 53);
    EXPECT_EQ(taken.mid(49), (QList<QByteArray>{"P50@0", "PONG@0", "PING@0", "QUIT@0"}));
    // The probe taken, or passed by a QUIT while the socket took nothing,
    // the next one is queued again.
    EXPECT_TRUE(outbox.Push({"PING", u"PING"_s, EKind::Probe}, start));
    EXPECT_FALSE(outbox.Push({"PING", u"PING"_s, EKind::Probe}, start));
    Push(outbox, "QUIT", EKind::Quit, start);
    EXPECT_EQ(TakeAt(outbox, start, {static_cast<int>(COutbox::kQuitWait.count())}).size(), 1);
    EXPECT_TRUE(outbox.TakeDropped().isEmpty());
    EXPECT_TRUE(outbox.Push({"PING", u"PING"_s, EKind::Probe}, start));
}

// Only PONG, and until the welcome the lines of registration, go ahead: a
// NICK or JOIN typed or scripted after the welcome keeps its place.
TEST(Outbox, WhereEachLineGoes)
{
    const struct {
        QString line;
        bool welcomed;
        EKind kind;
    } cases[] = {
        {u"PONG :x"_s, true, EKind::Ahead},
        {u"pong x"_s, false, EKind::Ahead},
        {u"CAP LS 302"_s, false, EKind::Ahead},
        {u"PASS p"_s, false, EKind::Ahead},
        {u"NICK n"_s, false, EKind::Ahead},
        {u"USER u 0 * :r"_s, false, EKind::Ahead},
        {u"AUTHENTICATE +"_s, false, EKind::Ahead},
        {u"NICK n"_s, true, EKind::Paced},
        {u"CAP REQ :away-notify"_s, true, EKind::Paced},
        {u"PASS p"_s, true, EKind::Paced},
        {u"QUIT"_s, false, EKind::Quit},
        {u"quit :bye"_s, true, EKind::Quit},
        {u"JOIN #a"_s, false, EKind::Paced},
        {u"PRIVMSG #a :PONG"_s, true, EKind::Paced},
        {u"PING :x"_s, true, EKind::Paced},
        {u"QUITTER"_s, true, EKind::Paced},
        {u" PONG"_s, true, EKind::Paced},
        {u""_s, false, EKind::Paced},
    };
    for (const auto& c : cases)
        EXPECT_EQ(COutbox::KindOf(c.line, c.welcomed), c.kind)
            << c.line.toStdString() << (c.welcomed ? " after" : " before") << " the welcome";
}

} // namespace
