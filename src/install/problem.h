// The installer's one way to tell what is wrong: a value that its steps
// return and that is printed in one place.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace mossbell::install {

// One thing found wrong, in one line: where (a file, a file and line, or
// nothing), and what it means with its fix. In --check a problem makes the
// run fail, lose its work or show a broken bulletin, and a note is
// something the run takes in its stride that may not be what the sysop
// meant; when the installer refuses, each reason is a problem.
struct Problem {
  enum class Level { problem, note };
  Level level = Level::problem;
  std::string where;  // "FILE:LINE", "FILE", or empty when no file applies
  std::string text;   // what it means, and the fix

  bool operator==(const Problem&) const = default;
  // As --check prints it, without the line end: "FILE:LINE: problem: TEXT",
  // "FILE: note: TEXT", or, where no file applies, "mossbell-install: note:
  // TEXT".
  std::string line() const;
  // As the installer reports it on standard error, with the line end:
  // "mossbell-install: FILE TEXT", or "mossbell-install: TEXT".
  std::string errorLine() const;
  // As the installer answers a typed answer, with the line end: "  Not
  // usable: TEXT." for a problem (the question is asked again), "  Note:
  // TEXT." for a note.
  std::string answerLine() const;
};

// A problem of the installer's own, where no file applies.
inline Problem problemOf(std::string text) {
  return {Problem::Level::problem, "", std::move(text)};
}

// A note of the installer's own, where no file applies.
inline Problem noteOf(std::string text) {
  return {Problem::Level::note, "", std::move(text)};
}

// What a step of the installer gives back: the value it made, or the
// problem that kept it from making one.
template <typename Value>
class OrProblem {
 public:
  // Either is taken as it is returned, so a step returns a value or a problem.
  OrProblem(Value value) : held_(std::in_place_index<0>, std::move(value)) {}
  OrProblem(Problem problem) : held_(std::in_place_index<1>, std::move(problem)) {}

  // Whether it holds a value.
  explicit operator bool() const { return held_.index() == 0; }
  // The value; only when it holds one.
  const Value& operator*() const { return std::get<0>(held_); }
  Value& operator*() { return std::get<0>(held_); }
  const Value* operator->() const { return &std::get<0>(held_); }
  Value* operator->() { return &std::get<0>(held_); }
  // The problem; only when it holds no value.
  const Problem& problem() const { return std::get<1>(held_); }

 private:
  std::variant<Value, Problem> held_;
};

}  // namespace mossbell::install
