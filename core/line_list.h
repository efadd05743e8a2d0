#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kawarin {

/// A numbered list of lines that the engine reads and rewrites in place (a memo's lines, a file's lines).
class LineList {
public:
    virtual ~LineList() = default;
    virtual int count() const = 0;
    /// The text of line `index`, without its line break.
    virtual std::string line(int index) const = 0;
    /// Replaces the text of line `index` only; its line break stays.
    virtual void setLine(int index, const std::string& text) = 0;
};

/// A LineList held in memory.
class VectorLineList : public LineList {
public:
    VectorLineList() = default;
    explicit VectorLineList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    int count() const override { return static_cast<int>(lines_.size()); }
    std::string line(int index) const override { return lines_[static_cast<size_t>(index)]; }
    void setLine(int index, const std::string& text) override { lines_[static_cast<size_t>(index)] = text; }

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace kawarin
