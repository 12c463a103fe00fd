/*
 * Builds and runs the main window. Every widget is placed at a fixed design geometry, and Add
 * records that geometry with an anchor so resizeEvent can stretch the report lists and move the
 * widgets below them. A click on start reads the boxes into a run plan and hands it to m_run,
 * whose Start returns only when the run ends; the shared-queue variant goes through a QueuedRun
 * instead. The window also acts as the run's list and observer: the On… callbacks keep the status
 * line, the back-off countdown and the proxy note current. A history store chosen in the settings
 * is opened on a job thread, and while a run is going its use and any problem message wait until
 * the run ends.
 */
#include "ui/MainWindow.h"

#include "files/ReplacingFile.h"
#include "lists/CsvExport.h"
#include "lists/KeywordImport.h"
#include "lists/ReportColumns.h"
#include "shared/OpenHistoryStore.h"
#include "shared/OpenWorkQueue.h"
#include "tasks/JobThread.h"
#include "tasks/TaskPool.h"
#include "text/Numbers.h"
#include "ui/AboutWindow.h"
#include "ui/HistoryTexts.h"
#include "ui/HistoryWindow.h"
#include "ui/Desktop.h"
#include "ui/Dialogs.h"
#include "ui/FailureTexts.h"
#include "ui/KeywordBox.h"
#include "ui/MakerSite.h"
#include "ui/ProxyWindow.h"
#include "ui/SharedStoreSettings.h"
#include "ui/SharedStoreWindow.h"
#include "ui/QtText.h"
#include "ui/RowNumberColumn.h"
#include "ui/RunTexts.h"
#include "ui/SiteListWindow.h"
#include "ui/StatusParts.h"
#include "web/Encodings.h"
#include "worker/QueuedRun.h"

#include "ProgramVersion.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <malloc.h>
#include <utility>

namespace pellorin::ui {

namespace {

// resizeEvent measures growth against this size through m_designSize.
constexpr QSize kDesignSize(921, 625); // the client area below the menu bar
// A complete single-site run keeps its pool a second longer, as the window always has.
constexpr std::chrono::milliseconds kEndPause{1000};
// The two lists share almost the same area, because only one of them is shown at a time.
const QRect kSingleSiteListRect(275, 142, 629, 360);
const QRect kMultiSiteListRect(274, 142, 630, 360);

// A number typed into a box: its leading digits.
long long TypedNumber(const QString& text)
{
    return text::LeadingNumber(FromQString(text), run::kMaxTypedNumber);
}

// The design widths of the lists' columns: the fixed ones, then every site column of the
// multi-site list.
int DesignColumnWidth(bool multiSite, int column)
{
    // Any column past the fixed ones is a site column of width 100. For example, single-site
    // column 3 is 320 wide, while multi-site column 3 is 100.
    constexpr int kSingleSiteWidths[] = {40, 120, 100, 320};
    constexpr int kMultiSiteWidths[] = {40, 120};
    constexpr int kSiteWidth = 100;
    if (multiSite)
        return column < static_cast<int>(std::size(kMultiSiteWidths)) ? kMultiSiteWidths[column] : kSiteWidth;
    return column < static_cast<int>(std::size(kSingleSiteWidths)) ? kSingleSiteWidths[column] : kSiteWidth;
}

QString Text(const char16_t* text)
{
    // The captions are written as UTF-16 literals, so the Chinese text does not depend on how the
    // source file is encoded.
    return QString::fromUtf16(text);
}

// Labels and check boxes take the room their text needs when the design gives them less,
// so that no Chinese text is cut off with the fonts of this platform.
void FitText(QWidget* widget)
{
    // The width only ever grows to the size hint and never shrinks. A word-wrapped label is left
    // alone because it wraps inside the width it was given.
    if (qobject_cast<QLabel*>(widget) || qobject_cast<QCheckBox*>(widget)) {
        const int needed = widget->sizeHint().width();
        if (needed > widget->width() && !(qobject_cast<QLabel*>(widget) && qobject_cast<QLabel*>(widget)->wordWrap()))
            widget->resize(needed, widget->height());
    }
}

QLabel* Hyperlink(QLabel* label, const QString& caption, const QString& target)
{
    // Both parts are HTML-escaped, so an & or < in the caption or the target cannot break the
    // anchor markup.
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), caption.toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    // The visible text is markup, so screen readers get the plain caption instead.
    label->setAccessibleName(caption);
    return label;
}

} // namespace

template<class Widget>
Widget* MainWindow::Add(QWidget* parent, const char16_t* name, QRect design, Anchor anchor)
{
    // The parent owns the widget. The entry in m_placed is what lets resizeEvent and FitText reach
    // it later.
    auto* widget = new Widget(parent);
    widget->setObjectName(Text(name));
    widget->setGeometry(design);
    m_placed.push_back({widget, design, anchor});
    return widget;
}

MainWindow::MainWindow(tasks::TaskPool& pool, Dialogs& dialogs, std::string searchBase, UrlOpener openUrl)
    : m_pool(pool)
    , m_dialogs(dialogs)
    , m_searchBase(std::move(searchBase))
    , m_openUrl(openUrl ? std::move(openUrl) : UrlOpener([](const QString& url) { OpenUrl(url); }))
    , m_landing(true)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(Text(u"KorrimPellorinV" PELLORIN_VERSION u"（无查询限制,一次查询N万个，支持多站点查询及智能等待）"));
    auto* central = new QWidget(this);
    // The client area never gets smaller than the design, so the fixed geometries always fit
    // inside it.
    central->setMinimumSize(kDesignSize);
    setCentralWidget(central);
    m_designSize = kDesignSize;

    // Ticks once a second while a back-off lasts to refresh the minutes left. OnBackOffStarted
    // starts it, and StopBackOffCountdown stops it.
    m_backOffCountdown = new QTimer(this);
    m_backOffCountdown->setInterval(1000);
    connect(m_backOffCountdown, &QTimer::timeout, this, &MainWindow::ShowBackOffLeft);
    BuildLists(central);
    BuildControls(central);
    BuildMenus();
    m_proxies = LoadProxySettings(*ProgramSettings());
    // This must run after all three builders, because it walks m_placed. That list also holds the
    // status line, which is added by hand.
    for (const Placed& placed : m_placed)
        FitText(placed.widget);
    move(50, 50);
    // The menu bar's height is added so that the central widget gets exactly the design size.
    resize(kDesignSize.width(), kDesignSize.height() + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow()
{
    if (m_storeOpener)
        m_storeOpener->Abandon(); // its news would go to members about to go
    // The views and models read the tables, which go with this object's members: before the
    // base class deletes its children.
    delete m_singleSiteView;
    // The views are deleted before their models, so no view is left showing a deleted model.
    delete m_multiSiteView;
    delete m_singleSiteModel;
    delete m_multiSiteModel;
}

void MainWindow::BuildLists(QWidget* central)
{
    // The tables get their columns before the models are built over them, so each model starts
    // with the right column count.
    lists::AddListColumns(m_singleSiteTable, /*multiSite=*/false);
    lists::AddListColumns(m_multiSiteTable, /*multiSite=*/true);

    m_singleSiteModel = new ResultsModel(m_singleSiteTable, this);
    m_multiSiteModel = new ResultsModel(m_multiSiteTable, this);
    // Single-site: only query::kRankColumn holds a rank. Multi-site: every column from index 2 on
    // holds one site's rank. Previous-rank lookups go through PreviousRank with the list's mode.
    m_singleSiteModel->SetRankColumns([](int column) { return column == query::kRankColumn; });
    m_multiSiteModel->SetRankColumns([](int column) { return column >= 2; }); // one per site
    m_singleSiteModel->SetPreviousRanks([this](int row, int column) { return PreviousRank(false, row, column); });
    m_multiSiteModel->SetPreviousRanks([this](int row, int column) { return PreviousRank(true, row, column); });
    m_singleSiteView = Add<QTableView>(central, u"超级列表框1", kSingleSiteListRect, Anchor::Stretch);
    m_multiSiteView = Add<QTableView>(central, u"超级列表框2", kMultiSiteListRect, Anchor::Stretch);
    // Both lists get the same setup. The list id is carried into the context-menu lambda so the
    // menu knows which list was clicked.
    for (auto [view, model, list] : {std::tuple{m_singleSiteView, m_singleSiteModel, kSingleSiteList},
             std::tuple{m_multiSiteView, m_multiSiteModel, kMultiSiteList}}) {
        view->setModel(model);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(18);
        view->setWordWrap(false);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // These widths cover only the columns present now. SetSiteColumns applies them again when
        // a run sets the site columns.
        for (int column = 0; column < model->columnCount(); ++column)
            view->setColumnWidth(column, DesignColumnWidth(list == kMultiSiteList, column));
        KeepRowNumbersWhole(*view);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view, list](const QPoint& position) {
            // For a scroll area, the requested position is in viewport coordinates, so it is
            // mapped from the viewport and not from the view.
            ShowListMenu(list, view->viewport()->mapToGlobal(position));
        });
    }
    // Only one list shows at a time; a run shows the one of its mode.
    m_multiSiteView->hide();
}

void MainWindow::BuildControls(QWidget* central)
{
    Hyperlink(Add<QLabel>(central, u"超级链接框1", {844, 598, 53, 16}, Anchor::BelowLists), Text(u"官网反馈"),
        kFeedbackPage.toString());
    // SetStatus writes this label, with the proxy note appended when there is one.
    m_statusLabel = Add<QLabel>(central, u"标签_状态", {275, 516, 621, 16}, Anchor::BelowLists);
    m_statusLabel->setText(Text(u"状态：未开始......"));
    auto* hint = Add<QLabel>(central, u"标签12", {503, 111, 394, 24});
    hint->setText(Text(u"如果查询结果都为空，或都为-，表示ip暂时被百度限制，请等一会儿再查."));
    // Because it wraps, FitText leaves this label at its design width.
    hint->setWordWrap(true);

    auto* siteGroup = Add<QGroupBox>(central, u"分组框2", {31, 11, 208, 101});
    siteGroup->setTitle(Text(u"一、网站设置（只能2选1）"));
    auto* separator = Add<QFrame>(siteGroup, u"分隔条1", {3, 65, 200, 2});
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    // Geometries of widgets inside a group box are relative to the group, not to the central
    // widget.
    Add<QLabel>(siteGroup, u"标签11", {8, 73, 56, 24})->setText(Text(u"多个网站："));
    auto* domainLabel = Add<QLabel>(siteGroup, u"标签2", {8, 30, 56, 32});
    domainLabel->setText(Text(u"单个网站："));
    m_domainBox = Add<QLineEdit>(siteGroup, u"编辑框_网站域名", {72, 35, 124, 22});
    m_domainBox->setAccessibleName(domainLabel->text());
    domainLabel->setBuddy(m_domainBox);
    Add<QLabel>(siteGroup, u"标签10", {74, 13, 113, 20})->setText(Text(u"如：") + kExampleDomain.toString());
    m_multiSiteBox = Add<QCheckBox>(siteGroup, u"选择框_是否多站点", {73, 74, 122, 19});
    m_multiSiteBox->setText(Text(u"【多站点查询】"));

    // Taller than they were for the row of the verification wait.
    auto* settingsGroup = Add<QGroupBox>(central, u"分组框1", {272, 10, 632, 96});
    settingsGroup->setTitle(Text(u"二、参数设置"));
    auto* smartGroup = Add<QGroupBox>(settingsGroup, u"分组框3", {312, 12, 311, 80});
    smartGroup->setTitle(Text(u"智能设置(默认关闭)"));
    // Defaults: wait 3 minutes after every 50 requests. SmartWait reads these boxes only while
    // this box is checked.
    auto* smartBox = m_smartWaitBox = Add<QCheckBox>(smartGroup, u"选择框_查询条数", {8, 26, 63, 24});
    smartBox->setText(Text(u"每发送:"));
    auto* requestsBox = m_smartEveryBox = Add<QLineEdit>(smartGroup, u"编辑框_查询条数", {71, 25, 32, 24});
    requestsBox->setText(QStringLiteral("50"));
    requestsBox->setAccessibleName(smartBox->text());
    auto* requestsLabel = Add<QLabel>(smartGroup, u"标签13", {108, 25, 75, 24});
    requestsLabel->setText(Text(u"次请求,等待:"));
    auto* minutesBox = m_smartMinutesBox = Add<QLineEdit>(smartGroup, u"编辑框_查询条数间隔", {183, 25, 29, 24});
    minutesBox->setText(QStringLiteral("3"));
    minutesBox->setAccessibleName(requestsLabel->text());
    Add<QLabel>(smartGroup, u"标签14", {216, 25, 83, 24})->setText(Text(u"分钟后继续查询"));
    // Checked by default, with a first wait of 5 minutes. BackOff caps both the first wait and the
    // longest wait at 60 minutes.
    m_backOffBox = Add<QCheckBox>(smartGroup, u"选择框_验证等待", {8, 52, 128, 22});
    m_backOffBox->setText(Text(u"遇到验证自动等待"));
    m_backOffBox->setChecked(true);
    m_backOffBox->setToolTip(Text(u"百度返回安全验证页面时，暂停查询一段时间（之后每次加倍，最长60分钟），"
                                  u"再重新查询遇到验证的关键词（每个最多再查3次）。不勾选则直接记为 -。"));
    m_backOffMinutesBox = Add<QLineEdit>(smartGroup, u"编辑框_验证等待分钟", {138, 51, 32, 24});
    m_backOffMinutesBox->setText(QStringLiteral("5"));
    m_backOffMinutesBox->setAccessibleName(Text(u"遇到验证首次等待分钟数"));
    Add<QLabel>(smartGroup, u"标签15", {174, 51, 125, 24})->setText(Text(u"分钟起，最长60分钟"));
    Add<QLabel>(settingsGroup, u"标签7", {267, 51, 30, 24})->setText(Text(u"毫秒"));
    // Read by Interval as a number of milliseconds.
    auto* intervalBox = m_intervalBox = Add<QLineEdit>(settingsGroup, u"编辑框_间隔时间", {233, 51, 32, 24});
    intervalBox->setText(QStringLiteral("300"));
    auto* intervalLabel = Add<QLabel>(settingsGroup, u"标签6", {173, 51, 53, 24});
    intervalLabel->setText(Text(u"查询间隔："));
    intervalBox->setAccessibleName(intervalLabel->text());
    intervalLabel->setBuddy(intervalBox);
    auto* threadLabel = Add<QLabel>(settingsGroup, u"标签3", {23, 17, 40, 24});
    threadLabel->setText(Text(u"线程："));
    // The combo box is editable, so any text may be typed. MakePlan takes its leading number and
    // clamps it to 1..TaskPool::kMaxThreadCount.
    auto* threadBox = m_threadBox = Add<QComboBox>(settingsGroup, u"组合框_线程数量", {64, 21, 59, 20});
    threadBox->setEditable(true);
    threadBox->addItems({QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"),
        QStringLiteral("30"), QStringLiteral("50")});
    threadBox->setCurrentIndex(0);
    threadBox->setAccessibleName(threadLabel->text());
    threadLabel->setBuddy(threadBox);
    auto* engineLabel = Add<QLabel>(settingsGroup, u"标签4", {172, 13, 59, 24});
    engineLabel->setText(Text(u"搜索引擎："));
    auto* engineBox = Add<QComboBox>(settingsGroup, u"组合框2", {233, 16, 61, 24});
    engineBox->addItem(Text(u"百度"));
    engineBox->setAccessibleName(engineLabel->text());
    m_landingBox = Add<QCheckBox>(settingsGroup, u"选择框_着陆页", {26, 52, 83, 24});
    m_landingBox->setText(Text(u"查询着陆页"));
    m_landingBox->setChecked(true);

    auto* statisticsLabel = Add<QLabel>(central, u"标签9", {4, 595, 134, 24}, Anchor::BelowLists);
    statisticsLabel->setText(Text(u"五、总体排名数据统计：↓↓"));
    statisticsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* stopButton = Add<QPushButton>(central, u"按钮_停止", {554, 543, 104, 32}, Anchor::BelowLists);
    stopButton->setText(Text(u"停止"));
    auto* importButton = Add<QPushButton>(central, u"按钮_导入关键词", {82, 530, 62, 32}, Anchor::BelowLists);
    importButton->setText(Text(u"导入>>>"));
    // The status line is made outside Add, so it is recorded by hand. BelowListsWide both moves it
    // down and widens it as the window grows.
    m_statusLine = new StatusParts(central);
    m_statusLine->setObjectName(Text(u"状态条1"));
    m_statusLine->setGeometry(0, 605, 928, 20);
    m_placed.push_back({m_statusLine, m_statusLine->geometry(), Anchor::BelowListsWide});
    auto* exportButton = Add<QPushButton>(central, u"按钮2", {720, 543, 104, 32}, Anchor::BelowLists);
    exportButton->setText(Text(u"导出列表"));
    connect(exportButton, &QPushButton::clicked, this, &MainWindow::ExportList);
    m_startButton = Add<QPushButton>(central, u"按钮_开始查询", {344, 543, 104, 32}, Anchor::BelowLists);
    m_startButton->setText(Text(u"开始查询"));
    // Shown once a shared store is set: the next run goes to the shared queue.
    m_queueBox = Add<QCheckBox>(central, u"复选框_交给共享队列", {452, 549, 100, 20}, Anchor::BelowLists);
    m_queueBox->setText(Text(u"交给共享队列"));
    m_queueBox->setToolTip(Text(u"开始查询时把关键词交给共享数据库中的队列，由各台电脑上的查询程序完成，结果陆续显示在这里"));
    m_queueBox->setVisible(false);
    Add<QLabel>(central, u"标签5", {271, 114, 233, 16})->setText(Text(u"四、查询结果:( - 表示在前十页无排名 )"));
    auto* keywordLabel = Add<QLabel>(central, u"标签1", {32, 124, 216, 16});
    keywordLabel->setText(Text(u"三、关键词（一行一个，个数不限）"));
    m_keywordBox = Add<KeywordBox>(central, u"编辑框_关键词", {32, 144, 208, 360});
    m_keywordBox->setAccessibleName(keywordLabel->text());

    // The hyperlink and the statistics heading overlap the status line, as designed: keep
    // them on top.
    findChild<QLabel*>(Text(u"超级链接框1"))->raise();
    statisticsLabel->raise();

    connect(
        m_domainBox, &QLineEdit::textChanged, this, [this](const QString& text) { m_domain.Set(FromQString(text)); });
    // The landing box was checked before this connection existed, so no toggled signal reached
    // m_landing; it starts as true in the constructor to match.
    connect(m_landingBox, &QCheckBox::toggled, this, [this](bool checked) { m_landing.Set(checked); });
    // This uses clicked rather than toggled, so the setChecked(false) in the site-list window's
    // Closed handler does not call OnMultiSiteClicked again.
    connect(m_multiSiteBox, &QCheckBox::clicked, this, &MainWindow::OnMultiSiteClicked);
    connect(importButton, &QPushButton::clicked, this, &MainWindow::ImportKeywords);
    // A refused paste inserts nothing. The message gives the length of the longest line and the
    // limit.
    connect(m_keywordBox, &KeywordBox::LongLineRefused, this, [this](qsizetype longest) {
        m_dialogs.Message(Text(u"粘贴的文本中有一行长达 %1 个字符，超过了关键词的长度上限（%2 个字符），所以没有粘贴。"
                               u"请每行只放一个关键词后再粘贴。")
                              .arg(longest)
                              .arg(KeywordBox::kLongestLine),
            MessageButtons::Ok);
    });
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::OnStartClicked);
    connect(stopButton, &QPushButton::clicked, this, &MainWindow::OnStopClicked);
}

void MainWindow::BuildMenus()
{
    QMenu* settings = menuBar()->addMenu(Text(u"-设置-"));
    settings->setObjectName(QStringLiteral("menu_settings"));
    QAction* proxies = settings->addAction(Text(u"代理设置"));
    proxies->setObjectName(QStringLiteral("action_proxies"));
    connect(proxies, &QAction::triggered, this, &MainWindow::ShowProxySettings);
    QAction* sharedStore = settings->addAction(Text(u"共享数据库…"));
    sharedStore->setObjectName(QStringLiteral("action_shared_store"));
    connect(sharedStore, &QAction::triggered, this, &MainWindow::ShowSharedStoreSettings);

    QAction* history = menuBar()->addAction(Text(u"排名历史"));
    history->setObjectName(QStringLiteral("action_history"));
    connect(history, &QAction::triggered, this, &MainWindow::ShowHistory);
    QMenu* help = menuBar()->addMenu(Text(u"-帮助-"));
    help->setObjectName(QStringLiteral("menu_help"));
    QAction* update = help->addAction(Text(u"更新软件"));
    update->setObjectName(QStringLiteral("action_update"));
    // Connected signal to signal: choosing the update action re-emits UpdateRequested for whoever
    // listens to the window.
    connect(update, &QAction::triggered, this, &MainWindow::UpdateRequested);
    help->addSeparator();
    QAction* about = help->addAction(Text(u"关于软件"));
    about->setObjectName(QStringLiteral("action_about"));
    connect(about, &QAction::triggered, this, &MainWindow::ShowAbout);

    // Not in the menu bar: the report lists' context menu.
    m_listMenu = new QMenu(Text(u"打开百度"), this);
    m_listMenu->setObjectName(QStringLiteral("menu_open_baidu"));
    m_searchKeywordAction = m_listMenu->addAction(Text(u"百度搜索此关键词"));
    m_openUrlAction = m_listMenu->addAction(Text(u"浏览器打开此URL"));
    connect(m_searchKeywordAction, &QAction::triggered, this, &MainWindow::SearchSelectedKeyword);
    connect(m_openUrlAction, &QAction::triggered, this, &MainWindow::OpenSelectedUrl);
}

ResultsModel& MainWindow::List(int list)
{
    // Any list id other than kMultiSiteList selects the single-site list.
    return list == kMultiSiteList ? *m_multiSiteModel : *m_singleSiteModel;
}

QTableView& MainWindow::ListView(int list)
{
    return list == kMultiSiteList ? *m_multiSiteView : *m_singleSiteView;
}

bool MainWindow::IsMultiSiteMode() const
{
    return m_multiSiteBox->isChecked();
}

text::Text MainWindow::KeywordBoxText() const
{
    // The text box ends its lines with LF; the keyword rules read CR LF. An LF byte is never
    // part of a GBK character, so the bytes can be changed directly.
    const text::Text lines = FromQString(m_keywordBox->toPlainText());
    text::Text text;
    // Leaves room for one CR per eight bytes; more lines than that only cost a reallocation. For
    // example, "a\nb" becomes "a\r\nb".
    text.reserve(lines.size() + lines.size() / 8);
    for (const char c : lines) {
        if (c == '\n')
            text.push_back('\r');
        text.push_back(c);
    }
    return text;
}

void MainWindow::ImportKeywords()
{
    // Imports into the list of the current mode.
    ImportKeywordText(IsMultiSiteMode() ? kMultiSiteList : kSingleSiteList, KeywordBoxText());
}

void MainWindow::ImportKeywordText(int list, const text::Text& keywords)
{
    // The table's rows are rebuilt inside the model's RebuildRows, and lists::ImportKeywords fills
    // them.
    List(list).RebuildRows([&keywords](lists::ResultsTable& table) { lists::ImportKeywords(table, keywords); });
    // A large import leaves megabytes of freed working copies: give them back to the system.
    malloc_trim(0);
}

int MainWindow::SelectedRow(int list) const
{
    const QTableView* view = list == kMultiSiteList ? m_multiSiteView : m_singleSiteView;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // Selection is single-row, so the first selected row is the only one; -1 means nothing is
    // selected.
    return rows.isEmpty() ? -1 : rows.front().row();
}

void MainWindow::PrepareListMenu(int list)
{
    const bool selected = SelectedRow(list) >= 0;
    m_searchKeywordAction->setEnabled(selected);
    m_openUrlAction->setEnabled(list == kSingleSiteList && selected); // the multi-site list has no URL column
}

void MainWindow::ShowListMenu(int list, const QPoint& globalPosition)
{
    PrepareListMenu(list);
    m_listMenu->popup(globalPosition + QPoint(3, 3));
}

void MainWindow::SearchSelectedKeyword()
{
    // The list is the one of the mode now, not necessarily the one clicked.
    const int list = IsMultiSiteMode() ? kMultiSiteList : kSingleSiteList;
    // Column 1 holds the keyword. It is UTF-8 percent-encoded into the wd parameter of the search
    // base's /s path, and the resulting address is read as Latin-1, one byte per character.
    const text::Text keyword = List(list).Table().Cell(SelectedRow(list), 1);
    const std::string address = m_searchBase + "/s?wd=" + web::UrlEncodeUtf8(keyword, true, true);
    m_openUrl(QString::fromLatin1(address));
}

void MainWindow::OpenSelectedUrl()
{
    const int list = IsMultiSiteMode() ? kMultiSiteList : kSingleSiteList;
    // Column 3 of the single-site list holds the URL.
    m_openUrl(ToQString(List(list).Table().Cell(SelectedRow(list), 3)));
}

void MainWindow::OnMultiSiteClicked(bool checked)
{
    if (!checked) {
        m_domainBox->setEnabled(true);
        return;
    }
    if (!m_siteListWindow) {
        // The site-list window is made once, on first use. When it closes, multi-site mode is
        // switched off and the domain box is enabled again.
        m_siteListWindow = new SiteListWindow(this, m_dialogs);
        connect(m_siteListWindow, &SiteListWindow::Closed, this, [this] {
            m_multiSiteBox->setChecked(false);
            m_domainBox->setEnabled(true);
        });
    }
    m_siteListWindow->ShowNormal();
    // While multi-site mode is on, the single-site domain box is disabled, because the two site
    // settings exclude each other.
    m_domainBox->setEnabled(false);
}

void MainWindow::ExportList()
{
    const bool multiSite = IsMultiSiteMode();
    const SaveFileChoice choice =
        m_dialogs.SaveFile({QString(), QStringLiteral("csv (*.csv)"), QStringLiteral("csv"), m_exportFileName});
    if (!choice.confirmed)
        return;
    // The chosen path is remembered as the default for the next export.
    m_exportFileName = choice.path;
    const std::string bytes =
        lists::ExportText(List(multiSite ? kMultiSiteList : kSingleSiteList).Table(), multiSite, m_run.LastSiteList(), lists::kExportHomePage);
    // An empty result means the file was written. Otherwise it holds the failure text shown to the
    // user.
    if (const auto failure = files::WriteFileReplacing(choice.path.toStdString(), bytes)) {
        m_dialogs.Message(Text(u"导出失败：") + QString::fromStdString(*failure), MessageButtons::Ok);
        return;
    }
    m_dialogs.Message(Text(u"导出成功"), MessageButtons::Ok);
}

void MainWindow::ShowAbout()
{
    AboutWindow about(this);
    about.exec();
}

void MainWindow::OnStartClicked()
{
    // The inputs are checked at every click, also one that would pause or resume.
    const bool multiSite = IsMultiSiteMode();
    // Multi-site mode always switches to its list. Single-site mode switches unless the refusal is
    // NoSite, which leaves the current list showing.
    if (multiSite)
        ShowList(true);
    // If the site-list window was never opened, the site text is empty, and the inputs report that
    // no site is given.
    const text::Text site = multiSite ? (m_siteListWindow ? m_siteListWindow->BoxText() : text::Text())
                                      : FromQString(m_domainBox->text());
    const std::optional<run::Refusal> refusal =
        run::CheckStartInputs({multiSite ? run::RunMode::MultiSite : run::RunMode::SingleSite, !site.empty(),
            !m_keywordBox->toPlainText().isEmpty()});
    if (!multiSite && refusal != run::Refusal::NoSite)
        ShowList(false);
    if (refusal) {
        OnRefused(*refusal);
        return;
    }

    // A run followed in the shared queue is neither paused nor resumed here: 停止 ends it.
    if (m_queuedRun)
        return;
    switch (m_run.State()) {
    case run::RunState::Idle:
    case run::RunState::Stopping:
        // A queued run is used only when a shared store is set, its box is checked and m_run is
        // not running. Otherwise the run is local.
        if (!m_sharedQueueAddress.empty() && m_queueBox->isChecked() && !m_run.IsRunning()) {
            StartQueuedRun(MakePlan()); // returns when the queued run has ended
            return;
        }
        m_run.Start(MakePlan()); // returns when the run has ended
        // After a local run returns, a history opened during it is put to use first, and then any
        // history problem held back during the run is shown.
        UseHistoryChosenDuringRun();
        ShowHistoryProblemAfterRun();
        return;
    case run::RunState::Running:
    case run::RunState::SmartWait:
        m_run.Pause();
        return;
    case run::RunState::Paused:
    case run::RunState::BackingOff: // ends the back-off early
        m_run.Resume();
        return;
    }
}

void MainWindow::OnStopClicked()
{
    if (m_queuedRun)
        m_queuedRun->Stop();
    m_run.Stop();
}

void MainWindow::SetSharedQueueAddress(const std::string& address)
{
    // Only an address accepted by IsSharedStore is kept. An empty address hides and unchecks the
    // queue box, so the next start runs locally.
    m_sharedQueueAddress = shared::IsSharedStore(address) ? address : std::string();
    m_queueBox->setVisible(!m_sharedQueueAddress.empty());
    if (m_sharedQueueAddress.empty())
        m_queueBox->setChecked(false);
}

void MainWindow::StartQueuedRun(const run::RunPlan& plan)
{
    std::unique_ptr<queue::WorkQueue> queue;
    try {
        // If the queue cannot be opened, the status line and a message say so, and nothing starts.
        queue = shared::OpenWorkQueue(m_sharedQueueAddress);
    } catch (const queue::QueueError& error) {
        SetStatus(Text(u"无法连接共享数据库，查询没有开始。"));
        m_dialogs.Message(Text(u"无法连接共享数据库：%1").arg(QString::fromUtf8(error.what())), MessageButtons::Ok);
        return;
    }
    // The window is the run's list and observer, as for a local run, but not its history: the
    // workers record the rows in the shared history.
    worker::QueuedRun queued(*queue, *this, *this, m_waits);
    // m_queuedRun points at this stack object only while Start runs. It is cleared afterwards, so
    // OnStartClicked and OnStopClicked never reach it once it is gone.
    m_queuedRun = &queued;
    // The queue box cannot be changed while the queued run is going.
    m_queueBox->setEnabled(false);
    queued.Start(plan); // returns when every keyword is done, or on 停止
    m_queuedRun = nullptr;
    m_queueBox->setEnabled(true);
    // A non-empty Problem means not every result came back from the shared store.
    if (!queued.Problem().empty()) {
        SetStatus(Text(u"共享数据库出错，查询没有全部完成。"));
        m_dialogs.Message(Text(u"共享数据库出错，没有收到全部结果：%1").arg(QString::fromUtf8(queued.Problem())),
            MessageButtons::Ok);
    }
}

run::RunPlan MainWindow::MakePlan()
{
    run::RunPlan plan;
    plan.mode = IsMultiSiteMode() ? run::RunMode::MultiSite : run::RunMode::SingleSite;
    // The domain box is read in both modes. In multi-site mode, sites holds the list cut from the
    // site-list window, which is empty if that window was never made.
    plan.site = FromQString(m_domainBox->text());
    if (plan.IsMultiSite()) {
        plan.sites = std::make_shared<const query::SiteList>(
            run::CutSiteList(m_siteListWindow ? m_siteListWindow->SiteListText() : text::Text()));
    }
    plan.keywords = KeywordBoxText();
    // For example, "15" gives 15 threads, "0" gives 1, and any number above
    // TaskPool::kMaxThreadCount gives that maximum.
    plan.threads = static_cast<int>(std::clamp(
        TypedNumber(m_threadBox->currentText()), 1LL, static_cast<long long>(tasks::TaskPool::kMaxThreadCount)));
    plan.interval = Interval();
    plan.smartWait = SmartWait();
    plan.backOff = BackOff();
    plan.landingPages = m_landing.Get();
    plan.searchBase = m_searchBase;
    plan.proxies = m_proxies.Proxies();
    plan.endPause = kEndPause;
    return plan;
}

std::chrono::milliseconds MainWindow::Interval()
{
    // The leading digits of the box, as milliseconds; for example, "300ms" gives 300.
    return std::chrono::milliseconds(TypedNumber(m_intervalBox->text()));
}

std::optional<run::SmartWait> MainWindow::SmartWait()
{
    if (!m_smartWaitBox->isChecked())
        return std::nullopt;
    // Both numbers are taken as typed, with no range applied here.
    return run::SmartWait{TypedNumber(m_smartEveryBox->text()), TypedNumber(m_smartMinutesBox->text())};
}

std::optional<run::BlockedBackOff> MainWindow::BackOff() const
{
    if (!m_backOffBox->isChecked())
        return std::nullopt;
    // The box's label promises 60 minutes at the longest: a first back-off typed longer waits that.
    constexpr long long kLongestMinutes = 60;
    // For example, 90 typed gives a first wait of 60 minutes, and 5 typed gives 5. The longest
    // wait is 60 in both cases.
    const long long firstMinutes = std::min(TypedNumber(m_backOffMinutesBox->text()), kLongestMinutes);
    return run::BlockedBackOff{std::chrono::minutes(firstMinutes), std::chrono::minutes(kLongestMinutes)};
}

void MainWindow::ShowList(bool multiSite)
{
    // Exactly one of the two lists is visible after this.
    m_singleSiteView->setVisible(!multiSite);
    m_multiSiteView->setVisible(multiSite);
}

void MainWindow::SetStatus(const QString& text)
{
    // The proxy note follows the text after two spaces, so "X" with note "Y" shows as "X  Y".
    m_statusLabel->setText(m_proxyNote.isEmpty() ? text : text + QStringLiteral("  ") + m_proxyNote);
}

void MainWindow::ShowProxySettings()
{
    ProxyWindow window(this, m_dialogs, m_searchBase, m_proxies);
    // The dialog is modal. Only an accepted dialog replaces the settings and saves them.
    if (window.exec() != QDialog::Accepted)
        return;
    m_proxies = window.Settings();
    SaveProxySettings(*ProgramSettings(), m_proxies);
}

void MainWindow::OnProxiesUsable(std::size_t usable, std::size_t total)
{
    // For example, 3 usable of 5 gives the counts ending in "3/5". The counts are kept on their
    // own so OnNoUsableProxy can rebuild the note from them.
    m_proxyCounts = Text(u"代理可用 ") + QString::number(usable) + QStringLiteral("/") + QString::number(total);
    m_proxyNote = m_noUsableProxy ? m_proxyCounts + Text(u"，") + NoUsableProxyNote() : m_proxyCounts;
    SetStatus(RunningStatus());
}

void MainWindow::OnNoUsableProxy(bool none)
{
    m_noUsableProxy = none;
    m_proxyNote = none ? m_proxyCounts + Text(u"，") + NoUsableProxyNote() : m_proxyCounts;
    SetStatus(RunningStatus());
}

void MainWindow::OnRefused(run::Refusal reason)
{
    m_dialogs.Message(RefusalText(reason), MessageButtons::Ok);
}

void MainWindow::OnStateChanged(run::RunState state)
{
    m_startButton->setText(StartCaption(state));
}

void MainWindow::OnStarted(const run::RunPlan& plan, const lists::ResultsTable&)
{
    // Clears the previous run's countdown, proxy note and tooltip. It then records the run's mode
    // and site, which PreviousRank and ShowHistory use.
    StopBackOffCountdown();
    m_proxyNote.clear();
    m_proxyCounts.clear();
    m_noUsableProxy = false;
    m_statusLabel->setToolTip({});
    m_lastRunMultiSite = plan.IsMultiSite();
    if (!plan.IsMultiSite())
        m_lastRunSite = plan.site;
    else
        m_lastRunSite = plan.sites && !plan.sites->empty() ? plan.sites->front() : text::Text();
    SetStatus(RunningStatus());
}

void MainWindow::SetHistory(history::HistoryStore* store, const QString& problem)
{
    m_history.SetStore(store);
    // Told on the history's thread: shown on this one, if the window is still there.
    m_history.SetProblemListener([this](const history::HistoryError& error) {
        const QString text = HistoryProblemText(QString::fromLocal8Bit(error.what()), true);
        QMetaObject::invokeMethod(this, [this, text] { ShowHistoryProblem(text); }, Qt::QueuedConnection);
    });
    // A problem from opening the store is also shown through the queue, after the caller has
    // returned.
    if (!problem.isEmpty())
        QMetaObject::invokeMethod(this, [this, problem] { ShowHistoryProblem(problem); }, Qt::QueuedConnection);
}

void MainWindow::ShowHistoryProblem(const QString& text)
{
    SetStatus(text);
    // A modal box now would hold the run until it was answered: during a run the status says it,
    // and the message follows at the run's end.
    if (m_run.IsRunning()) {
        // Only the latest problem is kept: a second one during the same run replaces the first.
        m_historyProblemAfterRun = text;
        return;
    }
    m_dialogs.Message(text, MessageButtons::Ok);
}

void MainWindow::ShowHistoryProblemAfterRun()
{
    if (m_run.IsRunning() || m_historyProblemAfterRun.isEmpty())
        return;
    // The text is taken out of the member, so it is shown once. After the window has closed, it is
    // dropped without a message.
    const QString text = std::exchange(m_historyProblemAfterRun, QString());
    if (!m_closed)
        m_dialogs.Message(text, MessageButtons::Ok);
}

std::optional<history::PreviousRank> MainWindow::PreviousRank(bool multiSite, int row, int column) const
{
    // Previous ranks are given only for the list of the last run's mode.
    if (multiSite != m_lastRunMultiSite)
        return std::nullopt;
    // Single site: the rank column; multi-site: one column per site after the first two.
    const int site = multiSite ? column - 2 : (column == query::kRankColumn ? 0 : -1);
    return m_history.Previous(row, site);
}

void MainWindow::ShowSharedStoreSettings()
{
    // The dialog opens with the saved address. An accepted address is saved, and it sets the queue
    // address before the history store is opened.
    SharedStoreWindow window(this, LoadSharedStore(*ProgramSettings()));
    if (window.exec() != QDialog::Accepted)
        return;
    const QString address = window.Address();
    SaveSharedStore(*ProgramSettings(), address);
    SetSharedQueueAddress(address.toStdString());
    // The job thread is made once, owned by the window, and reused for later openings.
    if (!m_storeOpener)
        m_storeOpener = new tasks::JobThread(this);
    // Connecting may take the server's time-out: never on this thread.
    m_storeOpener->Start([this, address = address.toStdString()](tasks::CancelToken&, const tasks::JobThread::Post& post) {
        // The opened history is held through a shared pointer, so the posted lambda carries only a
        // copyable pointer and UseHistory can move the value out.
        auto opened = std::make_shared<history::OpenedHistory>(shared::OpenHistory(address));
        post([this, opened] { UseHistory(std::move(*opened)); });
    });
}

void MainWindow::UseHistory(history::OpenedHistory opened)
{
    if (m_run.IsRunning()) {
        // During a run the store is held here and put to use by UseHistoryChosenDuringRun at the
        // run's end. A later choice in the same run replaces it.
        m_historyAfterRun = std::make_unique<history::OpenedHistory>(std::move(opened));
        return;
    }
    // The history window shows the store it was made with: the next one is made with this one.
    if (m_historyWindow) {
        m_historyWindow->close();
        m_historyWindow->deleteLater();
        m_historyWindow = nullptr;
    }
    // Every store opened is kept in m_ownStores until the window goes, so a pointer handed out
    // earlier stays valid.
    m_ownStores.push_back(std::move(opened.store));
    SetHistory(m_ownStores.back().get(),
        opened.problem ? HistoryProblemText(QString::fromLocal8Bit(opened.problem->what()), false) : QString());
    // HistorySwitched is emitted only after the new store and its problem listener are set.
    Q_EMIT HistorySwitched();
}

void MainWindow::UseHistoryChosenDuringRun()
{
    if (m_run.IsRunning() || !m_historyAfterRun)
        return;
    std::unique_ptr<history::OpenedHistory> opened = std::move(m_historyAfterRun);
    UseHistory(std::move(*opened));
}

void MainWindow::ShowHistory()
{
    // The history window is made on first use with the current store. UseHistory drops it when the
    // store changes.
    if (!m_historyWindow)
        m_historyWindow = new HistoryWindow(this, m_dialogs, m_history.Store());
    // Before any run, m_lastRunSite is empty, and the window shows the store's first site.
    m_historyWindow->ShowSite(m_lastRunSite);
}

void MainWindow::OnSmartWaitStarted(long long)
{
    // The minutes as typed, not as read.
    SetStatus(SmartWaitStatus(ToQString(FromQString(m_smartMinutesBox->text()))));
}

void MainWindow::OnSmartWaitEnded()
{
    SetStatus(RunningStatus());
}

void MainWindow::OnBackOffStarted(std::chrono::milliseconds length)
{
    // The countdown is shown at once, so the status is right before the first tick a second later.
    m_backOffEnd = QDeadlineTimer(length);
    ShowBackOffLeft();
    m_backOffCountdown->start();
}

void MainWindow::ShowBackOffLeft()
{
    SetStatus(BackOffStatus(MinutesLeft(std::chrono::milliseconds(m_backOffEnd.remainingTime()))));
}

void MainWindow::StopBackOffCountdown()
{
    m_backOffCountdown->stop();
}

void MainWindow::OnBackOffEnded()
{
    StopBackOffCountdown();
    SetStatus(RunningStatus());
}

void MainWindow::OnFinishing()
{
    StopBackOffCountdown(); // a stop during a back-off ends it without a word
    SetStatus(FinishingStatus());
}

void MainWindow::OnFinished(const run::RunSummary& summary)
{
    StopBackOffCountdown();
    // The troubled proxies are named in the status note, and TroubledProxiesText gives the full
    // account in the label's tooltip.
    if (!summary.troubledProxies.empty()) {
        QStringList names;
        for (const proxy::ProxyTrouble& trouble : summary.troubledProxies)
            names.append(QString::fromStdString(trouble.address));
        m_proxyNote = Text(u"出错的代理：") + names.join(QStringLiteral(", "));
        m_statusLabel->setToolTip(TroubledProxiesText(summary.troubledProxies));
    }
    SetStatus(CompletionStatus(summary));
    // The completed status is shown in red.
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    m_statusLabel->setPalette(palette);
    if (!IsMultiSiteMode()) {
        const run::RankStatistics counts = run::CountRanks(m_singleSiteTable);
        // The counts go to odd-numbered parts of the status line, from top 100 at part 1 to the
        // total at part 17.
        const std::pair<int, int> parts[] = {{1, counts.top100}, {3, counts.top80}, {5, counts.top50},
            {7, counts.top30}, {9, counts.top10}, {11, counts.top5}, {13, counts.top3}, {15, counts.top1},
            {17, counts.total}};
        for (const auto& [index, count] : parts)
            m_statusLine->SetPartText(index, QString::number(count));
    }
    // A message is shown only when some keywords were left unqueried.
    if (summary.unqueried > 0)
        m_dialogs.Message(UnqueriedMessage(summary.unqueried), MessageButtons::Ok);
}

lists::ResultsTable& MainWindow::Prepare(const run::RunPlan& plan)
{
    // The site columns are set before the keywords are imported, because SetSiteColumns empties
    // the rows that the import then rebuilds.
    if (plan.IsMultiSite())
        SetSiteColumns(*plan.sites);
    const int list = plan.IsMultiSite() ? kMultiSiteList : kSingleSiteList;
    ImportKeywordText(list, plan.keywords);
    return List(list).Table();
}

void MainWindow::SetSiteColumns(const query::SiteList& sites)
{
    ResultsModel& model = *m_multiSiteModel;
    // The rows are rebuilt right after this; without them a column costs nothing to move,
    // where 1,000 sites over the rows of a large earlier run took minutes.
    model.ResetRows();
    // The first two columns are kept, and every site column is removed from the end. Then one
    // column per site is added, so three sites give columns 2, 3 and 4.
    while (model.columnCount() > 2)
        model.RemoveColumn(model.columnCount() - 1);
    for (const text::Text& site : sites)
        model.InsertColumn(model.columnCount(), site);
    for (int column = 0; column < model.columnCount(); ++column)
        m_multiSiteView->setColumnWidth(column, DesignColumnWidth(/*multiSite=*/true, column));
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Every running query is abandoned, and a run that waits (paused, or between two
    // submissions) ends instead of holding the program.
    m_closed = true;
    m_run.Stop();
    QMainWindow::closeEvent(event);
    EndProgram(); // also when the site-list window is still open
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The report lists take what the window grows by; what stands below them moves down.
    const QSize client = centralWidget()->size();
    // For example, a client area of 1021 by 725 gives 100 wider and 100 taller. The lists become
    // 729 by 460 (629 + 100, 360 + 100), and a button designed at top 543 moves to 643. A smaller
    // client area counts as no growth.
    const int wider = std::max(0, client.width() - m_designSize.width());
    const int taller = std::max(0, client.height() - m_designSize.height());
    for (const Placed& placed : m_placed) {
        QRect rect = placed.widget->geometry();
        switch (placed.anchor) {
        case Anchor::Fixed:
            // Fixed widgets keep the geometry they have and are not set again.
            continue;
        case Anchor::Stretch:
            // Stretch and the other anchors start from the design rectangle, not the current one,
            // so repeated resizes never add up.
            rect.setSize(placed.design.size() + QSize(wider, taller));
            break;
        case Anchor::BelowLists:
            rect.moveTop(placed.design.top() + taller);
            break;
        case Anchor::BelowListsWide:
            rect.moveTop(placed.design.top() + taller);
            rect.setWidth(placed.design.width() + wider);
            break;
        }
        placed.widget->setGeometry(rect);
    }
}

} // namespace pellorin::ui
