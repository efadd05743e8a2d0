#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "file_error.h"
#include "options.h"
#include "pair_lists.h"
#include "substitution.h"
#include "text_form.h"

namespace kawarin::cli {

/// Works every main text of one command line with the pairs of its lists.
class Runner {
public:
    Runner(const Options& options, Language language, Encoding terminal, PairLists lists);

    /// Works each file in turn, reporting failures on standard error; returns the exit status.
    int run();

private:
    void workFile(const std::string& name);
    const Substitution& substitutionFor(const TextForm& form, const std::string& name);
    void printStats() const;
    void report(const FileError& error) const;

    const Options& options_;
    Language language_;
    Encoding terminal_;
    PairLists lists_;
    unsigned threads_;
    /// Pairs converted into each encoding met so far (keyed by encoding, -1 for bytes).
    std::map<int, std::unique_ptr<Substitution>> substitutions_;
    std::vector<uint64_t> counts_;
};

}  // namespace kawarin::cli
