#pragma once

#include "ui/ProxySettings.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace pellorin::tasks {
class JobThread;
}

namespace pellorin::ui {

class Dialogs;

// "代理设置": the proxy list in a box, one a line, a check box to use it, and a button that
// tries every proxy against the engine's address. OK accepts the dialog with its settings;
// a line that is not a proxy is named then, and kept as typed.
class ProxyWindow final : public QDialog {
    Q_OBJECT

public:
    ProxyWindow(QWidget* owner, Dialogs& dialogs, std::string searchBase, const ProxySettings& settings);
    ~ProxyWindow() override;

    ProxySettings Settings() const;

    // Tries every proxy of the box on a thread of its own; each result is added to the result
    // box as it comes, the address masked. A test under way is given up first, and so is one
    // under way when the dialog closes.
    void TestEveryProxy();
    // Whether a test is under way.
    bool Testing() const;

Q_SIGNALS:
    // A test has told its last result.
    void TestFinished();

private:
    void Confirm();
    void AddResult(const QString& line);

    Dialogs& m_dialogs;
    const std::string m_searchBase;
    QPlainTextEdit* m_box = nullptr;
    QCheckBox* m_enabled = nullptr;
    QPushButton* m_testButton = nullptr;
    QPlainTextEdit* m_results = nullptr;
    tasks::JobThread* m_tester; // its results reach this thread through it, in order
};

} // namespace pellorin::ui
