#pragma once

#include "SServerLine.h"

#include <QString>
#include <QStringView>

class ISession;

// Takes one server line apart and hands it to the handler of its command or
// numeric reply; every line ends with the same closing step.
class CServerLines
{
public:
    explicit CServerLines(ISession& session) : m_session(session) {}

    void Handle(const QString& line);

    using Handler = void (CServerLines::*)(const SServerLine&);
    struct SCommandHandler {
        QStringView name;
        Handler handler;
    };

private:
    void OnOtherNumeric(const SServerLine& line);
    void OnUnknownCommand(const SServerLine& line);
    void OnError(const SServerLine& line);
    void OnPing(const SServerLine& line);
    void OnPong(const SServerLine& line);

    static const SCommandHandler kCommands[];

    ISession& m_session;
};
