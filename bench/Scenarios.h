#pragma once

#include "CClientProcess.h"

#include <limits>
#include <vector>

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
constexpr int kFloodLines = 200000;
constexpr int kScrollbackLines = 1000000;
// A day of a busy channel: the scrollback's first lines, measured on their own.
constexpr int kDayLines = 430000;
constexpr int kMembers = 50000;
constexpr int kModes = 2000;
constexpr int kBigChannelLines = 10000;
constexpr int kNetworks = 10;
constexpr int kNetworkChannels = 30;
constexpr int kChannelMembers = 50;

// One client's figures; kMissing where it failed or has none.
struct SFigures {
    double floodSeconds = kMissing;
    double floodCpu = kMissing;
    double floodPeakMiB = kMissing;
    double floodLogLines = kMissing;
    double scrollbackSeconds = kMissing;
    double scrollbackCpu = kMissing;
    double dayResidentMiB = kMissing;
    double scrollbackMiBPer100k = kMissing;
    double scrollbackHeldMiBPer100k = kMissing;
    double namesMs = kMissing;
    double modesMs = kMissing;
    double linesMs = kMissing;
    double idleCpu = kMissing;
    double networksJoined = kMissing;
    double networkChannels = kMissing; // joined, of kNetworks * kNetworkChannels
    double networksBareMiB = kMissing; // RSS on the same networks without a channel
    double networksMiB = kMissing;
    double channelKiB = kMissing; // RSS per joined channel
    double networksIdleCpu = kMissing;
};

// Each runs the client against its own loopback server, joined to the
// channel, and stops it afterwards; a failure is told on stderr.
void RunFlood(const SClientKind& kind, SFigures& figures);
void RunScrollback(const SClientKind& kind, SFigures& figures);
void RunBigChannel(const SClientKind& kind, SFigures& figures);

using ScenarioRun = void (*)(const SClientKind&, SFigures&);

// The median of the runs that gave a figure; kMissing when none did.
double Median(std::vector<double> values);

// The scenario runs times; each figure it gives is the median of its runs.
void RunMedian(ScenarioRun run, int runs, const SClientKind& kind, SFigures& figures);

// All clients at once: idle CPU does not suffer from sharing the machine.
void RunIdle(const std::vector<SClientKind>& kinds, std::vector<SFigures*> figures, int seconds);

// Each client on ten networks of its own loopback peers, all clients at once:
// once beside the same networks without a channel, once joined to every
// network's channels; memory and idle CPU once all are settled.
void RunTenNetworks(const std::vector<SClientKind>& kinds, std::vector<SFigures*> figures,
                    int seconds);
