#include "KeyboardNavigation.h"

#include "CChannelBar.h"
#include "CChannelWindow.h"
#include "CClientContainer.h"
#include "CInputLine.h"
#include "CMainFrame.h"
#include "CNickList.h"
#include "CTextWindow.h"

#include <QCoreApplication>
#include <QShortcut>

#include <algorithm>
#include <vector>

namespace {

// The places F6 goes through in the shown window, in order.
std::vector<QWidget*> Panes(CMainFrame& frame)
{
    std::vector<QWidget*> panes{frame.InputLine()};
    CClientContainer* container = frame.ClientContainer();
    CChatWindow* shown = container ? container->Sessions().ShownWindow() : nullptr;
    if (auto* channel = qobject_cast<CChannelWindow*>(shown)) {
        panes.push_back(channel->TextView());
        if (CNickList* members = channel->NickList(); members->width() > 0)
            panes.push_back(members);
    } else if (auto* text = qobject_cast<CTextWindow*>(shown)) {
        panes.push_back(text);
    }
    return panes;
}

// The pane the focus is in, or -1.
int FocusedPane(CMainFrame& frame)
{
    const std::vector<QWidget*> panes = Panes(frame);
    const auto at = std::find(panes.begin(), panes.end(), frame.focusWidget());
    return at == panes.end() ? -1 : static_cast<int>(at - panes.begin());
}

void FocusPane(CMainFrame& frame, int pane)
{
    const std::vector<QWidget*> panes = Panes(frame);
    // A window without that pane gives the input line.
    QWidget* target = pane >= 0 && pane < static_cast<int>(panes.size()) ? panes[pane] : panes[0];
    target->setFocus(Qt::ShortcutFocusReason);
}

void ShowButton(CMainFrame& frame, int button)
{
    CClientContainer* container = frame.ClientContainer();
    if (!container)
        return;
    // The same pane of the next window: a reader in the text reads on there.
    const int pane = FocusedPane(frame);
    container->ChannelBar().PressButton(button);
    // Focus elsewhere (the find bar) stays there.
    if (pane >= 0)
        FocusPane(frame, pane);
}

void NameInputLine(CMainFrame& frame)
{
    CClientContainer* container = frame.ClientContainer();
    const CChatWindow* shown = container ? container->Sessions().ShownWindow() : nullptr;
    const bool talks = shown && (shown->Kind() == ChatWindowKind::Channel ||
                                 shown->Kind() == ChatWindowKind::Query);
    frame.InputLine()->setAccessibleName(
        talks ? QCoreApplication::translate("CInputLine", "Message to %1")
                    .arg(container->Sessions().ButtonLabel(*shown))
              : QCoreApplication::translate("CInputLine", "Message"));
}

} // namespace

void FocusNextPane(CMainFrame& frame, bool forward)
{
    if (!frame.ClientContainer())
        return;
    const int count = static_cast<int>(Panes(frame).size());
    const int pane = FocusedPane(frame);
    // From anywhere else, both go to the input line.
    FocusPane(frame, pane < 0 ? 0 : (pane + (forward ? 1 : count - 1)) % count);
}

void ShowNeighbourWindow(CMainFrame& frame, int step)
{
    CClientContainer* container = frame.ClientContainer();
    if (!container)
        return;
    const CChannelBar& bar = container->ChannelBar();
    const int count = bar.ButtonCount();
    if (count <= 0)
        return;
    int button = -1;
    for (int i = 0; i < count; ++i) {
        if (bar.ButtonWindowIndex(i) == container->Sessions().CurrentIndex())
            button = i;
    }
    // A shown window without a button (Debug, hidden) counts as before the first.
    ShowButton(frame,
               button < 0 ? (step > 0 ? 0 : count - 1) : (button + step % count + count) % count);
}

void AddKeyboardNavigation(CMainFrame& frame)
{
    CMainFrame* target = &frame;
    const auto add = [target](QKeyCombination keys, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(keys), target);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, target, action);
    };
    for (int i = 0; i < 9; ++i)
        add(Qt::ALT | Qt::Key(Qt::Key_1 + i), [target, i] { ShowButton(*target, i); });
    add(Qt::ALT | Qt::Key_Left, [target] { ShowNeighbourWindow(*target, -1); });
    add(Qt::ALT | Qt::Key_Right, [target] { ShowNeighbourWindow(*target, 1); });
    add(QKeyCombination(Qt::Key_F6), [target] { FocusNextPane(*target, true); });
    add(Qt::SHIFT | Qt::Key_F6, [target] { FocusNextPane(*target, false); });

    NameInputLine(frame);
    // Through the bar, which goes before the sessions: their windows close
    // as they go, and no name is wanted then.
    if (CClientContainer* container = frame.ClientContainer()) {
        QObject::connect(&container->Sessions(), &CSessionList::ShownWindowChanged,
                         &container->ChannelBar(), [target] { NameInputLine(*target); });
    }
}
