/*
 * Gives OpenSSL a custom BIO type whose callbacks run send and recv on a socket. The method table
 * is built on first use and shared by the BIOs made from it. Each BIO keeps its descriptor in its
 * data pointer, where the callbacks find it, so there is no separate state to free.
 */
#include "NoSignalSocketBio.h"

#include <openssl/bio.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <sys/socket.h>

namespace {

int SocketOf(BIO* bio)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

// EINTR counts too: an interrupted call moved no bytes, so the caller can simply repeat it.
bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int WriteSocket(BIO* bio, const char* data, int length)
{
    // A retry flag left from an earlier call would make a hard error look temporary.
    BIO_clear_retry_flags(bio);
    const ssize_t sent =
        ::send(SocketOf(bio), data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (sent < 0 && WouldBlock(errno))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

int ReadSocket(BIO* bio, char* buffer, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t received = ::recv(SocketOf(bio), buffer, static_cast<std::size_t>(size), 0);
    if (received == 0)
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    else if (received < 0 && WouldBlock(errno))
        BIO_set_retry_read(bio);
    return static_cast<int>(received);
}

long ControlSocket(BIO* bio, int command, long, void* pointer)
{
    switch (command) {
    // Nothing is buffered here, so a flush has succeeded already; 0 would fail the handshake.
    case BIO_CTRL_FLUSH:
        return 1;
    // Lets OpenSSL tell a clean end of stream from a failed read.
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    case BIO_C_GET_FD:
        if (pointer)
            *static_cast<int*>(pointer) = SocketOf(bio);
        return SocketOf(bio);
    default:
        return 0;
    }
}

BIO_METHOD* MakeMethod()
{
    // The descriptor bit lets SSL_get_fd find this BIO and query it with BIO_C_GET_FD.
    const int type = BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR;
    BIO_METHOD* method = BIO_meth_new(type, "no-signal socket");
    if (!method)
        return nullptr;
    if (BIO_meth_set_write(method, &WriteSocket) != 1 ||
        BIO_meth_set_read(method, &ReadSocket) != 1 ||
        BIO_meth_set_ctrl(method, &ControlSocket) != 1) {
        BIO_meth_free(method);
        return nullptr;
    }
    return method;
}

BIO_METHOD* Method()
{
    // A failed build is kept as null, so later calls fail too.
    static const std::unique_ptr<BIO_METHOD, decltype(&BIO_meth_free)> method(MakeMethod(),
                                                                              &BIO_meth_free);
    return method.get();
}

} // namespace

BIO* NewNoSignalSocketBio(int fd)
{
    BIO_METHOD* method = Method();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio)
        return nullptr;
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    // BIO_read and BIO_write refuse a BIO not marked initialised.
    BIO_set_init(bio, 1);
    return bio;
}
