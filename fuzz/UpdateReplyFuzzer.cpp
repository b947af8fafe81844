#include "UpdateReply.h"

#include <QByteArray>

#include <cstdint>

// Whatever an update server sends back is taken apart without harm.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray received(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ParseUpdateReply(received, QStringLiteral("2026.12.15"));
    return 0;
}
