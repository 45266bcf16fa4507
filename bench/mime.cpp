// MIME library throughput on the SpamAssassin corpus held in memory: parse + assemble
// (written out to a buffer) in MB/s, beside GMime 3 doing the same parse + write and a
// baseline that only finds each header end and copies each message once, all in the same
// run; how many messages each gives back byte for byte; and peak memory while one 50 MB
// message is parsed.
#include <gmime/gmime.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "DwMime.h"
#include "corpus.h"

namespace {

// The corpus texts, in name order.
std::vector<std::string> LoadCorpus() {
  std::vector<std::string> texts;
  for (const auto& m : zel::corpus::Messages()) texts.push_back(m.text);
  return texts;
}

// The output every contender writes its messages into, reused between rounds.
struct Output {
  std::vector<char> bytes;
  size_t used = 0;
  void Reset() { used = 0; }
  void Write(const char* p, size_t cb) {
    if (used + cb > bytes.size()) bytes.resize(std::max(bytes.size() * 2, used + cb));
    memcpy(bytes.data() + used, p, cb);
    used += cb;
  }
};

// Best of several rounds, in MB/s of message bytes.
double Rate(size_t cbTotal, int rounds, const std::function<void()>& pass) {
  double best = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    pass();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::max(best, cbTotal / 1e6 / seconds);
  }
  return best;
}

void CopyBaseline(const std::vector<std::string>& corpus, Output& out) {
  out.Reset();
  size_t sum = 0;
  for (const std::string& m : corpus) {
    const char* p = m.data();
    const void* end = memmem(p, m.size(), "\n\n", 2);
    if (end == nullptr) end = memmem(p, m.size(), "\r\n\r\n", 4);
    sum += end ? (const char*)end - p : m.size();
    out.Write(p, m.size());
  }
  if (sum == 1) std::puts("");  // keeps the search from being optimised away
}

// Builds the parsed body of every field of the entity and its parts.
void ReadEveryFieldBody(const DwEntity& e) {
  for (DWORD i = 0; i < e.Headers()->NumFields(); ++i) e.Headers()->FieldAt(i)->FieldBody();
  for (DWORD i = 0; i < e.Body()->NumBodyParts(); ++i) ReadEveryFieldBody(*e.Body()->BodyPartAt(i));
  if (e.Body()->Message()) ReadEveryFieldBody(*e.Body()->Message());
}

enum class Work { kNone, kReadAll, kChange };

void ZelParseAssemble(const std::vector<DwString>& corpus, Output& out, Work work) {
  out.Reset();
  for (const DwString& text : corpus) {
    DwMessage msg(text);
    msg.Parse();
    if (work == Work::kReadAll) ReadEveryFieldBody(msg);
    if (work == Work::kChange) {
      DwField* subject = msg.Headers()->FindField("Subject");
      if (subject) subject->SetFieldBodyStr(DwString("[SPAM] changed"));
    }
    msg.Assemble();
    out.Write(msg.AsString().data(), msg.AsString().length());
  }
}

// Parses one message with GMime, writes it to a memory stream and hands the written bytes
// to consume; false when GMime gives no message.
template <class Consume>
bool GMimeParseWrite(const std::string& text, Consume consume) {
  GMimeStream* in = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(in);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  bool ok = message != nullptr;
  if (ok) {
    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    consume((const char*)bytes->data, (size_t)bytes->len);
    g_object_unref(out);
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(in);
  return ok;
}

void GMimePass(const std::vector<std::string>& corpus, Output& out) {
  out.Reset();
  for (const std::string& m : corpus) GMimeParseWrite(m, [&](const char* p, size_t cb) { out.Write(p, cb); });
}

size_t GMimeIdentical(const std::vector<std::string>& corpus) {
  size_t same = 0;
  for (const std::string& m : corpus) {
    GMimeParseWrite(m, [&](const char* p, size_t cb) { same += cb == m.size() && memcmp(p, m.data(), cb) == 0; });
  }
  return same;
}

size_t ZelIdentical(const std::vector<DwString>& corpus) {
  size_t same = 0;
  for (const DwString& text : corpus) {
    DwMessage msg(text);
    msg.Parse();
    msg.Assemble();
    same += msg.AsString() == text;
  }
  return same;
}

// One message of about cbTarget bytes: either a text part and large base64 attachments,
// or the corpus messages themselves, each as a message/rfc822 part.
std::string BigMessage(const std::vector<std::string>& corpus, size_t cbTarget, bool attachments) {
  std::string text =
      "From: a@example.com\r\nTo: b@example.com\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"==big==\"\r\n\r\n"
      "--==big==\r\nContent-Type: text/plain\r\n\r\nSee the attachments.\r\n";
  size_t i = 0;
  std::string line;
  for (int c = 0; c < 76; ++c) line += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(c * 7) % 64];
  line += "\r\n";
  while (text.size() < cbTarget) {
    if (attachments) {
      text += "--==big==\r\nContent-Type: application/octet-stream; name=\"part" + std::to_string(i++) +
              ".bin\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment\r\n\r\n";
      for (size_t cb = 0; cb < (10u << 20) && text.size() < cbTarget; cb += line.size()) text += line;
    } else {
      text += "--==big==\r\nContent-Type: message/rfc822\r\n\r\n" + corpus[i++ % corpus.size()] + "\r\n";
    }
  }
  text += "--==big==--\r\n";
  return text;
}

// A "VmRSS:" or "VmHWM:" figure of this process, in bytes.
double ProcStatus(const char* pszKey) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, strlen(pszKey), pszKey) == 0) return std::atof(line.c_str() + strlen(pszKey)) * 1024.0;
  }
  return 0;
}

// Peak memory while a message is parsed and assembled, as a multiple of its size: the peak
// resident size (reset once the text is built) minus what the process held before the
// text existed. Runs in a child, so that nothing else of this process is counted.
double PeakMemoryRatio(const std::vector<std::string>& corpus, bool attachments, size_t* pcbMessage) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double before = ProcStatus("VmRSS:");
    DwString text;
    {
      std::string built = BigMessage(corpus, 50u << 20, attachments);
      text.assign(built.data(), (DWORD)built.size());
    }
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    DwMessage msg(text);
    msg.Parse();
    msg.Assemble();
    double result[2] = {(ProcStatus("VmHWM:") - before) / text.length(), (double)text.length()};
    if (write(fds[1], result, sizeof result) != sizeof result) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double result[2] = {-1, 0};
  if (read(fds[0], result, sizeof result) != sizeof result) result[0] = -1;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  *pcbMessage = (size_t)result[1];
  return result[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (zel::corpus::Dir() == nullptr) {
    std::fprintf(stderr, "bench-mime: ZEL_CORPUS is not set (./zel bench fetches the corpus)\n");
    return 1;
  }
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  // Memory first, in children forked before this process holds much.
  std::vector<std::string> corpus = LoadCorpus();
  size_t cbAttach = 0, cbParts = 0;
  double attachRatio = PeakMemoryRatio(corpus, true, &cbAttach);
  double partsRatio = PeakMemoryRatio(corpus, false, &cbParts);

  std::vector<DwString> dwCorpus;
  size_t cbTotal = 0;
  for (const std::string& m : corpus) {
    dwCorpus.emplace_back(m.data(), (DWORD)m.size());
    cbTotal += m.size();
  }
  g_mime_init();
  Output out;
  out.bytes.resize(cbTotal * 2);

  // Interleaved, so that no contender gains from the machine's state.
  double copy = 0, zel = 0, zelReadAll = 0, zelChanged = 0, gmime = 0;
  for (int r = 0; r < rounds; ++r) {
    copy = std::max(copy, Rate(cbTotal, 1, [&] { CopyBaseline(corpus, out); }));
    zel = std::max(zel, Rate(cbTotal, 1, [&] { ZelParseAssemble(dwCorpus, out, Work::kNone); }));
    zelReadAll = std::max(zelReadAll, Rate(cbTotal, 1, [&] { ZelParseAssemble(dwCorpus, out, Work::kReadAll); }));
    zelChanged = std::max(zelChanged, Rate(cbTotal, 1, [&] { ZelParseAssemble(dwCorpus, out, Work::kChange); }));
    gmime = std::max(gmime, Rate(cbTotal, 1, [&] { GMimePass(corpus, out); }));
  }
  size_t zelSame = ZelIdentical(dwCorpus);
  size_t gmimeSame = GMimeIdentical(corpus);
  size_t n = corpus.size();

  std::printf("corpus: %zu messages, %.1f MB, best of %d rounds\n\n", n, cbTotal / 1e6, rounds);
  std::printf("%-44s %10s %12s %12s\n", "parse + write, whole corpus in memory", "MB/s", "x GMime", "x baseline");
  std::printf("%-44s %10.0f %12.2f %12.3f\n", "zel: parse + assemble", zel, zel / gmime, zel / copy);
  std::printf("%-44s %10.0f %12.2f %12.3f\n", "zel: parse + every field body + assemble", zelReadAll,
              zelReadAll / gmime, zelReadAll / copy);
  std::printf("%-44s %10.0f %12.2f %12.3f\n", "zel: parse + change Subject + assemble", zelChanged,
              zelChanged / gmime, zelChanged / copy);
  std::printf("%-44s %10.0f %12.2f %12.3f\n", "GMime 3: parse + write to stream", gmime, 1.0, gmime / copy);
  std::printf("%-44s %10.0f %12.2f %12.3f\n", "baseline: find header end + copy", copy, copy / gmime, 1.0);
  std::printf("\nbyte-identical after parse + write: zel %zu of %zu (%.1f%%), GMime %zu of %zu (%.1f%%)\n", zelSame, n,
              100.0 * zelSame / n, gmimeSame, n, 100.0 * gmimeSame / n);
  std::printf("peak memory parsing one message, as a multiple of its size (text included):\n");
  std::printf("  %.1f MB of base64 attachments:        %.2fx\n", cbAttach / 1e6, attachRatio);
  std::printf("  %.1f MB of embedded corpus messages:  %.2fx\n", cbParts / 1e6, partsRatio);
  return 0;
}
