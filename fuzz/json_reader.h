// A strict reader for the JSON that the payload writer produces: objects, arrays and
// strings only, no white space between tokens, and each character in the one form the
// writer must use for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct JSONValue {
  enum class Kind { kString, kArray, kObject };
  Kind kind = Kind::kString;
  std::string text;                // kString: the decoded bytes
  std::vector<std::string> names;  // kObject: member names, in order
  std::vector<JSONValue> items;    // kArray: the elements; kObject: the member values

  bool operator==(const JSONValue&) const = default;
};

struct JSONResult {
  bool ok = false;
  JSONValue value;
  std::string problem;  // when !ok: what was wrong, and where
};

// Decodes `json`, which must be one value and nothing else. An escaped \ufffd decodes to
// `replacement` rather than to the character, so that a caller can tell a replaced
// malformed byte from a U+FFFD that was in the text all along.
JSONResult ReadJSON(std::string_view json, std::string_view replacement);

}  // namespace fuzz
