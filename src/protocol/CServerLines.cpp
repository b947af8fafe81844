#include "CServerLines.h"

#include "CSettings.h"
#include "ISession.h"

#include <iterator>

using namespace Qt::Literals::StringLiterals;

// One row per command, compared exactly; the comment shows the wire form.
const CServerLines::SCommandHandler CServerLines::kCommands[] = {
    {u"ERROR", &CServerLines::OnError}, // ERROR :Closing Link: me (Killed)
    {u"PING", &CServerLines::OnPing},   // PING :irc.example.org
    {u"PONG", &CServerLines::OnPong},   // :irc.example.org PONG irc.example.org :tarvo
};

void CServerLines::Handle(const QString& line)
{
    m_session.AddDebugLine(u"[<<] "_s + line, theSettings.ForegroundColor);
    const SServerLine parsed = SServerLine::Parse(line);
    Handler handler = nullptr;
    if (parsed.IsNumeric()) {
        handler = &CServerLines::OnOtherNumeric;
    } else {
        handler = &CServerLines::OnUnknownCommand;
        for (const SCommandHandler& row : kCommands) {
            if (row.name == parsed.command) {
                handler = row.handler;
                break;
            }
        }
    }
    (this->*handler)(parsed);
    m_session.ClearShownActivity();
}

// :irc.example.org 372 me :- message of the day
void CServerLines::OnOtherNumeric(const SServerLine& line)
{
    m_session.AddStatusLine(line.Trailing(), theSettings.ForegroundColor);
}

void CServerLines::OnUnknownCommand(const SServerLine& line)
{
    m_session.AddStatusLine(u"Unknown command from server: "_s + line.command,
                            theSettings.PartColor);
}

// ERROR :Closing Link: me (Killed)
void CServerLines::OnError(const SServerLine& line)
{
    m_session.AddStatusLine(u"ERROR: "_s + line.Trailing(), theSettings.PartColor);
}

// PING :irc.example.org -> PONG irc.example.org
void CServerLines::OnPing(const SServerLine& line)
{
    m_session.SendLine(u"PONG "_s + line.params.mid(1));
}

void CServerLines::OnPong(const SServerLine&) {}
