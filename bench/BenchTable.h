#pragma once

#include "Scenarios.h"

#include <QString>

#include <optional>
#include <vector>

// Tarvo's in-process figures, read from the session bench's output.
struct SInProcessFigures {
    double drawRatio = kMissing;
    double bytesPerLine = kMissing;
    double longWordRatio = kMissing;
    double searchMs = kMissing;
    // Showing another window with 300 open, from a session bench line
    // "switch: ... N ms"; missing until the session bench prints one.
    double switchMs = kMissing;
};

// The columns, in this order; a client that is not installed has none.
struct SColumns {
    std::optional<SFigures> null, tarvo, irssi, weechat;
};

// One table of every scenario, then Tarvo's ratios against the targets.
void PrintTable(const SColumns& columns, const SInProcessFigures& inProcess, int idleSeconds);
