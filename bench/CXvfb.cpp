/*
 * Runs an Xvfb server as a child process for as long as the object lives. The constructor blocks
 * until the server has written its display number into a pipe, or until the wait fails. It throws
 * and reports nothing: on failure m_display stays empty, which is what Started() tests.
 */
#include "CXvfb.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

CXvfb::CXvfb(int width, int height)
{
    const QByteArray program =
        QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
    int pipeEnds[2];
    if (program.isEmpty() || ::pipe(pipeEnds) != 0)
        return;
    // -displayfd: the server picks a free display and writes its number when ready.
    const QByteArray fd = QByteArray::number(pipeEnds[1]);
    const QByteArray screen = QByteArray::number(width) + 'x' + QByteArray::number(height) + "x24";
    const char* arguments[] = {
        program.constData(), "-displayfd", fd.constData(), "-screen",  "0",
        screen.constData(),  "-nolisten",  "tcp",          "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child keeps the write end, whose number it was given on its command line, so that end
    // must stay open across the exec.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    const bool started = posix_spawn(&m_pid, program.constData(), &actions, nullptr,
                                     const_cast<char* const*>(arguments), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    QByteArray number;
    char buffer[16];
    pollfd readable{pipeEnds[0], POLLIN, 0};
    // One read may bring just part of the line, so bytes are gathered up to the newline; a wait of
    // 10 s without data or an end of file gives up.
    while (started && !number.endsWith('\n') && ::poll(&readable, 1, 10000) == 1) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, n);
    }
    ::close(pipeEnds[0]);
    // Without a child there is nothing for the destructor to signal. A server that started but
    // named no display keeps its pid, so it is still ended.
    if (!started)
        m_pid = -1;
    else if (number.endsWith('\n'))
        m_display = ':' + number.trimmed();
}

CXvfb::~CXvfb()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
}
