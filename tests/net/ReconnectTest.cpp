#include "CLagMeter.h"
#include "CReconnectPolicy.h"
#include "CReconnector.h"
#include "QtPrinters.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

std::vector<long long> Waits(CReconnectPolicy& policy, int count)
{
    std::vector<long long> waits;
    for (int i = 0; i < count; ++i)
        waits.push_back(policy.Next().count());
    return waits;
}

TEST(ReconnectPolicy, DoublesUpToFiveMinutesAndStartsOverOnReset)
{
    CReconnectPolicy policy;
    EXPECT_EQ(Waits(policy, 9), (std::vector<long long>{5000, 10000, 20000, 40000, 80000, 160000,
                                                        300000, 300000, 300000}));
    policy.Reset();
    EXPECT_EQ(Waits(policy, 2), (std::vector<long long>{5000, 10000}));

    // Far past the ceiling nothing overflows.
    CReconnectPolicy tiny(1ms);
    for (int i = 0; i < 200; ++i)
        tiny.Next();
    EXPECT_EQ(tiny.Next(), 300000ms);
    tiny.SetBase(200ms);
    EXPECT_EQ(Waits(tiny, 3), (std::vector<long long>{200, 400, 800}));
}

TEST(Reconnector, AnnouncesTheWaitReadably)
{
    const struct {
        std::chrono::milliseconds wait;
        QString text;
    } cases[] = {
        {5000ms, u"Reconnecting in 5 seconds..."_s},
        {300000ms, u"Reconnecting in 300 seconds..."_s},
        {1000ms, u"Reconnecting in 1 second..."_s},
        {200ms, u"Reconnecting in 0.2 seconds..."_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CReconnector::AnnouncementFor(c.wait), c.text);
}

// Who ends the connection decides whether it is made again.
TEST(Reconnector, OnlyALossInARunComesBack)
{
    int attempts = 0;
    QStringList said;
    CReconnector reconnector([&] { ++attempts; }, [&](const QString& text) { said << text; });
    reconnector.Policy().SetBase(100ms);
    const QStringList channels{u"#a"_s, u"#b"_s};

    // A first connect that fails: no run yet.
    EXPECT_FALSE(reconnector.ConnectionEnded(true, channels));
    EXPECT_FALSE(reconnector.IsPending());

    // Welcomed, then lost: attempts with growing waits until welcomed again.
    EXPECT_TRUE(reconnector.Welcomed().isEmpty());
    ASSERT_TRUE(reconnector.ConnectionEnded(true, channels));
    EXPECT_TRUE(reconnector.IsPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return attempts == 1; }, 10000));
    EXPECT_TRUE(reconnector.ConnectionEnded(true, {}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return attempts == 2; }, 10000));
    EXPECT_EQ(said, (QStringList{u"Reconnecting in 0.1 seconds..."_s,
                                 u"Reconnecting in 0.2 seconds..."_s}));
    // The channels of the loss, not of the failed attempt, and only once.
    EXPECT_EQ(reconnector.Welcomed(), channels);
    EXPECT_TRUE(reconnector.Welcomed().isEmpty());

    ASSERT_TRUE(reconnector.ConnectionEnded(true, channels));

    // The user acts: nothing pending, and the run is over.
    reconnector.Cancel();
    EXPECT_FALSE(reconnector.IsPending());
    EXPECT_FALSE(reconnector.ConnectionEnded(true, channels));

    // The user's QUIT, or AutoReconnect off.
    reconnector.Welcomed();
    reconnector.UserEnded();
    EXPECT_FALSE(reconnector.ConnectionEnded(true, channels));
    reconnector.Welcomed();
    EXPECT_FALSE(reconnector.ConnectionEnded(false, channels));
    EXPECT_FALSE(reconnector.IsPending());
    EXPECT_EQ(attempts, 2);
}

// A server that welcomes and closes at once is not hammered every five
// seconds: the wait starts over only after a connection stayed registered
// for a minute, counted from its welcome to its end.
TEST(Reconnector, TheWaitStartsOverOnlyAfterAConnectionSettled)
{
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    QStringList said;
    CReconnector reconnector([] {}, [&](const QString& text) { said << text; },
                             [&] { return now; });
    reconnector.Policy().SetBase(1000ms);
    const auto registeredFor = [&](std::chrono::milliseconds time) {
        reconnector.Welcomed();
        now += time;
        return reconnector.ConnectionEnded(true, {});
    };
    ASSERT_TRUE(registeredFor(59s));
    ASSERT_TRUE(registeredFor(59s));
    ASSERT_TRUE(registeredFor(0s));
    ASSERT_TRUE(registeredFor(CReconnector::kSettled));
    // A failed attempt in between, then a short one after a long wait.
    ASSERT_TRUE(reconnector.ConnectionEnded(true, {}));
    ASSERT_TRUE(registeredFor(10s));
    now += 120s;
    ASSERT_TRUE(reconnector.ConnectionEnded(true, {}));
    // The user's own connect starts a new run at the first wait.
    reconnector.Cancel();
    ASSERT_TRUE(registeredFor(0s));
    QStringList seconds;
    for (const QString& text : said)
        seconds << text.section(u' ', 2, 2);
    EXPECT_EQ(seconds,
              (QStringList{u"1"_s, u"2"_s, u"4"_s, u"1"_s, u"2"_s, u"4"_s, u"8"_s, u"1"_s}));
}

TEST(LagMeter, FromProbeToAnswerAndTheWaitWhileItGrows)
{
    auto now = std::chrono::steady_clock::time_point{} + 1h;
    CLagMeter meter([&] { return now; });
    QSignalSpy shown(&meter, &CLagMeter::TextChanged);
    EXPECT_EQ(meter.Text(), QString());

    // An answer without a probe (a PONG the user asked for) is no lag.
    meter.AnswerReceived();
    EXPECT_EQ(meter.Text(), QString());

    meter.ProbeSent(now);
    EXPECT_EQ(meter.Text(), QString());
    now += 400ms;
    meter.AnswerReceived();
    EXPECT_EQ(meter.Text(), u"Lag 0.4 s"_s);

    // Within the last lag the last lag stays; past it, the wait so far.
    meter.ProbeSent(now);
    now += 300ms;
    EXPECT_EQ(meter.Text(), u"Lag 0.4 s"_s);
    now += 2700ms;
    EXPECT_EQ(meter.Text(), u"Lag >3.0 s"_s);
    // A second probe before the answer keeps the first one's start.
    meter.ProbeSent(now);
    now += 42s;
    EXPECT_EQ(meter.Text(), u"Lag >45 s"_s);
    meter.AnswerReceived();
    EXPECT_EQ(meter.Text(), u"Lag 45 s"_s);

    // The probe counts from when it was written, however late the UI hears.
    meter.ProbeSent(now - 2500ms);
    EXPECT_EQ(meter.Text(), u"Lag 45 s"_s);
    meter.AnswerReceived();
    EXPECT_EQ(meter.Text(), u"Lag 2.5 s"_s);

    meter.Reset();
    EXPECT_EQ(meter.Text(), QString());
    QStringList texts;
    for (const QList<QVariant>& signal : shown)
        texts << signal.at(0).toString();
    EXPECT_EQ(texts, (QStringList{u"Lag 0.4 s"_s, u"Lag >3.0 s"_s, u"Lag 45 s"_s, u"Lag 2.5 s"_s,
                                  QString()}));
}

} // namespace
