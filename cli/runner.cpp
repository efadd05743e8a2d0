#include "runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "chunk_pipeline.h"
#include "check_report.h"
#include "chunk_reader.h"
#include "file_io.h"
#include "file_place.h"
#include "in_place.h"
#include "progress.h"
#include "stream_writer.h"
#include "text_sinks.h"
#include "thread_start.h"
#include "utf16_check.h"

namespace kawarin::cli {
namespace {

constexpr size_t sampleSize = size_t{1} << 20;

// Big enough to keep the threads busy between hand-overs, small enough that a chunk is still
// in the cache when it is written out (512 KiB read and wrote 100 MB in 35-45 ms here, 4 MiB in
// 60-65 ms). A few chunks per thread are in flight, so with many threads they shrink to keep
// the whole under a few tens of MB.
size_t chunkSizeFor(unsigned threads)
{
    constexpr size_t largest = size_t{512} << 10, smallest = size_t{128} << 10, budget = size_t{32} << 20;
    return std::clamp(budget / (ChunkPipeline::slotsPerThread * threads), smallest, largest);
}

unsigned threadCount(unsigned requested)
{
    if (requested > 0)
        return requested;
    return std::max(1u, std::thread::hardware_concurrency());
}

ChunkPipeline::Work workFor(const Substitution& substitution, const TextForm& form, const std::string& name)
{
    if (!form.isUtf16())
        return [&substitution](std::string_view in, ChunkEdits& edits, Workspace& workspace) {
            substitution.substituteText(in, edits, workspace);
        };
    // UTF-16 is worked as UTF-8 and the whole chunk, converted back, is its one edit.
    const Encoding encoding = *form.encoding;
    return [&substitution, encoding, name](std::string_view in, ChunkEdits& edits, Workspace& workspace) {
        const std::string text = decodeAs(in, encoding);
        // Decoding must be lossless, or writing back would change bytes nobody replaced.
        if (encodeText(text, encoding) != in)
            throw FileError{Message::InvalidUtf16, {name}};
        std::string worked;
        substitution.substituteText(text, worked, workspace);
        edits.lineChanged(0, in.size(), *encodeText(worked, encoding));
    };
}

std::unique_ptr<TextSink> makeSink(const Options& options, const std::optional<FilePlace>& place, const InputFile& input,
                                   const TextForm& form, CommitHooks hooks)
{
    if (options.diff)
        return std::make_unique<DiffSink>(input.name(), form.isUtf16());
    if (options.inPlace)
        return std::make_unique<InPlaceSink>(*place, input, options.backupSuffix, std::move(hooks));
    return std::make_unique<StandardOutputSink>();
}

// Where readings of a text and its lists are close, each is worked on the whole text: the one
// result they all give is safe, different results are not.
std::optional<std::string> resultOf(const Substitution& substitution, const TextForm& form, std::string_view text)
{
    Workspace workspace(substitution);
    const std::string_view body = text.substr(form.bomSize);
    std::string out;
    if (!form.isUtf16()) {
        substitution.substituteText(body, out, workspace);
        return out;
    }
    substitution.substituteText(decodeAs(body, *form.encoding), out, workspace);
    return encodeText(out, *form.encoding);
}

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether an ASCII line becomes the same bytes in every encoding: no pair that can match it
// (an ASCII search text) puts other bytes in, so no other pair ever matches in it.
bool asciiStaysAscii(const std::vector<std::string>& searches, const std::vector<std::string>& replacements)
{
    for (size_t i = 0; i < searches.size() && i < replacements.size(); ++i)
        if (isAscii(searches[i]) && !isAscii(replacements[i]))
            return false;
    return true;
}

/// Where a text that starts with plain ASCII first holds another byte: a sample from the start
/// of that line, and its offset in the text.
struct Evidence {
    std::string bytes;
    uint64_t offset = 0;
};

Evidence evidenceFromStream(ChunkReader& reader)
{
    Evidence evidence;
    evidence.bytes = reader.readAheadToNonAscii(sampleSize, evidence.offset);
    return evidence;
}

Evidence evidenceAfterAscii(const InputFile& input, std::string_view sample)
{
    std::string block(sampleSize, '\0');
    for (uint64_t at = sample.size();;) {
        const ssize_t got = ::pread(input.fd(), block.data(), block.size(), static_cast<off_t>(at));
        if (got <= 0)
            return {};
        const std::string_view read(block.data(), static_cast<size_t>(got));
        const auto other = std::find_if(read.begin(), read.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (other != read.end()) {
            const size_t lineStart = read.find_last_of("\r\n", static_cast<size_t>(other - read.begin()));
            const size_t from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
            const ssize_t more = ::pread(input.fd(), block.data(), block.size(), static_cast<off_t>(at + from));
            return more > 0 ? Evidence{block.substr(0, static_cast<size_t>(more)), at + from} : Evidence{};
        }
        at += static_cast<uint64_t>(got);
    }
}

// What a named file is, links followed as its rewrite follows them.
std::optional<FileIdentity> identityOfNamed(const std::string& path)
{
    struct stat status {};
    if (path.empty() || path == "-" || ::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

uint64_t sizeOf(const std::string& path)
{
    struct stat status {};
    return path != "-" && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)
        ? static_cast<uint64_t>(status.st_size) : 0;
}

uint64_t totalSize(const std::vector<FoundFile>& files)
{
    uint64_t total = 0;
    for (const FoundFile& file : files)
        total += sizeOf(file.path);
    return total;
}

std::string joinedNames(const std::vector<Encoding>& encodings)
{
    std::string names;
    for (const Encoding encoding : encodings) {
        if (!names.empty())
            names += '/';
        names += encodingName(encoding);
    }
    return names;
}

}  // namespace

Runner::Runner(const Options& options, Voice voice, PairLists lists)
    : options_(options), voice_(voice), lists_(std::move(lists)),
      threads_(threadCount(options.jobs)), counts_(lists_.pairCount(), 0),
      holding_(lists_.pairCount())
{
    for (const std::string* list : {&options.searchList, &options.replaceList, &options.pairsFile})
        if (const auto identity = identityOfNamed(*list))
            listFiles_.insert(*identity);
    const std::vector<std::string> searches = lists_.searchTexts();
    asciiLinesAlike_ = asciiStaysAscii(searches, lists_.replacementTexts());
    for (const std::string& search : searches)
        longestSearch_ = std::max(longestSearch_, search.size());
}

// Before its encoding is known, a line is cut only where every occurrence that could cross the
// cut in any encoding would be ASCII, and so the same as where the cut was found: 4 bytes a
// character is the most any encoding takes, and no reading of an entry has more characters
// than its UTF-8 bytes.
size_t Runner::asciiCut(std::string_view part, const Substitution& substitution, Workspace& workspace) const
{
    const size_t reach = 4 * longestSearch_;
    if (part.size() <= reach)
        return 0;
    const size_t cut = substitution.partEnd(part.substr(0, part.size() - reach), workspace);
    return cut > 0 && isAscii(part.substr(cut, reach)) ? cut : 0;
}

void Runner::Tally::add(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Changed: ++changed; break;
    case Outcome::Unchanged: ++unchanged; break;
    case Outcome::Skipped: ++skipped; break;
    case Outcome::Refused: ++refused; break;
    case Outcome::Failed: ++failed; break;
    }
}

int Runner::run()
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<FileError> walkFailures, walkWarnings;
    std::vector<FoundFile> files =
        findFiles(options_.files.empty() ? std::vector<std::string>{"-"} : options_.files, options_.recursive,
                  {options_.include, options_.exclude, options_.hidden}, walkFailures, &walkWarnings);
    if (hooks_.afterWalk)
        hooks_.afterWalk();
    if (options_.inPlace && !options_.diff)
        files = withoutRepeats(std::move(files));
    Tally tally;
    for (const FileError& warning : walkWarnings)
        report(warning);
    for (const FileError& failure : walkFailures) {
        report(failure);
        tally.add(Outcome::Failed);
    }
    Progress walkProgress(options_.recursive && progressWanted(options_.quiet), "", totalSize(files));
    const auto done = [&](const FoundFile& file, Outcome outcome) {
        tally.add(outcome);
        walkProgress.advance(sizeOf(file.path));
        walkProgress.fileDone(files.size());
    };
    // Many files in place: a file per thread. Output that must keep its order is worked in turn.
    if (options_.inPlace && !options_.diff && files.size() > 1 && threads_ > 1)
        workInParallel(files, done);
    else
        for (const FoundFile& file : files)
            done(file, workGuarded(file, threads_));
    walkProgress.finish();
    if (options_.stats)
        printStats(tally, files);
    if (options_.recursive && !options_.quiet)
        printSummary(tally, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return tally.failed + tally.refused > 0 ? 2 : 0;
}

// A file met again under another name, through a hard link or by another walk is edited once,
// at its first naming: whatever -j, it is never two threads' at once.
std::vector<FoundFile> Runner::withoutRepeats(std::vector<FoundFile> files) const
{
    std::set<FileIdentity> seen;
    std::erase_if(files, [&](const FoundFile& file) {
        const auto identity = file.walked ? std::optional(file.identity) : identityOfNamed(file.path);
        return identity && !seen.insert(*identity).second;
    });
    return files;
}

Runner::Outcome Runner::workGuarded(const FoundFile& file, unsigned threads)
{
    try {
        return workFile(file, threads);
    } catch (...) {
        report(currentFailure(file.path));
        return Outcome::Failed;
    }
}

void Runner::workInParallel(const std::vector<FoundFile>& files, const FileDone& done)
{
    std::atomic<size_t> next = 0;
    std::mutex tallied;
    const auto worker = [&] {
        for (size_t i; (i = next++) < files.size();) {
            const Outcome outcome = workGuarded(files[i], 1);
            const std::lock_guard lock(tallied);
            done(files[i], outcome);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < std::min<size_t>(threads_, files.size()); ++t)
        if (!startThread(threads, worker))
            break;  // the threads the system gave do the work
    worker();
    for (std::thread& thread : threads)
        thread.join();
}

void Runner::printSummary(const Tally& tally, double seconds) const
{
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    StreamWriter err = StreamWriter::standardError();
    err.write("kawarin-cli: " +
              format(voice_, Message::Summary, {std::to_string(tally.changed), std::to_string(tally.unchanged),
                                                std::to_string(tally.skipped + tally.refused),
                                                std::to_string(tally.failed), time}) +
              "\n");
    err.finish();
}

const Substitution& Runner::substitutionFor(const Interpretation& reading, const std::string& name)
{
    const std::lock_guard lock(shared_);
    const std::optional<Encoding> target = reading.form.workEncoding();
    const auto key = std::make_pair(target ? static_cast<int>(*target) : -1, static_cast<int>(reading.lists));
    auto& slot = substitutions_[key];
    if (!slot) {
        const size_t pairs = lists_.pairCount();
        auto searches = lists_.searches().entriesIn(reading.lists, target, pairs, name);
        auto replacements = lists_.replacements().entriesIn(reading.lists, target, pairs, name);
        slot = std::make_unique<Substitution>(std::move(searches), std::move(replacements), reading.form.charset());
    }
    return *slot;
}

// Every interpretation in the choice is worked on the sample; one in which the lists find
// something gains matchEvidence. Those that stay close to the best must agree.
Interpretation Runner::settle(const EncodingChoice& choice, std::string_view sample, bool wholeText,
                              const std::string& name)
{
    if (choice.close.size() == 1)
        return choice.close.front();
    struct Worked {
        Interpretation reading;
        std::string result;
    };
    std::vector<Worked> worked;
    for (Interpretation reading : choice.close) {
        std::optional<std::string> result;
        try {
            result = resultOf(substitutionFor(reading, name), reading.form, sample);
        } catch (const FileError&) {
            continue;  // lists this reading cannot convert are not what the user meant
        }
        if (!result)
            continue;
        if (*result != sample.substr(reading.form.bomSize))
            reading.score += matchEvidence;
        worked.push_back({reading, std::move(*result)});
    }
    if (worked.empty())
        return choice.close.front();  // converting it reports why
    std::stable_sort(worked.begin(), worked.end(),
                     [](const Worked& a, const Worked& b) { return a.reading.score > b.reading.score; });
    std::vector<Interpretation> close;
    bool differ = false;
    for (const Worked& w : worked)
        if (w.reading.score >= worked.front().reading.score - doubtMargin) {
            close.push_back(w.reading);
            differ = differ || w.result != worked.front().result;
        }
    if (differ || (!wholeText && close.size() > 1))
        throw ambiguity(close, name);
    return close.front();
}

FileError Runner::ambiguity(const std::vector<Interpretation>& close, const std::string& name) const
{
    std::vector<Encoding> texts, lists;
    for (const Interpretation& reading : close) {
        const Encoding text = reading.form.encoding.value_or(reading.lists);
        if (std::find(texts.begin(), texts.end(), text) == texts.end())
            texts.push_back(text);
        if (std::find(lists.begin(), lists.end(), reading.lists) == lists.end())
            lists.push_back(reading.lists);
    }
    return FileError{Message::AmbiguousEncoding, {name, joinedNames(texts), joinedNames(lists)}};
}

Runner::Outcome Runner::workFile(const FoundFile& file, unsigned threads)
{
    const std::string& name = file.path;
    const bool rewrite = options_.inPlace && !options_.diff;
    // What is rewritten or was walked is opened where it was found, by descriptor, and never
    // through a link a walk did not take.
    const std::optional<FilePlace> place = rewrite || file.walked ? std::optional(placeOf(file)) : std::nullopt;
    const InputFile input = place ? InputFile(openRegularAt(*place, name, file.walked ? &file.identity : nullptr), name)
                                  : InputFile(name, name);
    const size_t chunkSize = chunkSizeFor(threads);
    ChunkReader reader(input.fd(), name, chunkSize);
    std::string_view sample = reader.peek(sampleSize);
    if (const std::optional<Outcome> outcome = leftAlone(file, input, sample))
        return *outcome;
    const bool wholeText = sample.size() < sampleSize;
    const bool judgedLater = !wholeText && options_.encoding == TextEncoding::Auto && !lists_.plainAscii() &&
                             isAscii(sample);
    // A first megabyte of ASCII tells nothing: judge the text where its first other byte is. A
    // file is looked ahead in; a stream's ASCII lines, which read alike in every encoding it may
    // be in, are worked first, unless a pair puts other bytes into them: then it is read ahead
    // into a temporary file.
    const bool streamWaits = judgedLater && !input.isRegular() && asciiLinesAlike_;
    const Evidence evidence = !judgedLater || streamWaits ? Evidence{}
        : input.isRegular()                               ? evidenceAfterAscii(input, sample)
                                                          : evidenceFromStream(reader);
    const EncodingChoice choice = evidence.bytes.empty()
        ? chooseEncodings(options_, lists_, sample, wholeText, name)
        : chooseEncodings(options_, lists_, evidence.bytes, false, name, evidence.offset);
    Interpretation reading = streamWaits ? choice.close.front() : settle(choice, sample, wholeText, name);
    const TextForm form = reading.form;
    if (form.isUtf16())
        sample = requireValidUtf16(reader, input, sample, form, name);
    if (reading.warning)
        report(*reading.warning);
    const std::string bom(sample.substr(0, form.bomSize));
    reader.skip(form.bomSize);
    if (form.isUtf16())
        reader.useUtf16(form.encoding == Encoding::Utf16Be);

    substitutionFor(reading, name);  // lists the text cannot hold fail before a byte is written
    const std::unique_ptr<TextSink> output =
        options_.check ? nullptr : makeSink(options_, place, input, form, commitHooks(name));
    Progress progress(progressWanted(options_.quiet) && !options_.recursive && threads == threads_, name,
                      input.isRegular() ? static_cast<uint64_t>(input.status().st_size) : 0);
    const Pass pass{reader, output.get(), progress, threads,
                    !input.isRegular() || static_cast<uint64_t>(input.status().st_size) > 2 * chunkSize};
    if (output)
        output->begin(bom);
    reader.holdAtNonAscii(streamWaits);
    bool changed = workChunks(pass, reading, name);
    if (streamWaits)
        if (const auto later = readingOfRest(reader, name)) {
            reading = *later;
            changed = workChunks(pass, reading, name) || changed;
        }
    if (output)
        output->end(changed);
    noteReading(file, reading);
    return changed ? Outcome::Changed : Outcome::Unchanged;
}

// How a stream held at its first line with a byte above 0x7F is read from there; none when it
// ended in ASCII. Its earlier lines are written already, so a doubt says so. A line longer
// than a sample is judged from a little before that byte.
std::optional<Interpretation> Runner::readingOfRest(ChunkReader& reader, const std::string& name)
{
    reader.holdAtNonAscii(false);
    size_t asked = sampleSize;
    std::string_view rest = reader.peek(asked);
    while (rest.size() == asked && isAscii(rest))
        rest = reader.peek(asked *= 2);  // the held line is in memory already
    if (rest.empty())
        return std::nullopt;
    const size_t other = static_cast<size_t>(
        std::find_if(rest.begin(), rest.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
        rest.begin());
    const size_t from = other < sampleSize / 2 ? 0 : other - sampleSize / 2;
    const std::string_view sample = rest.substr(from, sampleSize);
    const bool wholeRest = from == 0 && rest.size() < asked && sample.size() == rest.size();
    const uint64_t offset = reader.handedOn() + from;
    const EncodingChoice choice = chooseEncodings(options_, lists_, sample, wholeRest, name, offset);
    try {
        const Interpretation reading = settle(choice, sample, wholeRest, name);
        if (reading.warning)
            report(*reading.warning);
        return reading;
    } catch (const FileError& error) {
        if (error.message != Message::AmbiguousEncoding)
            throw;
        throw FileError{Message::AmbiguousEncodingFrom,
                        {name, std::to_string(offset), error.arguments[1], error.arguments[2]}};
    }
}

// Works chunks until the reader ends (or holds) with the pairs as `reading` takes them.
// Whether any changed.
bool Runner::workChunks(const Pass& pass, const Interpretation& reading, const std::string& name)
{
    const Substitution& substitution = substitutionFor(reading, name);
    const TextForm& form = reading.form;
    const std::unique_ptr<TextSink> check = options_.check ? holding_.sinkFor(substitution, form) : nullptr;
    TextSink& sink = check ? *check : *pass.output;
    if (check)
        check->begin({});
    // A long line is written out a part at a time where the pairs allow; a diff and a check
    // show whole lines, so they read it whole. The reader's workspace: one reads at a time.
    Workspace cutting(substitution);
    if (!form.isUtf16() && !options_.diff && !options_.check)
        pass.reader.cutLongLines([&](std::string_view part) {
            return pass.reader.holdsAtNonAscii() ? asciiCut(part, substitution, cutting)
                                                 : substitution.partEnd(part, cutting);
        });
    ChunkPipeline pipeline(substitution, pass.threads, workFor(substitution, form, name));
    pipeline.overlapHandingOn(pass.overlap);
    bool changed = false;
    pipeline.run([&](ChunkBuffer& chunk) { return pass.reader.next(chunk); },
                 [&](std::string_view before, const ChunkEdits& after) {
                     changed = changed || after.changed();
                     sink.chunk(before, after);
                     pass.progress.advance(before.size());
                 });
    pass.reader.cutLongLines({});
    if (check)
        check->end(changed);
    const std::vector<uint64_t> counts = pipeline.replacementCounts();
    const std::lock_guard lock(shared_);
    for (size_t i = 0; i < counts.size() && i < counts_.size(); ++i)
        counts_[i] += counts[i];
    for (size_t s = 0; s < kStrategies; ++s)
        strategies_[s] += pipeline.strategyCounts()[s];
    return changed;
}

void Runner::noteReading(const FoundFile& file, const Interpretation& reading)
{
    TextReadAs read{file.path, reading.form.encoding ? std::string(encodingName(*reading.form.encoding)) : "bytes",
                    std::string(encodingName(reading.lists))};
    if (options_.verbose) {
        StreamWriter err = StreamWriter::standardError();
        err.write("kawarin-cli: " + format(voice_, Message::ReadAs, {read.file, read.text, read.lists}) + "\n");
        err.finish();
    }
    if (options_.stats && options_.json) {
        const std::lock_guard lock(shared_);
        readings_[&file] = std::move(read);
    }
}

CommitHooks Runner::commitHooks(const std::string& name) const
{
    const auto forName = [&name](const std::function<void(const std::string&)>& hook) {
        return hook ? [hook, name] { hook(name); } : std::function<void()>{};
    };
    return {[this](const FileError& warning) { report(warning); }, forName(hooks_.beforeCheck),
            forName(hooks_.beforeRename)};
}

// The run's own lists are never rewritten, nor is a binary file unless bytes were asked for:
// a walk passes over them, a file named for rewriting is refused.
std::optional<Runner::Outcome> Runner::leftAlone(const FoundFile& file, const InputFile& input, std::string_view sample)
{
    const bool rewrite = options_.inPlace && !options_.diff;
    if (listFiles_.contains(identityOf(input.status())) && (file.walked || rewrite)) {
        if (!file.walked) {
            report({Message::ListNotEdited, {file.path}});
            return Outcome::Refused;
        }
        report({Message::ListOfThisRun, {file.path}});
        return Outcome::Skipped;
    }
    if (options_.encoding == TextEncoding::Bytes || !(file.walked || rewrite) || !looksBinary(sample))
        return std::nullopt;
    if (file.walked)
        return Outcome::Skipped;
    report({Message::BinaryNotEdited, {file.path}});
    return Outcome::Refused;
}

// Invalid UTF-16 cannot be written back byte for byte: it is refused before a byte of it is
// written, so a regular file is read whole first, and a stream to its end.
std::string_view Runner::requireValidUtf16(ChunkReader& reader, const InputFile& input, std::string_view sample,
                                           const TextForm& form, const std::string& name)
{
    if (sample.size() >= sampleSize && input.isRegular())
        sample = reader.peek(static_cast<size_t>(input.status().st_size) + 1);
    const auto refused = [&] { return FileError{Message::InvalidUtf16, {name}}; };
    Utf16Check check(*form.encoding);
    if (!check.add(sample.substr(form.bomSize)))
        throw refused();
    reader.readAhead([&](std::string_view piece) {
        if (!check.add(piece))
            throw refused();
    });
    if (!check.valid())
        throw refused();
    return sample;
}

// Called while a failure is handled, on any thread: it must not throw in its turn.
void Runner::report(const FileError& error) const noexcept
{
    try {
        std::fprintf(stderr, "kawarin-cli: %s\n", describe(error, voice_).c_str());
    } catch (...) {  // no memory left even for the message: its plainest form
        const char* name = error.arguments.empty() ? "" : error.arguments[0].c_str();
        std::fprintf(stderr, "kawarin-cli: %s: out of memory\n", name);
    }
}

// Counts over the texts worked: where a file failed, no pair is called unused for it.
void Runner::printStats(const Tally& tally, const std::vector<FoundFile>& files) const
{
    try {
        const std::vector<std::string> searches = lists_.searchTexts(), replacements = lists_.replacementTexts();
        StreamWriter err = StreamWriter::standardError();
        const ReportWriter write = [&err](std::string_view piece) { err.write(piece); };
        if (options_.json) {
            std::vector<TextReadAs> texts;
            for (const FoundFile& file : files)
                if (const auto read = readings_.find(&file); read != readings_.end())
                    texts.push_back(read->second);
            statsJson({searches, replacements}, counts_, texts, tally.failed, write);
        }
        else
            statsText({searches, replacements}, counts_, tally.failed, options_.verbose ? &strategies_ : nullptr, voice_,
                      write);
        err.finish();
    } catch (...) {
        throw currentFailure("--stats");
    }
}

}  // namespace kawarin::cli
