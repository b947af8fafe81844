#pragma once

#include <QByteArray>
#include <QString>

// Code page identifiers as the settings name them.
enum : int {
    kCodepageAnsi = 0,    // the locale's character set; UTF-8 when the locale is plain ASCII
    kCodepageOem = 1,     // CP437
    kCodepageMac = 2,     // MACINTOSH
    kCodepageSymbol = 42, // byte b <-> U+F000+b for b >= 0x20
    kCodepageUtf7 = 65000,
    kCodepageUtf8 = 65001,
    // Not selectable: the last resort for a received line that is valid in
    // neither the chosen code page nor code page 0; every byte decodes.
    kCodepageWindows1252 = 1252,
};

// Bytes that are not valid in the code page decode to U+FFFD; characters it
// cannot hold encode to "?". An unknown identifier converts as code page 0.
QString DecodeFromCodepage(int codepage, const QByteArray& bytes);
QByteArray EncodeToCodepage(int codepage, const QString& text);

// True when text in the code page is written as UTF-8.
bool EncodesAsUtf8(int codepage);

// True when the bytes up to their first zero byte decode and encode back to
// the same number of bytes; a chunk cut inside a multi-byte character fails.
bool IsDecodableIn(int codepage, const QByteArray& bytes);

// The iconv name of the locale's character set behind code page 0.
QByteArray AnsiCharsetName();
