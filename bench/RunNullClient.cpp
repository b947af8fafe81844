/*
 * Connects to every given loopback port, sends the registration at once, and then serves all
 * sockets from a single poll loop until the last server hangs up. The vectors open and pending run
 * in parallel: pending[i] holds the unfinished line of the socket in open[i], so they must always
 * be erased together. A failed connection or poll ends the run with 1.
 */
#include "RunNullClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// send() may take only part of the bytes, so this goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into an error return instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const std::string& bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int Connect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !SendAll(fd, "NICK nulluser\r\nUSER null 0 * :null\r\n")) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// False once the server has closed the connection.
bool ReadAndAnswer(int fd, std::string& pending)
{
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0)
        return false;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    // A read can end in the middle of a line, so only lines with their newline are looked at and
    // the rest waits for the next read. "PING :x\r\n" is answered with "PONG :x\r\n", as the
    // copied part still has its \r.
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
        if (pending.compare(start, 5, "PING ") == 0)
            SendAll(fd, "PONG " + pending.substr(start + 5, end - start - 5) + "\n");
    }
    pending.erase(0, start);
    return true;
}

} // namespace

int RunNullClient(const std::vector<int>& ports)
{
    std::vector<pollfd> open;
    for (const int port : ports) {
        const int fd = Connect(port);
        if (fd < 0)
            return 1;
        open.push_back({fd, POLLIN, 0});
    }
    std::vector<std::string> pending(open.size());
    while (!open.empty()) {
        // A signal only interrupts the wait, so it is taken up again.
        if (::poll(open.data(), open.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // Goes backwards so that erasing an entry moves only those already visited. Errors and
        // hang-ups set revents too, and recv() then reports them.
        for (size_t i = open.size(); i-- > 0;) {
            if (open[i].revents == 0 || ReadAndAnswer(open[i].fd, pending[i]))
                continue;
            ::close(open[i].fd);
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return 0;
}
