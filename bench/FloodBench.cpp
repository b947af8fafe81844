/*
 * Puts several IRC clients through the same load scenarios and prints their figures side by side.
 * ChooseClients creates a column for each client that takes part and keeps pointers into the
 * columns; RunScenarios fills them through these pointers, and PrintTable reads the columns at the
 * end. The columns must therefore outlive the chosen list and stay where they are. The same binary
 * also serves as the null client, a mode main enters before it looks at anything else.
 */
#include "BenchOptions.h"
#include "BenchTable.h"
#include "ClientKinds.h"
#include "RunNullClient.h"
#include "Scenarios.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// Tarvo side by side with a null client and, when installed, irssi and
// WeeChat: each against its own loopback server, scenario by scenario; then
// the session bench's in-process figures; one table with the ratios.
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr char kUsage[] = "usage: flood_bench TARVO [SESSION_BENCH]\n"
                          "environment: FLOOD_SCENARIOS=flood,scrollback,big,idle,networks "
                          "FLOOD_CLIENTS=null,tarvo,irssi,weechat\n"
                          "  FLOOD_RUNS=1 FLOOD_IDLE_SECONDS=60 FLOOD_SESSION_BENCH=1\n";

// Runs the session bench, passes its output on and picks out its figures.
SInProcessFigures RunSessionBench(const QByteArray& program)
{
    // A figure whose line is absent from the output keeps its default, as do all of them when the
    // program cannot be started.
    SInProcessFigures figures;
    int pipeEnds[2];
    // Close-on-exec keeps both ends out of the child. The copy made on descriptor 1 does not
    // inherit the flag, so the child's standard output is its one way into the pipe.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return figures;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    char* const arguments[] = {const_cast<char*>(program.constData()), nullptr};
    pid_t pid = -1;
    const bool started =
        posix_spawn(&pid, program.constData(), &actions, nullptr, arguments, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The parent's write end is closed by now; while it was open, the read below would never see
    // the end of the output.
    QByteArray output;
    char buffer[4096];
    // The output is drained before the wait: a child that writes more than the pipe holds would
    // block, and waiting for it first would hang both.
    for (ssize_t n; started && (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    ::close(pipeEnds[0]);
    if (started)
        ::waitpid(pid, nullptr, 0);
    else
        std::fprintf(stderr, "could not start %s\n", program.constData());
    std::fwrite(output.constData(), 1, static_cast<size_t>(output.size()), stdout);

    const QString text = QString::fromUtf8(output);
    // The multiline option lets ^ match at the start of each line. The greedy .* runs to the last
    // ratio on the line, so "draw: ratio 1.20, ratio 0.85" yields 0.85.
    const QRegularExpressionMatch ratio =
        QRegularExpression(u"^draw:.*ratio ([0-9.]+)"_s, QRegularExpression::MultilineOption)
            .match(text);
    const QRegularExpressionMatch bytes =
        QRegularExpression(u"^scrollback:.* ([0-9.]+) bytes per line"_s,
                           QRegularExpression::MultilineOption)
            .match(text);
    const QRegularExpressionMatch longWords =
        QRegularExpression(u"^long words:.*ratio ([0-9.]+)"_s, QRegularExpression::MultilineOption)
            .match(text);
    const QRegularExpressionMatch search = QRegularExpression(u"^search:.*no match, ([0-9.]+) ms"_s,
                                                              QRegularExpression::MultilineOption)
                                               .match(text);
    // Here too the last match on the line counts: "switch: 3.0 ms, 1.5 ms" yields 1.5.
    const QRegularExpressionMatch switching =
        QRegularExpression(u"^switch:.* ([0-9.]+) ms"_s, QRegularExpression::MultilineOption)
            .match(text);
    if (search.hasMatch())
        figures.searchMs = search.captured(1).toDouble();
    if (switching.hasMatch())
        figures.switchMs = switching.captured(1).toDouble();
    if (ratio.hasMatch())
        figures.drawRatio = ratio.captured(1).toDouble();
    if (longWords.hasMatch())
        figures.longWordRatio = longWords.captured(1).toDouble();
    if (bytes.hasMatch())
        figures.bytesPerLine = bytes.captured(1).toDouble();
    return figures;
}

// The first field is the average over one minute: "0.42 0.30 0.25 1/200 999" gives 0.42. A
// question mark stands in when the file cannot be read.
QByteArray LoadAverage()
{
    QFile load(u"/proc/loadavg"_s);
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').first() : "?";
}

// The clients chosen and installed, with the column each fills.
struct SChosen {
    // Both lists run in parallel: kinds[i] writes its results to figures[i], so they have to grow
    // together.
    std::vector<SClientKind> kinds;
    std::vector<SFigures*> figures;
};

SChosen ChooseClients(const SBenchOptions& options, const QString& tarvo, SColumns& columns)
{
    // An entry with a path is taken as given; one without is searched for by its program name. The
    // null client's path is the running bench itself, reached through /proc/self/exe.
    const struct {
        QString name;
        QString path; // empty: the program looked up on the PATH
        QString program;
        SClientKind (*kind)(const QString&);
        std::optional<SFigures>* column;
    } clients[] = {
        {u"null"_s, QFileInfo(u"/proc/self/exe"_s).symLinkTarget(), {}, NullClient, &columns.null},
        {u"tarvo"_s, tarvo, {}, TarvoClient, &columns.tarvo},
        {u"irssi"_s, {}, u"irssi"_s, IrssiClient, &columns.irssi},
        {u"weechat"_s, {}, u"weechat-headless"_s, WeechatClient, &columns.weechat},
    };
    SChosen chosen;
    for (const auto& client : clients) {
        if (!options.Chose(client.name)) {
            std::printf("%s is not chosen in FLOOD_CLIENTS: its column is n/a\n",
                        qPrintable(client.name));
            continue;
        }
        const QString path =
            client.path.isEmpty() ? QStandardPaths::findExecutable(client.program) : client.path;
        if (path.isEmpty()) {
            std::printf("%s is not installed: its column is n/a\n", qPrintable(client.program));
            continue;
        }
        chosen.kinds.push_back(client.kind(path));
        // Creating the figures here is what marks the column as present; a client skipped above
        // leaves its optional empty. A second emplace on the same column would invalidate the
        // pointer.
        chosen.figures.push_back(&client.column->emplace());
    }
    return chosen;
}

// Scenario by scenario, each client in turn; repeated ones keep medians.
void RunScenarios(const SBenchOptions& options, const SChosen& chosen)
{
    const struct {
        QString name;
        ScenarioRun run;
        bool repeated;
    } scenarios[] = {{u"flood"_s, RunFlood, true},
                     {u"scrollback"_s, RunScrollback, false},
                     {u"big"_s, RunBigChannel, true}};
    // All clients go through one scenario before the next begins, so the figures compared with
    // each other are taken close together in time.
    for (const auto& scenario : scenarios) {
        if (!options.Runs(scenario.name))
            continue;
        // The scrollback scenario runs once even with FLOOD_RUNS=5; flood and big then run five
        // times for each client.
        for (size_t i = 0; i < chosen.kinds.size(); ++i)
            RunMedian(scenario.run, scenario.repeated ? options.runs : 1, chosen.kinds[i],
                      *chosen.figures[i]);
    }
    // These two take the whole list of clients in one call, not one client at a time.
    if (options.Runs(u"idle"_s))
        RunIdle(chosen.kinds, chosen.figures, options.idleSeconds);
    if (options.Runs(u"networks"_s))
        RunTenNetworks(chosen.kinds, chosen.figures, options.idleSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before the options and the argument count are checked, because a null client may be
    // given any number of ports: "--null-client 6001 6002" passes on both.
    if (argc >= 3 && std::strcmp(argv[1], "--null-client") == 0) {
        std::vector<int> ports;
        for (int i = 2; i < argc; ++i)
            ports.push_back(std::atoi(argv[i]));
        return RunNullClient(ports);
    }
    const std::optional<SBenchOptions> options = ReadOptions();
    if (argc < 2 || argc > 3 || !options) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const QFileInfo tarvo(QFile::decodeName(argv[1]));
    if (!tarvo.isFile() || !tarvo.isExecutable()) {
        std::fprintf(stderr, "not an executable: %s\n%s", argv[1], kUsage);
        return 2;
    }
    // Called before the first client is started, so no client runs without it.
    CClientProcess::StopAllOnSignals();
    std::printf("%u cores, load average %s at the start\n", std::thread::hardware_concurrency(),
                LoadAverage().constData());
    if (options->runs > 1)
        std::printf("flood and big channel: medians of %d runs\n", options->runs);
    SInProcessFigures inProcess;
    // A second argument alone does not start the session bench; the sessionBench option must be on
    // as well. Otherwise the in-process figures keep their defaults.
    if (argc == 3 && options->sessionBench)
        inProcess = RunSessionBench(argv[2]);

    SColumns columns;
    const SChosen chosen = ChooseClients(*options, tarvo.absoluteFilePath(), columns);
    // Output to a file or pipe is buffered, so without this the lines so far could stay unseen
    // while the scenarios run.
    std::fflush(stdout);
    RunScenarios(*options, chosen);
    PrintTable(columns, inProcess, options->idleSeconds);
    return 0;
}
