// Reads the corpus once per process.
#include "corpus.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zel::corpus {

namespace fs = std::filesystem;

const char* Dir() { return std::getenv("ZEL_CORPUS"); }

bool Required() {
  const char* required = std::getenv("ZEL_CORPUS_REQUIRED");
  return required != nullptr && std::string(required) == "1";
}

// A function-local static is initialised once, on the first call, so every test in the process
// shares a single read of the corpus.
const std::vector<Message>& Messages() {
  static const std::vector<Message> messages = [] {
    std::vector<Message> out;
    const char* dir = Dir();
    if (dir == nullptr) return out;
    std::error_code error;
    // The error_code overloads end the walk at the first error instead of throwing, so an
    // unreadable folder leaves only the messages read so far.
    for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      const fs::directory_entry& entry = *it;
      if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A mail client hands over the message without the mailbox file's envelope line.
      if (text.compare(0, 5, "From ") == 0) {
        size_t lf = text.find('\n');
        // When there is no newline, the whole text is the envelope line and becomes empty.
        text.erase(0, lf == std::string::npos ? text.size() : lf + 1);
      }
      out.push_back({fs::relative(entry.path(), dir).string(), std::move(text)});
    }
    // Directory order is unspecified, so sorting by relative name gives the same order on every
    // run.
    std::sort(out.begin(), out.end(), [](const Message& a, const Message& b) { return a.name < b.name; });
    return out;
  }();
  return messages;
}

}  // namespace zel::corpus
