#pragma once

#include "CCommands.h"
#include "CSettings.h"
#include "ICommandSession.h"
#include "QtPrinters.h"
#include "TextCompare.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <ostream>
#include <tuple>
#include <vector>

// One line as shown: the window, the text and its colour.
struct SShownLine {
    QString window;
    QString text;
    std::int32_t colour;

    bool operator==(const SShownLine& other) const
    {
        return std::tie(window, text, colour) == std::tie(other.window, other.text, other.colour);
    }
};

inline void PrintTo(const SShownLine& shown, std::ostream* os)
{
    *os << "{" << shown.window.toStdString() << ", \"" << shown.text.toStdString() << "\", 0x"
        << std::hex << shown.colour << std::dec << "}";
}

// A session without widgets that records what typed lines do: the lines
// shown, the lines sent, and the other things they set off, in order. It
// starts as the program does, with Debug and Status, Status shown, the own
// nick "me", and here a connection, so that lines are sent; without one,
// SendLine shows "Not connected!" in Status as the real session does.
class CRecordingCommandSession : public ICommandSession
{
public:
    struct SWindow {
        QString name;
        ChatWindowKind kind;
    };

    // Typed lines go through the real interpreter.
    void Type(const QString& text, bool asPlainText = false)
    {
        m_commands.Execute(text, asPlainText);
    }
    CCommands& Commands() { return m_commands; }

    // Opens a window as the server's confirmation would, and shows it.
    void Show(ChatWindowKind kind, const QString& name)
    {
        OpenWindow(kind, name);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (TextEqualsNoCase(windows[i].name, name))
                shownIndex = static_cast<int>(i);
        }
    }

    QString ShownWindowName() const override { return windows[shownIndex].name; }
    ChatWindowKind ShownWindowKind() const override { return windows[shownIndex].kind; }
    void ClearShownActivity() override
    {
        ++clears;
        shownWhenCleared = shown.size();
    }
    void OpenWindow(ChatWindowKind kind, const QString& name) override
    {
        if (Find(name))
            return;
        windows.push_back({name, kind});
        shownIndex = static_cast<int>(windows.size()) - 1;
    }
    void AddWindowLine(const QString& window, const QString& text, std::int32_t colour) override
    {
        if (const SWindow* found = Find(window))
            shown.push_back({found->name, text, colour});
    }
    void AddStatusLine(const QString& text, std::int32_t colour) override
    {
        shown.push_back({QStringLiteral("Status"), text, colour});
    }

    void SendLine(const QString& text) override
    {
        if (connected)
            sent << text;
        else
            AddStatusLine(QStringLiteral("Not connected!"), theSettings.ForegroundColor);
    }
    bool ServerEchoesMessages() const override { return echoes; }
    void Connect() override
    {
        calls << QStringLiteral("Connect %1:%2%3")
                     .arg(theSettings.Server)
                     .arg(theSettings.ServerPort)
                     .arg(theSettings.ServerSecure ? QStringLiteral(" secure") : QString());
    }
    void Disconnect() override { calls << QStringLiteral("Disconnect"); }

    CSettings& NetworkSettings() override { return network ? *network : theSettings; }
    const QString& OwnNick() const override { return ownNick; }
    QString ChannelTypes() const override { return channelTypes; }

    int NotifyCount() const override { return static_cast<int>(notify.size()); }
    QString NotifyName(int index) const override { return notify.at(index); }
    void AddNotify(const QString& nick) override { notify << nick; }
    void RemoveNotify(int index) override { notify.removeAt(index); }

    void RepaintChannelBar() override
    {
        calls << QStringLiteral("Repaint debug=%1").arg(theSettings.DebugButtonVisible);
    }
    void SetMainWindowTitle(const QString& title) override
    {
        calls << QStringLiteral("Title ") + title;
    }
    void LayOutAgain() override { calls << QStringLiteral("Lay out"); }

    std::vector<SWindow> windows{{QStringLiteral("Debug"), ChatWindowKind::System},
                                 {QStringLiteral("Status"), ChatWindowKind::System}};
    int shownIndex = 1;
    bool connected = true;
    bool echoes = false;
    QString ownNick = QStringLiteral("me");
    QString channelTypes = QStringLiteral("#");
    QStringList notify;
    // A further network's settings; none: the first network, Tarvo.ini's.
    CSettings* network = nullptr;

    std::vector<SShownLine> shown;
    QStringList sent;
    QStringList calls;
    int clears = 0;
    std::size_t shownWhenCleared = 0;

private:
    const SWindow* Find(const QString& name) const
    {
        for (const SWindow& window : windows) {
            if (TextEqualsNoCase(window.name, name))
                return &window;
        }
        return nullptr;
    }

    CCommands m_commands{*this};
};
