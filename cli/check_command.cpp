#include "check_command.h"

#include <exception>

#include "check_report.h"
#include "file_error.h"
#include "list_check.h"
#include "runner.h"
#include "stream_writer.h"

namespace kawarin::cli {
namespace {

/// Writes the findings on standard output, every write checked; true when there are any.
/// Running out of memory for them is said as the check's own failure.
bool writeReport(const Options& options, const Voice& voice, const CheckedLists& checked,
                 const std::optional<TextFacts>& facts)
{
    try {
        const std::vector<Finding> findings =
            checkLists(checked.searches, checked.replacements, facts ? &*facts : nullptr);
        const std::vector<uint64_t>* counts = facts && options.stats ? &facts->replacements : nullptr;
        StreamWriter out = StreamWriter::standardOutput();
        const ReportWriter write = [&out](std::string_view piece) { out.write(piece); };
        if (options.json)
            findingsJson(findings, checked, voice.language, counts, write);
        else
            describeFindings(findings, checked, voice, write);
        out.finish();
        return !findings.empty();
    } catch (...) {
        throw currentFailure("--check");
    }
}

}  // namespace

int runCheck(const Options& options, const Voice& voice, PairLists lists)
{
    const std::vector<std::string> searches = lists.searchTexts(), replacements = lists.replacementTexts();
    const CheckedLists checked{searches, replacements};
    Options working = options;
    working.inPlace = false;  // a check never writes, whatever else was asked
    working.diff = false;
    working.stats = options.stats && !options.json;  // as JSON, the counts join the report
    int status = 0;
    std::optional<TextFacts> facts;
    // A run that fails after working the texts (its statistics on a full standard error) still
    // gets its report; the failure is shown after it.
    std::exception_ptr runFailure;
    if (!options.files.empty()) {
        Runner runner(working, voice, std::move(lists));
        try {
            status = runner.run();
        } catch (...) {
            runFailure = std::current_exception();
            status = 2;
        }
        // Counts from only some of the texts would call pairs dead that the others use.
        if (status == 0)
            facts = TextFacts{runner.replacementCounts(), runner.linesHoldingReplacement()};
    }
    const bool found = writeReport(options, voice, checked, facts);
    if (runFailure)
        std::rethrow_exception(runFailure);
    if (status != 0)
        return status;
    return found ? 3 : 0;
}

}  // namespace kawarin::cli
