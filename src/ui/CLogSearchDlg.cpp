/*
 * Searches the logs on other threads and lists the matches in a table on the UI thread. A change
 * to the text or a filter starts a short pause, whose end resets the old search and begins a new
 * one. The search's callbacks only store results under a mutex and queue a wake-up. A drain, held
 * to a minimum interval, then moves the stored batch into the model and updates the status. Hiding
 * the dialog while it searches uses the same reset and leaves a flag that makes the next show
 * start over.
 */
#include "CLogSearchDlg.h"

#include "CLogViewer.h"
#include "FormatRuns.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shortest time between two drains. A lower value shows matches sooner but makes the view take in
// rows more often.
constexpr int kDrainIntervalMs = 50;

} // namespace

// The results in the order found: network, window, time, the line as read.
class CLogResultsModel : public QAbstractTableModel
{
public:
    // kColumns is the count, so it must stay last; the titles in headerData() follow this order
    // too.
    enum EColumn { kNetwork, kWindow, kTime, kLine, kColumns };

    // The time and the visible text are made once, when the row is added, so data() hands out
    // finished strings. The result is kept whole because OpenResult() needs its file and offset.
    struct SRow {
        SLogSearchResult result;
        QString when;
        QString shown;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // The list is flat. A valid parent is itself a row, and giving it a count would make the
        // tree view look for children under it.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The tooltip repeats the cell's text, so a line cut off by its column can still be read.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const SRow& row = m_rows[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case kNetwork:
            return row.result.network;
        case kWindow:
            return row.result.window;
        case kTime:
            return row.when;
        default:
            return row.shown;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // The class has no Q_OBJECT and so no translation context of its own; the titles are
        // marked and looked up under the dialog's.
        static constexpr const char* kTitles[] = {QT_TRANSLATE_NOOP("CLogSearchDlg", "Network"),
                                                  QT_TRANSLATE_NOOP("CLogSearchDlg", "Window"),
                                                  QT_TRANSLATE_NOOP("CLogSearchDlg", "Time"),
                                                  QT_TRANSLATE_NOOP("CLogSearchDlg", "Line")};
        return section >= 0 && section < kColumns
                   ? QCoreApplication::translate("CLogSearchDlg", kTitles[section])
                   : QString();
    }

    // The caller checks the row. The reference points into m_rows, so it must not be kept past the
    // next Append() or Clear().
    const SLogSearchResult& Result(int row) const
    {
        return m_rows[static_cast<std::size_t>(row)].result;
    }
    void Append(std::vector<SLogSearchResult> results)
    {
        // The range given to beginInsertRows() includes its last row: with 3 rows shown and 2
        // arriving it is 3 to 4. An empty batch would put the last row below the first.
        if (results.empty())
            return;
        const int first = rowCount();
        beginInsertRows({}, first, first + static_cast<int>(results.size()) - 1);
        for (SLogSearchResult& result : results) {
            QString when = result.time.toString(u"HH:mm:ss"_s);
            // A result without a valid date shows its time alone.
            if (result.date.isValid())
                when.prepend(result.date.toString(u"yyyy-MM-dd "_s));
            QString shown = FormatRuns(result.line).text;
            // The result is moved from only here, after its time, date and line have been read.
            m_rows.push_back({std::move(result), std::move(when), std::move(shown)});
        }
        endInsertRows();
    }
    void Clear()
    {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }

private:
    std::vector<SRow> m_rows;
};

CLogSearchDlg::CLogSearchDlg(std::function<SLogsPlace()> place, QWidget* parent)
    : QDialog(parent), m_place(std::move(place))
{
    setWindowTitle(tr("Find in Logs"));
    setModal(false);
    m_model = new CLogResultsModel(this);

    m_text = new QLineEdit;
    m_text->setPlaceholderText(tr("Text said in any window of any network"));
    m_text->setClearButtonEnabled(true);
    auto* textLabel = new QLabel(tr("&Find:"));
    textLabel->setBuddy(m_text);
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(textLabel);
    textRow->addWidget(m_text, 1);

    m_results = new QTreeView;
    m_results->setModel(m_model);
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->setAllColumnsShowFocus(true);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->header()->setStretchLastSection(true);
    // Mouse events over the rows go to the viewport, not to the tree view, so the filter has to
    // sit there.
    m_results->viewport()->installEventFilter(this);
    connect(m_results, &QTreeView::activated, this,
            [this](const QModelIndex& index) { OpenResult(index.row()); });

    m_status = new QLabel;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Enter in a field runs the search; it must not close the dialog.
    for (QAbstractButton* button : buttons->buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);
    }
    // The Close button has the reject role, so it arrives as rejected() and the dialog is hidden,
    // which also stops a running search through hideEvent().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(textRow);
    layout->addWidget(CreateFilters());
    layout->addWidget(m_results, 1);
    layout->addLayout(bottom);

    // Starting a running timer begins its interval again, so only the last change counts: keys at
    // 0, 100 and 200 ms give one search, at 350 ms.
    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(kTypingPauseMs);
    connect(&m_typingPause, &QTimer::timeout, this, &CLogSearchDlg::Restart);
    m_drainTimer.setSingleShot(true);
    connect(&m_drainTimer, &QTimer::timeout, this, &CLogSearchDlg::Drain);
    connect(m_text, &QLineEdit::textChanged, &m_typingPause, qOverload<>(&QTimer::start));
    // Enter cuts the pause short. With no pause pending the current search already fits the
    // fields, so it is left alone.
    connect(m_text, &QLineEdit::returnPressed, this, [this] {
        if (m_typingPause.isActive())
            Restart();
    });
    resize(720, 480);
}

QWidget* CLogSearchDlg::CreateFilters()
{
    auto* filters = new QWidget;
    auto* grid = new QGridLayout(filters);
    grid->setContentsMargins(0, 0, 0, 0);
    m_window = new QLineEdit;
    m_window->setPlaceholderText(tr("Any"));
    m_nick = new QLineEdit;
    m_nick->setPlaceholderText(tr("Anyone"));
    auto* windowLabel = new QLabel(tr("&Window:"));
    windowLabel->setBuddy(m_window);
    auto* nickLabel = new QLabel(tr("&Nick:"));
    nickLabel->setBuddy(m_nick);
    grid->addWidget(windowLabel, 0, 0);
    grid->addWidget(m_window, 0, 1);
    grid->addWidget(nickLabel, 0, 2);
    grid->addWidget(m_nick, 0, 3);

    // Fills the two members passed by reference. The date signal is connected after the first date
    // is set, so building the dialog starts no search. The edit follows its check box, and ticking
    // or clearing the box counts as a change of the query.
    const auto makeDate = [this](const QString& label, QCheckBox*& check, QDateEdit*& edit) {
        check = new QCheckBox(label);
        edit = new QDateEdit(QDate::currentDate());
        edit->setDisplayFormat(u"yyyy-MM-dd"_s);
        edit->setCalendarPopup(true);
        edit->setEnabled(false);
        connect(check, &QCheckBox::toggled, edit, &QWidget::setEnabled);
        connect(check, &QCheckBox::toggled, &m_typingPause, qOverload<>(&QTimer::start));
        connect(edit, &QDateEdit::dateChanged, &m_typingPause, qOverload<>(&QTimer::start));
    };
    makeDate(tr("&From"), m_fromCheck, m_from);
    makeDate(tr("&To"), m_toCheck, m_to);
    grid->addWidget(m_fromCheck, 1, 0);
    grid->addWidget(m_from, 1, 1);
    grid->addWidget(m_toCheck, 1, 2);
    grid->addWidget(m_to, 1, 3);
    for (QLineEdit* field : {m_window, m_nick}) {
        field->setClearButtonEnabled(true);
        connect(field, &QLineEdit::textChanged, &m_typingPause, qOverload<>(&QTimer::start));
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return filters;
}

// Members are destroyed in reverse order, the mutex and the pending results before m_search, so
// the cancel has to come here, while they still exist.
CLogSearchDlg::~CLogSearchDlg()
{
    // No search thread may call into a dialog that is going.
    if (m_search)
        m_search->Cancel();
}

SLogSearchQuery CLogSearchDlg::Query() const
{
    SLogSearchQuery query;
    // The text is not trimmed, as spaces may be part of what is looked for; in the window and nick
    // fields they are dropped.
    query.text = m_text->text();
    query.window = m_window->text().trimmed();
    query.nick = m_nick->text().trimmed();
    // A date that is not ticked is left as the query's default, which Restart() tells apart with
    // isValid().
    if (m_fromCheck->isChecked())
        query.from = m_from->date();
    if (m_toCheck->isChecked())
        query.to = m_to->date();
    return query;
}

// Puts everything a search leaves behind back to its start. The cancel comes before the clearing,
// so that the old search is told to stop before its results are thrown away. Clearing m_wakePosted
// lets the next search post its own wake-up, and an invalid m_sinceDrain lets its first results
// show without a wait.
void CLogSearchDlg::Stop()
{
    if (m_search)
        m_search->Cancel();
    m_searching = false;
    m_drainTimer.stop();
    m_sinceDrain.invalidate();
    std::lock_guard lock(m_pendingMutex);
    m_pending.clear();
    m_foundCount = 0;
    m_wakePosted = false;
    m_endPending = false;
}

void CLogSearchDlg::Restart()
{
    // The pause may still be running when Enter leads here; left alone it would start the same
    // search a second time.
    m_typingPause.stop();
    Stop();
    m_model->Clear();
    const SLogSearchQuery query = Query();
    if (query.text.isEmpty()) {
        m_status->clear();
        return;
    }
    // Checked only when both dates are set. Equal dates pass and ask for a single day.
    if (query.from.isValid() && query.to.isValid() && query.from > query.to) {
        m_status->setText(tr("The from date is after the to date."));
        return;
    }
    // Asked anew for each search, so a changed log folder is picked up.
    const SLogsPlace place = m_place();
    m_search = std::make_unique<CLogSearch>(place.folder, place.firstNetwork);
    // Set before the start, because Drain() ignores wake-ups while this is false.
    m_searching = true;
    m_status->setText(tr("Searching..."));
    m_search->Start(
        query, [this](const SLogSearchResult& result) { Found(result); }, [this] { Ended(); });
}

void CLogSearchDlg::Found(const SLogSearchResult& result)
{
    {
        std::lock_guard lock(m_pendingMutex);
        // Counting goes on past the limit while storing stops: with 10001 matches, 10000 are kept
        // and the count still reads 10001.
        if (m_foundCount++ < kShownResults)
            m_pending.push_back(result);
        // The first result after a drain posts the wake-up; later ones find the flag set and just
        // join the batch. Drain() clears the flag under the same mutex, so no result is left
        // waiting without a wake-up.
        if (std::exchange(m_wakePosted, true))
            return;
    }
    Wake();
}

void CLogSearchDlg::Ended()
{
    {
        std::lock_guard lock(m_pendingMutex);
        // The end shares the results' wake-up, so one drain can show the last batch and finish the
        // search.
        m_endPending = true;
        if (std::exchange(m_wakePosted, true))
            return;
    }
    Wake();
}

void CLogSearchDlg::Wake()
{
    // Only a wake-up crosses over; the results wait under the mutex, so a
    // flood of them costs the event loop one call per drain.
    QMetaObject::invokeMethod(this, &CLogSearchDlg::OnWake, Qt::QueuedConnection);
}

void CLogSearchDlg::OnWake()
{
    // The drain already scheduled will take whatever has come in by then.
    if (m_drainTimer.isActive())
        return;
    // The first drain of a search runs at once. After that, a wake-up 20 ms behind the last drain
    // waits the remaining 30 ms.
    const qint64 wait = m_sinceDrain.isValid() ? kDrainIntervalMs - m_sinceDrain.elapsed() : 0;
    if (wait > 0)
        m_drainTimer.start(static_cast<int>(wait));
    else
        Drain();
}

void CLogSearchDlg::Drain()
{
    // A wake-up of a search stopped since.
    if (!m_searching)
        return;
    m_sinceDrain.start();
    std::vector<SLogSearchResult> batch;
    bool ended = false;
    {
        std::lock_guard lock(m_pendingMutex);
        // The swap keeps the lock short: the search threads can go on storing while the model
        // takes in the batch.
        batch.swap(m_pending);
        m_wakePosted = false;
        ended = std::exchange(m_endPending, false);
    }
    m_model->Append(std::move(batch));
    ShowCount(ended);
    if (ended) {
        // Cleared before the signal, so a slot connected to it sees IsSearching() as false.
        m_searching = false;
        Q_EMIT SearchFinished();
    }
}

void CLogSearchDlg::ShowCount(bool done)
{
    qint64 found = 0;
    {
        std::lock_guard lock(m_pendingMutex);
        // Copied under the lock, since the search threads may be counting meanwhile.
        found = m_foundCount;
    }
    QString text;
    if (found == 0)
        text = done ? tr("Not found.") : tr("Searching...");
    else if (found == 1)
        text = tr("1 line found");
    else
        // A translation gives its language's plural forms; English loads none.
        text = tr("%n lines found", nullptr, static_cast<int>(std::min<qint64>(found, INT_MAX)));
    if (found > kShownResults)
        text += tr("; the first %1 shown, more not shown").arg(kShownResults);
    if (!done && found > 0)
        text += tr("; searching...");
    m_status->setText(text);
}

CLogViewer* CLogSearchDlg::LastViewer() const
{
    return m_lastViewer;
}

CLogViewer* CLogSearchDlg::OpenResult(int row)
{
    // Also turns away the -1 that an invalid index gives as its row.
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    const SLogSearchResult& result = m_model->Result(row);
    // Beside the main window, so it stays when this dialog is closed.
    auto* viewer = new CLogViewer(result.file, result.network, result.window, result.offset,
                                  parentWidget() ? parentWidget() : this);
    viewer->setWindowFlag(Qt::Window);
    // The viewer deletes itself when closed; m_lastViewer is a QPointer and becomes null with it.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->resize(size());
    viewer->show();
    viewer->activateWindow();
    m_lastViewer = viewer;
    return viewer;
}

bool CLogSearchDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A tap opens a result: a finger has no double click.
    if (watched == m_results->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only touch is handled here; a mouse opens rows through the view's activated() signal.
        // The event is passed on either way, so selection still works.
        if (mouse->pointingDevice() &&
            mouse->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen) {
            const QModelIndex index = m_results->indexAt(mouse->position().toPoint());
            if (index.isValid())
                OpenResult(index.row());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CLogSearchDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The flag is taken and cleared in one step, so an ordinary show keeps the results of a
    // finished search.
    if (std::exchange(m_interrupted, false))
        Restart();
}

void CLogSearchDlg::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A pending pause counts as interrupted too: its search has not begun, and showing the dialog
    // again starts it. A finished search is left as it is.
    if (m_searching || m_typingPause.isActive()) {
        m_typingPause.stop();
        Stop();
        m_interrupted = true;
        m_status->setText(tr("Stopped."));
    }
}
