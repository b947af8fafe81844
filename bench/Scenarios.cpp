#include "Scenarios.h"

#include "BenchText.h"
#include "CLoopbackServer.h"

#include <QByteArrayList>

#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr qsizetype kChunkBytes = 65536;

// A channel message of 80 to 120 bytes, every fifth with a colour code.
QByteArray ChannelLine(int i, const QByteArray& marker)
{
    QByteArray line = ":user" + QByteArray::number(i % 300) + "!u@host.example PRIVMSG " +
                      CLoopbackServer::kChannel + " :";
    if (i % 5 == 0)
        line += "\x03"
                "04,12";
    line += marker + QByteArray::number(i) + ' ';
    line += ChatWords(static_cast<std::uint32_t>(i), 80 + i % 41 - line.size());
    return line + "\r\n";
}

// Whole lines in chunks, built before the clock starts.
QByteArrayList Chunks(int count, const std::function<QByteArray(int)>& line)
{
    QByteArrayList chunks;
    QByteArray chunk;
    for (int i = 0; i < count; ++i) {
        chunk += line(i);
        if (chunk.size() >= kChunkBytes) {
            chunks.append(chunk);
            chunk.clear();
        }
    }
    if (!chunk.isEmpty())
        chunks.append(chunk);
    return chunks;
}

// A client joined to the channel on its own server. The server is made
// first and goes last, so the client still has it while it quits.
struct SSession {
    SSession(const SClientKind& kind, const char* scenario, bool endNames = true)
        : name(kind.name.toUtf8()), scenario(scenario), client(kind, server.Port())
    {
        joined = client.Started() && server.AcceptAndJoin(120s, endNames);
        if (!joined)
            Fail("it did not register and join within two minutes");
    }

    void Fail(const char* what)
    {
        client.Stop();
        std::fprintf(stderr, "%s, %s: %s; the end of its output:\n%s\n", name.constData(), scenario,
                     what, client.OutputTail().constData());
    }

    QByteArray name;
    const char* scenario;
    CLoopbackServer server;
    CClientProcess client;
    bool joined = false;
};

void Progress(const SClientKind& kind, const char* scenario)
{
    std::fprintf(stderr, "running %s: %s\n", scenario, qPrintable(kind.name));
}

} // namespace

void RunFlood(const SClientKind& kind, SFigures& figures)
{
    Progress(kind, "flood");
    const QByteArrayList chunks =
        Chunks(kFloodLines, [](int i) { return ChannelLine(i, "flood line "); });
    SSession session(kind, "flood");
    if (!session.joined)
        return;
    const double cpuBefore = session.client.CpuSeconds();
    const double seconds = session.server.SendAndAwaitPong(chunks, 600s);
    if (seconds < 0)
        return session.Fail("no PONG within ten minutes");
    figures.floodSeconds = seconds;
    figures.floodCpu = session.client.CpuSeconds() - cpuBefore;
    figures.floodPeakMiB = static_cast<double>(session.client.PeakKiB()) / 1024.0;
    session.client.Stop();
    const long logLines = session.client.CountLogLines("flood line ");
    if (logLines >= 0)
        figures.floodLogLines = static_cast<double>(logLines);
}

void RunScrollback(const SClientKind& kind, SFigures& figures)
{
    Progress(kind, "scrollback");
    const QByteArrayList chunks =
        Chunks(kScrollbackLines, [](int i) { return ChannelLine(i, "scroll line "); });
    SSession session(kind, "scrollback");
    if (!session.joined)
        return;
    const long joinedKiB = session.client.ResidentKiB();
    const double seconds = session.server.SendAndAwaitPong(chunks, 1800s);
    if (seconds < 0)
        return session.Fail("no PONG within half an hour");
    figures.scrollbackSeconds = seconds;
    // The peak may include lines still queued on their way in; what stays
    // resident after the PONG is the scrollback itself.
    constexpr double kHundredThousands = kScrollbackLines / 100000.0;
    figures.scrollbackMiBPer100k =
        static_cast<double>(session.client.PeakKiB() - joinedKiB) / 1024.0 / kHundredThousands;
    figures.scrollbackHeldMiBPer100k =
        static_cast<double>(session.client.ResidentKiB() - joinedKiB) / 1024.0 / kHundredThousands;
}

void RunBigChannel(const SClientKind& kind, SFigures& figures)
{
    Progress(kind, "big channel");
    SSession session(kind, "big channel", false);
    if (!session.joined)
        return;
    const QByteArray nick = session.server.Nick();
    const QByteArray channel(CLoopbackServer::kChannel);

    QByteArrayList names;
    QByteArray members = nick;
    for (int i = 0; i < kMembers; ++i) {
        members += ' ' +
                   QByteArray(i % 50 == 0   ? "@"
                              : i % 20 == 0 ? "+"
                                            : "") +
                   "user" + QByteArray::number(i);
        if (members.size() > 400 || i == kMembers - 1) {
            names.append(":irc.bench 353 " + nick + " = " + channel + " :" + members + "\r\n");
            members.clear();
        }
    }
    names.append(":irc.bench 366 " + nick + ' ' + channel + " :End of /NAMES list.\r\n");
    const QByteArrayList modes = Chunks(kModes, [&](int i) -> QByteArray {
        static const char* const kChanges[] = {"+o", "+v", "-o"};
        return ":user0!u@host.example MODE " + channel + ' ' + kChanges[i % 3] + " user" +
               QByteArray::number(i * 7 % kMembers) + "\r\n";
    });
    const QByteArrayList lines =
        Chunks(kBigChannelLines, [](int i) { return ChannelLine(i, "big line "); });

    const struct {
        const QByteArrayList& chunks;
        double& milliseconds;
        const char* phase;
    } phases[] = {{names, figures.namesMs, "no PONG after the names within five minutes"},
                  {modes, figures.modesMs, "no PONG after the modes within five minutes"},
                  {lines, figures.linesMs, "no PONG after the lines within five minutes"}};
    for (const auto& phase : phases) {
        const double seconds = session.server.SendAndAwaitPong(phase.chunks, 300s);
        if (seconds < 0)
            return session.Fail(phase.phase);
        phase.milliseconds = seconds * 1000.0;
    }
}

void RunIdle(const std::vector<SClientKind>& kinds, std::vector<SFigures*> figures, int seconds)
{
    std::vector<std::unique_ptr<SSession>> sessions;
    std::vector<double> before;
    for (const SClientKind& kind : kinds) {
        Progress(kind, "idle");
        sessions.push_back(std::make_unique<SSession>(kind, "idle"));
    }
    // Lets each finish what joining set off (mode and who queries) first.
    std::this_thread::sleep_for(2s);
    for (const auto& session : sessions)
        before.push_back(session->client.CpuSeconds());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (size_t i = 0; i < sessions.size(); ++i) {
        if (sessions[i]->joined)
            figures[i]->idleCpu = sessions[i]->client.CpuSeconds() - before[i];
    }
}
