#include "memo_text.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kawarin::platform {
namespace {

// A block is closed behind the line that brings it to this many characters, breaks included:
// 32 MiB of line breaks make 32,768 blocks (set in 0.7 s), and a line of that length or more
// stays a block of its own, as every line was before.
constexpr qsizetype blockSize = 1024;

struct Grouping {
    std::vector<int> lines;    // lines of each block
    std::vector<int> literal;  // the blocks that hold a line with U+2028 of its own
};

// Turns the "\n" inside each group of lines into U+2028, in place. A line with U+2028 of its
// own is alone in its block.
Grouping group(QString& text)
{
    Grouping grouping;
    QChar* const data = text.data();
    const qsizetype size = text.size();
    const auto lineEnd = [&](qsizetype from) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        return end < 0 ? size : end;
    };
    const auto separatorFrom = [&](qsizetype from) {
        const qsizetype at = text.indexOf(QChar::LineSeparator, from);
        return at < 0 ? size : at;
    };
    qsizetype separator = separatorFrom(0);  // the next U+2028 of the text's own
    qsizetype end = lineEnd(0), blockStart = 0;
    bool literal = separator < end;
    int lines = 0;
    for (;;) {
        ++lines;
        if (literal)
            grouping.literal.push_back(static_cast<int>(grouping.lines.size()));
        if (end == size)
            break;
        const qsizetype nextStart = end + 1, nextEnd = lineEnd(nextStart);
        if (separator < nextStart)
            separator = separatorFrom(nextStart);
        const bool nextLiteral = separator < nextEnd;
        if (literal || nextLiteral || nextStart - blockStart >= blockSize) {
            grouping.lines.push_back(lines);
            lines = 0;
            blockStart = nextStart;
        } else {
            data[end] = QChar::LineSeparator;
        }
        end = nextEnd;
        literal = nextLiteral;
    }
    grouping.lines.push_back(lines);
    return grouping;
}

// Marks the blocks of literal lines, and gives each block that is not laid out yet the count of
// its lines, which a block not wrapped shows: the scroll bar then spans every line at once, as
// it did with one block per line, instead of growing as blocks are laid out.
void describeBlocks(QTextDocument& document, const Grouping& grouping)
{
    auto literal = grouping.literal.begin();
    size_t index = 0;
    for (QTextBlock block = document.begin(); block.isValid() && index < grouping.lines.size();
         block = block.next(), ++index) {
        if (literal != grouping.literal.end() && *literal == static_cast<int>(index)) {
            block.setUserState(literalLineState);
            ++literal;
        }
        // A block laid out with two lines or more shows at least two: only one not laid out
        // counts one.
        if (grouping.lines[index] > 1 && block.lineCount() == 1)
            block.setLineCount(grouping.lines[index]);
    }
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

}  // namespace

void recountBlockLines(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.lineCount() != 1 || block.userState() == literalLineState)
            continue;
        const auto lines = static_cast<int>(block.text().count(QChar::LineSeparator)) + 1;
        if (lines > 1)
            block.setLineCount(lines);
    }
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

namespace {

// Every U+2029 and every U+2028 outside the literal blocks becomes "\n"; `text` starts at the
// document's position `from`.
void breakLines(QString& text, const QTextDocument& document, int from)
{
    const std::vector<int> literal = literalBlocks(document);
    if (literal.empty()) {
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        return;
    }
    std::vector<std::pair<int, int>> kept;  // literal spans, relative to `text`
    for (const int number : literal) {
        const QTextBlock block = document.findBlockByNumber(number);
        kept.emplace_back(block.position() - from, block.position() + block.length() - from);
    }
    QChar* const data = text.data();
    auto span = kept.begin();
    for (int i = 0; i < text.size(); ++i) {
        while (span != kept.end() && span->second <= i)
            ++span;
        if (data[i] == QChar::ParagraphSeparator
            || (data[i] == QChar::LineSeparator && (span == kept.end() || i < span->first)))
            data[i] = QLatin1Char('\n');
    }
}

}  // namespace

void setMemoText(QPlainTextEdit& memo, QString text)
{
    const Grouping grouping = group(text);
    memo.setPlainText(text);
    describeBlocks(*memo.document(), grouping);
}

void setMemoDocumentText(QPlainTextEdit& memo, QString text)
{
    const Grouping grouping = group(text);
    memo.document()->setPlainText(text);
    describeBlocks(*memo.document(), grouping);
}

std::vector<int> literalBlocks(const QTextDocument& document)
{
    std::vector<int> numbers;
    int number = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++number)
        if (block.userState() == literalLineState)
            numbers.push_back(number);
    return numbers;
}

QString memoText(const QPlainTextEdit& memo)
{
    QString text = memo.document()->toRawText();
    breakLines(text, *memo.document(), 0);
    return text;
}

QString memoText(QTextDocument& document, int from, int to)
{
    QTextCursor range(&document);
    range.setPosition(from);
    range.setPosition(to, QTextCursor::KeepAnchor);
    QString text = range.selectedText();
    breakLines(text, document, from);
    return text;
}

}  // namespace kawarin::platform
