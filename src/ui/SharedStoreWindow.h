#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pellorin::tasks {
class JobThread;
}

namespace pellorin::ui {

// "共享数据库": the address of the rank history a team shares on a PostgreSQL server, a button
// that tries it on a thread of its own, and OK or cancel. A saved address is shown with its
// password masked; left so, it stands for the saved address, password and all.
class SharedStoreWindow final : public QDialog {
    Q_OBJECT

public:
    SharedStoreWindow(QWidget* owner, const QString& savedAddress);
    ~SharedStoreWindow() override;

    // The address the field stands for: the saved one while its masked form is shown, else as typed
    // (trimmed); empty for the history file of this computer.
    QString Address() const;

    // Connects to the address on a thread of its own and says "连接成功" or why not. A test under way
    // is given up first, and so is one under way when the dialog closes.
    void TestConnection();
    bool Testing() const;
    QString TestResult() const;

Q_SIGNALS:
    void TestFinished();

private:
    const QString m_saved;
    QLineEdit* m_field = nullptr;
    QPushButton* m_testButton = nullptr;
    QLabel* m_result = nullptr;
    tasks::JobThread* m_tester;
};

// Why the shared store at address cannot be used, in the window's words; empty when it can.
// Connects (up to the connect time-out): not for the window thread.
QString SharedStoreProblem(const std::string& address);

} // namespace pellorin::ui
