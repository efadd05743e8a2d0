#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QString>

#include "line_list.h"
#include "memo_text.h"

class QPlainTextEdit;

namespace kawarin::platform {

/// A memo's lines as a LineList, counted as a memo counts them: one line per typed line (a
/// wrapped row is not a line of its own), a final empty line not counted, an empty memo 0 lines.
/// The lines are read once (as memo_text.h lays them out); stored lines are kept until commit()
/// writes them into the memo in one edit, which gives the same text as storing each at once.
class MemoLines : public kawarin::LineList {
public:
    /// How commit() writes: line by line, or the whole text in one insertion, which is quicker
    /// once many lines changed (the memo's caret, scroll position and history end the same).
    enum class Writing { Quickest, EachLine, Whole };

    explicit MemoLines(QPlainTextEdit& memo);

    int count() const override;
    /// The text of line `index` in UTF-8, without its line break.
    std::string line(int index) const override;
    void setLine(int index, const std::string& text) override;

    /// Writes the stored lines into the memo, each replacing only that line's text, and puts the
    /// caret behind the line stored last. The edit cannot be undone.
    void commit(Writing writing = Writing::Quickest);

private:
    int writeEachLine() const;
    int writeWhole() const;

    QPlainTextEdit& memo_;
    // The text as read, in UTF-8, and where each line starts in it: eight bytes a line (a string
    // each cost 32, a gigabyte for 32 MiB of line breaks).
    QByteArray text_;
    std::vector<size_t> starts_;
    bool finalBreak_ = false;
    std::vector<bool> stored_;
    std::unordered_map<size_t, std::string> changed_;
    int lastStored_ = -1;
};

}  // namespace kawarin::platform
