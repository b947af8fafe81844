/*
 * Feeds argument lists to ParseCommandLine and compares the whole result: the two flags, the home
 * folder and whether an error was set. The rows cover the program's own options, Qt options that
 * must be let through, and arguments that must be refused. The lists hold no program name, so the
 * first entry is already an argument.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SCommandLineCase {
    const char* name;
    QStringList args;
    bool help;
    bool version;
    // An empty value stands for no folder given; QString compares null and empty as equal, so a
    // row's {} matches either.
    QString home;
    // Only whether there is an error is compared, so its wording can change without touching the
    // table.
    bool refused;
};

void PrintTo(const SCommandLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineTest : public ::testing::TestWithParam<SCommandLineCase>
{
};

TEST_P(CommandLineTest, Parses)
{
    const SCommandLineCase& c = GetParam();
    const SCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.version, c.version);
    EXPECT_EQ(parsed.home, c.home);
    EXPECT_EQ(!parsed.error.isEmpty(), c.refused) << parsed.error.toStdString();
}

// A Qt option's value may be the next argument, as in "-platform offscreen", and must then not
// count as a stray argument. "-reverse" takes no value, so "-reverse=1" is refused although
// "-reverse" alone passes.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        SCommandLineCase{"Nothing", {}, false, false, {}, false},
        SCommandLineCase{"Help", {u"--help"_s}, true, false, {}, false},
        SCommandLineCase{"Version", {u"--version"_s}, false, true, {}, false},
        SCommandLineCase{"Home", {u"--home"_s, u"/tmp/t"_s}, false, false, u"/tmp/t"_s, false},
        SCommandLineCase{"HomeEquals", {u"--home=/tmp/t"_s}, false, false, u"/tmp/t"_s, false},
        SCommandLineCase{"HomeWithoutFolder", {u"--home"_s}, false, false, {}, true},
        SCommandLineCase{
            "QtOptionWithValue", {u"-platform"_s, u"offscreen"_s}, false, false, {}, false},
        SCommandLineCase{
            "QtOptionTwoDashes", {u"--style=fusion"_s, u"-reverse"_s}, false, false, {}, false},
        SCommandLineCase{"QtOptionMissingValue", {u"-platform"_s}, false, false, {}, true},
        SCommandLineCase{"UnknownLong", {u"--frobnicate"_s}, false, false, {}, true},
        SCommandLineCase{"UnknownShort", {u"-x"_s}, false, false, {}, true},
        SCommandLineCase{"FlagGivenAValue", {u"-reverse=1"_s}, false, false, {}, true},
        SCommandLineCase{"StrayArgument", {u"irc.example.org"_s}, false, false, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
