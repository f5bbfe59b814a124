// Lines of a batch file that answer the running program's line reads.
#include "bdos/batch_answers.h"

#include <deque>

namespace orvell {

namespace {

std::deque<std::string>& Answers() {
    static std::deque<std::string> answers;
    return answers;
}

}  // namespace

void SetBatchAnswers(std::vector<std::string> lines) {
    Answers().assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
}

std::optional<std::string> TakeBatchAnswer() {
    std::deque<std::string>& answers = Answers();
    if (answers.empty()) return std::nullopt;
    std::string line = std::move(answers.front());
    answers.pop_front();
    return line;
}

void DropBatchAnswers() { Answers().clear(); }

}  // namespace orvell
