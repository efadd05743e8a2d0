#include "check_command.h"

#include <cstdio>

#include "check_report.h"
#include "list_check.h"
#include "runner.h"

namespace kawarin::cli {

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
    if (!options.files.empty()) {
        Runner runner(working, voice, std::move(lists));
        status = runner.run();
        // Counts from only some of the texts would call pairs dead that the others use.
        if (status == 0)
            facts = TextFacts{runner.replacementCounts(), runner.linesHoldingReplacement()};
    }
    const std::vector<Finding> findings = checkLists(searches, replacements, facts ? &*facts : nullptr);
    const std::vector<uint64_t>* counts = facts && options.stats ? &facts->replacements : nullptr;
    const ReportWriter write = [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); };
    if (options.json)
        findingsJson(findings, checked, voice.language, counts, write);
    else
        describeFindings(findings, checked, voice, write);
    if (status != 0)
        return status;
    return findings.empty() ? 0 : 3;
}

}  // namespace kawarin::cli
