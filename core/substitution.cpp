// Interim straightforward engine; the fast one replaces it.
#include "substitution.h"

namespace kawarin {

struct Substitution::Engine {};
struct Workspace::State { std::vector<uint64_t> counts; };

namespace {
size_t findAt(const std::string& t, const std::string& s, size_t from, Charset cs)
{
    if (s.empty())
        return std::string::npos;
    for (size_t q = t.find(s, from); q != std::string::npos; q = t.find(s, q + 1))
        if (isCharBoundary(t, q, cs) && isCharBoundary(t, q + s.size(), cs))
            return q;
    return std::string::npos;
}

uint64_t applyPair(std::string& t, const std::string& s, const std::string& r, Charset cs)
{
    uint64_t n = 0;
    size_t last = std::string::npos;
    for (;;) {
        size_t q = findAt(t, s, 0, cs);
        if (q == std::string::npos || (last != std::string::npos && q <= last))
            return n;
        if (last != std::string::npos && q + s.size() <= last + r.size()) {
            for (size_t from = last + r.size(); (q = findAt(t, s, from, cs)) != std::string::npos; from = q + r.size(), ++n)
                t.replace(q, s.size(), r);
            return n;
        }
        t.replace(q, s.size(), r);
        last = q;
        ++n;
    }
}
}  // namespace

Substitution::Substitution(std::vector<std::string> searches, std::vector<std::string> replacements, Charset charset)
    : searches_(std::move(searches)), replacements_(std::move(replacements)), charset_(charset)
{
    const size_t n = std::min(searches_.size(), replacements_.size());
    searches_.resize(n);
    replacements_.resize(n);
}
Substitution::~Substitution() = default;
Substitution::Substitution(Substitution&&) noexcept = default;
Substitution& Substitution::operator=(Substitution&&) noexcept = default;

bool Substitution::substituteLine(std::string_view line, std::string& out, Workspace& work) const
{
    std::string t(line);
    uint64_t total = 0;
    for (size_t i = 0; i < searches_.size(); ++i) {
        const uint64_t n = applyPair(t, searches_[i], replacements_[i], charset_);
        work.state().counts[i] += n;
        total += n;
    }
    if (total == 0)
        return false;
    out = std::move(t);
    return true;
}

void Substitution::substituteText(std::string_view text, std::string& out, Workspace& work) const
{
    size_t start = 0;
    std::string line;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (substituteLine(text.substr(start, end - start), line, work))
            out += line;
        else
            out += text.substr(start, end - start);
        size_t next = end;
        if (next < text.size())
            next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
        out += text.substr(end, next - end);
        start = next;
    }
}

Workspace::Workspace(const Substitution& substitution) : state_(std::make_unique<State>())
{
    state_->counts.assign(substitution.pairCount(), 0);
}
Workspace::~Workspace() = default;
const std::vector<uint64_t>& Workspace::replacementCounts() const { return state_->counts; }
void Workspace::resetCounts() { std::fill(state_->counts.begin(), state_->counts.end(), 0); }

void SubstituteLines(LineList& MainLines, const LineList& SearchLines, const LineList& ReplaceLines, Charset charset)
{
    const int pairs = std::min(SearchLines.count(), ReplaceLines.count());
    std::vector<std::string> searches, replacements;
    for (int i = 0; i < pairs; ++i) {
        searches.push_back(SearchLines.line(i));
        replacements.push_back(ReplaceLines.line(i));
    }
    const Substitution substitution(std::move(searches), std::move(replacements), charset);
    Workspace work(substitution);
    std::string changed;
    for (int j = 0; j < MainLines.count(); ++j)
        if (substitution.substituteLine(MainLines.line(j), changed, work))
            MainLines.setLine(j, changed);
}

}  // namespace kawarin
