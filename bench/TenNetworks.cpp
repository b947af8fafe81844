#include "Scenarios.h"

#include "BenchText.h"
#include "CLoopbackServer.h"

#include <QByteArrayList>
#include <QList>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = CLoopbackServer::Clock;

// Members come from one pool a network, so its channels share people as on
// a real network.
constexpr int kNickPool = 600;
constexpr qsizetype kNamesBytes = 400;
// Longer than the pace irssi and WeeChat keep between queued queries (two
// and a half seconds, two), so a client between two does not pass for settled.
constexpr auto kQuiet = 5s;
constexpr auto kSettleLimit = 300s;
constexpr char kChannelStem[] = "#channel";

QByteArray ChannelName(int channel)
{
    return kChannelStem + QByteArray::number(channel);
}

// The channel's number, or -1 for a name not among them.
int ChannelNumber(const QByteArray& name)
{
    bool ok = false;
    const int number = name.mid(qsizetype(sizeof kChannelStem) - 1).toInt(&ok);
    return ok && number >= 0 && number < kNetworkChannels && ChannelName(number) == name ? number
                                                                                         : -1;
}

// The other members with their prefixes: an op in twelve, a voice in five.
QByteArrayList OtherMembers(int channel)
{
    QByteArrayList members;
    for (int i = 0; i < kChannelMembers - 1; ++i) {
        const char* prefix = i % 12 == 0 ? "@" : i % 5 == 0 ? "+" : "";
        members.append(prefix + ("member" + QByteArray::number((channel * 37 + i) % kNickPool)));
    }
    return members;
}

QByteArray Numeric(const char* code, const QByteArray& nick, const QByteArray& rest)
{
    return ':' + QByteArray(CLoopbackServer::kServerName) + ' ' + code + ' ' + nick + ' ' + rest +
           "\r\n";
}

// The end of registration (no message of the day), then for each channel
// it puts the client in what a server sends after a JOIN: the JOIN, the
// topic and who set it, the names.
QByteArray JoinBurst(const QByteArray& nick, int channels)
{
    QByteArray burst = Numeric("422", nick, ":MOTD File is missing");
    for (int number = 0; number < channels; ++number) {
        const QByteArray channel = ChannelName(number);
        burst += ':' + nick + "!bench@127.0.0.1 JOIN :" + channel + "\r\n";
        burst += Numeric("332", nick,
                         channel + " :" + ChatWords(static_cast<std::uint32_t>(number), 60));
        burst += Numeric("333", nick,
                         channel + " member" + QByteArray::number(number) +
                             "!u@host.example 1700000000");
        QByteArray names = nick;
        for (const QByteArray& member : OtherMembers(number)) {
            if (names.size() + member.size() >= kNamesBytes) {
                burst += Numeric("353", nick, "= " + channel + " :" + names);
                names.clear();
            }
            names += (names.isEmpty() ? "" : " ") + member;
        }
        burst += Numeric("353", nick, "= " + channel + " :" + names);
        burst += Numeric("366", nick, channel + " :End of /NAMES list.");
    }
    return burst;
}

QByteArray WhoReply(const QByteArray& nick, const QByteArray& mask)
{
    const QByteArray server(CLoopbackServer::kServerName);
    QByteArray reply;
    for (const QByteArray& name : mask.split(',')) {
        const int channel = ChannelNumber(name);
        if (channel < 0)
            continue;
        reply +=
            Numeric("352", nick, name + " bench 127.0.0.1 " + server + ' ' + nick + " H :0 bench");
        for (const QByteArray& member : OtherMembers(channel)) {
            const qsizetype prefix = member.startsWith('@') || member.startsWith('+') ? 1 : 0;
            const QByteArray bare = member.mid(prefix);
            reply += Numeric("352", nick,
                             name + " u " + bare + ".example " + server + ' ' + bare + " H" +
                                 member.left(prefix) + " :0 " + bare);
        }
    }
    return reply + Numeric("315", nick, mask + " :End of /WHO list.");
}

QByteArray ModeReply(const QByteArray& nick, const QByteArray& target, const QByteArray& modes)
{
    if (target.compare(nick, Qt::CaseInsensitive) == 0) {
        return modes.isEmpty() ? Numeric("221", nick, "+i")
                               : ':' + nick + " MODE " + nick + " :" + modes + "\r\n";
    }
    QByteArray reply;
    for (const QByteArray& name : target.split(',')) {
        const QByteArray list = modes.startsWith('+') ? modes.mid(1) : modes;
        if (ChannelNumber(name) < 0)
            reply += Numeric("403", nick, name + " :No such channel");
        else if (modes.isEmpty())
            reply +=
                Numeric("324", nick, name + " +nt") + Numeric("329", nick, name + " 1700000000");
        else if (list == "b")
            reply += Numeric("368", nick, name + " :End of channel ban list");
        else if (list == "e")
            reply += Numeric("349", nick, name + " :End of channel exception list");
        else if (list == "I")
            reply += Numeric("347", nick, name + " :End of channel invite list");
        // A change of the channel's modes is not asked for here.
    }
    return reply;
}

QByteArray JoinReply(const QByteArray& nick, const QByteArray& channels)
{
    QByteArray reply;
    for (const QByteArray& name : channels.split(',')) {
        if (ChannelNumber(name) >= 0)
            continue; // already on it: a server says nothing
        if (!name.startsWith('#')) {
            reply += Numeric("403", nick, name + " :No such channel");
            continue;
        }
        reply += ':' + nick + "!bench@127.0.0.1 JOIN :" + name + "\r\n" +
                 Numeric("353", nick, "= " + name + " :" + nick) +
                 Numeric("366", nick, name + " :End of /NAMES list.");
    }
    return reply;
}

// The answers of a server to what clients send once joined: the queries a
// join sets off, the keep-alives of a notify list, and 421 for the rest.
QByteArray Answer(const QByteArray& command, const QByteArray& line, const QByteArray& nick)
{
    const qsizetype trailing = line.indexOf(" :");
    const QList<QByteArray> words = (trailing < 0 ? line : line.left(trailing)).split(' ');
    const QByteArray target = words.value(1);
    static const QByteArrayList kNeedTarget{"MODE", "WHO", "JOIN", "PART", "WHOIS"};
    if (target.isEmpty() && kNeedTarget.contains(command))
        return Numeric("461", nick, command + " :Not enough parameters");
    if (command == "MODE")
        return ModeReply(nick, target, words.value(2));
    if (command == "WHO")
        return WhoReply(nick, target);
    if (command == "JOIN")
        return JoinReply(nick, target);
    if (command == "PART")
        return ':' + nick + "!bench@127.0.0.1 PART " + target + "\r\n";
    if (command == "ISON")
        return Numeric("303", nick, ":");
    if (command == "USERHOST")
        return Numeric("302", nick, ":");
    if (command == "WHOIS")
        return Numeric("318", nick, words.last() + " :End of /WHOIS list.");
    if (command == "AWAY")
        return trailing < 0 ? Numeric("305", nick, ":You are no longer marked as being away")
                            : Numeric("306", nick, ":You have been marked as being away");
    if (command == "LIST")
        return Numeric("323", nick, ":End of /LIST");
    if (command == "QUIT")
        return "ERROR :Closing connection\r\n";
    if (command == "PRIVMSG" || command == "NOTICE")
        return {};
    return Numeric("421", nick, command + " :Unknown command");
}

// One client on its networks. The peers are made first and go last, so the
// client still has them while it quits.
struct SNetworkSession {
    SNetworkSession(const SClientKind& kind, bool channels)
        : name(kind.name.toUtf8()), withChannels(channels)
    {
        QList<int> ports;
        for (int i = 0; i < kNetworks; ++i) {
            peers.push_back(std::make_unique<CLoopbackServer>(Answer));
            ports.append(peers.back()->Port());
        }
        client = std::make_unique<CClientProcess>(kind, ports);
    }

    // Registration on every network the client connects, then each
    // network's channels, each burst followed by a PING that the client
    // answers only once it has read them all.
    void Join()
    {
        if (!client->Started() || !peers.front()->AcceptAndJoin(120s, false))
            return Fail("it did not register on its first network within two minutes");
        // The further networks are given half a minute more: a client
        // that connects fewer of them is then measured on those it has.
        std::vector<std::thread> others;
        for (size_t i = 0; i < peers.size(); ++i) {
            others.emplace_back([this, i] {
                CLoopbackServer& peer = *peers[i];
                if (i > 0 && !peer.AcceptAndJoin(30s, false))
                    return;
                ++networks;
                const int count = withChannels ? kNetworkChannels : 0;
                if (peer.SendAndAwaitPong({JoinBurst(peer.Nick(), count)}, 300s) >= 0)
                    channels += count;
            });
        }
        for (std::thread& other : others)
            other.join();
    }

    Clock::time_point LastHeard() const
    {
        Clock::time_point last{};
        for (const auto& peer : peers)
            last = std::max(last, peer->LastHeard());
        return last;
    }

    void Fail(const char* what)
    {
        client->Stop();
        failed = true;
        std::fprintf(stderr, "%s, ten networks: %s; the end of its output:\n%s\n", name.constData(),
                     what, client->OutputTail().constData());
    }

    QByteArray name;
    bool withChannels;
    std::vector<std::unique_ptr<CLoopbackServer>> peers;
    std::unique_ptr<CClientProcess> client;
    std::atomic<int> networks{0};
    std::atomic<int> channels{0};
    bool failed = false;
};

using Sessions = std::vector<std::unique_ptr<SNetworkSession>>;

// Joining sets off queries the clients pace (WHO, MODE and the like): the
// figures wait until none has sent anything for a while.
void AwaitQuiet(const std::vector<SNetworkSession*>& sessions)
{
    const Clock::time_point giveUp = Clock::now() + kSettleLimit;
    const auto busy = [](const SNetworkSession* session) {
        return !session->failed && Clock::now() - session->LastHeard() < kQuiet;
    };
    while (Clock::now() < giveUp && std::any_of(sessions.begin(), sessions.end(), busy))
        std::this_thread::sleep_for(200ms);
    for (const SNetworkSession* session : sessions) {
        if (busy(session))
            std::fprintf(stderr, "%s, ten networks: still sending after five minutes\n",
                         session->name.constData());
    }
}

double MiB(long kib)
{
    return static_cast<double>(kib) / 1024.0;
}

} // namespace

void RunTenNetworks(const std::vector<SClientKind>& kinds, std::vector<SFigures*> figures,
                    int seconds)
{
    Sessions bare;
    Sessions joined;
    std::vector<SNetworkSession*> all;
    for (const SClientKind& kind : kinds) {
        std::fprintf(stderr, "running ten networks: %s\n", qPrintable(kind.name));
        bare.push_back(std::make_unique<SNetworkSession>(kind, false));
        joined.push_back(std::make_unique<SNetworkSession>(kind, true));
        all.push_back(bare.back().get());
        all.push_back(joined.back().get());
    }
    std::vector<std::thread> joining;
    for (SNetworkSession* session : all)
        joining.emplace_back([session] { session->Join(); });
    for (std::thread& each : joining)
        each.join();
    AwaitQuiet(all);

    std::vector<double> before;
    for (const auto& session : joined)
        before.push_back(session->client->CpuSeconds());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (size_t i = 0; i < joined.size(); ++i) {
        const SNetworkSession& one = *joined[i];
        const SNetworkSession& none = *bare[i];
        if (one.failed)
            continue;
        SFigures& figure = *figures[i];
        figure.networksIdleCpu = one.client->CpuSeconds() - before[i];
        figure.networksJoined = one.networks;
        figure.networkChannels = one.channels;
        const long joinedKiB = one.client->ResidentKiB();
        figure.networksMiB = MiB(joinedKiB);
        if (none.failed)
            continue;
        const long bareKiB = none.client->ResidentKiB();
        figure.networksBareMiB = MiB(bareKiB);
        // Only the same networks make the difference the channels' alone.
        if (none.networks == one.networks && one.channels > 0)
            figure.channelKiB = static_cast<double>(joinedKiB - bareKiB) / one.channels;
        else
            std::fprintf(stderr,
                         "%s, ten networks: %d networks without channels, %d with them: "
                         "no figure per channel\n",
                         one.name.constData(), none.networks.load(), one.networks.load());
    }
}
