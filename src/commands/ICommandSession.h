#pragma once

#include "CSettings.h"
#include "ChatWindowKind.h"

#include <QString>
#include <QStringList>

#include <cstdint>

struct SSettingKey;

// What typed lines and the events script may do to the session. Where a
// name is also one of ISession's, the signature is the same, so one
// implementation serves both.
class ICommandSession
{
public:
    virtual ~ICommandSession() = default;

    virtual QString ShownWindowName() const = 0;
    virtual ChatWindowKind ShownWindowKind() const = 0;
    // The shown window never keeps an activity colour.
    virtual void ClearShownActivity() = 0;
    // Creates and shows a window; nothing when the name is taken.
    virtual void OpenWindow(ChatWindowKind kind, const QString& name) = 0;
    // To the first window of that name; nothing when there is none.
    virtual void AddWindowLine(const QString& window, const QString& text, std::int32_t colour) = 0;
    virtual void AddStatusLine(const QString& text, std::int32_t colour) = 0;

    // Without a connection the session shows "Not connected!" instead.
    virtual void SendLine(const QString& text) = 0;
    // The server shows the user's own messages back when it has them: they
    // are shown then, not when sent.
    virtual bool ServerEchoesMessages() const { return false; }
    // A PRIVMSG the user typed in that window: where the server answers
    // labels, its refusal is shown there.
    virtual void SendOwnMessage(const QString& /*window*/, const QString& line) { SendLine(line); }
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;

    // The connection keys of this network, which /server and a /set of one
    // of them change: Tarvo.ini's for the first one.
    virtual CSettings& NetworkSettings() = 0;
    // A /set typed here changed that connection key of NetworkSettings().
    virtual void NetworkSettingSet(const SSettingKey& /*key*/) {}
    // The networks by name: false when there is none of that name.
    virtual bool ShowNetwork(const QString& /*name*/) { return false; }
    virtual bool ConnectNetwork(const QString& /*name*/) { return false; }
    virtual bool DisconnectNetwork(const QString& /*name*/) { return false; }
    // Every network's name, the first one first.
    virtual QStringList NetworkNames() const { return {}; }

    virtual const QString& OwnNick() const = 0;
    virtual QString ChannelTypes() const = 0;

    // The notify list by position; a new entry starts offline.
    virtual int NotifyCount() const = 0;
    virtual QString NotifyName(int index) const = 0;
    virtual void AddNotify(const QString& nick) = 0;
    virtual void RemoveNotify(int index) = 0;

    // After /set Codepage: the open connection takes the network's new one.
    virtual void CodepageChanged() {}
    // After DebugButtonVisible changed.
    virtual void RepaintChannelBar() = 0;
    virtual void SetMainWindowTitle(const QString& title) = 0;
    // Every chat window and then the client container, at their present
    // size, so that changed sizes take effect at once.
    virtual void LayOutAgain() = 0;
};
