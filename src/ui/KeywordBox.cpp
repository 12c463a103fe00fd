#include "ui/KeywordBox.h"

#include <QMimeData>

namespace pellorin::ui {

namespace {

bool HasLineBreaks(const QString& text, int atLeast)
{
    int breaks = 0;
    for (const QChar c : text) {
        if (c == u'\n' && ++breaks >= atLeast)
            return true;
    }
    return false;
}

} // namespace

KeywordBox::KeywordBox(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void KeywordBox::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText() || !HasLineBreaks(source->text(), kLargePasteLines)) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    setUndoRedoEnabled(false);
    QPlainTextEdit::insertFromMimeData(source);
    setUndoRedoEnabled(true);
}

} // namespace pellorin::ui
