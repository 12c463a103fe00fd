// The keyword box keeps the undo of ordinary editing, and takes a large paste whole without
// recording it.
#include "ui/KeywordBox.h"

#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

namespace pellorin::ui {
namespace {

QString Lines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("关键词 %1\n").arg(i);
    return text;
}

struct PasteCase {
    const char* name;
    int existingLines;
    int pastedLines;
    bool undoable;
};

class KeywordBoxPaste : public testing::TestWithParam<PasteCase> { };

TEST_P(KeywordBoxPaste, LandsWholeAndIsUndoneOnlyWhenSmall)
{
    const PasteCase& c = GetParam();
    KeywordBox box;
    box.setPlainText(Lines(c.existingLines));
    box.moveCursor(QTextCursor::End);
    const QString before = box.toPlainText();

    QApplication::clipboard()->setText(Lines(c.pastedLines));
    box.paste();
    QApplication::clipboard()->clear();
    EXPECT_EQ(box.toPlainText(), before + Lines(c.pastedLines));

    box.undo();
    EXPECT_EQ(box.toPlainText(), c.undoable ? before : before + Lines(c.pastedLines));

    // Whatever the paste did, typing afterwards can be undone.
    box.moveCursor(QTextCursor::End);
    const QString pasted = box.toPlainText();
    box.insertPlainText(QStringLiteral("新"));
    box.undo();
    EXPECT_EQ(box.toPlainText(), pasted);
}

INSTANTIATE_TEST_SUITE_P(Pastes, KeywordBoxPaste,
    testing::Values(PasteCase{"SmallIntoEmpty", 0, 3, true},
        PasteCase{"LimitIntoText", 5, KeywordBox::kLargePasteLines - 1, true},
        PasteCase{"LargeIntoText", 5, KeywordBox::kLargePasteLines, false}, PasteCase{"VeryLarge", 0, 20'000, false}),
    [](const auto& testCase) { return testCase.param.name; });

} // namespace
} // namespace pellorin::ui
