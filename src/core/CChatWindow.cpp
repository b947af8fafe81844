/*
 * Bounds every name a window takes, at construction or on renaming, and gives the defaults that
 * subclasses may override, where adding a line does nothing.
 */
#include "CChatWindow.h"

CChatWindow::CChatWindow(ChatWindowKind kind, const QString& name, QWidget* parent)
    : QWidget(parent), m_name(BoundName(name)), m_kind(kind)
{
}

QString CChatWindow::BoundName(const QString& name)
{
    if (name.size() <= kMaxNameLength)
        return name;
    qsizetype length = kMaxNameLength;
    // When unit 49, at index 48, is the first half of a pair, the cut falls back to 48 units.
    if (name.at(length - 1).isHighSurrogate())
        --length;
    return name.left(length);
}

void CChatWindow::SetActivity(int level)
{
    if (level > m_activity)
        m_activity = level;
}

void CChatWindow::AddLine(const QString&, std::int32_t) {}

void CChatWindow::SetName(const QString& name)
{
    m_name = BoundName(name);
}
