/*
 * Checks the program's arguments in one pass from left to right and collects the program's own
 * options in an SCommandLine. Options meant for Qt are only recognised and stepped over, with
 * their values, using the table of names; the argument list itself is not changed. The first
 * argument that does not fit sets the error text and ends the pass, so what was read before it
 * stays in the result.
 */
#include "CommandLine.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

struct SQtOption {
    QStringView name;
    // Decides whether the argument after the option is skipped as its value. A wrong entry would
    // make that value look like a stray argument, or hide a real one.
    bool takesValue;
};

// The options QGuiApplication and QApplication take for themselves.
constexpr std::array kQtOptions{
    SQtOption{u"platform", true},        SQtOption{u"platformpluginpath", true},
    SQtOption{u"platformtheme", true},   SQtOption{u"plugin", true},
    SQtOption{u"qwindowgeometry", true}, SQtOption{u"geometry", true},
    SQtOption{u"qwindowicon", true},     SQtOption{u"icon", true},
    SQtOption{u"qwindowtitle", true},    SQtOption{u"title", true},
    SQtOption{u"display", true},         SQtOption{u"name", true},
    SQtOption{u"session", true},         SQtOption{u"style", true},
    SQtOption{u"stylesheet", true},      SQtOption{u"qmljsdebugger", true},
    SQtOption{u"reverse", false},        SQtOption{u"widgetcount", false},
    SQtOption{u"nograb", false},         SQtOption{u"dograb", false},
    SQtOption{u"sync", false},           SQtOption{u"visual", true},
};

// Matches the whole name with its case, without dashes or "=value"; returns null for an unknown
// name.
const SQtOption* FindQtOption(QStringView name)
{
    for (const SQtOption& option : kQtOptions) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

} // namespace

SCommandLine ParseCommandLine(const QStringList& args)
{
    SCommandLine result;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == u"--help"_s || arg == u"-h"_s) {
            result.help = true;
        } else if (arg == u"--version"_s) {
            result.version = true;
        } else if (arg == u"--home"_s) {
            // An empty folder is refused here, as it is in the "--home=" form. When --home is
            // given twice, the last one wins.
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) {
                result.error = u"option --home needs a folder"_s;
                return result;
            }
            result.home = args.at(++i);
        } else if (arg.startsWith(u"--home="_s)) {
            // 7 is the length of "--home=".
            result.home = arg.mid(7);
            if (result.home.isEmpty()) {
                result.error = u"option --home needs a folder"_s;
                return result;
            }
        } else if (arg.startsWith(u'-') && arg.size() > 1) {
            // Qt takes its options with one or two dashes, and "name=value".
            QStringView name = QStringView(arg).mid(arg.startsWith(u"--"_s) ? 2 : 1);
            // For "-style=fusion" the name starts as "style=fusion", equals is 5, and the name is
            // cut to "style".
            const qsizetype equals = name.indexOf(u'=');
            const bool hasInlineValue = equals >= 0;
            if (hasInlineValue)
                name = name.left(equals);
            const SQtOption* option = FindQtOption(name);
            // A value attached to an option that takes none, such as "--sync=1", is refused as
            // unknown too.
            if (!option || (hasInlineValue && !option->takesValue)) {
                result.error = u"unknown option '%1'"_s.arg(arg);
                return result;
            }
            if (option->takesValue && !hasInlineValue) {
                if (i + 1 >= args.size()) {
                    result.error = u"option '%1' needs a value"_s.arg(arg);
                    return result;
                }
                // Steps over the value without looking at it, so it may start with a dash.
                ++i;
            }
        } else {
            // Plain words end up here, and so do a lone "-" and an empty argument.
            result.error = u"unexpected argument '%1'"_s.arg(arg);
            return result;
        }
    }
    return result;
}

QString UsageText()
{
    // The order of folders told here must match ChooseProgramFolder.
    return u"Usage: tarvo [--home DIR] [--help] [--version] [Qt options]\n"
           "  --home DIR   keep Tarvo.ini, Tarvo_events.ini and the logs in DIR\n"
           "  --help       show this help and exit\n"
           "  --version    print the version and exit\n"
           "Without --home the folder is $TARVO_HOME, else the program's own folder\n"
           "when a Tarvo.ini is there, else $XDG_CONFIG_HOME/tarvo (~/.config/tarvo).\n"_s;
}
