// zel-mail: what the add-in sees in a message and what it would do to it. Every command
// reads one message file (or "-" for standard input); message texts go to standard output
// as bytes, descriptions as UTF-8 text.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "CvFileLog.h"
#include "Rfc822Msg.h"
#include "SpamReporter.h"
#include "ZelLog.h"
#include "edits.h"
#include "show.h"
#include "tool.h"

namespace {

using zel::tool::UsageError;

const char kUsage[] =
    "usage: zel-mail show FILE [--json]       what the add-in reads from the message\n"
    "       zel-mail identity FILE            the identity the message summary keeps\n"
    "       zel-mail roundtrip FILE           the message parsed and assembled back\n"
    "       zel-mail tag FILE [--tag TEXT]    the message as marking it as spam rewrites it\n"
    "                                         (default tag \"[SPAM]\")\n"
    "       zel-mail untag FILE               the message as taking the mark off rewrites it\n"
    "       zel-mail report FILE --spam|--not-spam [--send]\n"
    "                                         the bytes a report of that kind hands on;\n"
    "                                         with --send, the report made as the add-in\n"
    "                                         makes it (exit 0 only when delivered)\n"
    "FILE may be - for standard input. Message texts are whole, NUL bytes included.\n";

// "-" reads standard input, which is never closed here. An empty input is refused before any
// command sees it.
std::string ReadMessage(const std::string& path) {
  FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error(path + ": " + std::strerror(errno));
  std::string bytes;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  // errno is taken before fclose, which could change it.
  int error = std::ferror(file) ? errno : 0;
  if (file != stdin) std::fclose(file);
  if (error) throw std::runtime_error(path + ": " + std::strerror(error));
  if (bytes.empty()) throw std::runtime_error(path + ": empty file, no message");
  return bytes;
}

// Flushing after each write makes an output error surface here as an exception, not unnoticed at
// exit.
void Write(const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
    throw std::runtime_error(std::string("cannot write the output: ") + std::strerror(errno));
}

// Options belong to one command each; anything else on its line is a usage error.
void Allow(const zel::tool::Args& args, const std::string& command, std::initializer_list<const char*> options) {
  // Every command takes its word plus exactly one FILE.
  if (args.positional().size() < 2) throw UsageError{command + " needs a message FILE (or - for standard input)"};
  if (args.positional().size() > 2) throw UsageError{command + " takes one FILE"};
  // Each known flag is checked against the command's own list, so "identity F --json" is a usage
  // error.
  for (const char* option : {"json", "spam", "not-spam", "send"}) {
    bool allowed = false;
    for (const char* o : options) allowed = allowed || std::strcmp(o, option) == 0;
    if (args.flag(option) && !allowed) throw UsageError{"--" + std::string(option) + " does not go with " + command};
  }
  // --tag takes a value, so it is checked apart from the flags.
  bool tagAllowed = false;
  for (const char* o : options) tagAllowed = tagAllowed || std::strcmp(o, "tag") == 0;
  if (args.value("tag") && !tagAllowed) throw UsageError{"--tag does not go with " + command};
}

// Reports through the add-in's own path: the process-wide logger, a summary of the message,
// and a reporter initialised as the add-in initialises it.
int Send(const std::string& message, bool spam) {
  const char* kind = spam ? "spam" : "not-spam";
  // Sets the process-wide logger that the reporter path uses. Its result is not checked; a missing
  // logger only loses records.
  CreateFileLog(u"Junkwarden", nullptr, nullptr, &gpCvLog);  // without a log, failures go unrecorded
  CRfc822Msg* summary = CRfc822Msg::Create();
  if (!summary) throw std::runtime_error("out of memory");
  // A message that fails to load skips the reporter entirely and is reported as not delivered.
  DWORD loaded = summary->SetMessage(message.data(), static_cast<DWORD>(message.size()));
  bool delivered = false;
  std::string why;
  if (loaded != ERROR_SUCCESS) {
    why = "the message could not be read (error " + std::to_string(loaded) + ")";
  } else {
    CSpamReporter reporter;
    // Init must succeed before Report is called. A failed Init gives a reason and no report.
    if (!reporter.Init())
      why = "the reporter could not start: report library, its export or the product's settings missing";
    else if (!(delivered = reporter.Report(summary, spam ? TRUE : FALSE)))
      why = "the report library did not deliver it";
  }
  // The summary and logger are released on every path. The global is cleared so nothing later uses
  // a released logger.
  summary->Release();
  if (gpCvLog) gpCvLog->Release();
  gpCvLog = nullptr;
  // Exit 0 only on delivery; every other outcome prints its reason to standard error and exits 1.
  if (delivered) {
    std::printf("zel-mail: %s report delivered\n", kind);
    return 0;
  }
  std::fprintf(stderr, "zel-mail: %s report not delivered: %s (the log: zel-log show --exe zel-mail)\n", kind,
               why.c_str());
  return 1;
}

int Report(const zel::tool::Args& args) {
  Allow(args, "report", {"spam", "not-spam", "send"});
  bool spam = args.flag("spam"), notSpam = args.flag("not-spam");
  // Exactly one of the two flags is needed; both or neither is a usage error.
  if (spam == notSpam) throw UsageError{"report needs one of --spam and --not-spam"};
  std::string message = ReadMessage(args.positional()[1]);
  // Without --send, only the bytes are printed and nothing is sent.
  if (!args.flag("send")) {
    Write(zel::mail::ReportBytes(message, spam ? zel::mail::ReportKind::kSpam : zel::mail::ReportKind::kNotSpam));
    return 0;
  }
  return Send(message, spam);
}

int Run(int argc, char** argv) {
  // "tag" is the only option taking a value; the rest are flags checked per command by Allow.
  zel::tool::Args args(argc, argv, {"tag"}, {"help", "json", "spam", "not-spam", "send"});
  if (args.flag("help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.positional().empty())
    throw UsageError{"missing command (show, identity, roundtrip, tag, untag, report); --help shows usage"};
  const std::string& command = args.positional()[0];
  if (command == "show") {
    Allow(args, command, {"json"});
    Write(zel::mail::Show(ReadMessage(args.positional()[1]), args.flag("json")));
    return 0;
  }
  if (command == "identity") {
    Allow(args, command, {});
    // The newline ends the line, so an empty identity prints a bare newline.
    Write(zel::mail::Identity(ReadMessage(args.positional()[1])) + "\n");
    return 0;
  }
  if (command == "roundtrip") {
    Allow(args, command, {});
    Write(zel::mail::Roundtrip(ReadMessage(args.positional()[1])));
    return 0;
  }
  if (command == "tag") {
    Allow(args, command, {"tag"});
    // Without --tag, the tag of a fresh installation is used.
    Write(zel::mail::Tag(ReadMessage(args.positional()[1]), args.value("tag").value_or(zel::mail::kDefaultTag)));
    return 0;
  }
  if (command == "untag") {
    Allow(args, command, {});
    Write(zel::mail::Untag(ReadMessage(args.positional()[1])));
    return 0;
  }
  if (command == "report") return Report(args);
  throw UsageError{"unknown command '" + command + "' (show, identity, roundtrip, tag, untag, report)"};
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-mail", Run, argc, argv); }
