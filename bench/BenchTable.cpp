/*
 * Prints the bench results in two parts: a table with one column a client, then Tarvo's figures
 * and ratios judged against fixed limits. Both parts are driven by arrays, whose rows name a
 * member of SFigures by pointer and whose targets name a function that computes one number. NaN
 * stands for no result: it passes through the divisions and differences, and such a target prints
 * as n/a instead of met or not met.
 */
#include "BenchTable.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The pointer to member lets one row read the same figure from each client. The format must take
// exactly one double, as Cell hands it straight to snprintf.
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
    {"scrollback: CPU s, joined to PONG", &SFigures::scrollbackCpu, "%.1f"},
    {"scrollback: RSS after 430 000 lines, MiB", &SFigures::dayResidentMiB, "%.1f"},
    {"scrollback: peak RSS per 100 000 lines, MiB", &SFigures::scrollbackMiBPer100k, "%.1f"},
    {"scrollback: RSS after PONG per 100 000, MiB", &SFigures::scrollbackHeldMiBPer100k, "%.1f"},
    {"big channel: JOIN and 50 000 names, ms", &SFigures::namesMs, "%.0f"},
    {"big channel: 2 000 modes, ms", &SFigures::modesMs, "%.0f"},
    {"big channel: 10 000 lines, ms", &SFigures::linesMs, "%.0f"},
};

// Rows of the ten-networks scenario, printed after the in-process ones.
constexpr SRow kNetworkRows[] = {
    {"ten networks: networks joined (of 10)", &SFigures::networksJoined, "%.0f"},
    {"ten networks: channels joined (of 300)", &SFigures::networkChannels, "%.0f"},
    {"ten networks, no channel: RSS, MiB", &SFigures::networksBareMiB, "%.1f"},
    {"ten networks joined: RSS, MiB", &SFigures::networksMiB, "%.1f"},
    {"ten networks: RSS per joined channel, KiB", &SFigures::channelKiB, "%.1f"},
};

// Labels are padded to this width but not cut, so a longer one would push its cells out of line.
constexpr int kLabelWidth = 46;
constexpr int kColumnWidth = 10;

// Tells two gaps apart: n/a when the client has no figures at all, a dash when it has some but
// this one is NaN.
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

// The order must match the headings that PrintTable prints: null, Tarvo, irssi, WeeChat.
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

// Folds a client without figures into kMissing, so the calculations below need no check of their
// own for it.
double Value(const std::optional<SFigures>& figures, double SFigures::*field)
{
    return figures ? (*figures).*field : kMissing;
}

double Tarvo(const SColumns& c, double SFigures::*field)
{
    return Value(c.tarvo, field);
}

// fmin ignores a NaN when its other operand is a number: with irssi at NaN and WeeChat at 12 the
// result is 12, and Tarvo is compared with WeeChat alone. Only two NaNs give NaN. It picks the
// lower figure, so it also serves for memory and CPU time.
double FasterOther(const SColumns& c, double SFigures::*field)
{
    return std::fmin(Value(c.irssi, field), Value(c.weechat, field));
}

// Below 1 when Tarvo is quicker: 0.5 s against 20 s and 25 s gives 0.5 / 20 = 0.025, within the
// limit of 0.04.
double Flood(const SColumns& c, const SInProcessFigures&)
{
    return Tarvo(c, &SFigures::floodSeconds) / FasterOther(c, &SFigures::floodSeconds);
}

// With 199 990 of 200 000 lines found the result is 10, and the limit of 0 lets none be missing.
double MissingLogLines(const SColumns& c, const SInProcessFigures&)
{
    return kFloodLines - Tarvo(c, &SFigures::floodLogLines);
}

// The two bursts are added before the division, so the longer one weighs more. Names and modes of
// 300 + 100 ms against 800 + 200 ms give 0.40. If either part is NaN, so is the sum, and the
// target has no result.
double JoinBurst(const SColumns& c, const SInProcessFigures&)
{
    const auto joinMs = [](const std::optional<SFigures>& f) {
        return Value(f, &SFigures::namesMs) + Value(f, &SFigures::modesMs);
    };
    return joinMs(c.tarvo) / joinMs(c.irssi);
}

double BigChannelLines(const SColumns& c, const SInProcessFigures&)
{
    return Tarvo(c, &SFigures::linesMs) / FasterOther(c, &SFigures::linesMs);
}

// Debug's copy of every line is included: Tarvo keeps one there too.
double HeldPer100k(const SColumns& c, const SInProcessFigures&)
{
    return Tarvo(c, &SFigures::scrollbackHeldMiBPer100k);
}

// WeeChat is the only yardstick here: without its figure there is no result, even when irssi's was
// measured.
double ScrollbackAgainstWeechat(const SColumns& c, const SInProcessFigures&)
{
    return Tarvo(c, &SFigures::scrollbackMiBPer100k) /
           Value(c.weechat, &SFigures::scrollbackMiBPer100k);
}

// Per line, the long scrollback against the flood: 1 when cost does not grow.
double PerLineGrowth(const SColumns& c, double SFigures::*scrollback, double SFigures::*flood)
{
    // If 200 000 lines take 2 s and 1 000 000 take 10.5 s, a line costs 10 and then 10.5
    // microseconds, so the growth is 1.05, within the limit of 1.10.
    return (Tarvo(c, scrollback) / kScrollbackLines) / (Tarvo(c, flood) / kFloodLines);
}

double TimeGrowth(const SColumns& c, const SInProcessFigures&)
{
    return PerLineGrowth(c, &SFigures::scrollbackSeconds, &SFigures::floodSeconds);
}

double CpuGrowth(const SColumns& c, const SInProcessFigures&)
{
    return PerLineGrowth(c, &SFigures::scrollbackCpu, &SFigures::floodCpu);
}

double DayResident(const SColumns& c, const SInProcessFigures&)
{
    return Tarvo(c, &SFigures::dayResidentMiB);
}

// A difference still works where a ratio would not: idle CPU time can be zero, and dividing by it
// gives infinity or NaN. 0.03 s against 0.05 s and 0.10 s gives -0.02, which meets the limit of 0.
double IdleOverOthers(const SColumns& c, const SInProcessFigures&)
{
    const double lessIdle =
        std::fmin(Value(c.irssi, &SFigures::idleCpu), Value(c.weechat, &SFigures::idleCpu));
    return Tarvo(c, &SFigures::idleCpu) - lessIdle;
}

// Against the leaner of the others: both joined the same channels.
double ChannelMemory(const SColumns& c, const SInProcessFigures&)
{
    return Tarvo(c, &SFigures::channelKiB) / FasterOther(c, &SFigures::channelKiB);
}

double NetworksIdle(const SColumns& c, const SInProcessFigures&)
{
    return Tarvo(c, &SFigures::networksIdleCpu) - FasterOther(c, &SFigures::networksIdleCpu);
}

// A client on fewer networks than the others is measured, not compared.
std::string NetworksShortfall(const SColumns& c)
{
    constexpr int kAll = kNetworks * kNetworkChannels;
    const struct {
        const char* name;
        const std::optional<SFigures>& figures;
    } clients[] = {{"Tarvo", c.tarvo}, {"irssi", c.irssi}, {"WeeChat", c.weechat}};
    std::string shortfall;
    for (const auto& client : clients) {
        const double joined = Value(client.figures, &SFigures::networkChannels);
        // NaN has to be tested by itself, because it fails the >= test and would then be cast to
        // int below.
        if (std::isnan(joined) || joined >= kAll)
            continue;
        // The first entry brings the prefix and later ones a comma, as in "not comparable: irssi
        // joined 250 of 300 channels, WeeChat joined 280 of 300 channels". The text stays empty
        // when no measured client fell short, and PrintTarget then gives its verdict.
        shortfall += (shortfall.empty() ? "not comparable: " : ", ") + std::string(client.name) +
                     " joined " + std::to_string(static_cast<int>(joined)) + " of " +
                     std::to_string(kAll) + " channels";
    }
    return shortfall;
}

double Switch(const SColumns&, const SInProcessFigures& inProcess)
{
    return inProcess.switchMs;
}

double Draw(const SColumns&, const SInProcessFigures& inProcess)
{
    return inProcess.drawRatio;
}

double Search(const SColumns&, const SInProcessFigures& inProcess)
{
    return inProcess.searchMs;
}

// One line of the verdicts. The limit decides and the target text is only shown, so the two must
// be changed together. The format takes one double and pads it to 8 characters, the width
// PrintTarget gives to n/a.
struct STarget {
    const char* what;
    double (*value)(const SColumns&, const SInProcessFigures&);
    const char* target;
    double limit;
    bool strict; // below the limit, not at it
    const char* format;
    // Non-empty: why the figure says nothing against the target.
    std::string (*caveat)(const SColumns&) = nullptr;
};

// Printed in this order. The strict entries are those whose text says "<"; the others accept the
// limit itself.
const STarget kTargets[] = {
    {"flood: Tarvo / faster of irssi and WeeChat", Flood, "target <= 0.04", 0.04, false, "%8.3f"},
    {"flood: lines missing from Tarvo's log", MissingLogLines, "target 0: log complete", 0, false,
     "%8.0f"},
    {"big channel join: Tarvo / irssi, names + modes", JoinBurst, "target <= 0.50", 0.50, false,
     "%8.2f"},
    {"big channel lines: Tarvo / faster of the others", BigChannelLines,
     "target < 1: faster than both", 1.0, true, "%8.2f"},
    {"scrollback: RSS after PONG per 100 000, MiB", HeldPer100k, "target <= 9.0 MiB", 9.0, false,
     "%8.2f"},
    {"scrollback per line: Tarvo / WeeChat", ScrollbackAgainstWeechat, "target <= 0.50", 0.50,
     false, "%8.2f"},
    {"scale, time per line: 1 000 000 / 200 000 lines", TimeGrowth, "target <= 1.10", 1.10, false,
     "%8.2f"},
    {"scale, CPU per line: 1 000 000 / 200 000 lines", CpuGrowth, "target <= 1.10", 1.10, false,
     "%8.2f"},
    {"scale, memory: RSS after 430 000 lines, MiB", DayResident, "target < 100 MiB", 100.0, true,
     "%8.1f"},
    {"idle CPU s: Tarvo - less busy of the others", IdleOverOthers,
     "target <= 0: no more than either", 0.0, false, "%8.2f"},
    {"draw: 1 000 000 lines / 100 lines", Draw, "target <= 1.2", 1.2, false, "%8.2f"},
    {"search: 1 000 000 lines, no match, ms", Search, "target < 100", 100.0, true, "%8.1f"},
    {"ten networks, per channel: Tarvo / leaner other", ChannelMemory,
     "target <= 1: no more than either", 1.0, false, "%8.2f", NetworksShortfall},
    {"ten networks idle CPU s: Tarvo - less busy other", NetworksIdle,
     "target <= 0: no more than either", 0.0, false, "%8.2f", NetworksShortfall},
    {"switch window, 300 open, ms", Switch, "target < 16", 16.0, true, "%8.1f"},
};

void PrintTarget(const STarget& target, double value, const SColumns& c)
{
    // This has to come before the comparison: NaN compares false with every limit and would print
    // as not met.
    if (std::isnan(value)) {
        std::printf("  %-52s %8s  (%s)\n", target.what, "n/a", target.target);
        return;
    }
    // A caveat takes the place of the verdict, but the figure itself is still printed.
    const std::string caveat = target.caveat ? target.caveat(c) : std::string();
    // Exactly 16.0 ms misses the strict window-switch target of 16, while a ratio of exactly 0.50
    // meets "<= 0.50".
    const bool met = target.strict ? value < target.limit : value <= target.limit;
    std::printf("  %-52s ", target.what);
    std::printf(target.format, value);
    std::printf("  (%s)  %s\n", target.target,
                !caveat.empty() ? caveat.c_str()
                : met           ? "met"
                                : "not met");
}

// In-process figures exist for Tarvo alone, so PrintTable writes the other three cells of such a
// row by hand.
std::string TarvoOnly(double value, const char* format)
{
    if (std::isnan(value))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// The idle time only goes into the labels and scales nothing, so it must be the time over which
// the idle figures were measured.
void PrintTable(const SColumns& c, const SInProcessFigures& inProcess, int idleSeconds)
{
    std::printf("\n");
    PrintRow("", {"null", "Tarvo", "irssi", "WeeChat"});
    for (const SRow& row : kRows)
        PrintRow(row.label, Cells(c, row.field, row.format));
    // Built here and not in kRows, whose labels are fixed at compile time.
    PrintRow("idle " + std::to_string(idleSeconds) + " s joined: CPU s",
             Cells(c, &SFigures::idleCpu, "%.2f"));
    PrintRow("draw 1 000 000 / 100 lines (in-process)",
             {"-", TarvoOnly(inProcess.drawRatio, "%.2f"), "n/a", "n/a"});
    PrintRow("draw 64 KiB words / ordinary (in-process)",
             {"-", TarvoOnly(inProcess.longWordRatio, "%.2f"), "n/a", "n/a"});
    PrintRow("scrollback bytes per line (in-process)",
             {"-", TarvoOnly(inProcess.bytesPerLine, "%.0f"), "n/a", "n/a"});
    PrintRow("search 1 000 000 lines, ms (in-process)",
             {"-", TarvoOnly(inProcess.searchMs, "%.1f"), "n/a", "n/a"});
    for (const SRow& row : kNetworkRows)
        PrintRow(row.label, Cells(c, row.field, row.format));
    PrintRow("ten networks idle " + std::to_string(idleSeconds) + " s: CPU s",
             Cells(c, &SFigures::networksIdleCpu, "%.2f"));
    PrintRow("switch window, 300 open, ms (in-process)",
             {"-", TarvoOnly(inProcess.switchMs, "%.1f"), "n/a", "n/a"});
    std::printf("\nten networks: %d loopback networks of %d channels with %d members each; RSS\n"
                "after the idle time; per joined channel: RSS joined less RSS of the same client\n"
                "on the same networks with no channel, over the channels joined.\n",
                kNetworks, kNetworkChannels, kChannelMembers);

    std::printf("\nTarvo against the targets:\n");
    for (const STarget& target : kTargets)
        PrintTarget(target, target.value(c, inProcess), c);
}
