#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "substitution.h"
#include "text_form.h"
#include "text_sinks.h"

namespace kawarin::cli {

/// For --check: counts, for each pair whose replacement holds its search text, the lines of the
/// texts that already hold the replacement. One per run; files may be worked at once.
class LinesHolding {
public:
    explicit LinesHolding(size_t pairs) : counts_(pairs, 0) {}

    /// The sink for a text worked with `substitution` (which must outlive this): it writes
    /// nothing and adds the text's lines to the counts.
    std::unique_ptr<TextSink> sinkFor(const Substitution& substitution, const TextForm& form);

    /// Lines per pair over the texts whose sinks have ended.
    std::vector<uint64_t> counts() const;

    /// The replacements to look for, as one substitution, and the pair of each.
    struct Probes {
        std::vector<size_t> pairs;
        std::unique_ptr<Substitution> substitution;
    };
    void add(const Probes& probes, const std::vector<uint64_t>& lines);

private:
    const Probes& probesFor(const Substitution& substitution);

    mutable std::mutex mutex_;
    std::map<const Substitution*, Probes> probes_;  ///< built once per encoding met
    std::vector<uint64_t> counts_;
};

}  // namespace kawarin::cli
