/*
 * Reads from a held string or a preset failure, and rebuilds text from a log of writes whose order
 * is kept across both streams.
 */
#include "support/streams.h"

namespace support {

StringInput StringInput::Failing(std::string failure) {
  StringInput input{std::string()};
  input.failure_ = std::move(failure);
  return input;
}

error::Expected<std::string> StringInput::ReadAll() {
  if (failure_)
    return error::Error{*failure_};
  // The text is copied, not consumed, so a second call returns it again.
  return data_;
}

std::string Transcript::Text(int stream) const {
  std::string text;
  for (const Entry& entry : entries_) {
    if (entry.stream == stream)
      text += entry.bytes;
  }
  return text;
}

std::string Transcript::Merged() const {
  std::string text;
  for (const Entry& entry : entries_)
    text += entry.bytes;
  return text;
}

}  // namespace support
