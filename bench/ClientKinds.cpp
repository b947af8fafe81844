#include "ClientKinds.h"

#include <QDir>
#include <QFile>

namespace {

using namespace Qt::Literals::StringLiterals;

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
        WriteFile(home.filePath(u"Tarvo.ini"_s),
                  "Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(ports.first()) +
                      "\r\nAutoConnect = 1\r\n");
        if (ports.size() > 1)
            home.mkdir(u"networks"_s);
        for (qsizetype i = 1; i < ports.size(); ++i) {
            const QByteArray number = QByteArray::number(i + 1);
            WriteFile(home.filePath(u"networks/net%1.ini"_s.arg(i + 1)),
                      "Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(ports[i]) +
                          "\r\nServerSecure = 0\r\nAutoConnect = 1\r\nNick1 = tarvouser" + number +
                          "\r\n");
        }
        return SLaunch{{Encoded(program), "--home", Encoded(folder)},
                       {"QT_QPA_PLATFORM=offscreen"}};
    };
    return {u"Tarvo"_s, launch, u"logs"_s};
}

SClientKind NullClient(const QString& benchProgram)
{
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
            const QByteArray chatnet = "bench" + (i ? QByteArray::number(i + 1) : QByteArray());
            servers += QByteArray(i ? ",\n" : "") + "  { address = \"127.0.0.1\"; chatnet = \"" +
                       chatnet + "\"; port = \"" + QByteArray::number(ports[i]) +
                       "\"; use_tls = \"no\"; autoconnect = \"yes\"; }";
            chatnets += (i ? " " : "") + chatnet + " = { type = \"IRC\"; };";
        }
        // scrollback_lines 0 keeps every line; scrollback_time then no longer
        // matters but is set far out as well.
        const QByteArray logs = Encoded(QDir(folder).filePath(u"logs"_s));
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
        QByteArray commands = "/set weechat.history.max_buffer_lines_number 0;"
                              "/set weechat.history.max_buffer_lines_minutes 0";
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
