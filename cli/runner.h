#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "check_report.h"
#include "check_sink.h"
#include "chunk_reader.h"
#include "file_error.h"
#include "file_io.h"
#include "in_place.h"
#include "folder_walk.h"
#include "options.h"
#include "pair_lists.h"
#include "progress.h"
#include "substitution.h"
#include "text_form.h"
#include "text_sinks.h"

namespace kawarin::cli {

/// Places where a test may change the world while a run is under way, at a known moment.
struct RunHooks {
    std::function<void()> afterWalk;  ///< files found, none opened yet
    /// In the commit of a file's new text: before the original is checked, and after.
    std::function<void(const std::string& name)> beforeCheck, beforeRename;
};

/// Works every main text of one command line with the pairs of its lists.
class Runner {
public:
    Runner(const Options& options, Voice voice, PairLists lists);

    void setHooks(RunHooks hooks) { hooks_ = std::move(hooks); }

    /// Works each file in turn, reporting failures on standard error; returns the exit status.
    int run();

    /// Replacements per pair over the texts worked so far.
    const std::vector<uint64_t>& replacementCounts() const { return counts_; }
    /// With --check: per pair, the lines of those texts that already held its replacement.
    std::vector<uint64_t> linesHoldingReplacement() const { return holding_.counts(); }

private:
    /// What became of one file. Refused: skipped, but the user asked for it by name.
    enum class Outcome { Changed, Unchanged, Skipped, Refused, Failed };
    struct Tally {
        size_t changed = 0, unchanged = 0, skipped = 0, refused = 0, failed = 0;
        void add(Outcome outcome);
    };

    Outcome workFile(const FoundFile& file, unsigned threads);
    /// What the chunks of one text are read from and handed to, and how they are worked.
    struct Pass {
        ChunkReader& reader;
        TextSink* output;  ///< none with --check, which has a sink per pass
        Progress& progress;
        unsigned threads;
        bool overlap;
    };
    bool workChunks(const Pass& pass, const Interpretation& reading, const std::string& name);
    std::optional<Interpretation> readingOfRest(ChunkReader& reader, const std::string& name);
    void noteReading(const FoundFile& file, const Interpretation& reading);
    size_t asciiCut(std::string_view part, const Substitution& substitution, Workspace& workspace) const;
    std::optional<Outcome> leftAlone(const FoundFile& file, const InputFile& input, std::string_view sample);
    std::vector<FoundFile> withoutRepeats(std::vector<FoundFile> files) const;
    CommitHooks commitHooks(const std::string& name) const;
    Outcome workGuarded(const FoundFile& file, unsigned threads);
    using FileDone = std::function<void(const FoundFile&, Outcome)>;
    void workInParallel(const std::vector<FoundFile>& files, const FileDone& done);
    void printSummary(const Tally& tally, double seconds) const;
    const Substitution& substitutionFor(const Interpretation& reading, const std::string& name);
    Interpretation settle(const EncodingChoice& choice, std::string_view sample, bool wholeText,
                          const std::string& name);
    FileError ambiguity(const std::vector<Interpretation>& close, const std::string& name) const;
    std::string_view requireValidUtf16(ChunkReader& reader, const InputFile& input, std::string_view sample,
                                       const TextForm& form, const std::string& name);
    void printStats(const Tally& tally, const std::vector<FoundFile>& files) const;
    void report(const FileError& error) const noexcept;

    const Options& options_;
    Voice voice_;
    PairLists lists_;
    /// The list files themselves, which a run never rewrites.
    std::set<FileIdentity> listFiles_;
    RunHooks hooks_;
    /// Whether the pairs leave ASCII lines ASCII, so that they are worked alike in any encoding.
    bool asciiLinesAlike_ = true;
    /// The most bytes a search text has in UTF-8.
    size_t longestSearch_ = 0;
    unsigned threads_;
    /// Pairs converted into each encoding met so far, keyed by the encoding they are worked in
    /// (-1 for bytes) and the one the lists are read in.
    std::map<std::pair<int, int>, std::unique_ptr<Substitution>> substitutions_;
    std::vector<uint64_t> counts_;
    std::array<uint64_t, kStrategies> strategies_{};
    /// How each file worked to its end was read, by its place in the run's list of files.
    std::map<const FoundFile*, TextReadAs> readings_;
    /// Guards the four above when several files are worked at once.
    std::mutex shared_;
    LinesHolding holding_;
};

}  // namespace kawarin::cli
