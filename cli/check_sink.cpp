#include "check_sink.h"

#include "encoding.h"
#include "list_check.h"

namespace kawarin::cli {
namespace {

class DiscardChanges : public Substitution::ChangeSink {
public:
    void lineChanged(size_t, size_t, std::string_view) override {}
};

}  // namespace

// Each probe replaces a replacement by itself. Under the rule that stops a line after one
// replacement at the same place, so it counts each line that holds the text once, changes
// nothing, and all probes run in one pass of the engine.
CheckSink::CheckSink(const Substitution& substitution, const TextForm& form, std::vector<uint64_t>& linesHolding,
                     std::mutex& guard)
    : form_(form), linesHolding_(linesHolding), guard_(guard)
{
    std::vector<std::string> texts;
    for (size_t pair = 0; pair < substitution.pairCount(); ++pair)
        if (replacementHoldsSearch(substitution.search(pair), substitution.replacement(pair))) {
            watched_.push_back(pair);
            texts.push_back(substitution.replacement(pair));
        }
    probes_ = std::make_unique<Substitution>(texts, texts, form.charset());
    workspace_ = std::make_unique<Workspace>(*probes_);
}

CheckSink::~CheckSink() = default;

void CheckSink::chunk(std::string_view before, const ChunkEdits&)
{
    if (watched_.empty())
        return;
    DiscardChanges discard;
    if (form_.isUtf16())
        probes_->substituteText(decodeAs(before, *form_.encoding), discard, *workspace_);
    else
        probes_->substituteText(before, discard, *workspace_);
}

void CheckSink::end(bool)
{
    const std::vector<uint64_t>& counts = workspace_->replacementCounts();
    const std::lock_guard lock(guard_);
    for (size_t probe = 0; probe < watched_.size() && probe < counts.size(); ++probe)
        if (watched_[probe] < linesHolding_.size())
            linesHolding_[watched_[probe]] += counts[probe];
}

}  // namespace kawarin::cli
