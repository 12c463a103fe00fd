#pragma once

#include <QPlainTextEdit>

namespace pellorin::ui {

// The keyword box: a plain text box, one keyword a line, built to hold a paste of a hundred
// thousand lines in a few megabytes.
//
// Two things would otherwise cost more than the keywords themselves: a change of the viewport's
// width lays out every line again, leaving each a text layout of its own (the vertical scroll
// bar appearing with the first long paste is such a change, so it is always shown); and the
// undo history of a large paste records each line. A paste or drop of kLargePasteLines lines
// or more is therefore not recorded, and it clears the history before it: the
// text box keeps the undo of ordinary editing.
//
// A line of millions of characters (a document pasted without its line breaks) costs the
// text box seconds at every repaint and keystroke, and is no keyword: a paste or drop with a
// line longer than kLongestLine is refused whole, and LongLineRefused tells the window.
class KeywordBox : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kLargePasteLines = 1000;
    static constexpr qsizetype kLongestLine = 10'000;

    explicit KeywordBox(QWidget* parent = nullptr);

Q_SIGNALS:
    // A paste or drop was refused; longestLine is the length of its longest line.
    void LongLineRefused(qsizetype longestLine);

protected:
    void insertFromMimeData(const QMimeData* source) override;
};

} // namespace pellorin::ui
