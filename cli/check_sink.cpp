#include "check_sink.h"

#include "encoding.h"
#include "list_check.h"

namespace kawarin::cli {
namespace {

class DiscardChanges : public Substitution::ChangeSink {
public:
    void lineChanged(size_t, size_t, std::string_view) override {}
};

/// Writes nothing; runs the probes over each chunk and hands their counts on at the end.
class CheckSink : public TextSink {
public:
    CheckSink(LinesHolding& owner, const LinesHolding::Probes& probes, const TextForm& form)
        : owner_(owner), probes_(probes), form_(form), workspace_(*probes.substitution)
    {
    }

    void begin(std::string_view) override {}

    void chunk(std::string_view before, const ChunkEdits&) override
    {
        if (probes_.pairs.empty())
            return;
        DiscardChanges discard;
        if (form_.isUtf16())
            probes_.substitution->substituteText(decodeAs(before, *form_.encoding), discard, workspace_);
        else
            probes_.substitution->substituteText(before, discard, workspace_);
    }

    void end(bool) override { owner_.add(probes_, workspace_.replacementCounts()); }

private:
    LinesHolding& owner_;
    const LinesHolding::Probes& probes_;
    TextForm form_;
    Workspace workspace_;
};

}  // namespace

std::unique_ptr<TextSink> LinesHolding::sinkFor(const Substitution& substitution, const TextForm& form)
{
    return std::make_unique<CheckSink>(*this, probesFor(substitution), form);
}

// Each probe replaces a replacement by itself. Under the rule that stops a line after one
// replacement at the same place, so it counts each line that holds the text once, changes
// nothing, and all probes run in one pass of the engine.
const LinesHolding::Probes& LinesHolding::probesFor(const Substitution& substitution)
{
    const std::lock_guard lock(mutex_);
    Probes& probes = probes_[&substitution];
    if (!probes.substitution) {
        std::vector<std::string> texts;
        for (size_t pair = 0; pair < substitution.pairCount(); ++pair)
            if (replacementHoldsSearch(substitution.search(pair), substitution.replacement(pair))) {
                probes.pairs.push_back(pair);
                texts.emplace_back(substitution.replacement(pair));
            }
        probes.substitution = std::make_unique<Substitution>(texts, texts, substitution.charset());
    }
    return probes;
}

void LinesHolding::add(const Probes& probes, const std::vector<uint64_t>& lines)
{
    const std::lock_guard lock(mutex_);
    for (size_t probe = 0; probe < probes.pairs.size() && probe < lines.size(); ++probe)
        if (probes.pairs[probe] < counts_.size())
            counts_[probes.pairs[probe]] += lines[probe];
}

std::vector<uint64_t> LinesHolding::counts() const
{
    const std::lock_guard lock(mutex_);
    return counts_;
}

}  // namespace kawarin::cli
