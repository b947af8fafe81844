#include "CCapNegotiation.h"

#include "ISession.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the program uses, in the order it asks for them.
constexpr std::array<QStringView, 2> kUsedCaps{u"multi-prefix", u"server-time"};

// The words after the target and the subcommand: a "*" that says more lines
// follow, then the capability list (as the trailing parameter or one word).
struct SCapParams {
    QString subcommand;
    bool more = false;
    QStringList caps;
};

SCapParams CapParams(const QString& params)
{
    SCapParams parsed;
    const qsizetype colon = params.indexOf(u" :"_s);
    const QString head = colon < 0 ? params : params.left(colon);
    QStringList words = head.split(u' ', Qt::SkipEmptyParts);
    QString list = colon < 0 ? QString() : params.mid(colon + 2);
    if (words.size() < 2)
        return parsed;
    parsed.subcommand = words.at(1).toUpper();
    words = words.mid(2);
    if (!words.isEmpty() && words.first() == u"*") {
        parsed.more = true;
        words.removeFirst();
    }
    if (colon < 0 && !words.isEmpty())
        list = words.takeLast();
    parsed.caps = list.split(u' ', Qt::SkipEmptyParts);
    return parsed;
}

} // namespace

void CCapNegotiation::Reset()
{
    m_state = EState::Listing;
    m_offered.clear();
    m_acknowledged.clear();
}

void CCapNegotiation::Handle(const SServerLine& line)
{
    const SCapParams cap = CapParams(line.params);
    if (cap.subcommand == u"LS") {
        if (m_state != EState::Listing)
            return;
        for (const QString& offered : cap.caps)
            m_offered << offered.section(u'=', 0, 0); // sasl=PLAIN,EXTERNAL offers sasl
        if (!cap.more)
            OnListEnd();
    } else if (cap.subcommand == u"ACK" || cap.subcommand == u"NAK") {
        OnAnswer(cap.caps, cap.subcommand == u"ACK", cap.more);
    }
    // NEW, DEL and LIST change nothing here.
}

void CCapNegotiation::OnListEnd()
{
    QStringList wanted;
    for (QStringView used : kUsedCaps) {
        if (m_offered.contains(used))
            wanted << used.toString();
    }
    m_offered.clear();
    if (wanted.isEmpty()) {
        m_state = EState::Done;
        m_session.SendLine(u"CAP END"_s);
        return;
    }
    m_state = EState::Requested;
    m_session.SendLine(u"CAP REQ :"_s + wanted.join(u' '));
}

void CCapNegotiation::OnAnswer(const QStringList& caps, bool acknowledged, bool more)
{
    if (acknowledged) {
        for (const QString& cap : caps) {
            // "-cap" takes one away.
            if (cap.startsWith(u'-'))
                m_acknowledged.removeAll(cap.mid(1));
            else if (!m_acknowledged.contains(cap))
                m_acknowledged << cap;
        }
    }
    if (m_state == EState::Requested && !more) {
        m_state = EState::Done;
        m_session.SendLine(u"CAP END"_s);
    }
}
