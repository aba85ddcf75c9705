/*
 * Formats, stores, counts and prints the diagnostics of a run and ends it on a fatal one. The
 * report functions meet in record, which applies the warning controls of the line concerned, skips
 * duplicates and stores the rest by line; printRecorded later sends them through printLine, which
 * counts them and enforces the error limit. Diagnostics without a position print at once, unless a
 * later stage of a streamed run raises them: those wait for endStream. records_ and byPosition_
 * point to the same ErrorLine objects, so dropping a record early has to clear both entries.
 */
#include "util/ErrorHandler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/RunSettings.h"
#include "util/OrbaState.h"
#include "util/ControlState.h"
#include "util/LineInfo.h"
#include "util/MemoryPools.h"
#include "util/StringBuffer.h"
#include "util/assertion.h"
#include "util/interrupt.h"

namespace {

// A position with this line number prints without the file and line bracket (writeLine).
constexpr uint32_t kNoLineNumber = 0xFFFFFFFFu;
constexpr size_t kInitialFormatCapacity = 256;

struct ProgramPrefix {
  std::string text;
};

// The slot number is taken once per process, while the handle behind it is looked up in the
// current run state at each call.
MemPool*& errorLinePool() {
  static const size_t poolSlot = nextPoolSlot();
  return runState().poolHandle(poolSlot);
}

// "vekt " in front of every diagnostic line; built once, on the first line printed.
const char* programPrefix() {
  std::string& prefix = runPart<ProgramPrefix>().text;
  if (prefix.empty()) prefix = std::string(orbaOptions()->programName) + " ";
  return prefix.c_str();
}

bool isSeverityLetter(char letter) {
  return letter == 'F' || letter == 'E' || letter == 'W' || letter == 'I' || letter == 'S';
}

// A text whose number the catalog does not know still carries its letter; such
// a record is printed and counted by that letter rather than lost.
char severityOf(int32_t id, const char* text) {
  char severity = messages::severity(id);
  if (severity != 0) return severity;
  return isSeverityLetter(text[0]) ? text[0] : 'E';
}

}  // namespace

ErrorLine::ErrorLine(char severity, int32_t id, const LineInfo* position, const char* text)
    : severity(severity), id(id), position(position), text(text) {}

// The pool is registered at the first allocation. The delete below hands back sizeof(ErrorLine)
// bytes, so a larger derived class could not share this pair.
void* ErrorLine::operator new(size_t size) {
  MemPool*& handle = errorLinePool();
  if (!handle) handle = MemoryPools::instance().registerPool("ErrorLine", &handle);
  return mem_pool_alloc(handle, size);
}

void ErrorLine::operator delete(void* block) {
  // Once the registry has gone, the block's memory went with its pool.
  if (MemPool* handle = errorLinePool()) MemoryPools::free(handle, block, sizeof(ErrorLine));
}

ErrorHandler::ErrorHandler() = default;

// The kept records stay in their pool, which the tear-down destroys after the
// handler; deleting them here could touch a pool that is already gone.
ErrorHandler::~ErrorHandler() { openErrorFile(nullptr); }

const char* ErrorHandler::formatMessage(int32_t id, ...) {
  va_list args;
  va_start(args, id);
  const char* text = vformat(id, args);
  va_end(args);
  return text;
}

void ErrorHandler::report(int32_t id, const LineInfo* position, ...) {
  va_list args;
  va_start(args, position);
  vreport(id, position, args);
  va_end(args);
}

void ErrorHandler::vreport(int32_t id, const LineInfo* position, va_list args) {
  record(id, position, vformat(id, args));
}

void ErrorHandler::reportWithoutLocation(int32_t id, ...) {
  va_list args;
  va_start(args, id);
  const char* text = vformat(id, args);
  va_end(args);
  record(id, nullptr, text);
}

// Recovers the message number from a finished text: "E123: ..." gives 123. The loop stops at the
// first character that is no digit, so a short text is not read beyond its terminator. An
// unnumbered text gets id 0.
void ErrorHandler::reportText(const char* text, const LineInfo* position) {
  if (!text) return;
  uint32_t number = 0;
  bool numbered = text[0] != '\0';
  for (int digit = 1; numbered && digit <= 3; ++digit) {
    if (text[digit] < '0' || text[digit] > '9') numbered = false;
    else number = number * 10 + static_cast<uint32_t>(text[digit] - '0');
  }
  int32_t id = numbered ? messages::indexOfNumber(number) : 0;
  // Callers may hand in texts they built themselves; the record must outlive them.
  record(id, position, stringBuffer()->intern(text));
}

const char* ErrorHandler::vformat(int32_t id, va_list args) {
  const MessageRecord& message = messages::record(id);
  VEKT_ASSERT(message.severity != 0);
  if (formatBuffer_.size() < kInitialFormatCapacity) formatBuffer_.resize(kInitialFormatCapacity);

  // The head is the letter and at least three digits: E and 7 give "E007: ", 6 characters, leaving
  // room for 250 in a buffer of 256. A body of 250 would lose its last character to the
  // terminator, so the buffer grows to 6 + 250 + 1 = 257 and the body is formatted again.
  int headLength = std::snprintf(formatBuffer_.data(), formatBuffer_.size(), "%c%03u: ",
                                 message.severity, message.number);
  va_list retry;
  // The first vsnprintf uses up args, so a second pass needs its own copy, taken beforehand.
  va_copy(retry, args);
  size_t room = formatBuffer_.size() - static_cast<size_t>(headLength);
  int bodyLength = std::vsnprintf(formatBuffer_.data() + headLength, room, message.text, args);
  if (bodyLength < 0) {
    // After a formatting failure the message consists of its head alone.
    formatBuffer_[static_cast<size_t>(headLength)] = '\0';
  } else if (static_cast<size_t>(bodyLength) >= room) {
    formatBuffer_.resize(static_cast<size_t>(headLength) + static_cast<size_t>(bodyLength) + 1);
    std::vsnprintf(formatBuffer_.data() + headLength, static_cast<size_t>(bodyLength) + 1,
                   message.text, retry);
  }
  va_end(retry);
  // formatBuffer_ is reused by the next message, so the caller gets an interned copy.
  return stringBuffer()->intern(formatBuffer_.data());
}

void ErrorHandler::record(int32_t id, const LineInfo* position, const char* text) {
  const char severity = severityOf(id, text);
  // Without a position there is no state, so such a warning is neither suppressed nor promoted
  // here.
  const ControlState* state = position ? position->controlState.get() : nullptr;

  bool promoted = false;
  if (severity == 'W' && state) {
    promoted = state->warningsAsErrors || state->promotedWarnings.count(id) != 0;
    bool suppressed = state->allWarningsOff || state->suppressedWarnings.count(id) != 0;
    // Promotion wins: a warning that is both promoted and suppressed is kept. It retains severity
    // 'W'; the promoted flag makes it count and print as an error.
    if (suppressed && !promoted) return;
  }

  const bool fatal = severity == 'F' || severity == 'S';
  if (fatal && streaming_ && laterStage()) {
    // The preprocessor would have read the whole source before this stage began.
    streaming_ = false;
    // streaming_ is already off, so a fatal report from inside the callback does not enter this
    // block again. endStream then prints the held diagnostics ahead of the current one.
    preprocessorStage_ = true;
    if (finishPreprocessing_) finishPreprocessing_(finishContext_);
    preprocessorStage_ = false;
    endStream();
  }
  if (!position) {
    ErrorLine* line = new ErrorLine(severity, id, nullptr, text);
    // Held back because preprocessing is still going on: should it end fatally, this stage would
    // not have begun and the line must vanish. The handler owns the line until then.
    if (streaming_ && laterStage()) {
      line->promoted = promoted;
      heldUnpositioned_.push_back(line);
      return;
    }
    printLine(outputStream(), line);
    delete line;
  } else {
    bool duplicate = false;
    auto [from, to] = byPosition_.equal_range(position);
    for (auto it = from; it != to && !duplicate; ++it) {
      const ErrorLine* kept = it->second.second;
      // The line number was saved when the record was made, so if the position object has moved to
      // another line since, the same message there is no duplicate.
      duplicate = it->second.first == position->lineNumber && kept->id == id &&
                  (kept->text == text || std::strcmp(kept->text, text) == 0);
    }
    // The top bit ranks records of the later stage after those of the preprocessor, and the low
    // bits keep the order of arrival within a stage.
    const uint64_t order = (laterStage() ? uint64_t{1} << 63 : 0) | recordCount_;
    const RecordMark mark{recordKey(position->lineNumber, laterStage()), order};
    if (!duplicate && !unreachable(mark, laterStage())) {
      ErrorLine* line = new ErrorLine(severity, id, position, text);
      line->promoted = promoted;
      line->order = order;
      ++recordCount_;
      // A multimap puts it after the records of the same line number: they print in the
      // order they came.
      records_.emplace(mark.first, line);
      byPosition_.emplace(position, std::make_pair(position->lineNumber, line));
      // Counted as the print counts towards the limit: a promoted warning sets the error
      // flag but is not an error there (printLine).
      if (severity == 'E') noteError(mark, laterStage());
    }
  }

  // Outside the block above on purpose: an error with a position sets the flag even when its
  // record was a duplicate or out of reach.
  if (severity == 'E' || promoted) {
    errorFlag_ = true;
  } else if (fatal) {
    // Still streaming here means that the fatal report came from the preprocessor, since the block
    // further up has cleared the flag for later stages. Odd keys mark the later stage's records,
    // which must go before printRecorded runs.
    if (streaming_) {
      // The preprocessor ends the run before any later stage would have begun.
      for (auto entry = records_.begin(); entry != records_.end();)
        entry = (entry->first & 1) ? records_.erase(entry) : std::next(entry);
      for (ErrorLine* held : heldUnpositioned_) delete held;
      heldUnpositioned_.clear();
      streaming_ = false;
    }
    // F_too_many_errors comes from printLine; printing the remaining records now would go past the
    // limit.
    if (id != F_too_many_errors) printRecorded(outputStream());
    endWithFatalStatus();
  }
}

bool ErrorHandler::unreachable(const RecordMark& mark, bool later) const {
  if (errorLimit_ == 0) return false;
  const std::set<RecordMark>& errors = later ? firstErrors_ : firstPreprocessorErrors_;
  return errors.size() >= errorsKept() && mark > *errors.rbegin();
}

void ErrorHandler::noteError(const RecordMark& mark, bool later) {
  // The list file shows every diagnostic under its line.
  // Only a streamed run lets go of lines: elsewhere the records may be read per line.
  if (errorLimit_ == 0 || !streaming_ || (runState().orbaOptions && runState().orbaOptions->listFileWanted))
    return;
  bool moved = false;
  // A preprocessor error counts in both sets, an error of a later stage in firstErrors_ alone.
  for (std::set<RecordMark>* errors : {&firstErrors_, later ? nullptr : &firstPreprocessorErrors_}) {
    if (!errors) continue;
    errors->insert(mark);
    if (errors->size() > errorsKept()) {
      // Removing the largest mark keeps the set at the earliest errors. The bound may sink by
      // this, so stored records are checked again below.
      errors->erase(std::prev(errors->end()));
      moved = true;
    }
  }
  if (moved) dropUnreachable();
}

void ErrorHandler::dropUnreachable() {
  if (records_.empty() || firstErrors_.size() < errorsKept()) return;
  // firstErrors_ also takes in the preprocessor's errors, so its bound is never later than that of
  // a full preprocessor set. Walking back from the end can therefore stop at the first smaller key
  // for both stages.
  const uint64_t firstKey = firstErrors_.rbegin()->first;
  for (auto entry = std::prev(records_.end());;) {
    const bool last = entry == records_.begin();
    // Fetched before the erase below, which invalidates entry.
    auto before = last ? entry : std::prev(entry);
    if (entry->first < firstKey) break;
    ErrorLine* line = entry->second;
    const bool later = (line->order >> 63) != 0;
    if (unreachable(RecordMark{entry->first, line->order}, later)) {
      // The position index has to let go of the line before it is deleted, or hasErrorAt and
      // recordsAt would read freed memory.
      auto [from, to] = byPosition_.equal_range(line->position);
      for (auto it = from; it != to; ++it)
        if (it->second.second == line) {
          byPosition_.erase(it);
          break;
        }
      records_.erase(entry);
      delete line;
    }
    if (last) break;
    entry = before;
  }
}

// Builds the mark that record would give a diagnostic reported now, so a caller can learn
// beforehand whether it would still be kept. Diagnostics without a position bypass the marks,
// hence true.
bool ErrorHandler::reaches(const LineInfo* position) const {
  if (!position) return true;
  const bool later = laterStage();
  const uint64_t order = (later ? uint64_t{1} << 63 : 0) | recordCount_;
  return !unreachable(RecordMark{recordKey(position->lineNumber, later), order}, later);
}

void ErrorHandler::endWithFatalStatus() {
  // The diagnostics that explain the end are in the error file: it goes in place.
  finishErrorFile();
  markFatalExit();
  // std::exit does not unwind the stack: local objects of the callers are not destroyed, so
  // nothing may depend on their destructors.
  std::exit(2);
}

// Abandoning the file first makes outputStream return standard error, so the failure report cannot
// run into the broken file again. The line that hit the failure is repeated there.
void ErrorHandler::errorFileFailed(const ErrorLine* line) {
  abandonErrorFile();
  if (line) writeLine(stderr, line);
  reportWithoutLocation(F_write_error, errorFileName_ ? errorFileName_ : "");
}

void ErrorHandler::printLine(FILE* stream, ErrorLine* line) {
  // The test comes before counting: with a limit of 3, four errors print, and the next line of
  // whatever severity raises F_too_many_errors in its place. A limit of 0 means none.
  if (errorLimit_ != 0 && errorCount_ > errorLimit_) {
    // At the limit again, so that the report below prints instead of recursing.
    errorCount_ = errorLimit_;
    reportWithoutLocation(F_too_many_errors, errorLimit_);
    return;
  }

  if (line->severity == 'E') {
    ++errorCount_;
  } else if (line->severity == 'W') {
    // Promoted warnings have their own count and so do not use up the error limit.
    if (line->promoted) ++promotedCount_;
    else ++warningCount_;
  }
  writeLine(stream, line);
  bool flushed = std::fflush(stream) == 0;
  if (errorFileOpen_ && stream == errorFile_.stream() && (!flushed || std::ferror(stream))) errorFileFailed(line);
}

void ErrorHandler::writeLine(FILE* stream, const ErrorLine* line) const {
  char letter = line->severity == 'W' && line->promoted ? 'E' : line->severity;
  const char* text = line->text;
  std::fputs(programPrefix(), stream);
  if (text[0] != '\0') {
    std::fputc(letter != line->severity ? letter : text[0], stream);
    ++text;
  }
  const LineInfo* position = line->position;
  const char* colon = std::strchr(text, ':');
  if (position && position->lineNumber != kNoLineNumber && colon) {
    std::fwrite(text, 1, static_cast<size_t>(colon + 1 - text), stream);
    const char* fileName = sourceFileName(static_cast<int32_t>(position->sourceFile));
    std::fprintf(stream, " [\"%s\" %d]", fileName ? fileName : "", position->lineNumberSigned());
    text = colon + 1;
  }
  std::fputs(text, stream);
  std::fputc('\n', stream);
}

void ErrorHandler::printRecorded(FILE* stream) {
  for (auto& entry : records_) {
    ErrorLine* line = entry.second;
    if (line->printed) continue;
    // Set before printing, because a failing error file makes printLine raise a fatal report,
    // which calls printRecorded again; the line would otherwise print twice.
    line->printed = true;
    printLine(stream, line);
  }
}

bool ErrorHandler::hasErrorAt(const LineInfo* position) const {
  if (!position) return false;
  auto [from, to] = byPosition_.equal_range(position);
  for (auto it = from; it != to; ++it) {
    if (it->second.first != position->lineNumber) continue;
    const ErrorLine* kept = it->second.second;
    char severity = kept->severity;
    if (severity == 'E' || severity == 'F' || severity == 'S' || kept->promoted) return true;
  }
  return false;
}

void ErrorHandler::recordsAt(const LineInfo* position, std::vector<const ErrorLine*>& found) const {
  found.clear();
  if (!position) return;
  auto [from, to] = byPosition_.equal_range(position);
  for (auto it = from; it != to; ++it)
    if (it->second.first == position->lineNumber) found.push_back(it->second.second);
  // The stage bit in order puts the preprocessor's records first, even if a later stage reported
  // earlier in a streamed run. The pointers stay owned by the handler.
  std::sort(found.begin(), found.end(),
            [](const ErrorLine* a, const ErrorLine* b) { return a->order < b->order; });
}

// Resets the counts alone; the stored records and errorFlag_ stay.
void ErrorHandler::resetCounts() {
  errorCount_ = 0;
  warningCount_ = 0;
  promotedCount_ = 0;
}

FILE* ErrorHandler::outputStream() { return errorFileOpen_ ? errorFile_.stream() : stderr; }

// Commits a file that is still open before taking the new name; a null name just closes, as the
// destructor does. The name is kept as a pointer and read again by failure reports, so it has to
// stay valid.
void ErrorHandler::openErrorFile(const char* name) {
  if (errorFileOpen_) errorFile_.commit();
  errorFileOpen_ = false;
  errorFileName_ = name;
  if (!name) return;
  // A file that cannot be made is no error: the diagnostics stay on standard error.
  errorFileOpen_ = errorFile_.open(name, "w") != nullptr;
}

void ErrorHandler::finishErrorFile() {
  if (!errorFileOpen_) return;
  // Cleared before the commit, so that a failure report goes to standard error and the fatal end
  // it leads to does not commit again.
  errorFileOpen_ = false;
  if (!errorFile_.commit()) reportWithoutLocation(F_write_error, errorFileName_ ? errorFileName_ : "");
}

void ErrorHandler::abandonErrorFile() {
  errorFile_.discard();
  errorFileOpen_ = false;
}

void ErrorHandler::summaryHook(FILE*) {}

void ErrorHandler::beginStream(void (*finishPreprocessing)(void*), void* context) {
  streaming_ = true;
  preprocessorStage_ = true;
  finishPreprocessing_ = finishPreprocessing;
  finishContext_ = context;
}

void ErrorHandler::endStream() {
  streaming_ = false;
  finishPreprocessing_ = nullptr;
  finishContext_ = nullptr;
  std::vector<ErrorLine*> held;
  // Emptying the member first keeps the list being walked apart from whatever a nested report does
  // to it.
  held.swap(heldUnpositioned_);
  for (ErrorLine* line : held) {
    printLine(outputStream(), line);
    delete line;
  }
}

// Reads the handler's own map, so the iterator becomes invalid if the record it stands on is
// dropped.
ErrorHandler::ErrorIter::ErrorIter(const ErrorHandler& handler)
    : records_(handler.records_), it_(handler.records_.begin()) {}

void ErrorHandler::ErrorIter::first() { it_ = records_.begin(); }

void ErrorHandler::ErrorIter::next() {
  if (it_ != records_.end()) ++it_;
}

bool ErrorHandler::ErrorIter::isDone() const { return it_ == records_.end(); }

ErrorLine* ErrorHandler::ErrorIter::current() const {
  return it_ == records_.end() ? nullptr : it_->second;
}

void ErrorHandler::ErrorIter::seek(const LineInfo* position) {
  if (!position) {
    first();
    return;
  }
  it_ = records_.lower_bound(uint64_t{position->lineNumber} << 1);
}
