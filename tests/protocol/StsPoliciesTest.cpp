/*
 * Checks how STS values are parsed and how policies are kept, renewed, expired and stored. The
 * table test feeds raw strings to ParseStsValue; the fixture tests drive CStsPolicies through
 * Load, Apply, Reschedule and PortFor. Fixture tests share one file and one fake clock: a second
 * object loading the same path plays the restarted program, and moving the clock replaces waiting.
 */
#include "CStsPolicies.h"
#include "TempFolder.h"

#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(StsValue, KeysAndValues)
{
    struct SCase {
        QString value;
        std::optional<int> port;
        std::optional<qint64> duration;
    };
    // Each key stands or falls alone: an unusable port or duration comes back as nullopt without
    // spoiling the other. Ports 0 and 65536 are out of range, keys are case-sensitive, unknown
    // keys are passed over, and a leading space, a sign or an exponent is not accepted in a
    // number. A huge duration is capped at kMaxDuration, not dropped.
    const SCase cases[] = {
        {u"port=6697,duration=300"_s, 6697, 300},
        {u"duration=0,preload"_s, std::nullopt, 0},
        {u"preload,port=1,x=y=z"_s, 1, std::nullopt},
        {u"port=0"_s, std::nullopt, std::nullopt},
        {u"port=65536,duration=-5"_s, std::nullopt, std::nullopt},
        {u"port= 6697,duration=3e5"_s, std::nullopt, std::nullopt},
        {u"PORT=6697"_s, std::nullopt, std::nullopt},
        {u"port,duration"_s, std::nullopt, std::nullopt},
        {u"duration=999999999999999999"_s, std::nullopt, CStsPolicies::kMaxDuration},
        {QString(), std::nullopt, std::nullopt},
    };
    for (const SCase& c : cases) {
        // Names the failing input, as the loop reports all cases from the same lines.
        SCOPED_TRACE(c.value.toStdString());
        const SStsValue parsed = ParseStsValue(c.value);
        EXPECT_EQ(parsed.port, c.port);
        EXPECT_EQ(parsed.duration, c.duration);
    }
}

class StsPoliciesTest : public ::testing::Test
{
protected:
    CStsPolicies Policies() const
    {
        // The lambda reads m_now at each call, so changing it moves time for policies already
        // created too. It holds this, so the policies must not outlive the fixture.
        return CStsPolicies([this] { return m_now; });
    }

    CTempFolder m_folder;
    // Initialised from m_folder, so it has to be declared after it.
    QString m_path = m_folder.File(u"sts.txt"_s);
    qint64 m_now = 1'800'000'000;
};

// A policy lasts its duration from the last time it was seen, for the host
// in any letter case, and survives a restart in a private file.
TEST_F(StsPoliciesTest, KeptRenewedAndExpired)
{
    CStsPolicies policies = Policies();
    policies.Load(m_path);
    EXPECT_FALSE(policies.PortFor(u"irc.example.org"_s));
    ASSERT_TRUE(policies.Apply(u"IRC.Example.org"_s, 6697, 100));
    ASSERT_TRUE(policies.Apply(u"[::1]"_s, 7000, 1000));
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(m_path).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(policies.PortFor(u"irc.EXAMPLE.org"_s), 6697);
    // Applied as [::1] but found without the brackets.
    EXPECT_EQ(policies.PortFor(u"::1"_s), 7000);
    EXPECT_FALSE(policies.PortFor(u"other.example.org"_s));

    m_now += 99;
    EXPECT_EQ(policies.PortFor(u"irc.example.org"_s), 6697);
    // Renewed at second 99, the policy now ends at 199 instead of 100; the check at 198 passes
    // only because of this.
    ASSERT_TRUE(policies.Apply(u"irc.example.org"_s, 6697, 100));
    m_now += 99;
    CStsPolicies restarted = Policies();
    restarted.Load(m_path);
    EXPECT_EQ(restarted.PortFor(u"irc.example.org"_s), 6697);
    EXPECT_EQ(restarted.PortFor(u"::1"_s), 7000);
    EXPECT_EQ(restarted.TakeDamagedLines(), 0);
    // At 199 exactly the policy is over: the expiry second itself no longer counts. The one for
    // ::1 runs until 1000.
    m_now += 1;
    EXPECT_FALSE(restarted.PortFor(u"irc.example.org"_s));
    EXPECT_EQ(restarted.PortFor(u"::1"_s), 7000);
}

// duration=0 removes the policy at once and for good; for a host without
// one it writes nothing.
TEST_F(StsPoliciesTest, ZeroDurationRemoves)
{
    CStsPolicies policies = Policies();
    policies.Load(m_path);
    ASSERT_TRUE(policies.Apply(u"irc.example.org"_s, 6697, 100));
    ASSERT_TRUE(policies.Apply(u"irc.other.org"_s, 6697, 100));
    ASSERT_TRUE(policies.Apply(u"Irc.Example.Org"_s, 6697, 0));
    EXPECT_FALSE(policies.PortFor(u"irc.example.org"_s));
    CStsPolicies restarted = Policies();
    restarted.Load(m_path);
    EXPECT_FALSE(restarted.PortFor(u"irc.example.org"_s));
    EXPECT_EQ(restarted.PortFor(u"irc.other.org"_s), 6697);

    // Compares the bytes, since a rewrite with the same policies could go unnoticed through
    // PortFor.
    const QByteArray before = m_folder.Read(u"sts.txt"_s);
    EXPECT_TRUE(restarted.Apply(u"never.seen.org"_s, 6697, 0));
    EXPECT_EQ(m_folder.Read(u"sts.txt"_s), before);
}

// Damaged lines are counted once and skipped, the rest holds, and the file
// stays as it is until a policy changes.
TEST_F(StsPoliciesTest, DamagedFile)
{
    const QByteArray damaged = "# comment\n"
                               "good.example.org 6697 1800000100\n"
                               "\n"
                               "no-port.example.org 1800000100\n"
                               "bad-port.example.org 99999 1800000100\n"
                               "bad-expiry.example.org 6697 soon\n"
                               "\xff\xfe garbage \x01\n"
                               "old.example.org 6697 1700000000\n"
                               "crlf.example.org 6698 1800000100\r\n";
    m_folder.Write(u"sts.txt"_s, damaged);
    CStsPolicies policies = Policies();
    policies.Load(m_path);
    // The four are the missing port, port 99999, the expiry "soon" and the garbage bytes. The
    // comment, the blank line, the expired policy and the CR LF ending are not damage.
    EXPECT_EQ(policies.TakeDamagedLines(), 4);
    EXPECT_EQ(policies.TakeDamagedLines(), 0);
    EXPECT_EQ(policies.PortFor(u"good.example.org"_s), 6697);
    EXPECT_EQ(policies.PortFor(u"crlf.example.org"_s), 6698);
    EXPECT_FALSE(policies.PortFor(u"old.example.org"_s));
    EXPECT_EQ(m_folder.Read(u"sts.txt"_s), damaged);

    // This change rewrites the file, which is why the restarted object finds no damaged lines
    // while the good policy is still there.
    ASSERT_TRUE(policies.Apply(u"new.example.org"_s, 6697, 60));
    CStsPolicies restarted = Policies();
    restarted.Load(m_path);
    EXPECT_EQ(restarted.TakeDamagedLines(), 0);
    EXPECT_EQ(restarted.PortFor(u"good.example.org"_s), 6697);
    EXPECT_EQ(restarted.PortFor(u"new.example.org"_s), 6697);
}

// The end of a connection sets the expiry again from the duration last
// advertised, even once it ran out, and across a restart. A line of an
// older file, without a duration, keeps its expiry; a bad one is damaged.
TEST_F(StsPoliciesTest, RescheduledFromTheLastDuration)
{
    m_folder.Write(u"sts.txt"_s, "old.example.org 6697 1800000100\n"
                                 "bad.example.org 6697 1800000100 soon\n");
    CStsPolicies policies = Policies();
    policies.Load(m_path);
    EXPECT_EQ(policies.TakeDamagedLines(), 1);
    ASSERT_TRUE(policies.Apply(u"irc.example.org"_s, 6697, 8));
    // The policy ended at 8 and it is now 13, so Reschedule has to work from the stored duration:
    // 13 + 8 = 21, still valid at 20.
    m_now += 13;
    EXPECT_FALSE(policies.PortFor(u"irc.example.org"_s));
    for (const QString& host : {u"IRC.example.org"_s, u"old.example.org"_s, u"new.example.org"_s})
        ASSERT_TRUE(policies.Reschedule(host));
    // Reschedule succeeds for an unknown host but creates no policy.
    EXPECT_FALSE(policies.PortFor(u"new.example.org"_s));
    m_now += 7;
    EXPECT_EQ(policies.PortFor(u"irc.example.org"_s), 6697);

    CStsPolicies restarted = Policies();
    restarted.Load(m_path);
    // The 8 seconds can only come from the file here; the new end is 20 + 8 = 28, so 27 holds and
    // 28 does not.
    ASSERT_TRUE(restarted.Reschedule(u"irc.example.org"_s));
    m_now += 7;
    EXPECT_EQ(restarted.PortFor(u"irc.example.org"_s), 6697);
    m_now += 1;
    EXPECT_FALSE(restarted.PortFor(u"irc.example.org"_s));
    m_now = 1'800'000'099;
    EXPECT_EQ(restarted.PortFor(u"old.example.org"_s), 6697);
    m_now += 1;
    EXPECT_FALSE(restarted.PortFor(u"old.example.org"_s));
}

} // namespace
