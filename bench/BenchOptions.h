#pragma once

#include <QStringList>

#include <optional>

// What to run, from the environment, for quick iteration on one figure.
struct SBenchOptions {
    int idleSeconds = 60;     // FLOOD_IDLE_SECONDS, for idle and networks
    int runs = 1;             // FLOOD_RUNS: flood and big channel, medians kept
    bool sessionBench = true; // FLOOD_SESSION_BENCH=0 skips it
    QStringList scenarios;    // FLOOD_SCENARIOS: flood, scrollback, big, idle, networks
    QStringList clients;      // FLOOD_CLIENTS: null, tarvo, irssi, weechat

    bool Runs(const QString& scenario) const { return scenarios.contains(scenario); }
    bool Chose(const QString& client) const { return clients.contains(client); }
};

// Empty after telling on stderr what was wrong.
std::optional<SBenchOptions> ReadOptions();
