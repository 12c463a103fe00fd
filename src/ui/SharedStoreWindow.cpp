/*
 * Checks whether a PostgreSQL address can hold the rank history, and runs that check for the
 * dialog on its JobThread. SharedStoreProblem checks the address's form, then opens a connection,
 * then opens the store. Each step turns its failure into the window's words. The dialog starts the
 * check from its test button and posts the resulting text back to its label. The test is abandoned
 * when the dialog finishes or is destroyed. Address() maps the masked text in the field back to
 * the saved address.
 */
#include "ui/SharedStoreWindow.h"

#include "history/HistoryError.h"
#include "postgres/PgConnection.h"
#include "shared/PostgresHistoryStore.h"
#include "tasks/JobThread.h"
#include "ui/SharedStoreSettings.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pellorin::ui {

QString SharedStoreProblem(const std::string& address)
{
    // The form check comes first, so an address of another scheme never reaches the network.
    if (!postgres::IsPostgresUrl(address))
        return QStringLiteral(u"不是 PostgreSQL 地址：应以 postgresql:// 开头");
    // The server's own words follow ours: they name the host, the user or the database at fault.
    const auto detail = [](const char* what) -> QString { return QStringLiteral(u"（") + QString::fromLocal8Bit(what) + u'）'; };
    // The probe connection closes at the end of this block; only whether it could be opened
    // matters here.
    try {
        postgres::PgConnection probe(address, "pellorin-test");
    } catch (const postgres::PgError& error) {
        switch (error.kind()) {
        case postgres::PgError::Kind::BadUrl:
            return QStringLiteral(u"地址格式不对") + detail(error.what());
        case postgres::PgError::Kind::Login:
            return QStringLiteral(u"服务器拒绝登录：用户名或密码不对") + detail(error.what());
        // Any other kind of error is reported as an unreachable server or a missing database.
        default:
            return QStringLiteral(u"连不上服务器，或没有这个数据库") + detail(error.what());
        }
    }
    // This is reached only once a connection succeeded, so errors here concern the tables, not the
    // login.
    try {
        shared::PostgresHistoryStore store(address); // makes or upgrades the tables, as a run would
    } catch (const history::HistoryError& error) {
        if (error.kind() == history::HistoryError::Kind::Newer)
            return QStringLiteral(u"数据库中的排名历史由更新版本的程序写入，本程序不能使用");
        return QStringLiteral(u"无法使用排名历史的数据表") + detail(error.what());
    }
    // Empty means usable; TestConnection turns it into "连接成功".
    return {};
}

SharedStoreWindow::SharedStoreWindow(QWidget* owner, const QString& savedAddress)
    : QDialog(owner)
    , m_saved(savedAddress)
    , m_tester(new tasks::JobThread(this))
{
    setWindowTitle(QStringLiteral(u"共享数据库"));
    auto* layout = new QVBoxLayout(this);

    auto* caption = new QLabel(QStringLiteral(u"团队共用的排名历史所在的 PostgreSQL 数据库地址"
                                              u"（postgresql://用户名:密码@主机:端口/数据库）；留空则使用本机的历史文件"),
        this);
    caption->setWordWrap(true);
    layout->addWidget(caption);

    // The field starts with the masked form; Address() compares against that same form to detect
    // an untouched field.
    m_field = new QLineEdit(MaskedStoreAddress(savedAddress), this);
    m_field->setObjectName(QStringLiteral(u"编辑框_数据库地址"));
    m_field->setToolTip(QStringLiteral(u"地址按原样保存在本机的设置文件中（只有本用户可读）；保存后密码显示为 ***，"
                                       u"不改动则沿用已保存的密码。"));
    caption->setBuddy(m_field);
    m_field->setAccessibleName(caption->text());
    layout->addWidget(m_field);

    m_testButton = new QPushButton(QStringLiteral(u"测试连接"), this);
    m_testButton->setObjectName(QStringLiteral(u"按钮_测试连接"));
    layout->addWidget(m_testButton);

    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral(u"标签_测试结果"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_result);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral(u"确定"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral(u"按钮_确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral(u"取消"));
    layout->addWidget(buttons);
    resize(520, 200);

    connect(m_testButton, &QPushButton::clicked, this, &SharedStoreWindow::TestConnection);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Closing by OK, cancel or the window frame gives up a test still running.
    connect(this, &QDialog::finished, m_tester, &tasks::JobThread::Abandon);
    // TestFinished is relayed from the job's end, so whoever waits on it sees the label already
    // set.
    connect(m_tester, &tasks::JobThread::Ended, this, &SharedStoreWindow::TestFinished);
}

SharedStoreWindow::~SharedStoreWindow()
{
    m_tester->Abandon(); // before the label its result goes to is gone
}

QString SharedStoreWindow::Address() const
{
    const QString shown = m_field->text().trimmed();
    // If the saved address was non-empty and the field still shows exactly its masked form, the
    // saved address is returned, password included. After any edit, the typed text is returned
    // instead.
    if (!m_saved.isEmpty() && shown == MaskedStoreAddress(m_saved))
        return m_saved;
    return shown;
}

bool SharedStoreWindow::Testing() const
{
    return m_tester->IsBusy();
}

QString SharedStoreWindow::TestResult() const
{
    return m_result->text();
}

void SharedStoreWindow::TestConnection()
{
    // An earlier test is abandoned first, so its late result cannot overwrite this one's label.
    m_tester->Abandon();
    const QString address = Address();
    // No job runs for an empty address, so TestFinished is emitted here directly.
    if (address.isEmpty()) {
        m_result->setText(QStringLiteral(u"没有地址：排名历史记在本机的历史文件中"));
        Q_EMIT TestFinished();
        return;
    }
    m_result->setText(QStringLiteral(u"正在连接…"));
    // The address is captured as a std::string, so the job thread never reads the widget.
    m_tester->Start([this, address = address.toStdString()](tasks::CancelToken&, const tasks::JobThread::Post& post) {
        const QString problem = SharedStoreProblem(address);
        // Only the posted call touches the label; the check itself runs on the job thread.
        post([this, problem] {
            m_result->setText(problem.isEmpty() ? QStringLiteral(u"连接成功") : QStringLiteral(u"连接失败：") + problem);
        });
    });
}

} // namespace pellorin::ui
