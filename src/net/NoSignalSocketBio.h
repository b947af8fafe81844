#pragma once

#include <openssl/types.h>

// A BIO over a connected socket whose writes never raise SIGPIPE (send with
// MSG_NOSIGNAL); OpenSSL's own socket BIO uses write() and would. A call that
// would block asks to be retried. The BIO never closes the socket.
BIO* NewNoSignalSocketBio(int fd);
