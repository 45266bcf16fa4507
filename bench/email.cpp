// Email object throughput on the SpamAssassin corpus held in memory, in messages per second:
// summarising a selected message (CRfc822Msg::SetMessage: load, identity, mark, sender,
// subject) and tagging one as the store does (load, subject prefix, two fields, assembled
// text), beside the MIME library parsing the same messages and nothing else, in one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "DwMime.h"
#include "corpus.h"
#include "Rfc822Msg.h"
#include "edits.h"

namespace {

// The corpus texts, in name order.
std::vector<std::string> LoadCorpus() {
  std::vector<std::string> texts;
  for (const auto& m : zel::corpus::Messages()) texts.push_back(m.text);
  return texts;
}

double Seconds(const std::function<void()>& pass) {
  auto start = std::chrono::steady_clock::now();
  pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a load costs in the MIME library alone: the bytes copied into a string and parsed.
void ParseOnly(const std::vector<std::string>& corpus, size_t& sink) {
  for (const std::string& m : corpus) {
    DwMessage message(DwString(m.data(), (DWORD)m.size()));
    message.Parse();
    sink += message.Headers()->NumFields();
  }
}

void Summarise(const std::vector<std::string>& corpus, size_t& sink) {
  for (const std::string& m : corpus) {
    CRfc822Msg* summary = CRfc822Msg::Create();
    summary->SetMessage(m.data(), (DWORD)m.size());
    sink += summary->GetMessageIdentity()[0] + (summary->GetFromAddresses() != nullptr);
    summary->Release();
  }
}

void Tag(const std::vector<std::string>& corpus, size_t& sink) {
  for (const std::string& m : corpus) sink += zel::mail::Tag(m, zel::mail::kDefaultTag).size();
}

}  // namespace

int main(int argc, char** argv) {
  if (zel::corpus::Dir() == nullptr) {
    std::fprintf(stderr, "bench-email: ZEL_CORPUS is not set (./zel bench fetches the corpus)\n");
    return 1;
  }
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<std::string> corpus = LoadCorpus();
  size_t cbTotal = 0;
  for (const std::string& m : corpus) cbTotal += m.size();

  // Interleaved rounds, best of each, so that no contender gains from the machine's state.
  size_t sink = 0;
  double parse = 1e9, summarise = 1e9, tag = 1e9;
  for (int r = 0; r < rounds; ++r) {
    parse = std::min(parse, Seconds([&] { ParseOnly(corpus, sink); }));
    summarise = std::min(summarise, Seconds([&] { Summarise(corpus, sink); }));
    tag = std::min(tag, Seconds([&] { Tag(corpus, sink); }));
  }

  size_t n = corpus.size();
  std::printf("corpus: %zu messages, %.1f MB, best of %d rounds\n\n", n, cbTotal / 1e6, rounds);
  std::printf("%-52s %12s %8s %10s\n", "whole corpus in memory", "messages/s", "MB/s", "x parse");
  auto row = [&](const char* what, double seconds) {
    std::printf("%-52s %12.0f %8.0f %10.2f\n", what, n / seconds, cbTotal / 1e6 / seconds, parse / seconds);
  };
  row("MIME parse only (bytes copied + parsed, as a load)", parse);
  row("summarise: CRfc822Msg::SetMessage", summarise);
  row("tag: load + prefix + 2 fields + assembled text", tag);
  if (sink == 1) std::puts("");  // keeps the work from being optimised away
  return 0;
}
