#pragma once

#include <vector>

#include <QString>

class QPlainTextEdit;
class QTextDocument;

namespace kawarin::platform {

/// How a memo's text is held in its document. A document spends about 100 bytes and a few
/// microseconds on every block, so a text of millions of short lines (32 MiB of line breaks: 3.5 GB,
/// two minutes) is not set one line per block: the lines of a text set here are grouped into
/// blocks of about 1,000 characters, broken inside a block by U+2028, which the memo shows as a
/// line break. A line that holds U+2028 itself gets a block of its own, marked, so that it stays
/// one line. Everything that reads a memo's lines reads them through this unit: a hard line break is
/// the end of a block or a U+2028 outside a marked block.

/// The user state of a block whose U+2028 are characters of its one line.
inline constexpr int literalLineState = 0x2028;

/// Sets the memo's whole text (lines broken by "\n") as QPlainTextEdit::setPlainText does: the
/// caret at the start, the view at the top, nothing to undo.
void setMemoText(QPlainTextEdit& memo, QString text);

/// Sets the text of the memo's document only; the caret and the view are the caller's.
void setMemoDocumentText(QPlainTextEdit& memo, QString text);

/// Gives every block not laid out the count of its lines again, after a relayout (a new width or
/// font) set each block's count to one.
void recountBlockLines(QTextDocument& document);

/// The numbers of the blocks whose U+2028 are characters of their line, in order.
std::vector<int> literalBlocks(const QTextDocument& document);

/// The memo's whole text, lines joined by "\n", with a final "\n" exactly when the memo's text
/// ends with a line break; every character kept as the memo holds it.
QString memoText(const QPlainTextEdit& memo);

/// The text between the positions `from` and `to` of the document, as memoText gives it.
QString memoText(QTextDocument& document, int from, int to);

/// Calls `visit(start, end)` with the positions in `raw` (a document's raw text, blocks ended by
/// U+2029) of each line, in order, a final empty line included; `literal` as literalBlocks gives it.
template <class Visit>
void forEachMemoLine(const QString& raw, const std::vector<int>& literal, Visit visit)
{
    const QChar* const text = raw.constData();
    const int size = static_cast<int>(raw.size());
    auto nextLiteral = literal.begin();
    int block = 0, start = 0;
    bool inLiteral = nextLiteral != literal.end() && *nextLiteral == 0;
    for (int i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c == QChar::ParagraphSeparator) {
            visit(start, i);
            start = i + 1;
            ++block;
            while (nextLiteral != literal.end() && *nextLiteral < block)
                ++nextLiteral;
            inLiteral = nextLiteral != literal.end() && *nextLiteral == block;
        } else if (c == QChar::LineSeparator && !inLiteral) {
            visit(start, i);
            start = i + 1;
        }
    }
    visit(start, size);
}

}  // namespace kawarin::platform
