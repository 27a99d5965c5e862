// Failures as values: an operation that can fail returns a Status or an Expected<T>, and
// neither can be dropped unread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace error {

// A failure, described by one line of text.
struct Error {
  std::string text;
};

// Success (Ok()), or the failure it was made from.
class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  Status(Error failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_.has_value(); }
  // Only when !ok().
  Error& failure() { return failure_.value(); }
  const Error& failure() const { return failure_.value(); }

 private:
  Status() = default;

  std::optional<Error> failure_;
};

// A value on success, the failure otherwise.
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(Error failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const Error& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace error
