#include "CFindBar.h"

#include "CTextWindow.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Big enough for a fingertip.
constexpr int kTouchHeight = 32;

} // namespace

CFindBar::CFindBar(std::function<CTextWindow*()> shownWindow, QWidget* parent)
    : QWidget(parent), m_shownWindow(std::move(shownWindow)), m_field(new QLineEdit(this)),
      m_noMatchLabel(new QLabel(tr("No match"), this)), m_older(new QPushButton(tr("Older"), this)),
      m_close(new QPushButton(u"\u2715"_s, this))
{
    m_field->setPlaceholderText(tr("Find"));
    m_noMatchLabel->hide();
    m_close->setToolTip(tr("Close"));
    for (QWidget* part : {static_cast<QWidget*>(m_field), static_cast<QWidget*>(m_older),
                          static_cast<QWidget*>(m_close)})
        part->setMinimumHeight(kTouchHeight);
    m_close->setMinimumWidth(kTouchHeight);
    // Typing stays in the field whatever button was pressed.
    m_older->setFocusPolicy(Qt::NoFocus);
    m_close->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_noMatchLabel);
    layout->addWidget(m_older);
    layout->addWidget(m_close);

    connect(m_field, &QLineEdit::textChanged, this, &CFindBar::FindNewest);
    connect(m_field, &QLineEdit::returnPressed, this, &CFindBar::FindOlder);
    connect(m_older, &QPushButton::clicked, this, &CFindBar::FindOlder);
    connect(m_close, &QPushButton::clicked, this, &CFindBar::Close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &CFindBar::Close);
    hide();
}

void CFindBar::Open()
{
    // The clear button's icon is looked up in the desktop's icon theme, which
    // costs more than the rest of the bar: paid when first opened, not at start.
    m_field->setClearButtonEnabled(true);
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    FindNewest();
}

void CFindBar::Close()
{
    hide();
    Mark(nullptr, -1);
    SetNoMatch(false);
    Q_EMIT Closed();
}

void CFindBar::FindNewest()
{
    if (isHidden())
        return;
    CTextWindow* window = m_shownWindow();
    const QString text = m_field->text();
    if (!window || text.isEmpty()) {
        Mark(nullptr, -1);
        SetNoMatch(false);
        return;
    }
    const int line = window->Lines().FindOlder(text, window->Lines().Count());
    Mark(line >= 0 ? window : nullptr, line);
    SetNoMatch(line < 0);
}

void CFindBar::FindOlder()
{
    CTextWindow* window = m_shownWindow();
    if (!window || window != m_window || m_found < 0) {
        FindNewest();
        return;
    }
    // When the line found was dropped, so was every older one.
    const int line = window->Lines().FindOlder(m_field->text(), std::max(0, FoundLine()));
    // The line found last stays when nothing older holds the text.
    if (line >= 0)
        Mark(window, line);
    SetNoMatch(line < 0);
}

void CFindBar::Mark(CTextWindow* window, int line)
{
    if (m_window && m_window != window)
        m_window->ShowFoundLine(-1);
    m_window = window;
    m_found =
        window && line >= 0 ? static_cast<std::int64_t>(window->Lines().Dropped()) + line : -1;
    if (window)
        window->ShowFoundLine(line);
}

int CFindBar::FoundLine() const
{
    if (!m_window || m_found < 0)
        return -1;
    const std::int64_t line = m_found - static_cast<std::int64_t>(m_window->Lines().Dropped());
    return line < 0 ? -1 : static_cast<int>(line);
}

void CFindBar::SetNoMatch(bool noMatch)
{
    m_noMatch = noMatch;
    m_noMatchLabel->setVisible(noMatch);
    // A red tint a glance catches, whatever the style, under which the
    // field's own text stays readable.
    const bool dark = IsDarkPalette(m_field->palette());
    m_field->setStyleSheet(noMatch ? (dark ? u"QLineEdit { background: #5c2626; }"_s
                                           : u"QLineEdit { background: #ffd0d0; }"_s)
                                   : QString());
}
