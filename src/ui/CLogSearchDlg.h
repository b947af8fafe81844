#pragma once

#include "CLogSearch.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CLogResultsModel;
class CLogViewer;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTreeView;

// Where the logs are when a search starts: the first network's log folder
// (each further network's logs in a folder of it named after the network)
// and the name the first network's results carry.
struct SLogsPlace {
    QString folder;
    QString firstNetwork;
};

// The search over every log: restarts as the user types, shows each
// matching line as the search threads find it, newest first, and opens a
// result's log in a viewer around it. Not modal; hiding it stops the search.
class CLogSearchDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kShownResults = 10000;
    static constexpr int kTypingPauseMs = 150;

    CLogSearchDlg(std::function<SLogsPlace()> place, QWidget* parent = nullptr);
    ~CLogSearchDlg() override;

    SLogSearchQuery Query() const;
    bool IsSearching() const { return m_searching; }

    QLineEdit* TextField() const { return m_text; }
    QLineEdit* WindowField() const { return m_window; }
    QLineEdit* NickField() const { return m_nick; }
    QCheckBox* FromCheck() const { return m_fromCheck; }
    QDateEdit* FromDate() const { return m_from; }
    QCheckBox* ToCheck() const { return m_toCheck; }
    QDateEdit* ToDate() const { return m_to; }
    QTreeView* Results() const { return m_results; }
    QLabel* StatusLabel() const { return m_status; }
    // The viewer the last opened result is in; null once it was closed.
    CLogViewer* LastViewer() const;

    // The viewer of that result's log, at its line.
    CLogViewer* OpenResult(int row);

Q_SIGNALS:
    // The search ran to its end and everything it found is shown.
    void SearchFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreateFilters();
    void Restart();
    void Stop();
    // From the search threads.
    void Found(const SLogSearchResult& result);
    void Ended();
    void Wake();
    // On the UI thread.
    void OnWake();
    void Drain();
    void ShowCount(bool done);

    std::function<SLogsPlace()> m_place;
    std::unique_ptr<CLogSearch> m_search;
    CLogResultsModel* m_model = nullptr;
    QLineEdit* m_text = nullptr;
    QLineEdit* m_window = nullptr;
    QLineEdit* m_nick = nullptr;
    QCheckBox* m_fromCheck = nullptr;
    QDateEdit* m_from = nullptr;
    QCheckBox* m_toCheck = nullptr;
    QDateEdit* m_to = nullptr;
    QTreeView* m_results = nullptr;
    QLabel* m_status = nullptr;
    QTimer m_typingPause;
    // Results reach the list at most this often, however fast they come.
    QTimer m_drainTimer;
    QElapsedTimer m_sinceDrain;
    QPointer<CLogViewer> m_lastViewer;
    bool m_searching = false;
    // Hidden while it ran: showing the dialog again runs it again.
    bool m_interrupted = false;

    // Handed over from the search threads.
    std::mutex m_pendingMutex;
    std::vector<SLogSearchResult> m_pending;
    qint64 m_foundCount = 0;
    bool m_wakePosted = false;
    bool m_endPending = false;
};
