#include "CRawServer.h"
#include "RecordingPeer.h"
#include "NetworkFiles.h"
#include "SessionFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWaitMs = 20000;

using CPeer = CRecordingPeer;

// The id after "BOUNCER BIND" the session sent, empty when none.
QByteArray BoundTo(const CPeer& peer)
{
    const QByteArray& sent = peer.Sent();
    const qsizetype at = sent.indexOf("BOUNCER BIND ");
    return at < 0 ? QByteArray() : sent.mid(at + 13, sent.indexOf('\r', at) - at - 13);
}

const QByteArray kCaps = "batch soju.im/bouncer-networks soju.im/bouncer-networks-notify";

class BouncerNetworksTest : public SessionTest
{
protected:
    // The first network is the bouncer, with the account's password.
    void StartBouncer(const QByteArray& moreSettings = QByteArray())
    {
        Start("Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(m_server.Port()) +
              "\r\nServerPass = acct:hunter2\r\n" + moreSettings);
        m_session->Connect();
    }

    // The bouncer's own connection up to its request for the networks.
    bool RegisterMain(CPeer& peer)
    {
        return peer.WaitFor("USER ") && peer.Send(":srv CAP * LS :" + kCaps + "\r\n") &&
               peer.WaitFor("CAP REQ :" + kCaps + "\r\n") &&
               peer.Send(":srv CAP * ACK :" + kCaps + "\r\n") && peer.WaitFor("CAP END\r\n") &&
               peer.Send(":srv 001 tarvouser :Welcome\r\n:srv 005 tarvouser CHANTYPES=# "
                         ":are supported\r\n:srv 422 tarvouser :No MOTD\r\n") &&
               peer.WaitFor("BOUNCER LISTNETWORKS\r\n");
    }

    // A network's connection up to the end of its capability talk.
    static bool RegisterBound(CPeer& peer)
    {
        return peer.WaitFor("USER ") && peer.Send(":srv CAP * LS :" + kCaps + "\r\n") &&
               peer.WaitFor("CAP REQ :batch soju.im/bouncer-networks\r\n") &&
               peer.Send(":srv CAP * ACK :batch soju.im/bouncer-networks\r\n") &&
               peer.WaitFor("CAP END\r\n");
    }

    bool WaitForSessions(std::size_t count) const
    {
        return QTest::qWaitFor([&] { return m_sessions->Sessions().size() == count; }, kWaitMs);
    }

    QStringList SessionNames() const
    {
        QStringList names;
        for (const auto& session : m_sessions->Sessions())
            names << session->FileName();
        return names;
    }

    CRawServer m_server{128};
};

// One entry gives every network: two listed, two more sessions binding to
// them through the same account, never a file of their own; a network
// added later opens, one removed closes, one renamed takes its new name,
// and the user's disconnect of the bouncer ends them all.
TEST_F(BouncerNetworksTest, NetworksFollowTheListing)
{
    StartBouncer();
    CPeer main(m_server.Accept());
    ASSERT_TRUE(RegisterMain(main)) << main.Sent().toStdString();
    EXPECT_TRUE(BoundTo(main).isEmpty());
    ASSERT_TRUE(main.Send(":srv BATCH +l soju.im/bouncer-networks\r\n"
                          "@batch=l :srv BOUNCER NETWORK 1 name=Libera\\sChat;state=connected\r\n"
                          "@batch=l :srv BOUNCER NETWORK 2 name=oftc;host=irc.oftc.net\r\n"
                          ":srv BATCH -l\r\n"));
    ASSERT_TRUE(WaitForSessions(3));
    EXPECT_EQ(SessionNames(), (QStringList{QString(), u"Libera_Chat"_s, u"oftc"_s}));
    EXPECT_EQ(ShownName(), u"Status"_s);
    EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s, u"Libera_Chat"_s, u"oftc"_s}));

    std::map<QByteArray, std::unique_ptr<CPeer>> bound;
    for (int n = 0; n < 2; ++n) {
        auto peer = std::make_unique<CPeer>(m_server.Accept());
        ASSERT_TRUE(RegisterBound(*peer)) << peer->Sent().toStdString();
        EXPECT_TRUE(peer->Sent().contains("PASS acct:hunter2\r\n"));
        EXPECT_TRUE(peer->Sent().contains("BOUNCER BIND " + BoundTo(*peer) + "\r\nCAP END\r\n"))
            << peer->Sent().toStdString();
        EXPECT_FALSE(peer->Sent().contains("LISTNETWORKS"));
        bound[BoundTo(*peer)] = std::move(peer);
    }
    ASSERT_EQ(bound.size(), 2u);
    ASSERT_TRUE(bound.contains("1") && bound.contains("2"));
    EXPECT_FALSE(QDir(NetworkFolderPath()).exists() &&
                 !QDir(NetworkFolderPath()).entryList({u"*.ini"_s}).isEmpty());

    // The network's own connection is told its id, and lists nothing.
    ASSERT_TRUE(bound["2"]->Send(":srv 001 tarvouser :Welcome\r\n:srv 005 tarvouser "
                                 "BOUNCER_NETID=2 :are supported\r\n:srv 376 tarvouser :End\r\n"
                                 "PING :after\r\n"));
    ASSERT_TRUE(bound["2"]->WaitFor("PONG after\r\n"));
    EXPECT_FALSE(bound["2"]->Sent().contains("LISTNETWORKS"));

    ASSERT_TRUE(main.Send(":srv BOUNCER NETWORK 3 name=new\r\n:srv BOUNCER NETWORK 1 *\r\n"
                          ":srv BOUNCER NETWORK 2 name=oftc2;state=connected\r\n"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return SessionNames() == QStringList{QString(), u"oftc2"_s, u"new"_s};
        },
        kWaitMs))
        << SessionNames().join(u' ').toStdString();
    EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s, u"oftc2"_s, u"new"_s}));
    ASSERT_TRUE(bound["1"]->WaitClosed());
    EXPECT_TRUE(bound["1"]->Sent().contains("QUIT"));
    CPeer added(m_server.Accept());
    ASSERT_TRUE(RegisterBound(added)) << added.Sent().toStdString();
    EXPECT_EQ(BoundTo(added), "3");

    // Removed and listed again at once: the old one ends, a new one binds.
    ASSERT_TRUE(main.Send(":srv BOUNCER NETWORK 3 *\r\n:srv BOUNCER NETWORK 3 name=back\r\n"));
    ASSERT_TRUE(added.WaitClosed());
    EXPECT_TRUE(added.Sent().contains("QUIT"));
    CPeer again(m_server.Accept());
    ASSERT_TRUE(RegisterBound(again)) << again.Sent().toStdString();
    EXPECT_EQ(BoundTo(again), "3");
    EXPECT_EQ(SessionNames(), (QStringList{QString(), u"oftc2"_s, u"back"_s}));

    // Lost, not ended: the networks stay and go on by themselves.
    m_server.Drop(main.Fd());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_session->IsConnected(); }, kWaitMs));
    EXPECT_EQ(m_sessions->Sessions().size(), 3u);

    m_session->Disconnect();
    EXPECT_EQ(m_sessions->Sessions().size(), 1u);
    EXPECT_TRUE(bound["2"]->WaitClosed());
    EXPECT_TRUE(again.WaitClosed());
}

// A refused bind is shown in that network's Status, in the bouncer's words.
TEST_F(BouncerNetworksTest, RefusedBindShown)
{
    StartBouncer();
    CPeer main(m_server.Accept());
    ASSERT_TRUE(RegisterMain(main)) << main.Sent().toStdString();
    ASSERT_TRUE(main.Send(":srv BOUNCER NETWORK 9 name=gone\r\n"));
    ASSERT_TRUE(WaitForSessions(2));
    CPeer peer(m_server.Accept());
    ASSERT_TRUE(RegisterBound(peer));
    ASSERT_TRUE(peer.Send(":srv FAIL BOUNCER INVALID_NETID BIND 9 :Unknown network ID\r\n"));
    const CSession* network = m_sessions->FindSession(u"gone"_s);
    ASSERT_TRUE(network);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Texts(network->StatusWindow())
                .contains(u"BOUNCER failed (INVALID_NETID): Unknown network ID"_s);
        },
        kWaitMs));

    // Ended from its own window: the entry's disconnect ends it while its
    // command still runs.
    m_sessions->ShowWindow(network->StatusWindow());
    m_sessions->ExecuteCommand(u"/disconnect Status"_s, false);
    EXPECT_EQ(m_sessions->Sessions().size(), 1u);
    EXPECT_EQ(Names(), (QStringList{u"Debug"_s, u"Status"_s}));
    EXPECT_TRUE(peer.WaitClosed());
}

// A hostile listing: more networks than the bound, each name huge, alike
// or badly escaped. At most the bound open, each under a name a network
// file could have, no two alike; the rest is one line in Status.
TEST_F(BouncerNetworksTest, HostileListingBounded)
{
    StartBouncer();
    CPeer main(m_server.Accept());
    ASSERT_TRUE(RegisterMain(main)) << main.Sent().toStdString();
    // The networks' connections are refused at once.
    m_server.StopListening();
    QByteArray listing = ":srv BATCH +l soju.im/bouncer-networks\r\n";
    for (int n = 0; n < 100; ++n) {
        const QByteArray name = n % 3 == 0   ? QByteArray(20000, 'a')
                                : n % 3 == 1 ? QByteArray("..\\/\\:\\\\x\\")
                                             : QByteArray("Status");
        listing +=
            "@batch=l :srv BOUNCER NETWORK " + QByteArray::number(n) + " name=" + name + "\r\n";
    }
    listing += ":srv BATCH -l\r\n:srv BOUNCER NETWORK 500 name=late\r\nPING :end\r\n";
    ASSERT_TRUE(main.Send(listing));
    ASSERT_TRUE(main.WaitFor("PONG end\r\n"));
    ASSERT_EQ(m_sessions->Sessions().size(), std::size_t(1 + CBouncerNetworks::kMaxNetworks));
    QSet<QString> names;
    for (const auto& session : m_sessions->Sessions()) {
        if (session->IsFirst())
            continue;
        EXPECT_TRUE(IsValidNetworkName(session->FileName())) << session->FileName().toStdString();
        EXPECT_LE(session->FileName().size(), 40);
        names.insert(session->FileName().toCaseFolded());
    }
    EXPECT_EQ(names.size(), CBouncerNetworks::kMaxNetworks);
    EXPECT_TRUE(
        Texts(StatusText()).contains(u"Bouncer network not opened: more than 64 networks"_s));
    m_session->Disconnect();
    EXPECT_EQ(m_sessions->Sessions().size(), 1u);
}

// A bouncer's network keeps its events script and logs under its entry's
// folder, by the bouncer's id: never a further network's of its name left
// behind, a renamed one keeps its folder, a new one of the old name gets
// its own, and no id leads out of the folder.
TEST_F(BouncerNetworksTest, FilesStayUnderTheEntryByNetworkId)
{
    for (const QString& folder : {u"networks/Status"_s, u"logs/work"_s})
        ASSERT_TRUE(QDir(m_folder.Path()).mkpath(folder));
    m_folder.Write(u"networks/work_events.ini"_s,
                   "[Connect]\r\n/msg NickServ IDENTIFY leaked-password\r\n");
    m_folder.Write(u"networks/Status/7_events.ini"_s, "[Connect]\r\n/join #own\r\n");
    m_folder.Write(u"logs/work/old.log"_s, "old\r\n");
    StartBouncer();
    CPeer main(m_server.Accept());
    ASSERT_TRUE(RegisterMain(main)) << main.Sent().toStdString();
    ASSERT_TRUE(main.Send(":srv BOUNCER NETWORK 7 name=work\r\n"));
    ASSERT_TRUE(WaitForSessions(2));
    CPeer work(m_server.Accept());
    ASSERT_TRUE(RegisterBound(work)) << work.Sent().toStdString();
    ASSERT_TRUE(work.Send(":srv 001 tarvouser :Welcome\r\n:srv 422 tarvouser :No MOTD\r\n"
                          "PING :after\r\n"));
    ASSERT_TRUE(work.WaitFor("PONG after\r\n"));
    EXPECT_TRUE(work.WaitFor("JOIN #own\r\n")) << work.Sent().toStdString();
    EXPECT_FALSE(work.Sent().contains("IDENTIFY") || main.Sent().contains("IDENTIFY"));
    EXPECT_TRUE(Texts(m_sessions->FindSession(u"work"_s)->StatusWindow())
                    .contains(u"Bouncer network 7: events script networks/Status/7_events.ini, "
                              u"logs in logs/Status/7/"_s));

    ASSERT_TRUE(main.Send(":srv BOUNCER NETWORK 7 name=renamed\r\n"
                          ":srv BOUNCER NETWORK 8 name=work\r\n"
                          ":srv BOUNCER NETWORK .. name=dots\r\n"));
    ASSERT_TRUE(WaitForSessions(4));
    ASSERT_EQ(SessionNames(), (QStringList{QString(), u"renamed"_s, u"work"_s, u"dots"_s}));
    const QString hashed = BouncerNetworkFolder(QString(), u".."_s).section(u'/', 1);
    const struct {
        QString log;
        QString folder;
    } logs[] = {
        {u"_work.log"_s, u"7"_s},
        {u"_renamed.log"_s, u"7"_s},
        {u"_work.log"_s, u"8"_s},
        {u"_dots.log"_s, hashed},
    };
    for (const auto& log : logs) {
        SCOPED_TRACE(log.log.toStdString());
        EXPECT_TRUE(
            QFileInfo::exists(m_folder.File(u"logs/Status/%1/%2"_s.arg(log.folder, log.log))));
    }
    QStringList found;
    for (QDirIterator files(m_folder.Path(), QDir::Files, QDirIterator::Subdirectories);
         files.hasNext();) {
        const QString path = QDir(m_folder.Path()).relativeFilePath(files.next());
        if (path.startsWith(u"logs/"_s) && path.count(u'/') > 1)
            found << path;
    }
    QStringList expected{u"logs/Status/7/_renamed.log"_s, u"logs/Status/7/_work.log"_s,
                         u"logs/Status/8/_work.log"_s, u"logs/Status/%1/_dots.log"_s.arg(hashed),
                         u"logs/work/old.log"_s};
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(m_folder.Read(u"logs/work/old.log"_s), QByteArray("old\r\n"));
    m_session->Disconnect();
}

// A connection key set in a bouncer's network's window is that network's
// from its next connect on, over the entry's settings it takes then; the
// entry keeps its own.
TEST_F(BouncerNetworksTest, SetInANetworkWindowHoldsForThatNetwork)
{
    StartBouncer();
    CPeer main(m_server.Accept());
    ASSERT_TRUE(RegisterMain(main)) << main.Sent().toStdString();
    ASSERT_TRUE(main.Send(":srv BOUNCER NETWORK 7 name=work\r\n"));
    ASSERT_TRUE(WaitForSessions(2));
    CPeer before(m_server.Accept());
    ASSERT_TRUE(before.WaitFor("USER "));
    CSession* work = m_sessions->FindSession(u"work"_s);
    ASSERT_NE(work, nullptr);
    m_sessions->ShowWindow(work->StatusWindow());
    m_sessions->ExecuteCommand(u"/set ServerPass acct/work:other"_s, false);
    work->Disconnect();
    work->Connect();
    CPeer after(m_server.Accept());
    ASSERT_TRUE(after.WaitFor("USER "));
    EXPECT_TRUE(after.Sent().contains("PASS acct/work:other\r\n")) << after.Sent().toStdString();
    EXPECT_EQ(theSettings.ServerPass, u"acct:hunter2"_s);
    m_session->Disconnect();
}

// The longest time the event loop went without a turn while it ran.
class CLongestGap
{
public:
    CLongestGap()
    {
        m_since.start();
        QObject::connect(&m_tick, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_tick.start(10);
    }
    qint64 Milliseconds() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// More than a loopback connection's buffers hold while its reader reads
// nothing: the sender's largest buffer and the receiver's first one.
qsizetype MoreThanTheSocketsHold()
{
    const auto largest = [](const char* path, int field, qsizetype otherwise) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            return otherwise;
        bool ok = false;
        const qsizetype value = file.readAll().simplified().split(' ').value(field).toLongLong(&ok);
        return ok ? value : otherwise;
    };
    return largest("/proc/sys/net/ipv4/tcp_wmem", 2, 4 << 20) +
           largest("/proc/sys/net/ipv4/tcp_rmem", 1, 1 << 20) + (1 << 20);
}

constexpr int kManyNetworks = 10;

// Fills the queue of every other one of the networks net0 ... net9 past what
// its socket takes while no server reads, then ends them all with end, until
// ended holds (by default the first network is the only one left): the
// event loop stood still for about one wait for a queue, not one after
// another, and each network whose link could take its QUIT still said it.
void ExpectEndWithinOneQueueWait(const CSessionList& sessions,
                                 std::map<int, std::unique_ptr<CPeer>>& peers,
                                 const std::function<void()>& end, std::function<bool()> ended = {})
{
    if (!ended)
        ended = [&] { return sessions.Sessions().size() == 1; };
    ASSERT_EQ(peers.size(), std::size_t(kManyNetworks));
    const QString line = u"PRIVMSG #full :"_s + QString(1900, u'x');
    const qsizetype lines = MoreThanTheSocketsHold() / line.size() + 1;
    for (int n = 0; n < kManyNetworks; n += 2) {
        CSession* network = sessions.FindSession(u"net"_s + QString::number(n));
        ASSERT_TRUE(network);
        for (qsizetype i = 0; i < lines; ++i)
            network->SendLine(line);
    }
    const CLongestGap gap;
    end();
    ASSERT_TRUE(QTest::qWaitFor(ended, kWaitMs));
    EXPECT_LT(gap.Milliseconds(), 2 * CServerLink::kFlushOnDisconnect.count());
    for (auto& [n, peer] : peers) {
        ASSERT_TRUE(peer->WaitClosed()) << n;
        EXPECT_EQ(peer->Sent().contains("QUIT :"), n % 2 == 1) << n;
    }
}

// Removed by the bouncer, or ended with it.
TEST_F(BouncerNetworksTest, ManyNetworksEndWithinOneQueueWait)
{
    for (const bool byRemoval : {true, false}) {
        SCOPED_TRACE(byRemoval ? "removed by the bouncer" : "the bouncer disconnected");
        Stop();
        StartBouncer("FloodProtection = 0\r\n");
        CPeer main(m_server.Accept());
        ASSERT_TRUE(RegisterMain(main)) << main.Sent().toStdString();
        QByteArray listing = ":srv BATCH +l soju.im/bouncer-networks\r\n";
        QByteArray removals;
        for (int n = 0; n < kManyNetworks; ++n) {
            listing += "@batch=l :srv BOUNCER NETWORK " + QByteArray::number(n) + " name=net" +
                       QByteArray::number(n) + "\r\n";
            removals += ":srv BOUNCER NETWORK " + QByteArray::number(n) + " *\r\n";
        }
        ASSERT_TRUE(main.Send(listing + ":srv BATCH -l\r\n"));
        ASSERT_TRUE(WaitForSessions(1 + kManyNetworks));
        std::map<int, std::unique_ptr<CPeer>> bound;
        for (int n = 0; n < kManyNetworks; ++n) {
            auto peer = std::make_unique<CPeer>(m_server.Accept());
            ASSERT_TRUE(RegisterBound(*peer)) << peer->Sent().toStdString();
            bound[BoundTo(*peer).toInt()] = std::move(peer);
        }
        ExpectEndWithinOneQueueWait(*m_sessions, bound, [&] {
            if (byRemoval)
                EXPECT_TRUE(main.Send(removals));
            else
                QTimer::singleShot(0, m_session, [this] { m_session->Disconnect(); });
        });
    }
}

// Networks whose files the Options removed together, and the program's exit.
TEST_F(BouncerNetworksTest, NetworksOfFilesEndWithinOneQueueWait)
{
    for (const bool byExit : {false, true}) {
        SCOPED_TRACE(byExit ? "exit" : "files removed");
        Stop();
        ASSERT_TRUE(QDir(m_folder.Path()).mkpath(u"networks"_s));
        for (int n = 0; n < kManyNetworks; ++n)
            m_folder.Write(
                u"networks/net%1.ini"_s.arg(n),
                "Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(m_server.Port()) +
                    "\r\nNick1 = net" + QByteArray::number(n) +
                    "\r\nAutoConnect = 1\r\nFloodProtection = 0\r\n");
        Start("Server = 127.0.0.1\r\nAutoConnect = 0\r\n");
        std::map<int, std::unique_ptr<CPeer>> peers;
        for (int i = 0; i < kManyNetworks; ++i) {
            auto peer = std::make_unique<CPeer>(m_server.Accept());
            ASSERT_TRUE(peer->WaitFor("USER "));
            const QByteArray& sent = peer->Sent();
            const qsizetype nick = sent.indexOf("NICK net");
            ASSERT_GE(nick, 0) << sent.toStdString();
            peers[sent.mid(nick + 8, sent.indexOf('\r', nick) - nick - 8).toInt()] =
                std::move(peer);
        }
        if (byExit) {
            QObject owner;
            ExpectEndWithinOneQueueWait(
                *m_sessions, peers, [&] { QTimer::singleShot(0, &owner, [this] { Stop(); }); },
                [this] { return !m_sessions; });
            continue;
        }
        ExpectEndWithinOneQueueWait(*m_sessions, peers, [&] {
            for (int n = 0; n < kManyNetworks; ++n)
                QFile::remove(m_folder.File(u"networks/net%1.ini"_s.arg(n)));
            QTimer::singleShot(0, m_sessions, [this] { m_sessions->ReloadNetworks(); });
        });
    }
}

} // namespace
