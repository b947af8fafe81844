/*
 * Checks CConnection's connecting, sending, receiving and closing, and its verdict on server
 * certificates, with calls made from the test's own thread. Parameterised suites run tables of
 * cases: certificate decisions, failed opens, IPv6 spellings and the order in which addresses are
 * tried. Failures come from ports that are bound but refuse, while successful opens meet either a
 * raw listener or a real IRC server process. A progress log collects the lines Open reports, and
 * tests compare them exactly with the expected steps. The small socket helpers hold their
 * descriptors for their whole lifetime, so a port stays reserved while a case uses it.
 */
#include "CConnection.h"
#include "CRawServer.h"
#include "ConnectionHelpers.h"
#include "IrcTestClient.h"
#include "NgircdServer.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port bound on 127.0.0.1 but not listening: connecting to it is refused,
// and nobody else can take it while the object lives.
class CClosedPort
{
public:
    // The address starts zeroed, so bind gets port 0 and the kernel picks a free one; getsockname
    // then writes the chosen port back into the same structure. If either call fails, m_port stays
    // 0.
    CClosedPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~CClosedPort() { ::close(m_fd); }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// One row of the decision table. PromptNo, for example, passes flags 1 and behaviour 0 with a
// question answered false, and expects the result 10 after exactly one question.
struct SDecisionCase {
    const char* name;
    int flags;
    int behaviour;
    // False leaves the callback empty, so the answer field has no effect in that row.
    bool hasQuestion;
    bool answer;
    int expected;
    int asked;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a dump of the bytes.
void PrintTo(const SDecisionCase& c, std::ostream* out)
{
    *out << c.name;
}

class CertificateDecisionTest : public ::testing::TestWithParam<SDecisionCase>
{
};

TEST_P(CertificateDecisionTest, FollowsServerSecureBehaviour)
{
    const SDecisionCase& c = GetParam();
    int asked = 0;
    CConnection::UntrustedIssuerCallback ask;
    // Without a question the std::function-like callback stays empty, which is what the function
    // receives when there is nobody to ask.
    if (c.hasQuestion)
        ask = [&] {
            ++asked;
            return c.answer;
        };
    EXPECT_EQ(CConnection::ValidateServerCertificate(c.flags, c.behaviour, ask), c.expected);
    // The count matters as much as the result: a question asked needlessly fails the case even
    // when the verdict is right.
    EXPECT_EQ(asked, c.asked);
}

// Flags 0 and 2 give 0 without a question, whatever the behaviour. Flags 1 and 3 let the behaviour
// decide: 1 accepts, 2 refuses, and 0 and 7 ask. AlwaysAccept carries the answer false and
// NeverAccept the answer true, so consulting the answer there by mistake would flip the result.
INSTANTIATE_TEST_SUITE_P(
    ConnectionCertificate, CertificateDecisionTest,
    ::testing::Values(SDecisionCase{"TrustedIssuerNeverAsks", 0, 0, true, false, 0, 0},
                      SDecisionCase{"TrustedIssuerEvenWhenRefusing", 2, 2, true, false, 0, 0},
                      SDecisionCase{"AlwaysAccept", 1, 1, true, false, 0, 0},
                      SDecisionCase{"NeverAccept", 1, 2, true, true, 10, 0},
                      SDecisionCase{"PromptYes", 1, 0, true, true, 0, 1},
                      SDecisionCase{"PromptNo", 1, 0, true, false, 10, 1},
                      SDecisionCase{"OtherValueAsks", 3, 7, true, true, 0, 1},
                      SDecisionCase{"NobodyToAskRefuses", 1, 0, false, true, 10, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One Open that must fail, with the progress lines it should leave behind.
struct SFailedOpenCase {
    const char* name;
    QByteArray host;
    QStringList lines; // %1 stands for LastError()
    // What IsOpen must say after the failure: true in the rows that got as far as connecting,
    // false in those that stopped earlier.
    bool heldAfter;
};

void PrintTo(const SFailedOpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class FailedOpenTest : public ::testing::TestWithParam<SFailedOpenCase>
{
};

// The port is bound but not listening, so an attempt that gets past the address steps ends in a
// refusal.
TEST_P(FailedOpenTest, ReportsEachStepAndKeepsTheHandle)
{
    const SFailedOpenCase& c = GetParam();
    CClosedPort closed;
    CProgressLog progress;
    CConnection connection;
    ASSERT_FALSE(connection.Open(c.host, closed.Port(), progress.Callback(), false));

    const QStringList lines = progress.Lines();
    // A fatal check, because the loop below indexes both lists with the same i.
    ASSERT_EQ(lines.size(), c.lines.size()) << lines.join(u" | "_s).toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& expected = c.lines[i];
        // The error number comes from the connection itself, so the table needs no resolver or
        // platform codes. Lines without %1 skip arg, which would otherwise warn about a missing
        // place marker.
        EXPECT_EQ(lines[i],
                  expected.contains(u"%1"_s) ? expected.arg(connection.LastError()) : expected);
    }
    EXPECT_EQ(connection.IsOpen(), c.heldAfter);
    EXPECT_FALSE(connection.HasData());

    // Close succeeds twice in a row, and also in the rows where the failed Open left nothing to
    // close.
    EXPECT_TRUE(connection.Close());
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_TRUE(connection.Close());
    EXPECT_FALSE(connection.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    ConnectionOpen, FailedOpenTest,
    ::testing::Values(SFailedOpenCase{"DottedAddressSkipsTheLookup",
                                      "127.0.0.1",
                                      {kAddressIsIp, u"Unable to connect: %1"_s},
                                      true},
                      SFailedOpenCase{"NameIsLookedUp",
                                      "localhost",
                                      {u"Resolved to 127.0.0.1..."_s, u"Unable to connect: %1"_s},
                                      true},
                      SFailedOpenCase{"UnknownNameStopsBeforeTheSocket",
                                      "no-such-host.invalid",
                                      {u"Unable to resolve host: %1"_s},
                                      false},
                      SFailedOpenCase{"BroadcastIsNotSensible",
                                      "255.255.255.255",
                                      {u"Resolved to 255.255.255.255..."_s,
                                       u"Failed to create sensible address!"_s},
                                      false},
                      SFailedOpenCase{"ShorthandAddressIsNotDotted",
                                      "127.1",
                                      {u"Resolved to 127.0.0.1..."_s, u"Unable to connect: %1"_s},
                                      true}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above takes its number from LastError and would accept any value that agrees with the
// progress line; here the number is pinned to ECONNREFUSED.
TEST(ConnectionOpen, RefusedConnectReportsErrno)
{
    CClosedPort closed;
    CProgressLog progress;
    CConnection connection;
    ASSERT_FALSE(connection.Open("127.0.0.1", closed.Port(), progress.Callback(), false));
    EXPECT_EQ(connection.LastError(), ECONNREFUSED);
    EXPECT_EQ(progress.Lines().last(), ConnectFailure(ECONNREFUSED));
}

// Everything the process writes to standard output and error while it
// lives, taken from the descriptors themselves.
class CCapturedOutput
{
public:
    CCapturedOutput()
    {
        // Text already waiting in stdio buffers has to leave before the descriptors change, or it
        // would end up in the capture.
        std::fflush(nullptr);
        m_file = std::tmpfile();
        // The order fixes the layout that Restore relies on: m_saved[0] is the former descriptor 1
        // and m_saved[1] the former descriptor 2.
        for (const int fd : {1, 2}) {
            m_saved.push_back(::dup(fd));
            ::dup2(::fileno(m_file), fd);
        }
    }

    ~CCapturedOutput() { Restore(); }

    // Ends the capture and returns what it holds; output after this call goes to the real
    // descriptors again.
    QByteArray Take()
    {
        Restore();
        QByteArray all;
        // The duplicated descriptors share one file offset with m_file, which now stands behind
        // the captured text, so reading has to start over from the beginning.
        std::rewind(m_file);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            all.append(buffer, static_cast<qsizetype>(n));
        return all;
    }

    // A copy would restore and close the same saved descriptors a second time.
    CCapturedOutput(const CCapturedOutput&) = delete;
    CCapturedOutput& operator=(const CCapturedOutput&) = delete;

private:
    void Restore()
    {
        // An empty list means the descriptors are back already, so the destructor does nothing
        // after Take.
        if (m_saved.empty())
            return;
        // Buffered text must reach the file while descriptors 1 and 2 still point there; flushed
        // later, it would escape to the real output and be missed.
        std::fflush(nullptr);
        for (int fd = 1; fd <= 2; ++fd) {
            ::dup2(m_saved[static_cast<std::size_t>(fd - 1)], fd);
            ::close(m_saved[static_cast<std::size_t>(fd - 1)]);
        }
        // Marks the restore as done; the numbers in the list are closed by now and may be reused
        // by other files.
        m_saved.clear();
    }

    std::FILE* m_file = nullptr;
    std::vector<int> m_saved;
};

// Each step that reports through a callback fails or succeeds the same
// without one, and says nothing anywhere else instead.
TEST(ConnectionOpen, WithoutCallbackNothingIsReported)
{
    CNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    CClosedPort closed;
    struct SStep {
        QByteArray host;
        int port;
        bool opens;
    };
    // One step for each way Open can go: a failed lookup, a refused address, a refused name and a
    // success.
    const std::vector<SStep> steps = {{"no-such-host.invalid", closed.Port(), false},
                                      {"127.0.0.1", closed.Port(), false},
                                      {"localhost", closed.Port(), false},
                                      {"127.0.0.1", server.Port(), true}};
    for (const SStep& step : steps) {
        CProgressLog progress;
        CConnection reported;
        EXPECT_EQ(reported.Open(step.host, step.port, progress.Callback(), false), step.opens);
        EXPECT_FALSE(progress.Lines().isEmpty()) << step.host.toStdString();

        CConnection silent;
        // Begins only after the reporting connection has finished, so that just the silent Open is
        // captured.
        CCapturedOutput output;
        // A failure message from this check is itself captured and then shows up in the text
        // compared on the next line.
        EXPECT_EQ(silent.Open(step.host, step.port, {}, false), step.opens);
        EXPECT_EQ(output.Take(), QByteArray()) << step.host.toStdString();
        // The silent connection must end in the same state as the reporting one, so the callback
        // affects nothing but the reporting.
        EXPECT_EQ(silent.LastError(), reported.LastError()) << step.host.toStdString();
        EXPECT_EQ(silent.IsOpen(), reported.IsOpen()) << step.host.toStdString();
    }
}

TEST(ConnectionPlain, RegistersWithARealServer)
{
    CNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    CProgressLog progress;
    CConnection connection;
    ASSERT_TRUE(connection.Open("127.0.0.1", server.Port(), progress.Callback(), false));
    EXPECT_EQ(progress.Lines(), QStringList{kAddressIsIp});
    EXPECT_TRUE(connection.IsOpen());
    // The server says nothing before registration.
    EXPECT_FALSE(connection.HasData());

    ASSERT_TRUE(
        SendText(connection, "NICK tarvo\r\nUSER tarvo \"dummy\" \"127.0.0.1\" :Tarvo\r\n"));
    // 376 ends the message of the day, so waiting for it takes in the whole greeting, and the 001
    // line must stand at its very start.
    const auto welcome = ReceiveUntil(connection, " 376 tarvo ");
    ASSERT_TRUE(welcome.has_value());
    EXPECT_TRUE(welcome->startsWith(":irc.tarvo.test 001 tarvo :Welcome"));

    EXPECT_TRUE(connection.Close());
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_FALSE(connection.HasData());
    // After Close a Send has to fail with -1 at once.
    EXPECT_EQ(connection.Send("PING :x\r\n", 9), -1);
}

TEST(ConnectionPlain, TalksToAnotherUserUntilAnOperatorKillsIt)
{
    CNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    CConnection connection;
    ASSERT_TRUE(connection.Open("127.0.0.1", server.Port(), {}, false));
    ASSERT_TRUE(SendText(connection, "NICK tarvo\r\nUSER tarvo 0 * :Tarvo\r\n"));
    // Registration must be complete first; until then the server would not deliver messages from
    // this nick.
    ASSERT_TRUE(ReceiveUntil(connection, " 376 tarvo ").has_value());
    CIrcTestClient other;
    ASSERT_TRUE(other.Connect(server.Port()));
    ASSERT_TRUE(other.Register("other"));

    ASSERT_TRUE(SendText(connection, "PRIVMSG other :hello there\r\n"));
    const auto message = other.WaitForCommand("PRIVMSG");
    ASSERT_TRUE(message.has_value());
    EXPECT_TRUE(message->startsWith(":tarvo!~tarvo@127.0.0.1 PRIVMSG other :hello there"))
        << message->toStdString();

    // KILL is reserved for operators, so the second user takes that role and waits for reply 381
    // before using it.
    ASSERT_TRUE(other.SendLine(QByteArray("OPER ") + CNgircdServer::kOperatorName + ' ' +
                               CNgircdServer::kOperatorPassword));
    ASSERT_TRUE(other.WaitForCommand("381").has_value()) << "not an operator";
    ASSERT_TRUE(other.SendLine("KILL tarvo :enough"));
    // This returns text only if Receive ends in 0, so the kill has to look like an orderly end of
    // the stream and not like an error.
    const auto rest = ReceiveUntilEnd(connection);
    ASSERT_TRUE(rest.has_value());
    EXPECT_TRUE(rest->contains("ERROR :")) << rest->toStdString();
    // The peer's end does not close the handle; that takes a call to Close.
    EXPECT_TRUE(connection.IsOpen());
}

// The same object is opened twice, so whatever Close leaves behind must not disturb the next Open.
// Each round uses its own nick, which avoids a clash if the server still holds the first session.
TEST(ConnectionPlain, ReopensAfterClose)
{
    CNgircdServer server;
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    CConnection connection;
    for (const char* nick : {"first", "second"}) {
        ASSERT_TRUE(connection.Open("localhost", server.Port(), {}, false));
        ASSERT_TRUE(SendText(connection, "NICK " + QByteArray(nick) + "\r\nUSER u 0 * :r\r\n"));
        EXPECT_TRUE(ReceiveUntil(connection, " 001 " + QByteArray(nick) + " ").has_value());
        connection.Close();
    }
}

class Ipv6LiteralTest : public ::testing::TestWithParam<const char*>
{
};

// The short, bracketed and fully written forms of ::1 must all count as addresses, which shows in
// the single progress line with no Resolved line.
TEST_P(Ipv6LiteralTest, ReachesAPeerOnTheLoopbackWithoutALookup)
{
    CRawServer six(8, AF_INET6);
    ASSERT_NE(six.Port(), 0);
    CProgressLog progress;
    CConnection connection;
    ASSERT_TRUE(connection.Open(GetParam(), six.Port(), progress.Callback(), false))
        << progress.Lines().join(u" | "_s).toStdString();
    EXPECT_EQ(progress.Lines(), QStringList{kAddressIsIp});
    // Open can succeed before this call, because the kernel completes the connection from the
    // listen backlog.
    const int fd = six.Accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendText(connection, "PING :six\r\n"));
    EXPECT_EQ(ReadUntil(fd, "\r\n"), "PING :six\r\n");
}

INSTANTIATE_TEST_SUITE_P(ConnectionOpen, Ipv6LiteralTest,
                         ::testing::Values("::1", "[::1]", "0:0:0:0:0:0:0:1"));

// One port on both ::1 and 127.0.0.1, each side listening or refusing.
class CDualLoopback
{
public:
    // Takes a free port on ::1 and then asks for the same number on 127.0.0.1. If that one is
    // taken, both are closed and a new port is tried, up to 20 times. When no try succeeds m_port
    // stays 0, which the test checks through Port.
    CDualLoopback(bool sixListens, bool fourListens)
    {
        // Another process may hold the port on the other address.
        for (int tries = 0; tries < 20 && m_port == 0; ++tries) {
            Close();
            m_six = CRawServer::BindLoopback(AF_INET6, 0);
            const int port = m_six >= 0 ? CRawServer::PortOf(m_six) : 0;
            m_four = port != 0 ? CRawServer::BindLoopback(AF_INET, port) : -1;
            if (m_four >= 0)
                m_port = port;
        }
        // A side that is bound but never listens refuses connections while still keeping its port
        // from others.
        if (sixListens)
            ::listen(m_six, 8);
        if (fourListens)
            ::listen(m_four, 8);
    }
    ~CDualLoopback() { Close(); }
    CDualLoopback(const CDualLoopback&) = delete;
    CDualLoopback& operator=(const CDualLoopback&) = delete;

    int Port() const { return m_port; }

    // The family of the side whose backlog holds a connection, 0 for none.
    int Reached(bool sixListens, bool fourListens) const
    {
        // poll ignores a negative descriptor and sets its revents to 0, so a side that does not
        // listen can never be reported. A listening socket turns readable once a connection waits
        // in its backlog.
        pollfd sides[2] = {{sixListens ? m_six : -1, POLLIN, 0},
                           {fourListens ? m_four : -1, POLLIN, 0}};
        ::poll(sides, 2, 0);
        // If both sides held a connection, this one would be the answer.
        if (sides[0].revents & POLLIN)
            return AF_INET6;
        return (sides[1].revents & POLLIN) ? AF_INET : 0;
    }

private:
    void Close()
    {
        for (int* fd : {&m_six, &m_four}) {
            // Resetting to -1 lets the retry loop and the destructor call this repeatedly without
            // closing a number twice.
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    int m_six = -1;
    int m_four = -1;
    int m_port = 0;
};

struct SFallbackCase {
    const char* name;
    bool sixListens;
    bool fourListens;
    // AF_INET6, AF_INET, or 0 when no side can be reached; Open is expected to succeed exactly
    // when this is not 0.
    int reached;
    QStringList lines;
};

void PrintTo(const SFallbackCase& c, std::ostream* out)
{
    *out << c.name;
}

class AddressFallbackTest : public ::testing::TestWithParam<SFallbackCase>
{
};

TEST_P(AddressFallbackTest, TriesEachAddressInTheResolversOrder)
{
    const SFallbackCase& c = GetParam();
    CDualLoopback peer(c.sixListens, c.fourListens);
    ASSERT_NE(peer.Port(), 0);
    CProgressLog progress;
    CDualStackConnection connection;
    EXPECT_EQ(connection.Open("localhost", peer.Port(), progress.Callback(), false),
              c.reached != 0);
    const QStringList lines = progress.Lines();
    ASSERT_EQ(lines.size(), c.lines.size()) << lines.join(u" | "_s).toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], c.lines[i].contains(u"%1"_s) ? c.lines[i].arg(connection.LastError())
                                                         : c.lines[i]);
    EXPECT_EQ(peer.Reached(c.sixListens, c.fourListens), c.reached);
    if (c.reached == 0) {
        EXPECT_EQ(connection.LastError(), ECONNREFUSED);
    }
    // Holds in the row where both addresses refuse as well: a failed connect keeps the handle
    // until Close.
    EXPECT_TRUE(connection.IsOpen());
}

// A refusal at ::1 produces no line of its own while another address remains. In the last row both
// refuse, and a single Unable to connect line follows the two Resolved lines.
INSTANTIATE_TEST_SUITE_P(
    ConnectionOpen, AddressFallbackTest,
    ::testing::Values(
        SFallbackCase{"FirstAddressListens", true, false, AF_INET6, {u"Resolved to [::1]..."_s}},
        SFallbackCase{"BothListenFirstWins", true, true, AF_INET6, {u"Resolved to [::1]..."_s}},
        SFallbackCase{"SecondAddressListens",
                      false,
                      true,
                      AF_INET,
                      {u"Resolved to [::1]..."_s, u"Resolved to 127.0.0.1..."_s}},
        SFallbackCase{"NoneListensShowsTheLastFailure",
                      false,
                      false,
                      0,
                      {u"Resolved to [::1]..."_s, u"Resolved to 127.0.0.1..."_s,
                       u"Unable to connect: %1"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same registration as over IPv4, but with a server told to use IPv6, so the greeting also
// proves which family carried the connection.
TEST(ConnectionPlain, RegistersWithARealServerOverIpv6)
{
    SNgircdOptions options;
    options.ipv6 = true;
    CNgircdServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error().toStdString();
    CProgressLog progress;
    CConnection connection;
    ASSERT_TRUE(connection.Open("::1", server.Port(), progress.Callback(), false));
    EXPECT_EQ(progress.Lines(), QStringList{kAddressIsIp});
    ASSERT_TRUE(SendText(connection, "NICK tarvo\r\nUSER tarvo 0 * :Tarvo\r\n"));
    const auto welcome = ReceiveUntil(connection, " 376 tarvo ");
    ASSERT_TRUE(welcome.has_value());
    EXPECT_TRUE(welcome->startsWith(":irc.tarvo.test 001 tarvo :Welcome"));
    // The server shows an IPv6 peer in brackets; 127.0.0.1 would mean IPv4.
    EXPECT_TRUE(welcome->contains(" tarvo!~tarvo@[")) << welcome->toStdString();
}

} // namespace
