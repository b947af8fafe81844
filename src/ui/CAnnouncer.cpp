#include "CAnnouncer.h"

#include "AccessibleChat.h"
#include "CSessionList.h"
#include "ControlCharacters.h"

#include <QAccessibleObject>
#include <QWidget>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a screen reader sees of the announcer: a notification whose name is
// the last thing said, outside the tree of widgets as a tooltip is.
class CAnnouncementAccessible final : public QAccessibleObject
{
public:
    explicit CAnnouncementAccessible(CAnnouncer* announcer) : QAccessibleObject(announcer) {}

    QWindow* window() const override
    {
        QWidget* owner = Announcer()->Owner();
        return owner ? owner->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(Announcer()->Owner());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? Announcer()->Text() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

private:
    CAnnouncer* Announcer() const { return static_cast<CAnnouncer*>(object()); }
};

QAccessibleInterface* AnnouncerFactory(const QString& className, QObject* object)
{
    if (className == u"CAnnouncer"_s)
        return new CAnnouncementAccessible(static_cast<CAnnouncer*>(object));
    return nullptr;
}

} // namespace

CAnnouncer::CAnnouncer(CSessionList& sessions, QWidget* owner, Clock clock)
    : QObject(owner), m_clock(std::move(clock))
{
    static const bool installed = [] {
        QAccessible::installFactory(AnnouncerFactory);
        return true;
    }();
    Q_UNUSED(installed);
    CSessionList* from = &sessions;
    connect(from, &CSessionList::MentionArrived, this,
            [this, from](const CChatWindow* window, const QString& sender) {
                OnMention(*from, window, sender);
            });
}

QWidget* CAnnouncer::Owner() const
{
    return qobject_cast<QWidget*>(parent());
}

bool CAnnouncer::Announce(const QString& text)
{
    const auto now = m_clock();
    if (m_last && now - *m_last < kInterval)
        return false;
    m_last = now;
    m_text = text;
    if (!AccessibleEventsWanted())
        return true;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Polite unless told otherwise: it waits for what the reader is saying.
    QAccessibleAnnouncementEvent event(this, text);
    TellAccessible(&event);
#else
    // No announcement event yet: a notification shown anew is what the
    // AT-SPI bridge carries and screen readers speak wherever the focus is.
    // Its new name goes first, so that no reader speaks a cached old one.
    QAccessibleEvent named(this, QAccessible::NameChanged);
    TellAccessible(&named);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    TellAccessible(&shown);
#endif
    return true;
}

void CAnnouncer::OnMention(const CSessionList& sessions, const CChatWindow* window,
                           const QString& sender)
{
    // The user reads the shown window already.
    if (!window || window == sessions.ShownWindow())
        return;
    const QString who = WithoutControls(sender);
    Announce(
        window->Kind() == ChatWindowKind::Query
            ? tr("Private message from %1").arg(who)
            : tr("Mention in %1 from %2").arg(WithoutControls(sessions.ButtonLabel(*window)), who));
}
