#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

// Loopback ports free right now, for a server started as a separate
// process; another process may still take one first, so callers retry.
template <int N> inline bool FreePorts(int (&ports)[N])
{
    int sockets[N];
    std::fill(std::begin(sockets), std::end(sockets), -1);
    bool ok = true;
    for (int i = 0; i < N; ++i) {
        sockets[i] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ok = ok && sockets[i] >= 0 &&
             ::bind(sockets[i], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::getsockname(sockets[i], reinterpret_cast<sockaddr*>(&address), &length) == 0;
        ports[i] = ntohs(address.sin_port);
    }
    for (int fd : sockets)
        if (fd >= 0)
            ::close(fd);
    return ok;
}
