#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "substitution.h"
#include "text_form.h"
#include "text_sinks.h"

namespace kawarin::cli {

/// For --check: writes nothing, and counts, for each pair whose replacement holds its search
/// text, the lines of the text that already hold the replacement.
class CheckSink : public TextSink {
public:
    /// `substitution` holds the pairs as the text is worked; the counts are added to
    /// `linesHolding`, one per pair, under `guard`.
    CheckSink(const Substitution& substitution, const TextForm& form, std::vector<uint64_t>& linesHolding,
              std::mutex& guard);
    ~CheckSink() override;

    void begin(std::string_view) override {}
    void chunk(std::string_view before, const ChunkEdits& after) override;
    void end(bool changed) override;

private:
    TextForm form_;
    std::vector<uint64_t>& linesHolding_;
    std::mutex& guard_;
    std::vector<size_t> watched_;  ///< the pair of each probe
    std::unique_ptr<Substitution> probes_;
    std::unique_ptr<Workspace> workspace_;
};

}  // namespace kawarin::cli
