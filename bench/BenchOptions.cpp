/*
 * Turns environment variables into one set of choices for a bench run. Each reader keeps the
 * default when its variable is unset, and otherwise accepts a valid value or tells stderr why it
 * cannot. ReadOptions chains the readers and stops at the first failure, so a caller gets complete
 * options or none.
 */
#include "BenchOptions.h"

#include <cstdio>

namespace {

using namespace Qt::Literals::StringLiterals;

const QStringList kScenarioNames{u"flood"_s, u"scrollback"_s, u"big"_s, u"idle"_s, u"networks"_s};
const QStringList kClientNames{u"null"_s, u"tarvo"_s, u"irssi"_s, u"weechat"_s};

// Gives back false so that a reader can report and fail in one return statement.
bool Fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return false;
}

// A positive whole number, or the default when unset.
bool ReadCount(const char* variable, int& count)
{
    if (!qEnvironmentVariableIsSet(variable))
        return true;
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    if (!ok || value <= 0)
        return Fail(u"%1 must be a positive whole number"_s.arg(QLatin1StringView(variable)));
    count = value;
    return true;
}

// A comma-separated subset of the known names, or all of them when unset.
bool ReadNames(const char* variable, const QStringList& known, QStringList& chosen)
{
    chosen = known;
    if (!qEnvironmentVariableIsSet(variable))
        return true;
    const QString name = QLatin1StringView(variable);
    const QString usage = u"%1 takes a comma-separated subset of %2"_s.arg(name, known.join(u", "));
    // "flood,, big" becomes flood and big, since empty parts are dropped and the rest trimmed; a
    // lone "," leaves nothing and fails below.
    chosen = qEnvironmentVariable(variable).split(u',', Qt::SkipEmptyParts);
    if (chosen.isEmpty())
        return Fail(usage + u", and names none"_s);
    for (QString& each : chosen) {
        each = each.trimmed();
        if (!known.contains(each))
            return Fail(u"%1; not \"%2\""_s.arg(usage, each));
    }
    return true;
}

// Only the exact texts 0 and 1 pass: a variable that is set but empty is an error, not the
// default.
bool ReadSessionBench(bool& run)
{
    const QByteArray value = qgetenv("FLOOD_SESSION_BENCH");
    if (!qEnvironmentVariableIsSet("FLOOD_SESSION_BENCH") || value == "1")
        return true;
    if (value != "0")
        return Fail(u"FLOOD_SESSION_BENCH must be 0 (skip it) or 1"_s);
    run = false;
    return true;
}

} // namespace

std::optional<SBenchOptions> ReadOptions()
{
    SBenchOptions options;
    if (!ReadCount("FLOOD_IDLE_SECONDS", options.idleSeconds) ||
        !ReadCount("FLOOD_RUNS", options.runs) || !ReadSessionBench(options.sessionBench) ||
        !ReadNames("FLOOD_SCENARIOS", kScenarioNames, options.scenarios) ||
        !ReadNames("FLOOD_CLIENTS", kClientNames, options.clients))
        return std::nullopt;
    return options;
}
