/*
 * Runs the proxy settings dialog: the list box, the box that turns the list on and off, a test of
 * every proxy, and a check of the list on OK. TestEveryProxy parses the box's text and writes each
 * bad line at once. It then starts a job on its own thread that tries the proxies one after
 * another and posts one result line per proxy back to the result box. The job thread is abandoned
 * when a new test starts, when the dialog finishes and when the dialog is destroyed. The end of
 * the job raises TestFinished. Confirm warns about lines that are not proxies but accepts
 * regardless. Settings reads the controls as they stand.
 */
#include "ui/ProxyWindow.h"

#include "proxy/ProxyList.h"
#include "query/FetchPageText.h"
#include "query/PageStatus.h"
#include "tasks/JobThread.h"
#include "ui/Dialogs.h"
#include "ui/FailureTexts.h"
#include "ui/ProxyListTexts.h"
#include "web/WebAccess.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellorin::ui {

namespace {

// One proxy tried against the engine's address: a line for the result box, the address masked.
QString TryProxy(const proxy::ProxyAddress& address, const std::string& searchBase, tasks::CancelToken* cancel)
{
    // noRedirect keeps the test to the engine's own first answer. The connect and total timeouts
    // are 10 s and 20 s. The job's cancel token is handed to the request, so a cancelled job can
    // end the request.
    web::WebRequest request;
    request.url = searchBase + "/";
    request.proxy = address.CurlUrl();
    request.noRedirect = true;
    request.cancel = cancel;
    request.connectTimeout = std::chrono::seconds(10);
    request.timeout = std::chrono::seconds(20);
    web::WebAccess(request);
    const QString shown = QString::fromStdString(address.Masked());
    // The three outcomes are checked in this order. A failure of the proxy itself comes first.
    // Next, no headers means nothing came back through the proxy, and the request's error gives
    // the reason. Otherwise the proxy counts as usable, with the first 12 characters of the
    // headers as proof, for example "HTTP/1.1 200".
    if (const std::string failure = query::ProxyFailureOf(request); !failure.empty())
        return shown + QStringLiteral(u"  不可用：") + ProxyFailureText(failure);
    if (request.rawHeaders.empty())
        return shown + QStringLiteral(u"  不可用：无法经它连到搜索引擎（") +
            FailureReasonText(query::FailureReasonOf(request.error)) + u'）';
    return shown + QStringLiteral(u"  可用（") + QString::fromLatin1(request.rawHeaders.substr(0, 12)) +
        QStringLiteral(u"）");
}

} // namespace

ProxyWindow::ProxyWindow(QWidget* owner, Dialogs& dialogs, std::string searchBase, const ProxySettings& settings)
    : QDialog(owner)
    , m_dialogs(dialogs)
    , m_searchBase(std::move(searchBase))
    , m_tester(new tasks::JobThread(this))
{
    setWindowTitle(QStringLiteral(u"代理设置"));
    auto* layout = new QVBoxLayout(this);

    m_enabled = new QCheckBox(QStringLiteral(u"使用代理（每次搜索轮流使用下一个可用的代理）"), this);
    m_enabled->setObjectName(QStringLiteral(u"选择框_使用代理"));
    m_enabled->setChecked(settings.enabled);
    layout->addWidget(m_enabled);

    auto* caption = new QLabel(QStringLiteral(u"代理列表（一行一个：http://、https://、socks5:// 或 socks5h://"
                                              u"[用户名:密码@]主机:端口）"),
        this);
    caption->setWordWrap(true);
    layout->addWidget(caption);

    m_box = new QPlainTextEdit(settings.list, this);
    m_box->setObjectName(QStringLiteral(u"编辑框_代理列表"));
    m_box->setLineWrapMode(QPlainTextEdit::NoWrap); // one proxy a line
    m_box->setTabChangesFocus(true);
    m_box->setToolTip(QStringLiteral(u"列表按输入的原样保存在本机的设置文件中，密码也一样；"
                                     u"运行状态、消息和导出中的代理地址都不显示密码。以 # 开头的行是注释。"));
    caption->setBuddy(m_box);
    m_box->setAccessibleName(caption->text());
    layout->addWidget(m_box, 2);

    m_testButton = new QPushButton(QStringLiteral(u"测试全部代理"), this);
    m_testButton->setObjectName(QStringLiteral(u"按钮_测试代理"));
    m_testButton->setToolTip(QStringLiteral(u"经每个代理向搜索引擎的地址发一次请求"));
    layout->addWidget(m_testButton);

    m_results = new QPlainTextEdit(this);
    m_results->setObjectName(QStringLiteral(u"编辑框_测试结果"));
    m_results->setReadOnly(true);
    m_results->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_results, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral(u"确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral(u"按钮_确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral(u"取消"));
    layout->addWidget(buttons);
    resize(520, 420);

    connect(m_testButton, &QPushButton::clicked, this, &ProxyWindow::TestEveryProxy);
    // OK goes through Confirm rather than straight to accept, so that bad lines are reported
    // first.
    connect(buttons, &QDialogButtonBox::accepted, this, &ProxyWindow::Confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A closed dialog has no one to tell the results to: its requests end at once.
    connect(this, &QDialog::finished, m_tester, &tasks::JobThread::Abandon);
    // TestFinished follows the job thread's end. When no job is started, it is emitted directly
    // instead.
    connect(m_tester, &tasks::JobThread::Ended, this, &ProxyWindow::TestFinished);
}

ProxyWindow::~ProxyWindow()
{
    m_tester->Abandon(); // before the widgets its results go to are gone
}

bool ProxyWindow::Testing() const
{
    return m_tester->IsBusy();
}

ProxySettings ProxyWindow::Settings() const
{
    // The result is built from the controls at the time of the call, edits included, not from the
    // settings the dialog was opened with.
    return ProxySettings{m_box->toPlainText(), m_enabled->isChecked()};
}

void ProxyWindow::AddResult(const QString& line)
{
    m_results->appendPlainText(line);
}

void ProxyWindow::TestEveryProxy()
{
    // An earlier test is abandoned before the box is cleared, so its remaining lines do not mix
    // into this test's results.
    m_tester->Abandon();
    m_results->clear();
    // The text is parsed as UTF-8, the same way ProxySettings::Proxies parses it. Every problem
    // line is listed with its line number before any proxy is tried.
    const proxy::ProxyList list = proxy::ParseProxyList(m_box->toPlainText().toUtf8().toStdString());
    for (const proxy::ProxyListProblem& problem : list.problems)
        AddResult(QStringLiteral(u"第 %1 行不是代理：").arg(problem.line) + AddressProblemText(problem.problem));
    // With nothing to try, no job starts, so the end signal is raised here to finish the test the
    // same way.
    if (list.proxies.empty()) {
        AddResult(QStringLiteral(u"没有可测试的代理"));
        Q_EMIT TestFinished();
        return;
    }
    // The proxies and the engine's base address are captured by value, so the job does not read
    // the dialog's members from its own thread.
    m_tester->Start([this, proxies = list.proxies, base = m_searchBase](
                        tasks::CancelToken& cancel, const tasks::JobThread::Post& post) {
        for (const proxy::ProxyAddress& address : proxies) {
            // The token is checked before each proxy, so an abandoned test stops between proxies.
            // A request already under way ends through the same token.
            if (cancel.IsCancelled())
                return;
            // TryProxy runs in the job. Only the finished line is handed to post, which passes it
            // to AddResult.
            post([this, line = TryProxy(address, base, &cancel)] { AddResult(line); });
        }
    });
}

void ProxyWindow::Confirm()
{
    const ProxySettings settings = Settings();
    // The list is parsed again as it stands at OK. Problems only warn and never stop accept, so
    // lines that are not proxies stay in the kept text.
    const proxy::ProxyList list = proxy::ParseProxyList(settings.list.toUtf8().toStdString());
    if (!list.problems.empty()) {
        QString text = QStringLiteral(u"以下行不是代理，运行时会跳过（列表按原样保存）：");
        for (const proxy::ProxyListProblem& problem : list.problems)
            text += QStringLiteral(u"\n第 %1 行：").arg(problem.line) + AddressProblemText(problem.problem);
        // A single message lists every bad line, each one after its line number.
        m_dialogs.Message(text, MessageButtons::Ok);
    }
    accept();
}

} // namespace pellorin::ui
