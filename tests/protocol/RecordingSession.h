#pragma once

#include "ISession.h"
#include "QtPrinters.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

// One line as shown: the window, the text and its colour.
struct SShown {
    QString window;
    QString text;
    std::int32_t colour;

    bool operator==(const SShown& other) const
    {
        return std::tie(window, text, colour) == std::tie(other.window, other.text, other.colour);
    }
};

inline void PrintTo(const SShown& shown, std::ostream* os)
{
    *os << "{" << shown.window.toStdString() << ", \"" << shown.text.toStdString() << "\", 0x"
        << std::hex << shown.colour << std::dec << "}";
}

// Records what the handlers show and send, leaving Debug's echo aside.
class CRecordingSession : public ISession
{
public:
    void AddStatusLine(const QString& text, std::int32_t colour) override
    {
        shown.push_back({QStringLiteral("Status"), text, colour});
    }
    void AddDebugLine(const QString& text, std::int32_t) override { debug << text; }
    void SendLine(const QString& text) override { sent << text; }
    void ClearShownActivity() override { ++clears; }

    std::vector<SShown> shown;
    QStringList debug;
    QStringList sent;
    int clears = 0;
};
