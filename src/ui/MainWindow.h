#pragma once

#include "lists/ResultsTable.h"
#include "ui/ProxySettings.h"
#include "ui/ResultsModel.h"
#include "ui/SharedValue.h"

#include "run/QueryRun.h"
#include "run/RunHistory.h"

#include <QDeadlineTimer>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

namespace pellorin::tasks {
class JobThread;
class TaskPool;
}

namespace pellorin::history {
class HistoryStore;
struct OpenedHistory;
}

namespace pellorin::worker {
class QueuedRun;
}

namespace pellorin::ui {

class Dialogs;
class HistoryWindow;
class KeywordBox;
class SiteListWindow;
class StatusParts;

// The program's main window: keywords, site and run settings, the two report lists, the
// run buttons, the status label and the status line. Controls carry their design names as
// objectName. Task threads never touch it: they read the mirrors of the domain box and the
// landing box, and write cells into the report lists' tables. It turns its controls into a
// run's plan and live settings, and the run's events into captions, status texts and messages.
class MainWindow : public QMainWindow, private run::RunObserver, private run::RunReport, private run::LiveSettings {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QString&)>;
    static constexpr int kSingleSiteList = 1;
    static constexpr int kMultiSiteList = 2;

    MainWindow(tasks::TaskPool& pool, Dialogs& dialogs, std::string searchBase, UrlOpener openUrl = {});
    ~MainWindow() override;

    // The report list of a mode, its model and its view.
    ResultsModel& List(int list);
    QTableView& ListView(int list);
    StatusParts& StatusLine() { return *m_statusLine; }
    SiteListWindow* SiteList() { return m_siteListWindow; } // null until first opened

    bool IsMultiSiteMode() const;
    // The keyword box's text as GBK, lines separated by CR LF.
    text::Text KeywordBoxText() const;
    SharedValue<text::Text>& DomainMirror() { return m_domain; }
    SharedValue<bool>& LandingMirror() { return m_landing; }
    const std::string& SearchBase() const { return m_searchBase; }

    // Handlers, public so that tests can drive them as the user would.
    void ImportKeywords();
    void OnStartClicked();
    void OnStopClicked();
    // Enables the list menu's commands by the clicked list and its selection.
    void PrepareListMenu(int list);
    QMenu& ListMenu() { return *m_listMenu; }
    void SearchSelectedKeyword();
    void OpenSelectedUrl();
    void OnMultiSiteClicked(bool checked);
    void ShowAbout();
    void ExportList();
    // The menu item "代理设置": the proxy dialog; its OK keeps the settings for later starts.
    void ShowProxySettings();
    const ProxySettings& Proxies() const { return m_proxies; }
    run::QueryRun& Run() { return m_run; }

    // Where runs are recorded from now on (the store must outlive the window); null keeps no
    // history. problem: why the history file could not be opened, told once (status label and
    // message box) once the window's events run.
    void SetHistory(history::HistoryStore* store, const QString& problem = {});
    run::RunHistory& History() { return m_history; }
    // The menu item "排名历史": the history window, at the site of the last run.
    void ShowHistory();
    HistoryWindow* HistoryView() { return m_historyWindow; } // null until first opened
    // The menu item "共享数据库…": the dialog of the shared store's address. Its OK keeps the address
    // for later starts and opens that store (the history file of this computer when empty) on a
    // thread of its own; the runs after are recorded there, and the history window shows it.
    void ShowSharedStoreSettings();
    // Records the runs from now on in opened's store, which the window keeps; during a run, from
    // its end on.
    void UseHistory(history::OpenedHistory opened);
    // The shared store's address (postgresql://...), or "" for none: with one, the check box
    // 交给共享队列 beside 开始查询 hands the next run to the shared queue instead of checking it here.
    void SetSharedQueueAddress(const std::string& address);
    // Whether a run handed to the shared queue is being followed.
    bool IsFollowingQueuedRun() const { return m_queuedRun != nullptr; }

Q_SIGNALS:
    // A store chosen in the shared store dialog has been opened (or failed to open) and is in use.
    void HistorySwitched();
    // The menu item "更新软件": the program's update check answers it.
    void UpdateRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The run's plan from the controls as they stand.
    run::RunPlan MakePlan();
    void ShowList(bool multiSite);
    void SetStatus(const QString& text);
    // The back-off's status with the minutes left; stops the countdown once it is over.
    void ShowBackOffLeft();
    void StopBackOffCountdown();
    // The back-off the plan asks for: none when the box is unchecked.
    std::optional<run::BlockedBackOff> BackOff() const;
    // Rebuilds a list's rows from a keyword text.
    void ImportKeywordText(int list, const text::Text& keywords);
    void SetSiteColumns(const query::SiteList& sites);
    // A problem of the history: in the status, and in a message box, once no run goes on.
    void ShowHistoryProblem(const QString& text);
    // The message of a problem told during the run that has just ended, if there was one.
    void ShowHistoryProblemAfterRun();
    // A store chosen during the run that has just ended, from now on.
    void UseHistoryChosenDuringRun();
    // The previous check's rank behind a rank cell of a list, from the last run's history.
    std::optional<history::PreviousRank> PreviousRank(bool multiSite, int row, int column) const;

    // RunObserver: what a run shows in this window.
    void OnRefused(run::Refusal reason) override;
    void OnStateChanged(run::RunState state) override;
    void OnStarted(const run::RunPlan& plan, const lists::ResultsTable& table) override;
    void OnSmartWaitStarted(long long minutes) override;
    void OnSmartWaitEnded() override;
    void OnBackOffStarted(std::chrono::milliseconds length) override;
    void OnBackOffEnded() override;
    void OnProxiesUsable(std::size_t usable, std::size_t total) override;
    void OnNoUsableProxy(bool none) override;
    void OnFinishing() override;
    void OnFinished(const run::RunSummary& summary) override;
    // RunReport
    lists::ResultsTable& Prepare(const run::RunPlan& plan) override;
    // LiveSettings: the controls as they stand when the run or a task reads them.
    std::chrono::milliseconds Interval() override;
    std::optional<run::SmartWait> SmartWait() override;
    bool LandingPagesWanted() override { return m_landing.Get(); }
    text::Text SiteDomain() override { return m_domain.Get(); }

    enum class Anchor { Fixed, Stretch, BelowLists, BelowListsWide };
    struct Placed {
        QWidget* widget;
        QRect design;
        Anchor anchor;
    };

    void BuildControls(QWidget* central);
    void BuildLists(QWidget* central);
    void BuildMenus();
    template<class Widget>
    Widget* Add(QWidget* parent, const char16_t* name, QRect design, Anchor anchor = Anchor::Fixed);
    int SelectedRow(int list) const;
    void ShowListMenu(int list, const QPoint& globalPosition);

    tasks::TaskPool& m_pool;
    Dialogs& m_dialogs;
    const std::string m_searchBase;
    UrlOpener m_openUrl;

    lists::ResultsTable m_singleSiteTable;
    lists::ResultsTable m_multiSiteTable;
    ResultsModel* m_singleSiteModel = nullptr;
    ResultsModel* m_multiSiteModel = nullptr;
    QTableView* m_singleSiteView = nullptr;
    QTableView* m_multiSiteView = nullptr;

    QLineEdit* m_domainBox = nullptr;
    QCheckBox* m_multiSiteBox = nullptr;
    QCheckBox* m_landingBox = nullptr;
    KeywordBox* m_keywordBox = nullptr;
    StatusParts* m_statusLine = nullptr;
    QMenu* m_listMenu = nullptr;
    QAction* m_searchKeywordAction = nullptr;
    QAction* m_openUrlAction = nullptr;
    SiteListWindow* m_siteListWindow = nullptr;
    HistoryWindow* m_historyWindow = nullptr;
    text::Text m_lastRunSite; // the single site, or the first of the list, of the last run
    bool m_lastRunMultiSite = false;

    SharedValue<text::Text> m_domain;
    SharedValue<bool> m_landing;
    std::vector<Placed> m_placed;
    QSize m_designSize;

    QPushButton* m_startButton = nullptr;
    QString m_exportFileName; // the file of the last export, offered again
    ProxySettings m_proxies;
    QString m_proxyNote; // after the status text during a run with proxies
    QString m_proxyCounts; // "代理可用 3/4", the part of the note during a run
    bool m_noUsableProxy = false; // every proxy of the run is failing
    QLabel* m_statusLabel = nullptr;
    QString m_historyProblemAfterRun; // told during a run, shown at its end
    bool m_closed = false;            // the window was closed: no more message boxes
    QComboBox* m_threadBox = nullptr;
    QLineEdit* m_intervalBox = nullptr;
    QCheckBox* m_smartWaitBox = nullptr;
    QLineEdit* m_smartEveryBox = nullptr;
    QLineEdit* m_smartMinutesBox = nullptr;
    QCheckBox* m_backOffBox = nullptr;
    QLineEdit* m_backOffMinutesBox = nullptr;
    QTimer* m_backOffCountdown = nullptr; // redraws the back-off's status each second
    QDeadlineTimer m_backOffEnd;
    run::EventLoopWaits m_waits;
    // Stores opened by the shared store dialog: the one in use last; the earlier ones stay until
    // the window goes, since a history window or a run's records may still hold them.
    std::vector<std::unique_ptr<history::HistoryStore>> m_ownStores;
    std::unique_ptr<history::OpenedHistory> m_historyAfterRun; // chosen during a run
    tasks::JobThread* m_storeOpener = nullptr;
    // Between the run and this window: records every run, passes every event on.
    run::RunHistory m_history{*this, *this};
    run::QueryRun m_run{m_history, m_history, m_pool, m_waits, this};
    // The shared queue: its address, the check box, and the run being followed there (its rows are
    // recorded in the shared history by the workers, not here).
    std::string m_sharedQueueAddress;
    QCheckBox* m_queueBox = nullptr;
    worker::QueuedRun* m_queuedRun = nullptr;
    void StartQueuedRun(const run::RunPlan& plan);
};

} // namespace pellorin::ui
