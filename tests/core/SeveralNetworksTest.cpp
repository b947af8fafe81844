#include "CRawServer.h"
#include "IrcTestClient.h"
#include "NgircdServer.h"
#include "RecordingPeer.h"
#include "SessionFixture.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 20000;

// One network of a test: a real server of its own, the nick its file gives,
// and another user there who sits in #same.
struct SNetwork {
    QString name; // the file's; empty for Tarvo.ini's
    QByteArray nick;
    CNgircdServer server;
    CIrcTestClient other;
};

// The first network from Tarvo.ini and each further one from networks/NAME.ini,
// each against its own server and joining #same from its own events script.
class SessionNetworksTest : public SessionTest
{
protected:
    static constexpr const char* kFurtherNames[] = {"alpha", "beta"};

    // Starts count servers and writes the files of as many networks; a
    // further network's file holds only its port and nick, the rest comes
    // from Tarvo.ini. Nothing of the program runs yet.
    void PrepareNetworks(int count, bool autoConnect)
    {
        m_networks.clear();
        ASSERT_TRUE(QDir(m_folder.Path()).mkpath(u"networks"_s));
        for (int i = 0; i < count; ++i) {
            auto network = std::make_unique<SNetwork>();
            if (i > 0)
                network->name = QString::fromLatin1(kFurtherNames[i - 1]);
            network->nick = i == 0 ? "firstnick" : network->name.toLatin1() + "nick";
            ASSERT_TRUE(network->server.Start()) << network->server.Error().toStdString();
            const QByteArray port = QByteArray::number(network->server.Port());
            const QByteArray events = "[Connect]\r\n/join #same\r\n";
            if (i == 0) {
                m_tarvoIni = "Server = 127.0.0.1\r\nServerPort = " + port +
                             "\r\nNick1 = " + network->nick +
                             "\r\nAutoConnect = " + (autoConnect ? "1" : "0") +
                             "\r\nFloodProtection = 0\r\n";
                m_folder.Write(u"Tarvo_events.ini"_s, events);
            } else {
                m_folder.Write(u"networks/%1.ini"_s.arg(network->name),
                               "ServerPort = " + port + "\r\nNick1 = " + network->nick + "\r\n");
                m_folder.Write(u"networks/%1_events.ini"_s.arg(network->name), events);
            }
            m_networks.push_back(std::move(network));
        }
    }

    void StartNetworks(int count, bool autoConnect)
    {
        ASSERT_NO_FATAL_FAILURE(PrepareNetworks(count, autoConnect));
        Start(m_tarvoIni);
        ASSERT_EQ(m_sessions->Sessions().size(), static_cast<std::size_t>(count));
    }

    CSession& SessionOf(const SNetwork& network) const
    {
        return network.name.isEmpty() ? m_sessions->First()
                                      : *m_sessions->FindSession(network.name);
    }

    CChannelWindow* SameOf(const SNetwork& network) const
    {
        return static_cast<CChannelWindow*>(SessionOf(network).FindChannelWindow(u"#same"_s));
    }

    QStringList StatusOf(const SNetwork& network) const
    {
        return Texts(SessionOf(network).StatusWindow());
    }

    bool WaitUntilJoined(const SNetwork& network) const
    {
        return QTest::qWaitFor([&] { return SameOf(network) != nullptr; }, kWaitMs);
    }

    // The other user of that server joins #same; the members it is told of.
    static QList<QByteArray> OtherJoins(SNetwork& network)
    {
        if (!network.other.Connect(network.server.Port()) || !network.other.Register("other") ||
            !network.other.SendLine("JOIN #same"))
            return {};
        const auto names = network.other.WaitForCommand("353");
        if (!names)
            return {};
        QList<QByteArray> members = names->mid(names->lastIndexOf(':') + 1).split(' ');
        std::sort(members.begin(), members.end());
        return members;
    }

    // The other user says text in #same, and the network's window shows it.
    bool OtherSays(SNetwork& network, const QString& text) const
    {
        return network.other.SendLine("PRIVMSG #same :" + text.toUtf8()) &&
               QTest::qWaitFor(
                   [&] {
                       const CChannelWindow* same = SameOf(network);
                       return same && Texts(same->TextView()).join(u'\n').contains(text);
                   },
                   kWaitMs);
    }

    QString Said(const SNetwork& network) const
    {
        return u"said on "_s + (network.name.isEmpty() ? u"first"_s : network.name);
    }

    // The other user, made an operator, kills the network's user.
    static void KillFromOperator(SNetwork& network)
    {
        CIrcTestClient& oper = network.other;
        oper.SendLine(QByteArray("OPER ") + CNgircdServer::kOperatorName + " " +
                      CNgircdServer::kOperatorPassword);
        ASSERT_TRUE(oper.WaitForCommand("381").has_value());
        oper.SendLine("KILL " + network.nick + " :enough");
    }

    // Connected, and still registered: a line said now reaches its window.
    void ExpectUntouched(SNetwork& network, const QString& text) const
    {
        SCOPED_TRACE(network.nick.toStdString());
        EXPECT_TRUE(SessionOf(network).IsConnected());
        EXPECT_TRUE(OtherSays(network, text));
        const QStringList status = StatusOf(network);
        EXPECT_EQ(status.filter(u"Reconnecting"_s), QStringList())
            << status.join(u'|').toStdString();
        EXPECT_FALSE(status.contains(u"Disconnected."_s)) << status.join(u'|').toStdString();
    }

    void ExpectEachOnItsOwn(int count, int quitting);

    QByteArray m_tarvoIni;
    std::vector<std::unique_ptr<SNetwork>> m_networks;
};

// Each network registers with its own nick on its own server, joins from its
// own script, logs its own lines to its own file, and a /quit typed in one
// network's window ends that connection alone.
void SessionNetworksTest::ExpectEachOnItsOwn(int count, int quitting)
{
    ASSERT_NO_FATAL_FAILURE(StartNetworks(count, true));
    for (const auto& network : m_networks)
        ASSERT_TRUE(WaitUntilJoined(*network)) << network->nick.toStdString();

    for (const auto& network : m_networks) {
        SCOPED_TRACE(network->nick.toStdString());
        EXPECT_EQ(SessionOf(*network).OwnNick(), QString::fromLatin1(network->nick));
        EXPECT_EQ(OtherJoins(*network), (QList<QByteArray>{"@" + network->nick, "other"}));
        ASSERT_TRUE(OtherSays(*network, Said(*network)));
        // Debug is shared: each line names its network.
        const QString prefix =
            u'[' + (network->name.isEmpty() ? u"127.0.0.1"_s : network->name) + u"] "_s;
        EXPECT_TRUE(Texts(DebugText())
                        .contains(prefix + u"[>>] NICK "_s + QString::fromLatin1(network->nick)));
    }
    for (const auto& network : m_networks) {
        SCOPED_TRACE(network->nick.toStdString());
        const QString log = network->name.isEmpty() ? u"logs/#same.log"_s
                                                    : u"logs/%1/#same.log"_s.arg(network->name);
        const QString logged = QString::fromUtf8(m_folder.Read(log));
        for (const auto& any : m_networks)
            EXPECT_EQ(logged.contains(Said(*any)), any == network) << logged.toStdString();
    }

    // Two windows of one name: each button says whose it is.
    const CChatWindow* firstSame = SameOf(*m_networks[0]);
    const CChatWindow* alphaSame = SameOf(*m_networks[1]);
    EXPECT_EQ(m_sessions->ButtonLabel(*firstSame), u"#same (127.0.0.1)"_s);
    EXPECT_EQ(m_sessions->ButtonLabel(*alphaSame), u"#same (alpha)"_s);
    EXPECT_EQ(m_sessions->ButtonLabel(*m_session->StatusWindow()), u"Status"_s);
    EXPECT_EQ(m_sessions->ButtonLabel(*SessionOf(*m_networks[1]).StatusWindow()), u"alpha"_s);

    SNetwork& gone = *m_networks[static_cast<std::size_t>(quitting)];
    m_sessions->ShowWindow(SameOf(gone));
    m_sessions->ExecuteCommand(u"/quit so long"_s, false);
    EXPECT_TRUE(gone.other.WaitForLine([&](const QByteArray& line) {
        return CIrcTestClient::CommandOf(line) == "QUIT" && line.startsWith(":" + gone.nick + "!");
    }));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return StatusOf(gone).contains(u"Disconnected."_s); }, kWaitMs));
    EXPECT_FALSE(SessionOf(gone).IsConnectionWanted());
    for (const auto& network : m_networks) {
        if (network.get() != &gone)
            ExpectUntouched(*network, u"after the quit"_s);
    }
    EXPECT_EQ(StatusOf(gone).filter(u"Reconnecting"_s), QStringList());
}

TEST_F(SessionNetworksTest, TwoNetworksEachOnItsOwn)
{
    ExpectEachOnItsOwn(2, 0);
}

TEST_F(SessionNetworksTest, ThreeNetworksEachOnItsOwn)
{
    ExpectEachOnItsOwn(3, 1);
}

// However one network loses its connection, that one alone tries again;
// the others stay connected and never hear of it.
TEST_F(SessionNetworksTest, ALostConnectionReconnectsThatNetworkOnly)
{
    const struct {
        const char* name;
        std::function<void(SNetwork&)> lose;
        // Comes back into #same; with its server gone it keeps trying.
        bool comesBack;
    } cases[] = {
        {"killed by an operator", [](SNetwork& lost) { KillFromOperator(lost); }, true},
        {"its server ends", [](SNetwork& lost) { lost.server.Stop(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(StartNetworks(3, true));
        for (const auto& network : m_networks) {
            ASSERT_TRUE(WaitUntilJoined(*network));
            ASSERT_FALSE(OtherJoins(*network).isEmpty());
        }
        SNetwork& lost = *m_networks[1];
        CSession& session = SessionOf(lost);
        session.Reconnector().Policy().SetBase(100ms);

        ASSERT_NO_FATAL_FAILURE(c.lose(lost));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return StatusOf(lost).contains(u"Reconnecting in 0.1 seconds..."_s); }, kWaitMs));
        if (c.comesBack) {
            const auto joins = [&] {
                return Texts(DebugText())
                    .filter(u"[alpha] [<<] :alphanick!"_s)
                    .filter(u" JOIN "_s)
                    .size();
            };
            ASSERT_TRUE(QTest::qWaitFor([&] { return joins() == 2; }, kWaitMs))
                << Texts(DebugText()).join(u'\n').toStdString();
            EXPECT_TRUE(lost.other.WaitForLine([](const QByteArray& line) {
                return CIrcTestClient::CommandOf(line) == "JOIN" && line.startsWith(":alphanick!");
            }));
            EXPECT_TRUE(session.IsConnected());
        } else {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return StatusOf(lost).contains(u"Reconnecting in 0.2 seconds..."_s); },
                kWaitMs));
            EXPECT_TRUE(session.IsConnectionWanted());
        }
        for (const auto& network : m_networks) {
            if (network.get() != &lost)
                ExpectUntouched(*network, u"still here"_s);
        }
        Stop();
    }
}

// A network file with a bad value, or none readable, is named in that
// network's Status; the other networks connect and register as ever.
TEST_F(SessionNetworksTest, ABadNetworkFileIsNamedInItsStatusAndTheOthersGoOn)
{
    const struct {
        const char* name;
        QByteArray file;
        // The line in its Status; %1 is the first network's port.
        QString problem;
        // It still joins #same, on Tarvo.ini's values where its own are bad.
        bool connects;
    } cases[] = {
        {"a port that is no number", "ServerPort = abc\r\nNick1 = badnick\r\n",
         u"networks/bad.ini: ServerPort \"abc\" is not a valid value; using %1"_s, true},
        {"a host with a space", "Server = bad host\r\nNick1 = badnick\r\n",
         u"networks/bad.ini: Server \"bad host\" is not a valid value; using 127.0.0.1"_s, true},
        {"an empty nick", "Nick1 =\r\nAutoConnect = 0\r\n",
         u"networks/bad.ini: Nick1 \"\" is not a valid value; using firstnick"_s, false},
        {"a pipe", QByteArray(),
         u"networks/bad.ini cannot be read (not a plain file); Tarvo.ini's values are used, "
         u"without connecting at start"_s,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(PrepareNetworks(2, true));
        const QString path = m_folder.File(u"networks/bad.ini"_s);
        QFile::remove(path);
        if (c.file.isEmpty())
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            m_folder.Write(u"networks/bad.ini"_s, c.file);
        m_folder.Write(u"networks/bad_events.ini"_s, "[Connect]\r\n/join #same\r\n");
        Start(m_tarvoIni);
        CSession* bad = m_sessions->FindSession(u"bad"_s);
        ASSERT_NE(bad, nullptr);

        const QString problem =
            c.problem.contains(u"%1"_s) ? c.problem.arg(m_networks[0]->server.Port()) : c.problem;
        EXPECT_TRUE(Texts(bad->StatusWindow()).contains(problem))
            << Texts(bad->StatusWindow()).join(u'|').toStdString();
        EXPECT_FALSE(Texts(m_session->StatusWindow()).contains(problem));
        for (const auto& network : m_networks)
            EXPECT_TRUE(WaitUntilJoined(*network)) << network->nick.toStdString();
        if (c.connects) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return bad->FindChannelWindow(u"#same"_s) != nullptr; }, kWaitMs));
        } else {
            EXPECT_FALSE(bad->IsConnectionWanted());
        }
        Stop();
    }
}

// /network, /connect and /disconnect with a name act on that network alone,
// wherever they are typed; an unknown name is said in Status.
TEST_F(SessionNetworksTest, NetworkCommandsActOnTheNamedNetworkOnly)
{
    ASSERT_NO_FATAL_FAILURE(StartNetworks(2, false));
    CSession& first = m_sessions->First();
    CSession& alpha = SessionOf(*m_networks[1]);
    EXPECT_FALSE(first.IsConnectionWanted());
    EXPECT_FALSE(alpha.IsConnectionWanted());

    m_sessions->ExecuteCommand(u"/network Status"_s, false);
    EXPECT_EQ(m_sessions->ShownWindow(), first.StatusWindow());
    m_sessions->ExecuteCommand(u"/connect ALPHA"_s, false);
    ASSERT_TRUE(WaitUntilJoined(*m_networks[1]));
    EXPECT_FALSE(first.IsConnectionWanted());

    m_sessions->ExecuteCommand(u"/network alpha"_s, false);
    EXPECT_EQ(m_sessions->ShownWindow(), alpha.StatusWindow());
    m_sessions->ExecuteCommand(u"/network 127.0.0.1"_s, false);
    EXPECT_EQ(m_sessions->ShownWindow(), first.StatusWindow());
    m_sessions->ExecuteCommand(u"/connect"_s, false);
    ASSERT_TRUE(WaitUntilJoined(*m_networks[0]));

    m_sessions->ShowWindow(first.StatusWindow());
    m_sessions->ExecuteCommand(u"/disconnect alpha"_s, false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return StatusOf(*m_networks[1]).contains(u"Disconnected."_s); }, kWaitMs));
    EXPECT_FALSE(alpha.IsConnectionWanted());
    EXPECT_TRUE(first.IsConnected());
    EXPECT_FALSE(StatusOf(*m_networks[0]).contains(u"Disconnected."_s));

    for (const QString& command : {u"/network"_s, u"/connect"_s, u"/disconnect"_s}) {
        SCOPED_TRACE(command.toStdString());
        m_sessions->ShowWindow(alpha.StatusWindow());
        m_sessions->ExecuteCommand(command + u" nosuch"_s, false);
        EXPECT_EQ(Texts(alpha.StatusWindow()).last(),
                  u"No network named nosuch. Networks: 127.0.0.1, alpha"_s);
        EXPECT_EQ(m_sessions->ShownWindow(), alpha.StatusWindow());
        EXPECT_TRUE(first.IsConnected());
        EXPECT_FALSE(alpha.IsConnectionWanted());
    }
}

// A password typed with /set in a further network's window is that
// network's: its server gets it at the next connect, and the first
// network's server never sees it, in PASS or in a SASL exchange.
TEST_F(SessionNetworksTest, APasswordSetInAFurtherNetworkGoesToItsServerOnly)
{
    const QByteArray secret = "alpha-secret";
    const struct {
        const char* key;
        // What the further network's server sends, each step waiting for the
        // session's line after it.
        std::vector<std::pair<QByteArray, QByteArray>> steps;
    } cases[] = {
        {"ServerPass", {{":srv CAP * LS :sasl\r\n", "CAP END\r\n"}}},
        {"SaslPassword",
         {{":srv CAP * LS :sasl\r\n", "CAP REQ :sasl\r\n"},
          {":srv CAP * ACK :sasl\r\n", "AUTHENTICATE PLAIN\r\n"},
          {"AUTHENTICATE +\r\n", "AUTHENTICATE " +
                                     QByteArray("alphanick\0alphanick\0"_ba + secret).toBase64() +
                                     "\r\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CRawServer firstServer;
        CRawServer alphaServer;
        ASSERT_TRUE(QDir(m_folder.Path()).mkpath(u"networks"_s));
        m_folder.Write(u"networks/alpha.ini"_s,
                       "ServerPort = " + QByteArray::number(alphaServer.Port()) +
                           "\r\nNick1 = alphanick\r\n");
        Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(firstServer.Port()) +
              "\r\nFloodProtection = 0\r\n");
        CSession* alpha = m_sessions->FindSession(u"alpha"_s);
        ASSERT_NE(alpha, nullptr);
        m_sessions->ShowWindow(alpha->StatusWindow());
        m_sessions->ExecuteCommand(
            u"/set %1 %2"_s.arg(QLatin1StringView(c.key), QString::fromLatin1(secret)), false);

        m_session->Connect();
        CRecordingPeer first(firstServer.Accept());
        ASSERT_TRUE(first.WaitFor("USER ") && first.Send(":srv CAP * LS :sasl\r\n") &&
                    first.WaitFor("CAP END\r\n"))
            << first.Sent().toStdString();
        alpha->Connect();
        CRecordingPeer other(alphaServer.Accept());
        ASSERT_TRUE(other.WaitFor("USER "));
        for (const auto& [in, expected] : c.steps) {
            ASSERT_TRUE(other.Send(in));
            ASSERT_TRUE(other.WaitFor(expected)) << other.Sent().toStdString();
        }
        if (QByteArrayView(c.key) == "ServerPass") {
            EXPECT_TRUE(other.Sent().contains("PASS " + secret + "\r\n"))
                << other.Sent().toStdString();
        }
        // The first network's server, asked again after the other's exchange.
        m_session->Disconnect();
        m_session->Connect();
        CRecordingPeer again(firstServer.Accept());
        ASSERT_TRUE(again.WaitFor("USER ") && again.Send(":srv CAP * LS :sasl\r\n") &&
                    again.WaitFor("CAP END\r\n"));
        for (const CRecordingPeer* peer : {&first, &again}) {
            EXPECT_FALSE(peer->Sent().contains("PASS")) << peer->Sent().toStdString();
            EXPECT_FALSE(peer->Sent().contains("AUTHENTICATE")) << peer->Sent().toStdString();
        }
        EXPECT_TRUE(theSettings.ServerPass.isEmpty() && theSettings.SaslPassword.isEmpty() &&
                    theSettings.PasswordServer.isEmpty());
        Stop();
    }
}

} // namespace
