/*
 * Describes how each client is started: every function returns a name, a launch function and a
 * relative log path, which is empty for the two kinds that name none. The launch functions run
 * later, once a folder and the server ports are known; they write the client's settings into that
 * folder where it needs them and return the command line with its environment. Program paths,
 * display and window size are captured by value, because the launch function outlives the call
 * that made it. The GUI kinds also share a step that hands the folder to an unprivileged user when
 * the bench runs as root.
 */
#include "ClientKinds.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

// True when the file could be opened and took the whole content; an existing file is replaced. It
// creates no folders, so callers make subfolders such as networks or config first.
bool WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray Encoded(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

SClientKind TarvoClient(const QString& program)
{
    // Each further network is a file of its own; what it lacks comes from
    // Tarvo.ini, so only the connection and a nick of its own are set.
    auto launch = [program](const QString& folder, const QList<int>& ports) {
        const QDir home(folder);
        // The first port goes into the main settings file, so the list must not be empty.
        WriteFile(home.filePath(u"Tarvo.ini"_s),
                  "Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(ports.first()) +
                      "\r\nAutoConnect = 1\r\n");
        if (ports.size() > 1)
            home.mkdir(u"networks"_s);
        // Index 0 is already in Tarvo.ini, so the files count from 2: with two ports the second is
        // written to networks/net2.ini with the nick tarvouser2.
        for (qsizetype i = 1; i < ports.size(); ++i) {
            const QByteArray number = QByteArray::number(i + 1);
            WriteFile(home.filePath(u"networks/net%1.ini"_s.arg(i + 1)),
                      "Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(ports[i]) +
                          "\r\nServerSecure = 0\r\nAutoConnect = 1\r\nNick1 = tarvouser" + number +
                          "\r\n");
        }
        // The offscreen platform lets Qt run without any display.
        return SLaunch{{Encoded(program), "--home", Encoded(folder)},
                       {"QT_QPA_PLATFORM=offscreen"}};
    };
    return {u"Tarvo"_s, launch, u"logs"_s};
}

SClientKind NullClient(const QString& benchProgram)
{
    // The folder is unused, as there are no settings to write. The ports follow the switch as
    // plain arguments, the order in which the bench's main reads them back.
    auto launch = [benchProgram](const QString&, const QList<int>& ports) {
        QByteArrayList arguments{Encoded(benchProgram), "--null-client"};
        for (const int port : ports)
            arguments.append(QByteArray::number(port));
        return SLaunch{arguments, {}};
    };
    return {u"null"_s, launch, QString()};
}

SClientKind IrssiClient(const QString& program)
{
    auto launch = [program](const QString& folder, const QList<int>& ports) {
        // A chat network each: servers of one network are alternatives, and
        // only one of them would be connected.
        QByteArray servers;
        QByteArray chatnets;
        for (qsizetype i = 0; i < ports.size(); ++i) {
            // The first network is bench, the next bench2, bench3 and so on. The same name has to
            // appear in both lists, since it ties a server to its network.
            const QByteArray chatnet = "bench" + (i ? QByteArray::number(i + 1) : QByteArray());
            // The separator goes in front of every entry but the first, so the list ends without a
            // comma whatever the number of ports.
            servers += QByteArray(i ? ",\n" : "") + "  { address = \"127.0.0.1\"; chatnet = \"" +
                       chatnet + "\"; port = \"" + QByteArray::number(ports[i]) +
                       "\"; use_tls = \"no\"; autoconnect = \"yes\"; }";
            chatnets += (i ? " " : "") + chatnet + " = { type = \"IRC\"; };";
        }
        // scrollback_lines 0 keeps every line; scrollback_time then no longer
        // matters but is set far out as well.
        const QByteArray logs = Encoded(QDir(folder).filePath(u"logs"_s));
        // irssi itself expands $tag and $0 in autolog_path to the network and the target, so each
        // network's channel gets a log of its own although the channel name is the same on all of
        // them.
        WriteFile(QDir(folder).filePath(u"config"_s),
                  "servers = (\n" + servers +
                      "\n);\n"
                      "chatnets = { " +
                      chatnets +
                      " };\n"
                      "settings = {\n"
                      "  core = { real_name = \"bench\"; user_name = \"irssiuser\"; "
                      "nick = \"irssiuser\"; };\n"
                      "  \"fe-text\" = { scrollback_lines = \"0\"; scrollback_time = "
                      "\"3650days\"; };\n"
                      "  \"fe-common/core\" = { autolog = \"yes\"; autolog_path = \"" +
                      logs + "/$tag/$0.log\"; };\n};\n");
        return SLaunch{{Encoded(program), "--home=" + Encoded(folder)},
                       {"TERM=xterm", "HOME=" + Encoded(folder)},
                       true};
    };
    return {u"irssi"_s, launch, u"logs"_s};
}

SClientKind WeechatClient(const QString& program)
{
    auto launch = [program](const QString& folder, const QList<int>& ports) {
        // A limit of 0 means no limit to WeeChat, by number of lines as well as by age, so the
        // scrollback keeps everything.
        QByteArray commands = "/set weechat.history.max_buffer_lines_number 0;"
                              "/set weechat.history.max_buffer_lines_minutes 0";
        // The connects are gathered apart and appended last, so every server is defined and has
        // its nick before the first connection begins. Two ports give both adds for bench and
        // bench2, then /connect bench;/connect bench2.
        QByteArray connects;
        for (qsizetype i = 0; i < ports.size(); ++i) {
            const QByteArray server = "bench" + (i ? QByteArray::number(i + 1) : QByteArray());
            commands += ";/server add " + server + " 127.0.0.1/" + QByteArray::number(ports[i]) +
                        ";/set irc.server." + server + ".nicks weechatuser";
            connects += ";/connect " + server;
        }
        return SLaunch{{Encoded(program), "--dir", Encoded(folder), "-r", commands + connects},
                       {"HOME=" + Encoded(folder)}};
    };
    return {u"WeeChat"_s, launch, u"logs"_s};
}

namespace {

// The GUI client refuses to run as root, so both run as nobody when the bench
// is root; setpriv execs in place, so the pid watched stays the client's.
QByteArrayList AsUnprivileged(const QString& folder, const QByteArrayList& arguments)
{
    // Any other user starts the client directly and keeps the files as they are.
    if (::geteuid() != 0)
        return arguments;
    constexpr uid_t kNobody = 65534;
    ::chown(Encoded(folder).constData(), kNobody, kNobody);
    // Ownership changes for what exists at this moment, so the settings have to be written before
    // this is called; a file written later by root would stay root's.
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        ::chown(Encoded(entries.next()).constData(), kNobody, kNobody);
    // The ids repeat kNobody as text. The closing -- ends setpriv's own options, so that a client
    // option such as --home is passed on and not read by setpriv.
    return QByteArrayList{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          "--"} +
           arguments;
}

// No session bus for either: neither waits on one nor starts one.
QByteArrayList GuiEnvironment(const QString& folder, const QByteArray& display)
{
    return {"DISPLAY=" + display, "HOME=" + Encoded(folder),
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
}

} // namespace

SClientKind TarvoWindowClient(const QString& program, const QByteArray& display, int width,
                              int height)
{
    auto launch = [=](const QString& folder, const QList<int>& ports) {
        WriteFile(QDir(folder).filePath(u"Tarvo.ini"_s),
                  "Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(ports.first()) +
                      "\r\nAutoConnect = 1\r\nWindowLeft = 0\r\nWindowTop = 0\r\nWindowWidth = " +
                      QByteArray::number(width) +
                      "\r\nWindowHeight = " + QByteArray::number(height) + "\r\n");
        QByteArrayList environment = GuiEnvironment(folder, display);
        environment.append("QT_QPA_PLATFORM=xcb");
        // The arguments are built after Tarvo.ini is written, because AsUnprivileged also gives
        // that file to the user the client will run as.
        return SLaunch{AsUnprivileged(folder, {Encoded(program), "--home", Encoded(folder)}),
                       environment};
    };
    return {u"Tarvo"_s, launch, u"logs"_s};
}

SClientKind HexChatClient(const QString& program, const QByteArray& display, int width, int height)
{
    auto launch = [=](const QString& folder, const QList<int>& ports) {
        const QDir home(folder);
        // The config folder must exist before hexchat.conf can be written into it; it is also the
        // one passed with -d below.
        home.mkdir(u"config"_s);
        // Its defaults but for logging, the window and the first start's
        // network list, which would wait for a click.
        WriteFile(home.filePath(u"config/hexchat.conf"_s),
                  "version = 2.16.1\n"
                  "irc_nick1 = hexchatuser\nirc_nick2 = hexchatuser_\nirc_nick3 = hexchatuser__\n"
                  "irc_user_name = hexchatuser\nirc_real_name = bench\n"
                  "irc_logging = 1\n"
                  "gui_slist_skip = 1\ngui_join_dialog = 0\ngui_quit_dialog = 0\ngui_tray = 0\n"
                  "gui_win_save = 1\ngui_win_left = 0\ngui_win_top = 0\ngui_win_width = " +
                      QByteArray::number(width) +
                      "\ngui_win_height = " + QByteArray::number(height) + "\n");
        QByteArrayList environment = GuiEnvironment(folder, display);
        // Keeps GTK from loading its accessibility bridge, which would look for a bus that
        // GuiEnvironment has made unreachable.
        environment.append("NO_AT_BRIDGE=1");
        // The address makes HexChat connect at start. It names no channel: the loopback server
        // puts the client into one by sending the JOIN itself.
        return SLaunch{
            AsUnprivileged(folder, {Encoded(program), "-d", Encoded(home.filePath(u"config"_s)),
                                    "--no-plugins",
                                    "irc://127.0.0.1:" + QByteArray::number(ports.first())}),
            environment};
    };
    return {u"HexChat"_s, launch, u"config/logs"_s};
}

SClientKind EmptyQtWindowClient(const QString& program, const QByteArray& display)
{
    // No settings and no ports, as this window connects nowhere; the folder still serves as its
    // HOME.
    auto launch = [=](const QString& folder, const QList<int>&) {
        QByteArrayList environment = GuiEnvironment(folder, display);
        environment.append("QT_QPA_PLATFORM=xcb");
        return SLaunch{AsUnprivileged(folder, {Encoded(program)}), environment};
    };
    return {u"empty Qt"_s, launch, QString()};
}
