#include "BenchTable.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

struct SRow {
    const char* label;
    double SFigures::*field;
    const char* format;
};

// Rows of figures measured for every client.
constexpr SRow kRows[] = {
    {"flood 200 000 lines: first byte to PONG, s", &SFigures::floodSeconds, "%.2f"},
    {"flood: CPU s, joined to PONG", &SFigures::floodCpu, "%.2f"},
    {"flood: peak RSS, MiB", &SFigures::floodPeakMiB, "%.1f"},
    {"flood: lines in its log (of 200 000)", &SFigures::floodLogLines, "%.0f"},
    {"scrollback 1 000 000 lines: to PONG, s", &SFigures::scrollbackSeconds, "%.1f"},
    {"scrollback: peak RSS per 100 000 lines, MiB", &SFigures::scrollbackMiBPer100k, "%.1f"},
    {"scrollback: RSS after PONG per 100 000, MiB", &SFigures::scrollbackHeldMiBPer100k, "%.1f"},
    {"big channel: 50 000 names, ms", &SFigures::namesMs, "%.0f"},
    {"big channel: 2 000 modes, ms", &SFigures::modesMs, "%.0f"},
    {"big channel: 10 000 lines, ms", &SFigures::linesMs, "%.0f"},
};

constexpr int kLabelWidth = 46;
constexpr int kColumnWidth = 10;

std::string Cell(const std::optional<SFigures>& figures, double SFigures::*field,
                 const char* format)
{
    if (!figures)
        return "n/a";
    const double value = (*figures).*field;
    if (std::isnan(value))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

using SCells = std::array<std::string, 4>;

SCells Cells(const SColumns& c, double SFigures::*field, const char* format)
{
    return {Cell(c.null, field, format), Cell(c.tarvo, field, format), Cell(c.irssi, field, format),
            Cell(c.weechat, field, format)};
}

void PrintRow(const std::string& label, const SCells& cells)
{
    std::printf("%-*s", kLabelWidth, label.c_str());
    for (const std::string& cell : cells)
        std::printf("%*s", kColumnWidth, cell.c_str());
    std::printf("\n");
}

double Value(const std::optional<SFigures>& figures, double SFigures::*field)
{
    return figures ? (*figures).*field : kMissing;
}

void PrintTarget(const char* what, double ratio, const char* target, bool met)
{
    if (std::isnan(ratio)) {
        std::printf("  %-52s %8s  (%s)\n", what, "n/a", target);
        return;
    }
    std::printf("  %-52s %8.2f  (%s)  %s\n", what, ratio, target, met ? "met" : "not met");
}

// Phase by phase: met when Tarvo is faster than both others.
void PrintBigChannelTargets(const SColumns& c)
{
    const struct {
        const char* what;
        double SFigures::*field;
    } phases[] = {{"big channel names: Tarvo / faster of the others", &SFigures::namesMs},
                  {"big channel modes: Tarvo / faster of the others", &SFigures::modesMs},
                  {"big channel lines: Tarvo / faster of the others", &SFigures::linesMs}};
    for (const auto& phase : phases) {
        const double faster = std::fmin(Value(c.irssi, phase.field), Value(c.weechat, phase.field));
        const double ratio = Value(c.tarvo, phase.field) / faster;
        PrintTarget(phase.what, ratio, "target < 1: faster than both", ratio < 1.0);
    }
}

std::string TarvoOnly(double value, const char* format)
{
    if (std::isnan(value))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

void PrintTable(const SColumns& c, const SInProcessFigures& inProcess, int idleSeconds)
{
    std::printf("\n");
    PrintRow("", {"null", "Tarvo", "irssi", "WeeChat"});
    for (const SRow& row : kRows)
        PrintRow(row.label, Cells(c, row.field, row.format));
    PrintRow("idle " + std::to_string(idleSeconds) + " s joined: CPU s",
             Cells(c, &SFigures::idleCpu, "%.2f"));
    PrintRow("draw 1 000 000 / 100 lines (in-process)",
             {"-", TarvoOnly(inProcess.drawRatio, "%.2f"), "n/a", "n/a"});
    PrintRow("draw 64 KiB words / ordinary (in-process)",
             {"-", TarvoOnly(inProcess.longWordRatio, "%.2f"), "n/a", "n/a"});
    PrintRow("scrollback bytes per line (in-process)",
             {"-", TarvoOnly(inProcess.bytesPerLine, "%.0f"), "n/a", "n/a"});

    std::printf("\nTarvo against the targets:\n");
    const double fasterFlood = std::fmin(Value(c.irssi, &SFigures::floodSeconds),
                                         Value(c.weechat, &SFigures::floodSeconds));
    const double flood = Value(c.tarvo, &SFigures::floodSeconds) / fasterFlood;
    PrintTarget("flood: Tarvo / faster of irssi and WeeChat", flood, "target <= 0.10",
                flood <= 0.10);
    const double scrollback = Value(c.tarvo, &SFigures::scrollbackMiBPer100k) /
                              Value(c.weechat, &SFigures::scrollbackMiBPer100k);
    PrintTarget("scrollback per line: Tarvo / WeeChat", scrollback, "target <= 0.50",
                scrollback <= 0.50);
    PrintBigChannelTargets(c);
    const double tarvoIdle = Value(c.tarvo, &SFigures::idleCpu);
    const double lessIdle =
        std::fmin(Value(c.irssi, &SFigures::idleCpu), Value(c.weechat, &SFigures::idleCpu));
    PrintTarget("idle CPU s: Tarvo - less busy of the others", tarvoIdle - lessIdle,
                "target <= 0: no more than either", tarvoIdle <= lessIdle);
    PrintTarget("draw: 1 000 000 lines / 100 lines", inProcess.drawRatio, "target <= 1.2",
                inProcess.drawRatio <= 1.2);
}
