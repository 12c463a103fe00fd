/*
 * Handles text pasted or dropped into the keyword box. Text with a line longer than kLongestLine
 * is refused whole and reported through LongLineRefused. Other text goes to the base class, and
 * when it has kLargePasteLines line breaks or more, undo is switched off around the insert.
 */
#include "ui/KeywordBox.h"

#include <QMimeData>

#include <algorithm>

namespace pellorin::ui {

namespace {

// Counts LF only, and returns as soon as atLeast breaks are seen, so a huge paste is not scanned
// to its end.
bool HasLineBreaks(const QString& text, int atLeast)
{
    int breaks = 0;
    for (const QChar c : text) {
        if (c == u'\n' && ++breaks >= atLeast)
            return true;
    }
    return false;
}

// Both CR and LF end a line, and the end of the text closes the last one. For example, "ab\r\ncde"
// gives lengths 2, 0 and 3, so the result is 3.
qsizetype LongestLine(const QString& text)
{
    qsizetype longest = 0;
    qsizetype begin = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == u'\n' || text[at] == u'\r') {
            longest = std::max(longest, at - begin);
            begin = at + 1;
        }
    }
    return longest;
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
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    if (const qsizetype longest = LongestLine(text); longest > kLongestLine) {
        Q_EMIT LongLineRefused(longest);
        return;
    }
    if (!HasLineBreaks(text, kLargePasteLines)) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Turning undo off clears the document's undo stack and records nothing, so the paste cannot
    // be undone. Turning it back on restores undo for later edits.
    setUndoRedoEnabled(false);
    QPlainTextEdit::insertFromMimeData(source);
    setUndoRedoEnabled(true);
}

} // namespace pellorin::ui
