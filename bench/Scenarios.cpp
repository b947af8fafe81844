/*
 * Measures a client from outside: each scenario builds its IRC traffic, starts the client against
 * a loopback server of its own, sends the traffic and waits for the PONG that tells the client has
 * worked through it. CPU time and memory are read from the client process around that wait, and
 * the results go into an SFigures. What fails stays at kMissing, which is NaN, and Median() and
 * RunMedian() rely on that to leave failed runs out.
 */
#include "Scenarios.h"

#include "BenchText.h"
#include "CLoopbackServer.h"

#include <QByteArrayList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr qsizetype kChunkBytes = 65536;

// RunMedian() walks this table to reach the figures, so a field of SFigures that is not listed
// here never gets a median and is lost without an error.
constexpr double SFigures::*kAllFigures[] = {
    &SFigures::floodSeconds,
    &SFigures::floodCpu,
    &SFigures::floodPeakMiB,
    &SFigures::floodLogLines,
    &SFigures::scrollbackSeconds,
    &SFigures::scrollbackCpu,
    &SFigures::dayResidentMiB,
    &SFigures::scrollbackMiBPer100k,
    &SFigures::scrollbackHeldMiBPer100k,
    &SFigures::namesMs,
    &SFigures::modesMs,
    &SFigures::linesMs,
    &SFigures::idleCpu,
    &SFigures::networksJoined,
    &SFigures::networkChannels,
    &SFigures::networksBareMiB,
    &SFigures::networksMiB,
    &SFigures::channelKiB,
    &SFigures::networksIdleCpu,
};

double MiB(long kib)
{
    return static_cast<double>(kib) / 1024.0;
}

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
        // Tested after a whole line has been added, so a chunk may be a little over kChunkBytes
        // but never cuts a line in two. A count of 0 gives an empty list.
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
    // The constructor does not throw when the client fails; callers must look at joined before
    // they measure anything.
    SSession(const SClientKind& kind, const char* scenario, bool join = true)
        : name(kind.name.toUtf8()), scenario(scenario), client(kind, server.Port())
    {
        // A client that did not start is not waited for, which saves the two minutes.
        joined = client.Started() && server.AcceptAndJoin(120s, join);
        if (!joined)
            Fail("it did not register and join within two minutes");
    }

    void Fail(const char* what)
    {
        // Stopped first, so the tail is taken from a client that has ended.
        client.Stop();
        std::fprintf(stderr, "%s, %s: %s; the end of its output:\n%s\n", name.constData(), scenario,
                     what, client.OutputTail().constData());
    }

    QByteArray name;
    const char* scenario;
    // The server must stay declared before the client: members are built in this order, and the
    // client needs the port at once.
    CLoopbackServer server;
    CClientProcess client;
    bool joined = false;
};

void Progress(const SClientKind& kind, const char* scenario)
{
    std::fprintf(stderr, "running %s: %s\n", scenario, qPrintable(kind.name));
}

} // namespace

// A failed run gives no figure; an even count takes the mean of the middle two.
double Median(std::vector<double> values)
{
    // NaN compares false with everything, which would break the ordering std::sort needs, so it
    // has to go before the sort.
    std::erase_if(values, [](double value) { return std::isnan(value); });
    if (values.empty())
        return kMissing;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // For 1, 2, 4 and 9 the middle is 2, and the result is (2 + 4) / 2 = 3.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void RunFlood(const SClientKind& kind, SFigures& figures)
{
    Progress(kind, "flood");
    const QByteArrayList chunks =
        Chunks(kFloodLines, [](int i) { return ChannelLine(i, "flood line "); });
    SSession session(kind, "flood");
    if (!session.joined)
        return;
    // Taken after the join, so that start-up and registration are not counted as part of the
    // flood.
    const double cpuBefore = session.client.CpuSeconds();
    const double seconds = session.server.SendAndAwaitPong(chunks, 600s);
    if (seconds < 0)
        return session.Fail("no PONG within ten minutes");
    figures.floodSeconds = seconds;
    figures.floodCpu = session.client.CpuSeconds() - cpuBefore;
    figures.floodPeakMiB = MiB(session.client.PeakKiB());
    session.client.Stop();
    // Counted only once the client has stopped, so lines it writes to its log while quitting are
    // included. A negative count leaves the figure missing.
    const long logLines = session.client.CountLogLines("flood line ");
    if (logLines >= 0)
        figures.floodLogLines = static_cast<double>(logLines);
}

void RunScrollback(const SClientKind& kind, SFigures& figures)
{
    Progress(kind, "scrollback");
    const auto line = [](int i) { return ChannelLine(i, "scroll line "); };
    const QByteArrayList day = Chunks(kDayLines, line);
    // The numbering goes on from 430000, so the two parts together are the same million lines as
    // one run of Chunks() would give.
    const QByteArrayList rest =
        Chunks(kScrollbackLines - kDayLines, [&](int i) { return line(kDayLines + i); });
    SSession session(kind, "scrollback");
    if (!session.joined)
        return;
    // The baseline for the growth figures below. The day's figure does not subtract it: that one
    // is the memory of the whole process.
    const long joinedKiB = session.client.ResidentKiB();
    const double cpuBefore = session.client.CpuSeconds();
    const double daySeconds = session.server.SendAndAwaitPong(day, 1800s);
    if (daySeconds < 0)
        return session.Fail("no PONG after the first lines within half an hour");
    figures.dayResidentMiB = MiB(session.client.ResidentKiB());
    const double restSeconds = session.server.SendAndAwaitPong(rest, 1800s);
    if (restSeconds < 0)
        return session.Fail("no PONG after the rest within half an hour");
    figures.scrollbackSeconds = daySeconds + restSeconds;
    figures.scrollbackCpu = session.client.CpuSeconds() - cpuBefore;
    // The peak may include lines still queued on their way in; what stays
    // resident after the PONG is the scrollback itself.
    constexpr double kHundredThousands = kScrollbackLines / 100000.0;
    // The divisor is 10, so a growth of 512000 KiB, or 500 MiB, is reported as 50 MiB per 100 000
    // lines.
    figures.scrollbackMiBPer100k = MiB(session.client.PeakKiB() - joinedKiB) / kHundredThousands;
    figures.scrollbackHeldMiBPer100k =
        MiB(session.client.ResidentKiB() - joinedKiB) / kHundredThousands;
}

void RunBigChannel(const SClientKind& kind, SFigures& figures)
{
    Progress(kind, "big channel");
    // The false holds back the JOIN, which is sent below as part of the timed names.
    SSession session(kind, "big channel", false);
    if (!session.joined)
        return;
    const QByteArray nick = session.server.Nick();
    const QByteArray channel(CLoopbackServer::kChannel);

    // The JOIN is timed with the names: together they are what joining costs.
    QByteArrayList names{session.server.JoinLine()};
    QByteArray members = nick;
    for (int i = 0; i < kMembers; ++i) {
        // The test for 50 comes first, so user100 is an operator although 20 divides it too. That
        // makes 1000 operators and 2000 voiced members of the 50000.
        members += ' ' +
                   QByteArray(i % 50 == 0   ? "@"
                              : i % 20 == 0 ? "+"
                                            : "") +
                   "user" + QByteArray::number(i);
        // Cutting soon after 400 bytes leaves room for the reply's prefix within the 512 bytes of
        // an IRC line. The last member sends off whatever is left.
        if (members.size() > 400 || i == kMembers - 1) {
            names.append(":irc.bench 353 " + nick + " = " + channel + " :" + members + "\r\n");
            members.clear();
        }
    }
    names.append(":irc.bench 366 " + nick + ' ' + channel + " :End of /NAMES list.\r\n");
    const QByteArrayList modes = Chunks(kModes, [&](int i) -> QByteArray {
        static const char* const kChanges[] = {"+o", "+v", "-o"};
        // Change 10 is "+v user70". The largest product is 1999 * 7 = 13993, below kMembers, so
        // each change meets a different member.
        return ":user0!u@host.example MODE " + channel + ' ' + kChanges[i % 3] + " user" +
               QByteArray::number(i * 7 % kMembers) + "\r\n";
    });
    const QByteArrayList lines =
        Chunks(kBigChannelLines, [](int i) { return ChannelLine(i, "big line "); });

    // The order matters: the modes change members that the names have brought in. When a phase
    // fails, the figures of those before it are kept.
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

void RunMedian(ScenarioRun run, int runs, const SClientKind& kind, SFigures& figures)
{
    // Every run starts from an SFigures full of kMissing, so a failed run cannot pass on the
    // values of an earlier one.
    std::vector<SFigures> each(static_cast<size_t>(runs));
    for (SFigures& one : each)
        run(kind, one);
    for (double SFigures::*field : kAllFigures) {
        std::vector<double> values;
        for (const SFigures& one : each)
            values.push_back(one.*field);
        // A field this scenario does not measure keeps what another gave.
        const double median = Median(values);
        if (!std::isnan(median))
            figures.*field = median;
    }
}

void RunIdle(const std::vector<SClientKind>& kinds, std::vector<SFigures*> figures, int seconds)
{
    // The sessions all live until the function returns, so every client is running while any of
    // them is measured.
    std::vector<std::unique_ptr<SSession>> sessions;
    std::vector<double> before;
    for (const SClientKind& kind : kinds) {
        Progress(kind, "idle");
        sessions.push_back(std::make_unique<SSession>(kind, "idle"));
    }
    // Lets each finish what joining set off (mode and who queries) first.
    std::this_thread::sleep_for(2s);
    // Failed sessions get an entry as well, so that before[i] still belongs to sessions[i].
    for (const auto& session : sessions)
        before.push_back(session->client.CpuSeconds());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (size_t i = 0; i < sessions.size(); ++i) {
        // CPU seconds used over the whole wait, not a percentage: 0.3 after 60 seconds means 0.5 %
        // of one core.
        if (sessions[i]->joined)
            figures[i]->idleCpu = sessions[i]->client.CpuSeconds() - before[i];
    }
}
