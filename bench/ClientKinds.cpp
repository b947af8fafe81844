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
    auto launch = [program](const QString& folder, int port) {
        WriteFile(QDir(folder).filePath(u"Tarvo.ini"_s),
                  "Server = 127.0.0.1\r\nServerPort = " + QByteArray::number(port) +
                      "\r\nAutoConnect = 1\r\n");
        return SLaunch{{Encoded(program), "--home", Encoded(folder)},
                       {"QT_QPA_PLATFORM=offscreen"}};
    };
    return {u"Tarvo"_s, launch, u"logs"_s};
}

SClientKind NullClient(const QString& benchProgram)
{
    auto launch = [benchProgram](const QString&, int port) {
        return SLaunch{{Encoded(benchProgram), "--null-client", QByteArray::number(port)}, {}};
    };
    return {u"null"_s, launch, QString()};
}

SClientKind IrssiClient(const QString& program)
{
    auto launch = [program](const QString& folder, int port) {
        // scrollback_lines 0 keeps every line; scrollback_time then no longer
        // matters but is set far out as well.
        const QByteArray logs = Encoded(QDir(folder).filePath(u"logs"_s));
        WriteFile(QDir(folder).filePath(u"config"_s),
                  "servers = (\n"
                  "  { address = \"127.0.0.1\"; chatnet = \"bench\"; port = \"" +
                      QByteArray::number(port) +
                      "\"; use_tls = \"no\"; autoconnect = \"yes\"; }\n"
                      ");\n"
                      "chatnets = { bench = { type = \"IRC\"; }; };\n"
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
    auto launch = [program](const QString& folder, int port) {
        const QByteArray commands = "/set weechat.history.max_buffer_lines_number 0;"
                                    "/set weechat.history.max_buffer_lines_minutes 0;"
                                    "/server add bench 127.0.0.1/" +
                                    QByteArray::number(port) +
                                    ";/set irc.server.bench.nicks weechatuser;"
                                    "/connect bench";
        return SLaunch{{Encoded(program), "--dir", Encoded(folder), "-r", commands},
                       {"HOME=" + Encoded(folder)}};
    };
    return {u"WeeChat"_s, launch, u"logs"_s};
}
