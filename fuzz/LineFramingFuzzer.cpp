#include "CLineFramer.h"
#include "Codepage.h"

#include <QStringList>

#include <cstdint>

// Cuts the input at read boundaries taken from its first bytes: the lines
// must not depend on where the reads fell.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int codepage = data[0] % 2 ? kCodepageUtf8 : kCodepageOem;
    const std::size_t step = data[1] % 64 + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const auto length = static_cast<qsizetype>(size - 2);

    CLineFramer whole;
    QStringList expected;
    whole.Feed(bytes, length, codepage, expected);

    CLineFramer pieces;
    QStringList lines;
    for (qsizetype pos = 0; pos < length; pos += static_cast<qsizetype>(step))
        pieces.Feed(bytes + pos, std::min<qsizetype>(static_cast<qsizetype>(step), length - pos),
                    codepage, lines);
    if (lines != expected || pieces.PendingBytes() > CLineFramer::kMaxLineBytes)
        __builtin_trap();
    return 0;
}
