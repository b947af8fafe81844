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

constexpr char kUsage[] = "usage: flood_bench TARVO [SESSION_BENCH]\n";

// Runs the session bench, passes its output on and picks out its figures.
SInProcessFigures RunSessionBench(const QByteArray& program)
{
    SInProcessFigures figures;
    int pipeEnds[2];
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
    QByteArray output;
    char buffer[4096];
    for (ssize_t n; started && (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    ::close(pipeEnds[0]);
    if (started)
        ::waitpid(pid, nullptr, 0);
    else
        std::fprintf(stderr, "could not start %s\n", program.constData());
    std::fwrite(output.constData(), 1, static_cast<size_t>(output.size()), stdout);

    const QString text = QString::fromUtf8(output);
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
    if (ratio.hasMatch())
        figures.drawRatio = ratio.captured(1).toDouble();
    if (longWords.hasMatch())
        figures.longWordRatio = longWords.captured(1).toDouble();
    if (bytes.hasMatch())
        figures.bytesPerLine = bytes.captured(1).toDouble();
    return figures;
}

int IdleSeconds()
{
    if (!qEnvironmentVariableIsSet("FLOOD_IDLE_SECONDS"))
        return 60;
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("FLOOD_IDLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : -1;
}

QByteArray LoadAverage()
{
    QFile load(u"/proc/loadavg"_s);
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').first() : "?";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--null-client") == 0)
        return RunNullClient(std::atoi(argv[2]));
    const int idleSeconds = IdleSeconds();
    if (argc < 2 || argc > 3 || idleSeconds < 0) {
        std::fprintf(stderr, "%s%s",
                     idleSeconds < 0 ? "FLOOD_IDLE_SECONDS must be a positive "
                                       "whole number\n"
                                     : "",
                     kUsage);
        return 2;
    }
    const QFileInfo tarvo(QFile::decodeName(argv[1]));
    if (!tarvo.isFile() || !tarvo.isExecutable()) {
        std::fprintf(stderr, "not an executable: %s\n%s", argv[1], kUsage);
        return 2;
    }
    CClientProcess::StopAllOnSignals();
    std::printf("%u cores, load average %s at the start\n", std::thread::hardware_concurrency(),
                LoadAverage().constData());
    SInProcessFigures inProcess;
    if (argc == 3)
        inProcess = RunSessionBench(argv[2]);

    SColumns columns;
    std::vector<SClientKind> kinds{NullClient(QFileInfo(u"/proc/self/exe"_s).symLinkTarget()),
                                   TarvoClient(tarvo.absoluteFilePath())};
    std::vector<SFigures*> figures{&columns.null.emplace(), &columns.tarvo.emplace()};
    const struct {
        QString program;
        SClientKind (*kind)(const QString&);
        std::optional<SFigures>* column;
    } others[] = {{u"irssi"_s, IrssiClient, &columns.irssi},
                  {u"weechat-headless"_s, WeechatClient, &columns.weechat}};
    for (const auto& other : others) {
        const QString path = QStandardPaths::findExecutable(other.program);
        if (path.isEmpty()) {
            std::printf("%s is not installed: its column is n/a\n", qPrintable(other.program));
            continue;
        }
        kinds.push_back(other.kind(path));
        figures.push_back(&other.column->emplace());
    }
    std::fflush(stdout);

    for (size_t i = 0; i < kinds.size(); ++i)
        RunFlood(kinds[i], *figures[i]);
    for (size_t i = 0; i < kinds.size(); ++i)
        RunScrollback(kinds[i], *figures[i]);
    for (size_t i = 0; i < kinds.size(); ++i)
        RunBigChannel(kinds[i], *figures[i]);
    RunIdle(kinds, figures, idleSeconds);

    PrintTable(columns, inProcess, idleSeconds);
    return 0;
}
