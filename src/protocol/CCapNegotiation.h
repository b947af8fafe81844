#pragma once

#include "SServerLine.h"

#include <QString>
#include <QStringList>
#include <QStringView>

class ISession;

// The capability talk at the start of a connection: the offered list,
// possibly over several lines, one request of the offered capabilities the
// program uses, and the end of the talk once the server has answered it.
class CCapNegotiation
{
public:
    explicit CCapNegotiation(ISession& session) : m_session(session) {}

    // A new connection starts with nothing offered or acknowledged.
    void Reset();
    // :srv CAP * LS * :multi-prefix sasl=PLAIN
    void Handle(const SServerLine& line);

    bool IsAcknowledged(QStringView cap) const { return m_acknowledged.contains(cap); }
    const QStringList& Acknowledged() const { return m_acknowledged; }

private:
    enum class EState { Listing, Requested, Done };

    void OnListEnd();
    void OnAnswer(const QStringList& caps, bool acknowledged, bool more);

    ISession& m_session;
    EState m_state = EState::Listing;
    QStringList m_offered;
    QStringList m_acknowledged;
};
