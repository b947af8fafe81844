/*
 * Compares clients that open real windows, all on one virtual display started for this run. main
 * brings up the display first, because its name goes into every launch, and then sets up one
 * column per client. Measure takes a column through the chosen scenarios, one client process at a
 * time, and stores the results in it. A figure that no scenario fills keeps its initial kMissing
 * through to the printed table.
 */
#include "CClientProcess.h"
#include "CLoopbackServer.h"
#include "CXvfb.h"
#include "ClientKinds.h"
#include "FirstPaint.h"
#include "Scenarios.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Tarvo beside a GUI client in a real window of the same size on a virtual X
// display: start to the first painted window, memory at rest joined to one
// channel, and the 200 000-line flood, each against its own loopback server;
// and a bare Qt window for the floor the toolkit sets.
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kUsage[] = "usage: gui_bench TARVO\n"
                          "environment: GUI_RUNS=5 (start to first paint) GUI_REST_SECONDS=10\n"
                          "  GUI_SCENARIOS=paint,rest,flood GUI_CLIENTS=tarvo,hexchat,empty\n";
// The screen is larger than the windows, so a window of 1024 x 700 at the top left lies wholly on
// it; reading back a window's pixels requires that.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 700;
constexpr char kAllClients[] = "tarvo,hexchat,empty";

struct SGuiFigures {
    double paintMs = kMissing;
    double restMiB = kMissing;
    SFigures flood;
};

// Unset, zero, negative or non-numeric values all give the fallback: GUI_RUNS=0 and GUI_RUNS=abc
// both mean 5 runs.
int EnvironmentNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

// Whole items are compared, with case and spaces: "paint,rest" selects rest, "paint, rest" does
// not. The fallback applies to an unset variable; one that is set but empty selects nothing.
bool Chosen(const char* variable, const char* name, const char* fallback)
{
    const char* value = std::getenv(variable);
    return QString::fromUtf8(value ? value : fallback)
        .split(u',')
        .contains(QString::fromUtf8(name));
}

// The clock starts just before the client is made; its folder and settings
// are written in the same way for both.
double FirstPaintMs(const SClientKind& kind, const QByteArray& display)
{
    // Declared before the client and so destroyed after it, which means the client never outlives
    // its server. The client is not registered here, as the measurement ends at the paint.
    CLoopbackServer server;
    const Clock::time_point start = Clock::now();
    CClientProcess client(kind, server.Port());
    if (!client.Started())
        return kMissing;
    // Half the requested size, 512 x 350, leaves out small helper windows while still accepting a
    // main window that came out smaller than asked for.
    const double seconds = SecondsToFirstPaint(display, client.Pid(), start, start + 60s,
                                               kWindowWidth / 2, kWindowHeight / 2);
    if (seconds < 0) {
        std::fprintf(stderr, "%s: no painted window within a minute; the end of its output:\n%s\n",
                     qPrintable(kind.name), client.OutputTail().constData());
        return kMissing;
    }
    return seconds * 1000.0;
}

// Joined to the channel of its own server, or for a client that connects
// nowhere, once its window is painted; then left alone for the given time.
double RestMiB(const SClientKind& kind, const QByteArray& display, int seconds, bool connects)
{
    CLoopbackServer server;
    const Clock::time_point start = Clock::now();
    CClientProcess client(kind, server.Port());
    // Started() is tested first, since the rest needs a running process. A connecting client
    // counts as ready once it has answered a PING sent after the join, so its channel is set up
    // before the rest period starts.
    const bool ready = client.Started() &&
                       (connects ? server.AcceptAndJoin(120s, true)
                                 : SecondsToFirstPaint(display, client.Pid(), start, start + 60s,
                                                       kWindowWidth / 2, kWindowHeight / 2) >= 0);
    if (!ready) {
        std::fprintf(stderr, "%s: it did not come to rest; the end of its output:\n%s\n",
                     qPrintable(kind.name), client.OutputTail().constData());
        return kMissing;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    // From KiB to MiB: 51200 KiB are 50.0 MiB.
    return static_cast<double>(client.ResidentKiB()) / 1024.0;
}

// The format must take exactly one double. NaN marks a figure that was not measured and becomes a
// dash.
std::string Cell(double value, const char* format)
{
    if (std::isnan(value))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintRow(const char* label, double tarvo, double other, double floor, const char* format)
{
    // The comparison is false for zero and for NaN alike, so neither is divided by. A missing
    // Tarvo figure makes the ratio NaN, which prints as a dash too. With 0.4 s against 10 s the
    // ratio is 0.040; below 1, Tarvo took less.
    const double ratio = other > 0 ? tarvo / other : kMissing;
    std::printf("%-46s %10s %10s %10s %10s\n", label, Cell(tarvo, format).c_str(),
                Cell(other, format).c_str(), Cell(ratio, "%.3f").c_str(),
                Cell(floor, format).c_str());
}

struct SColumn {
    // Stays empty for a client that is not chosen or not found; Measure then returns at once and
    // the column prints dashes.
    std::optional<SClientKind> kind;
    bool connects = true;
    SGuiFigures figures;
};

void Measure(SColumn& column, const QByteArray& display, int runs, int restSeconds)
{
    if (!column.kind)
        return;
    const SClientKind& kind = *column.kind;
    if (Chosen("GUI_SCENARIOS", "paint", "paint,rest,flood")) {
        // Progress goes to stderr, which keeps the table on stdout free of it.
        std::fprintf(stderr, "running first paint: %s\n", qPrintable(kind.name));
        std::vector<double> times;
        // Every run starts a new server and a new client process, so nothing is carried over
        // inside a running client.
        for (int run = 0; run < runs; ++run)
            times.push_back(FirstPaintMs(kind, display));
        column.figures.paintMs = Median(times);
    }
    if (Chosen("GUI_SCENARIOS", "rest", "paint,rest,flood")) {
        std::fprintf(stderr, "running memory at rest: %s\n", qPrintable(kind.name));
        column.figures.restMiB = RestMiB(kind, display, restSeconds, column.connects);
    }
    // The flood needs a connection to send its lines over, so the bare window is left out whatever
    // GUI_SCENARIOS says.
    if (column.connects && Chosen("GUI_SCENARIOS", "flood", "paint,rest,flood"))
        RunFlood(kind, column.figures.flood);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const QFileInfo tarvo(QFile::decodeName(argv[1]));
    if (!tarvo.isFile() || !tarvo.isExecutable()) {
        std::fprintf(stderr, "not an executable: %s\n%s", argv[1], kUsage);
        return 2;
    }
    CClientProcess::StopAllOnSignals();
    // Lives until main returns, while the clients live inside the measuring functions, so the
    // display goes after the last of them.
    const CXvfb xvfb(kScreenWidth, kScreenHeight);
    if (!xvfb.Started()) {
        std::fprintf(stderr, "Xvfb could not be started: the GUI bench needs it\n");
        return 1;
    }
    const int runs = EnvironmentNumber("GUI_RUNS", 5);
    const int restSeconds = EnvironmentNumber("GUI_REST_SECONDS", 10);
    SColumn tarvoColumn;
    SColumn hexchatColumn;
    SColumn emptyColumn;
    if (Chosen("GUI_CLIENTS", "tarvo", kAllClients))
        tarvoColumn.kind = TarvoWindowClient(tarvo.absoluteFilePath(), xvfb.Display(), kWindowWidth,
                                             kWindowHeight);
    const QString hexchat = QStandardPaths::findExecutable(u"hexchat"_s);
    if (!Chosen("GUI_CLIENTS", "hexchat", kAllClients))
        std::printf("hexchat is not chosen in GUI_CLIENTS: its column is n/a\n");
    else if (hexchat.isEmpty())
        std::printf("hexchat is not installed: its column is n/a\n");
    else
        hexchatColumn.kind = HexChatClient(hexchat, xvfb.Display(), kWindowWidth, kWindowHeight);
    // Built beside this bench, in the same folder.
    const QFileInfo empty(QFileInfo(u"/proc/self/exe"_s).symLinkTarget());
    const QString emptyProgram = empty.dir().filePath(u"empty_qt_window"_s);
    // If the program is not there, the column stays empty without a message.
    if (Chosen("GUI_CLIENTS", "empty", kAllClients) && QFileInfo(emptyProgram).isExecutable()) {
        emptyColumn.kind = EmptyQtWindowClient(emptyProgram, xvfb.Display());
        // Makes RestMiB wait for a painted window in place of a join, which would never come, and
        // keeps Measure from running the flood.
        emptyColumn.connects = false;
    }

    std::printf("display %s, windows %d x %d; first paint: median of %d starts; at rest after "
                "%d s\n",
                xvfb.Display().constData(), kWindowWidth, kWindowHeight, runs, restSeconds);
    // Written out before the measurements, so the header is visible during the run and precedes
    // the progress lines when both streams go to one file.
    std::fflush(stdout);
    // One client finishes all its scenarios before the next one starts, so two of them never
    // compete for the processor or the display.
    for (SColumn* column : {&tarvoColumn, &hexchatColumn, &emptyColumn})
        Measure(*column, xvfb.Display(), runs, restSeconds);

    const SGuiFigures& t = tarvoColumn.figures;
    const SGuiFigures& h = hexchatColumn.figures;
    const SGuiFigures& e = emptyColumn.figures;
    std::printf("\n%-46s %10s %10s %10s %10s\n", "", "Tarvo", "HexChat", "ratio", "empty Qt");
    PrintRow("start to first painted window, ms", t.paintMs, h.paintMs, e.paintMs, "%.0f");
    PrintRow("RSS at rest in one channel, MiB", t.restMiB, h.restMiB, e.restMiB, "%.1f");
    // The flood rows have no floor to show, as the bare window never receives one.
    PrintRow("flood 200 000 lines: first byte to PONG, s", t.flood.floodSeconds,
             h.flood.floodSeconds, kMissing, "%.2f");
    PrintRow("flood: CPU s, joined to PONG", t.flood.floodCpu, h.flood.floodCpu, kMissing, "%.2f");
    PrintRow("flood: peak RSS, MiB", t.flood.floodPeakMiB, h.flood.floodPeakMiB, kMissing, "%.1f");
    PrintRow("flood: lines in its log (of 200 000)", t.flood.floodLogLines, h.flood.floodLogLines,
             kMissing, "%.0f");
    // The targets are printed for the reader and not checked: the exit code is 0 even when a
    // figure misses them.
    std::printf("targets: flood ratio at most 0.040, RSS ratio at most 1, first paint under "
                "300 ms and below HexChat's\n"
                "empty Qt: a bare Qt Widgets window connected nowhere, the toolkit's floor\n");
    return 0;
}
