// The SpamAssassin public corpus that ./zel fetches (ZEL_CORPUS): every message as a mail
// client hands it over, for the tests and the benchmarks.
#pragma once

#include <string>
#include <vector>

namespace zel::corpus {

struct Message {
  std::string name;  // path below the corpus folder
  std::string text;  // without the mailbox file's "From " envelope line
};

// The corpus folder, or null when ZEL_CORPUS is not set.
const char* Dir();

// Whether the corpus must be there (ZEL_CORPUS_REQUIRED=1, as ./zel test sets it): a test
// over the corpus then fails instead of being skipped when ZEL_CORPUS is not set.
bool Required();

// Every message, sorted by name, read once; empty when ZEL_CORPUS is not set or names no
// readable folder.
const std::vector<Message>& Messages();

}  // namespace zel::corpus
