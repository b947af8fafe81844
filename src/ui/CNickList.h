#pragma once

#include "CMemberStates.h"
#include "CNickRows.h"

#include <QListView>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

// The member rows of a channel window: operators, then voiced users, then
// the rest (by the order of the session's prefix symbols), each group
// alphabetical. A double tap opens a query; a hold or right click opens the
// menu Query, Whois, Whois (extended), under the member's account when the
// server tells it. Away members are drawn dimmed. A row too long for the
// list is cut with an ellipsis; its tooltip and its menu show it whole.
class CNickList : public QListView
{
    Q_OBJECT

public:
    using SRow = CNickRows::SRow;

    // Shows rows, or rows of its own when none are given.
    explicit CNickList(QWidget* parent, CNickRows* rows = nullptr);

    // Where the prefix symbols come from; "@+" when nothing is set.
    void SetPrefixSymbolsSource(std::function<QString()> source)
    {
        m_rows->SetPrefixSymbolsSource(std::move(source));
    }
    QString PrefixSymbols() const { return m_rows->PrefixSymbols(); }

    static int CompareRows(const QString& a, const QString& b, const QString& symbols)
    {
        return CNickRows::CompareRows(a, b, symbols);
    }
    int CompareRows(const QString& a, const QString& b) const { return m_rows->CompareRows(a, b); }

    // The rows it shows; see CNickRows.
    CNickRows& Rows() const { return *m_rows; }
    int InsertSorted(const QString& text, std::uint64_t tag = 0)
    {
        return m_rows->InsertSorted(text, tag);
    }
    void FillSorted(std::vector<SRow> rows) { m_rows->FillSorted(std::move(rows)); }
    int InsertRanked(const QString& text, std::uint64_t tag)
    {
        return m_rows->InsertRanked(text, tag);
    }
    int FindRankedRow(const QString& text, std::uint64_t tag) const
    {
        return m_rows->FindRankedRow(text, tag);
    }
    int MoveRanked(int row, const QString& text) { return m_rows->MoveRanked(row, text); }
    void ClearRows() { m_rows->ClearRows(); }
    int FindRow(const QString& text) const { return m_rows->FindRow(text); }
    void DeleteRow(int index) { m_rows->DeleteRow(index); }
    int RowCount() const { return m_rows->RowCount(); }
    QString RowText(int index) const { return m_rows->RowText(index); }
    QStringList RowTexts() const { return m_rows->RowTexts(); }
    std::uint64_t Revision() const { return m_rows->Revision(); }
    bool IsSorted() const { return m_rows->IsSorted(); }

    // The selected row without its leading prefix symbols; empty when none.
    QString GetSelectedNick() const;
    // Whether the list is too narrow for the row's whole text.
    bool IsRowCut(int row) const;
    // How wide a list must be to show a text of textWidth pixels whole, a
    // scroll bar beside it.
    static int WidthToShow(qreal textWidth);
    // A row's nick: its text without the leading prefix symbols.
    static QString NickOfRow(const QString& text, const QString& symbols);
    void SelectRow(int index);

    // The hold menu, owned by this list; its actions act on GetSelectedNick()
    // when it is not empty.
    QMenu* BuildMenu();
    // What the actions do; by default a query window and a line on the session.
    void SetActions(std::function<void(const QString&)> openQuery,
                    std::function<void(const QString&)> sendLine);

    // What the server told of a member; none when nothing.
    using StateOf = std::function<const SMemberState*(const QString& nick)>;
    void SetMemberStates(StateOf stateOf);
    // Between the text and the background, and still readable.
    QColor DimmedColour() const;

protected:
    void changeEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void OpenQuery();
    void Whois(bool extended);
    std::unique_ptr<CNickRows> m_ownRows;
    CNickRows* m_rows;
    std::function<void(const QString&)> m_openQuery;
    std::function<void(const QString&)> m_sendLine;
    StateOf m_stateOf;
};
