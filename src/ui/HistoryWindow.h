#pragma once

#include "history/HistoryRecords.h"

#include <QWidget>

#include <optional>
#include <vector>

class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSortFilterProxyModel;
class QStringListModel;
class QTableWidget;

namespace pellorin::history {
class HistoryStore;
}

namespace pellorin::ui {

class Dialogs;

// The rank history of one site: a chooser of the sites in the store, its keywords (filterable),
// and for the chosen keyword its checks as a table (date, rank, landing page, page status), a
// chart of its rank over time, its best rank and its last change; the keyword's history can be
// exported as CSV. A modeless window of the main window.
class HistoryWindow final : public QWidget {
    Q_OBJECT

public:
    // store may be null (no history kept): the window says so.
    HistoryWindow(QWidget* owner, Dialogs& dialogs, history::HistoryStore* store);

    // Reloads the sites and shows site (the last run's), or the first site in the store when
    // site is empty or unknown; then shows the window above the others.
    void ShowSite(const history::Text& site);

    // What the window shows now, for tests.
    const std::optional<history::KeywordSeries>& Shown() const { return m_series; }

private:
    void LoadSites(const history::Text& wanted);
    void LoadKeywords();
    void ShowKeyword(const QModelIndex& index);
    void ShowSeries();
    void Export();
    // A failure of the store, told in the window's status line.
    void Fail(const QString& what);

    Dialogs& m_dialogs;
    history::HistoryStore* m_store;
    std::vector<history::Text> m_sites;
    std::vector<history::Text> m_keywords; // of the site shown, in the list's order
    std::optional<history::KeywordSeries> m_series;

    QComboBox* m_siteBox = nullptr;
    QLineEdit* m_filterBox = nullptr;
    QStringListModel* m_keywordModel = nullptr;
    QSortFilterProxyModel* m_filterModel = nullptr;
    QListView* m_keywordList = nullptr;
    QTableWidget* m_checkTable = nullptr;
    QChartView* m_chartView = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_exportButton = nullptr;
};

// The CSV file of a keyword's history, GBK with CR LF line breaks: a header line, then one line
// per check, oldest first: date and time, rank, change (against the last check with the engine's
// answer, as lists::CsvChangeCell writes it), landing page, page status.
std::string HistoryCsv(const history::Text& site, const history::KeywordSeries& series);

} // namespace pellorin::ui
