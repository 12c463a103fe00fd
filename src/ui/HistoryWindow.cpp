/*
 * A top-level window for browsing stored rank history: a site box feeds a filtered keyword list,
 * and the chosen keyword's series fills a chart, a table of checks and a summary line, with CSV
 * export. Control runs LoadSites, LoadKeywords, ShowKeyword, ShowSeries, each stage clearing what
 * depends on it, and the index-based lookups rely on m_sites, m_keywords and m_series staying in
 * step with the widgets. A null store or a HistoryError puts a message in the summary label in
 * place of data.
 */
#include "ui/HistoryWindow.h"

#include "history/HistoryStore.h"
#include "history/SeriesSummary.h"
#include "files/ReplacingFile.h"
#include "lists/CsvCell.h"
#include "ui/Dialogs.h"
#include "ui/HistoryTexts.h"
#include "ui/QtText.h"
#include "ui/RankChart.h"

#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStringListModel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pellorin::ui {

// One header line, then a line per point in stored order; changes is computed once for the series
// and indexed by p alongside points.
std::string HistoryCsv(const history::Text& site, const history::KeywordSeries& series)
{
    std::string csv = FromQString(QStringLiteral("网站,关键词,时间,排名,变化,着陆页,页面状态\r\n"));
    const std::vector<std::optional<int>> changes = history::Changes(series);
    for (std::size_t p = 0; p < series.points.size(); ++p) {
        const history::SeriesPoint& point = series.points[p];
        lists::AppendCsvCell(csv, site);
        csv += ',';
        lists::AppendCsvCell(csv, series.keyword);
        // The formatted time and status are appended directly, not through AppendCsvCell.
        csv += ',' + FromQString(LocalDateTime(point.time)) + ',';
        lists::AppendCsvCell(csv, point.rank);
        csv += ',' + lists::CsvChangeCell(changes[p]) + ',';
        lists::AppendCsvCell(csv, point.landingPage);
        // Lines end in CRLF, matching the header.
        csv += ',' + FromQString(PageStatusText(point.page)) + "\r\n";
    }
    return csv;
}

HistoryWindow::HistoryWindow(QWidget* owner, Dialogs& dialogs, history::HistoryStore* store)
    : QWidget(owner, Qt::Window)
    , m_dialogs(dialogs)
    , m_store(store)
{
    setObjectName(QStringLiteral("窗口_排名历史"));
    setWindowTitle(QStringLiteral("排名历史"));
    resize(1100, 700);

    // Widgets made without a parent here are reparented when added to the layouts below.
    m_siteBox = new QComboBox;
    m_siteBox->setObjectName(QStringLiteral("组合框_网站"));
    m_filterBox = new QLineEdit;
    m_filterBox->setObjectName(QStringLiteral("编辑框_筛选关键词"));
    m_filterBox->setPlaceholderText(QStringLiteral("筛选关键词"));
    m_filterBox->setClearButtonEnabled(true);
    m_keywordModel = new QStringListModel(this);
    m_filterModel = new QSortFilterProxyModel(this);
    m_filterModel->setSourceModel(m_keywordModel);
    // Filtering ignores case, so typing lowercase also matches uppercase keywords.
    m_filterModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    m_keywordList = new QListView;
    m_keywordList->setObjectName(QStringLiteral("列表_关键词"));
    m_keywordList->setModel(m_filterModel);
    m_keywordList->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_checkTable = new QTableWidget(0, 4);
    m_checkTable->setObjectName(QStringLiteral("表格_查询记录"));
    m_checkTable->setHorizontalHeaderLabels(
        {QStringLiteral("日期"), QStringLiteral("排名"), QStringLiteral("着陆页"), QStringLiteral("页面状态")});
    // The landing page column takes the spare width.
    m_checkTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_checkTable->verticalHeader()->hide();
    m_checkTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_chartView = new QChartView;
    m_chartView->setObjectName(QStringLiteral("图表_排名"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(260);
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("标签_摘要"));
    m_exportButton = new QPushButton(QStringLiteral("导出CSV"));
    m_exportButton->setObjectName(QStringLiteral("按钮_导出历史"));
    m_exportButton->setEnabled(false);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(QStringLiteral("网站：")));
    leftLayout->addWidget(m_siteBox);
    leftLayout->addWidget(m_filterBox);
    leftLayout->addWidget(m_keywordList);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* summaryLine = new QHBoxLayout;
    summaryLine->addWidget(m_summary, 1);
    summaryLine->addWidget(m_exportButton);
    rightLayout->addLayout(summaryLine);
    rightLayout->addWidget(m_chartView, 3);
    rightLayout->addWidget(m_checkTable, 2);
    auto* splitter = new QSplitter;
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    // A new site reloads the keyword list, which in turn selects its first keyword.
    connect(m_siteBox, &QComboBox::currentIndexChanged, this, [this] { LoadKeywords(); });
    connect(m_filterBox, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_filterModel->setFilterFixedString(text); });
    // Connected after setModel because the list's selection model is created by setModel.
    connect(m_keywordList->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex& current) { ShowKeyword(current); });
    connect(m_exportButton, &QPushButton::clicked, this, &HistoryWindow::Export);
}

void HistoryWindow::ShowSite(const history::Text& site)
{
    // Reloads from the store each time, so checks recorded since the last opening appear.
    LoadSites(site);
    show();
    // Clears only the minimized bit, keeping a maximized state.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void HistoryWindow::Fail(const QString& what)
{
    m_summary->setText(what);
}

void HistoryWindow::LoadSites(const history::Text& wanted)
{
    // Cleared first so a failed read leaves no stale sites behind.
    m_sites.clear();
    if (!m_store) {
        Fail(QStringLiteral("没有保存排名历史（--no-history，或历史文件无法使用）"));
    } else {
        try {
            m_sites = m_store->Sites();
        } catch (const history::HistoryError& error) {
            Fail(QStringLiteral("无法读取排名历史：") + QString::fromLocal8Bit(error.what()));
        }
    }
    // Blocks currentIndexChanged while the box is refilled, so LoadKeywords runs once, explicitly
    // at the end, rather than for each clear and add.
    const QSignalBlocker blocker(m_siteBox);
    m_siteBox->clear();
    int chosen = 0;
    for (std::size_t s = 0; s < m_sites.size(); ++s) {
        m_siteBox->addItem(ToQString(m_sites[s]));
        // Matched by SiteKey, not by raw text; with no match the first site is chosen.
        if (history::SiteKey(m_sites[s]) == history::SiteKey(wanted))
            chosen = static_cast<int>(s);
    }
    // -1 when there are no sites, which LoadKeywords treats as nothing to load.
    m_siteBox->setCurrentIndex(m_sites.empty() ? -1 : chosen);
    // Only with a store; without one the earlier message already stands, and ShowSeries without a
    // series leaves the summary text untouched.
    if (m_store && m_sites.empty())
        Fail(QStringLiteral("还没有排名历史：查询一次之后就有了"));
    LoadKeywords();
}

void HistoryWindow::LoadKeywords()
{
    m_keywords.clear();
    const int site = m_siteBox->currentIndex();
    // The bounds check covers index -1 from an empty site box.
    if (m_store && site >= 0 && site < static_cast<int>(m_sites.size())) {
        try {
            m_keywords = m_store->Keywords(m_sites[static_cast<std::size_t>(site)]);
        } catch (const history::HistoryError& error) {
            Fail(QStringLiteral("无法读取排名历史：") + QString::fromLocal8Bit(error.what()));
        }
    }
    QStringList names;
    names.reserve(static_cast<qsizetype>(m_keywords.size()));
    for (const history::Text& keyword : m_keywords)
        names.push_back(ToQString(keyword));
    m_keywordModel->setStringList(names);
    // The old series is dropped and shown as empty before selection, so nothing from the previous
    // site remains if no keyword is selected.
    m_series.reset();
    ShowSeries();
    // Selects the first row visible under the current filter, which fires currentChanged and so
    // ShowKeyword.
    if (!names.isEmpty())
        m_keywordList->setCurrentIndex(m_filterModel->index(0, 0));
}

void HistoryWindow::ShowKeyword(const QModelIndex& index)
{
    m_series.reset();
    // Rows of the view belong to the filter model and must be mapped back to m_keywords; an
    // invalid index maps to row -1 and is rejected below.
    const int row = m_filterModel->mapToSource(index).row();
    const int site = m_siteBox->currentIndex();
    if (m_store && row >= 0 && row < static_cast<int>(m_keywords.size()) && site >= 0) {
        try {
            auto series = m_store->Series(
                m_sites[static_cast<std::size_t>(site)], std::string_view(m_keywords[static_cast<std::size_t>(row)]));
            // Only the first returned series is shown.
            if (!series.empty())
                m_series = std::move(series.front());
        } catch (const history::HistoryError& error) {
            Fail(QStringLiteral("无法读取排名历史：") + QString::fromLocal8Bit(error.what()));
            return;
        }
    }
    ShowSeries();
}

void HistoryWindow::ShowSeries()
{
    m_checkTable->setRowCount(0);
    m_exportButton->setEnabled(m_series.has_value());
    // setChart releases the previous chart without deleting it, so it is kept here and deleted
    // once the new chart is in place.
    QChart* old = m_chartView->chart();
    if (!m_series) {
        m_chartView->setChart(new QChart);
        delete old;
        return;
    }
    const auto& points = m_series->points;
    m_checkTable->setRowCount(static_cast<int>(points.size()));
    // Newest first in the table, as a reader looks for the latest check.
    for (std::size_t p = 0; p < points.size(); ++p) {
        // Newest point goes to the top row: with 3 points, point 0 lands in row 2 and point 2 in
        // row 0.
        const int row = static_cast<int>(points.size() - 1 - p);
        const history::SeriesPoint& point = points[p];
        m_checkTable->setItem(row, 0, new QTableWidgetItem(LocalDateTime(point.time)));
        m_checkTable->setItem(row, 1, new QTableWidgetItem(ToQString(point.rank)));
        m_checkTable->setItem(row, 2, new QTableWidgetItem(ToQString(point.landingPage)));
        m_checkTable->setItem(row, 3, new QTableWidgetItem(PageStatusText(point.page)));
    }
    m_checkTable->resizeColumnToContents(0);
    QChart* chart = MakeRankChart(*m_series);
    chart->setTitle(ToQString(m_series->keyword));
    m_chartView->setChart(chart);
    delete old;

    // A series with no best rank shows "-", as does an empty change text.
    const auto best = history::BestRank(*m_series);
    const QString change = ChangeText(history::LastChange(*m_series));
    // The two-argument arg fills %1 and %2; the following arg fills %3 with the number of points.
    m_summary->setText(QStringLiteral("最佳排名：%1　　最近变化：%2　　查询次数：%3")
                           .arg(best ? QString::number(*best) : QStringLiteral("-"),
                               change.isEmpty() ? QStringLiteral("-") : change)
                           .arg(points.size()));
}

void HistoryWindow::Export()
{
    if (!m_series)
        return;
    const int site = m_siteBox->currentIndex();
    // The suggested file name is the keyword plus ".csv".
    const SaveFileChoice choice = m_dialogs.SaveFile(
        {QString(), QStringLiteral("csv (*.csv)"), QStringLiteral("csv"), ToQString(m_series->keyword) + QStringLiteral(".csv")});
    if (!choice.confirmed)
        return;
    const std::string bytes = HistoryCsv(m_sites.at(static_cast<std::size_t>(site)), *m_series);
    // A returned text means the write failed; an empty optional means the file was written.
    if (const auto failure = files::WriteFileReplacing(choice.path.toStdString(), bytes)) {
        m_dialogs.Message(QStringLiteral("导出失败：") + QString::fromStdString(*failure), MessageButtons::Ok);
        return;
    }
    m_dialogs.Message(QStringLiteral("导出成功"), MessageButtons::Ok);
}

} // namespace pellorin::ui
