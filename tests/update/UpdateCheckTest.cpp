/*
 * Runs the update check against small servers on the loopback interface and compares the questions
 * asked, the addresses opened and the requests sent. A test usually starts a server with canned
 * packets and points TARVO_UPDATE_SERVER at its port; RunCheck then turns the event loop until the
 * check reports Finished. The canned server works in a thread of its own, so its list of requests
 * is shared under a mutex. The last tests call the version comparison, the server setting and the
 * request builder directly, without a connection.
 */
#include "CRawServer.h"
#include "CUpdateCheck.h"
#include "QtPrinters.h"
#include "ScriptedPrompt.h"
#include "UpdateReply.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Stands outside the unnamed namespace below, where argument-dependent lookup for SPromptQuestion
// would not find it. The icon is not printed, so two questions that differ only there look alike
// in a failure message.
inline void PrintTo(const SPromptQuestion& question, std::ostream* os)
{
    *os << '[' << question.caption.toStdString() << "] " << question.text.toStdString()
        << (question.buttons == PromptButtons::YesNo ? " (Yes/No)" : " (OK)");
}

namespace {

// Given to the checks as the running version, so the outcomes do not depend on the day the tests
// are built.
const QString kOwnVersion = u"2008.12.28"_s;

// A web server on 127.0.0.1 that answers every connection with the same
// packets, a short pause between them, and records each request. With no
// packets it reads the request and stays silent until the client leaves.
class CCannedHttpServer
{
public:
    explicit CCannedHttpServer(std::vector<QByteArray> packets)
        : m_packets(std::move(packets)), m_thread([this] { Serve(); })
    {
    }

    // The thread uses the other members, so it has to be joined before they are destroyed;
    // destroying a std::thread that is still joinable would also end the program. Serve sees
    // m_stop only between two connections, so a client still connected to a silent server delays
    // this.
    ~CCannedHttpServer()
    {
        m_stop = true;
        m_thread.join();
    }

    int Port() const { return m_server.Port(); }

    // Returns a copy made under the lock, so the caller can read it while the server thread goes
    // on adding requests.
    QList<QByteArray> Requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            const int fd = m_server.Accept(50);
            if (fd < 0)
                continue;
            QByteArray request;
            char buffer[1024];
            ssize_t count = 0;
            // TCP may deliver the request in pieces, so reading goes on up to the empty line that
            // ends the HTTP header. A client that hangs up earlier ends the loop, and what came so
            // far is recorded.
            while (!request.contains("\r\n\r\n") &&
                   (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                request.append(buffer, count);
            {
                // Recorded before anything is sent, so a client that has its reply also finds its
                // request in the list. The block releases the lock before the pauses and sends
                // below.
                std::lock_guard lock(m_mutex);
                m_requests << request;
            }
            // MSG_NOSIGNAL makes sending to a client that has hung up fail with an error instead
            // of raising SIGPIPE, which would end the test program.
            for (std::size_t i = 0; i < m_packets.size(); ++i) {
                // Without the pause two packets could reach the client in a single read, and
                // BodyInALaterPacketIsNotRead would then see the version after all.
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::send(fd, m_packets[i].constData(), m_packets[i].size(), MSG_NOSIGNAL);
            }
            if (m_packets.empty()) {
                // Silent: wait for the client to give up and hang up.
                while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
                }
            }
            m_server.Drop(fd);
        }
    }

    CRawServer m_server;
    std::vector<QByteArray> m_packets;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_requests;
    // Keep this last: members are initialised in order of declaration, and the new thread uses the
    // ones above at once.
    std::thread m_thread;
};

struct SOutcome {
    std::vector<SPromptQuestion> questions;
    QList<QUrl> opened;
    bool finished = false;
};

class UpdateCheckTest : public ::testing::Test
{
protected:
    // The variable belongs to the whole process; left behind, it would send a later test to a port
    // whose server is gone.
    void TearDown() override { qunsetenv("TARVO_UPDATE_SERVER"); }

    static void UseServer(int port)
    {
        qputenv("TARVO_UPDATE_SERVER", "127.0.0.1:" + QByteArray::number(port));
    }

    // Runs one check without an owner from start to end. The wait lasts five seconds longer than
    // the check's own limit, so a check that never finishes fails the test instead of hanging it.
    static SOutcome RunCheck(bool quiet, std::initializer_list<PromptAnswer> answers = {},
                             int timeoutMs = kUpdateTimeoutMs)
    {
        CScriptedPrompt prompt(answers);
        SOutcome outcome;
        // QPointer turns null when the check is destroyed, so the delete below does nothing after
        // a check that has already deleted itself.
        QPointer<CUpdateCheck> check =
            UpdateCheck(nullptr, quiet, prompt, [&](const QUrl& url) { outcome.opened << url; },
                        {kOwnVersion, timeoutMs});
        // Connected only after the check has started: a Finished emitted from inside UpdateCheck
        // would be missed and the wait would run out. The signal has to come later, through the
        // event loop.
        QObject::connect(check, &CUpdateCheck::Finished, [&] { outcome.finished = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.finished; }, timeoutMs + 5000));
        delete check; // only when it never finished: it must not outlive the prompt
        outcome.questions = prompt.Questions();
        return outcome;
    }
};

// With a web address the question names the host Yes would open.
SPromptQuestion UpdateFound(const QString& version, const QString& host = {})
{
    const QString visit = host.isEmpty() ? u"Visit the Tarvo website now?"_s
                                         : u"Visit the Tarvo website at "_s + host + u" now?"_s;
    return {u"New version "_s + version + u" is available.\n"_s + visit, u"Update found!"_s,
            PromptButtons::YesNo, PromptIcon::Question};
}

SPromptQuestion Message(const QString& text)
{
    return {text, u"Tarvo"_s, PromptButtons::Ok, PromptIcon::None};
}

QByteArray Reply(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
}

struct SReplyCase {
    const char* name;
    std::vector<QByteArray> packets;
    // What the menu command asks; the quiet form asks only "Update found!".
    std::vector<SPromptQuestion> asked;
};

class UpdateReplyTest : public UpdateCheckTest, public ::testing::WithParamInterface<SReplyCase>
{
};

// One server serves both runs, since it answers each connection alike. A row lists only what the
// menu command asks; the quiet expectation is derived from it by keeping the Yes/No questions and
// dropping the plain messages.
TEST_P(UpdateReplyTest, AsksForTheMenuAndQuietlyAfterRegistering)
{
    CCannedHttpServer server(GetParam().packets);
    UseServer(server.Port());

    const SOutcome menu = RunCheck(false);
    EXPECT_TRUE(menu.finished);
    EXPECT_EQ(menu.questions, GetParam().asked);

    std::vector<SPromptQuestion> quietAsked;
    for (const SPromptQuestion& question : GetParam().asked) {
        if (question.buttons == PromptButtons::YesNo)
            quietAsked.push_back(question);
    }
    const SOutcome quiet = RunCheck(true);
    EXPECT_TRUE(quiet.finished);
    EXPECT_EQ(quiet.questions, quietAsked);
    EXPECT_TRUE(menu.opened.isEmpty()); // the scripted prompt answered No
}

// Versions compare as text: 2008.12.3 first differs from 2008.12.28 at the ninth character, 3
// against 2, and so is newer, while 2008.12.28a wins by its length. With two versions in a reply,
// the newer 2009.01.01 is enough for the question, although the last one, 2008.01.01, is the one
// named. A reply without an empty line tells nothing at all, whereas an error page that has one
// counts as no new version.
INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateReplyTest,
    ::testing::Values(
        SReplyCase{"Newer",
                   {Reply("version=2008.12.30|url=http://tarvo-irc.org/download")},
                   {UpdateFound(u"2008.12.30"_s, u"tarvo-irc.org"_s)}},
        SReplyCase{"EqualWithCapitalKeyAndBlanks",
                   {Reply("VERSION = 2008.12.28")},
                   {Message(u"No new version is available"_s)}},
        SReplyCase{"Older",
                   {Reply("version=2008.12.27|url=http://tarvo-irc.org/download")},
                   {Message(u"No new version is available"_s)}},
        SReplyCase{"ShorterDayIsLaterAtItsNinthCharacter",
                   {Reply("version=2008.12.3")},
                   {UpdateFound(u"2008.12.3"_s)}},
        SReplyCase{"LongerWithEqualBeginning",
                   {Reply("Version=2008.12.28a")},
                   {UpdateFound(u"2008.12.28a"_s)}},
        SReplyCase{"TwoVersionsNamesTheLast",
                   {Reply("version=2009.01.01||version=2008.01.01|url=http://x.org/")},
                   {UpdateFound(u"2008.01.01"_s, u"x.org"_s)}},
        SReplyCase{"NoUrlStillAsks", {Reply("version=2010.05.05")}, {UpdateFound(u"2010.05.05"_s)}},
        SReplyCase{"ErrorPage",
                   {"HTTP/1.1 404 Not Found\r\n\r\n<html><b>version</b> gone</html>"},
                   {Message(u"No new version is available"_s)}},
        SReplyCase{"NoEmptyLine", {"HTTP/1.1 200 OK\r\nversion=2010.05.05"}, {}},
        SReplyCase{"BodyInALaterPacketIsNotRead",
                   {Reply(""), "version=2010.05.05"},
                   {Message(u"No new version is available"_s)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckTest, SendsTheFourLineRequest)
{
    CCannedHttpServer server({Reply("version=2000.01.01")});
    UseServer(server.Port());
    RunCheck(false);
    ASSERT_EQ(server.Requests().size(), 1);
    // The port is part of the Host line because it is not 80; NamesTheDefaultPortNowhere covers
    // the request that leaves it out.
    EXPECT_EQ(server.Requests().at(0), "GET /update.php HTTP/1.1\r\n"
                                       "Host: 127.0.0.1:" +
                                           QByteArray::number(server.Port()) +
                                           "\r\n"
                                           "Connection: Close\r\n"
                                           "\r\n");
}

TEST_F(UpdateCheckTest, YesOpensOnlyWebAddresses)
{
    struct SAddress {
        QByteArray url;
        QList<QUrl> opened;
        QString host; // named in the question
    };
    // QUrl turns the scheme into lower case, hence https in the second row. In the third, the part
    // before the @ is user information, so the question must name elsewhere.example, the host that
    // would really be visited. For the remaining rows the question is still asked, but it names no
    // host and Yes opens nothing.
    const SAddress addresses[] = {
        {"http://tarvo-irc.org/get", {QUrl(u"http://tarvo-irc.org/get"_s)}, u"tarvo-irc.org"_s},
        {"HTTPS://tarvo-irc.org/get?v=2",
         {QUrl(u"https://tarvo-irc.org/get?v=2"_s)},
         u"tarvo-irc.org"_s},
        {"http://tarvo-irc.org@elsewhere.example:8080/get",
         {QUrl(u"http://tarvo-irc.org@elsewhere.example:8080/get"_s)},
         u"elsewhere.example"_s},
        {"file:///etc/passwd", {}, {}},
        {"javascript:alert(1)", {}, {}},
        {"/usr/bin/xterm", {}, {}},
        {"", {}, {}},
    };
    for (const SAddress& address : addresses) {
        SCOPED_TRACE(address.url.toStdString());
        // The mixed case of uRl checks that this key is found however it is written.
        CCannedHttpServer server({Reply("version=2010.01.01|uRl=" + address.url)});
        UseServer(server.Port());
        const SOutcome outcome = RunCheck(false, {PromptAnswer::Yes});
        EXPECT_EQ(outcome.questions, std::vector{UpdateFound(u"2010.01.01"_s, address.host)});
        EXPECT_EQ(outcome.opened, address.opened);
    }
}

TEST_F(UpdateCheckTest, RefusedConnectionTellsOnlyTheMenuCommand)
{
    // A bound socket that does not listen: connecting to its port is refused.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 here, so bind picks a free one and getsockname reads back which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length), 0);
    UseServer(ntohs(address.sin_port));

    // The message ends in the errno value of the failed connection. Its number differs between
    // systems, so the expected text is built from the constant.
    EXPECT_EQ(
        RunCheck(false).questions,
        std::vector{Message(QString::asprintf("Unable to open update URL: %d", ECONNREFUSED))});
    EXPECT_TRUE(RunCheck(true).questions.empty());
    ::close(blocker);
}

// A server that takes the connection and never answers gave an empty reply:
// nothing is told, not even to the menu command.
TEST_F(UpdateCheckTest, SilentServerIsGivenUpWhileTheUserInterfaceRuns)
{
    CCannedHttpServer server({});
    UseServer(server.Port());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QElapsedTimer elapsed;
    elapsed.start();

    const SOutcome outcome = RunCheck(false);

    EXPECT_TRUE(outcome.finished);
    // The two extra seconds leave room for a slow machine.
    EXPECT_LT(elapsed.elapsed(), kUpdateTimeoutMs + 2000);
    // At one tick every 100 ms, more than 50 ticks stand for over five seconds, so
    // kUpdateTimeoutMs has to stay above that for this test to pass.
    EXPECT_GT(ticks, 50); // the event loop kept running all along
    EXPECT_TRUE(outcome.questions.empty());
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST_F(UpdateCheckTest, ConnectionThatCannotBeOpenedInTimeIsToldOnlyToTheMenuCommand)
{
    // A listener that accepts nothing, its queue filled by one connection:
    // the next connection attempt waits unanswered.
    CRawServer server(0);
    const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
    // The kernel completes this connection without any accept by the server, and it then stays in
    // the queue until the filler is closed.
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    UseServer(server.Port());

    // The limit of 300 ms runs out long before the system gives up connecting, and the check
    // reports that as ETIMEDOUT. Unlike with the silent server, the connection was never opened,
    // so the menu command is told.
    EXPECT_EQ(RunCheck(false, {}, 300).questions,
              std::vector{Message(QString::asprintf("Unable to open update URL: %d", ETIMEDOUT))});
    EXPECT_TRUE(RunCheck(true, {}, 300).questions.empty());
    ::close(filler);
}

TEST_F(UpdateCheckTest, QuietCheckGivesUpSilently)
{
    CCannedHttpServer server({});
    UseServer(server.Port());
    const SOutcome outcome = RunCheck(true, {}, 300);
    EXPECT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.questions.empty());
}

TEST_F(UpdateCheckTest, DestroyedOwnerDropsTheCheck)
{
    CCannedHttpServer server({Reply("version=2010.01.01")});
    UseServer(server.Port());
    CScriptedPrompt prompt;
    auto owner = std::make_unique<QObject>();
    // The opener can stay empty because no question, and so no Yes, may come from this check.
    UpdateCheck(owner.get(), false, prompt, {}, {kOwnVersion, kUpdateTimeoutMs});
    // The owner goes before the event loop has run again, so no reply can have been handled yet.
    // The wait that follows gives a check that wrongly survived the time to ask its question.
    owner.reset();
    QTest::qWait(500);
    EXPECT_TRUE(prompt.Questions().empty());
}

TEST(UpdateVersion, ComparesCodeUnitByCodeUnit)
{
    struct SVersions {
        const char16_t* offered;
        bool newer;
    };
    // 2008.12.2 is only the beginning of the running version and therefore not newer, while a
    // single trailing blank makes an otherwise equal version longer and so newer.
    const SVersions cases[] = {
        {u"2008.12.30", true},  {u"2008.12.28", false}, {u"2008.12.27", false},
        {u"2008.12.3", true},   {u"2008.12.28a", true}, {u"2008.12.2", false},
        {u"2009.01.01", true},  {u"", false},           {u"2008.12.28 ", true},
        {u"1999.12.31", false},
    };
    for (const SVersions& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.offered).toStdString());
        EXPECT_EQ(IsNewerVersion(QString::fromUtf16(c.offered), kOwnVersion), c.newer);
    }
}

TEST(UpdateServerSetting, EnvironmentOverridesTheBuiltInServer)
{
    struct SOverride {
        QByteArray value;
        QByteArray host;
        int port;
    };
    // Host and port fall back together: host:0 and host:70000 lose their host too, because 0 is no
    // port to connect to and 65535 is the highest there is.
    const SOverride cases[] = {
        {"", kUpdateServer, 80},
        {"127.0.0.1:8080", "127.0.0.1", 8080},
        {"updates.example.org:80", "updates.example.org", 80},
        {"no-port", kUpdateServer, 80},
        {"host:0", kUpdateServer, 80},
        {"host:70000", kUpdateServer, 80},
        {":8080", kUpdateServer, 80},
    };
    for (const SOverride& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        qputenv("TARVO_UPDATE_SERVER", c.value);
        const SUpdateServer server = UpdateServer();
        EXPECT_EQ(server.host, c.host);
        EXPECT_EQ(server.port, c.port);
    }
    // This test has no fixture whose TearDown would remove the variable.
    qunsetenv("TARVO_UPDATE_SERVER");
}

TEST(UpdateRequest, NamesTheDefaultPortNowhere)
{
    EXPECT_EQ(UpdateRequest({kUpdateServer, 80}),
              QByteArray("GET /update.php HTTP/1.1\r\nHost: update.tarvo-irc.org\r\n"
                         "Connection: Close\r\n\r\n"));
}

} // namespace
