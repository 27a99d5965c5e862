// How a test names the case it ran in its failure messages.
#pragma once

#include <string>
#include <vector>

#include "error/error.h"

namespace support {

// The words of a command line, each in brackets ("[--title][][x]"), so that an empty word
// and the spaces inside one show.
inline std::string DescribeWords(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words)
    s += "[" + w + "]";
  return s;
}

// The failure's text, or "(success)" where there is none.
inline std::string DescribeStatus(const error::Status& status) {
  return status.ok() ? "(success)" : status.failure().text;
}

}  // namespace support
