// zel-store: the prefix's mail store for people, through the store's COM interface as the
// add-in reaches it: folders, messages, import and delivery of mail.
#include "store.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "win/windows.h"
#include "zel/text.h"

namespace zel::storetool {
namespace {

using tool::UsageError;

// The help text handed to tool::Main; its commands and argument counts must stay in step with the
// dispatch in Body and the limits given to ExpectArguments there.
constexpr char kUsage[] =
    "usage: zel-store COMMAND ...\n"
    "  init                      create the store of the current identity (special folders)\n"
    "  folders [--json]          the folder tree: id, type, messages, unread, path\n"
    "  list FOLDER [--json]      the folder's messages: id, state, flags, size, date, from,\n"
    "                            subject, identity\n"
    "  cat ID                    the message's text, byte for byte\n"
    "  import FOLDER FILE...     store .eml files or mbox files (one message per \"From \" line)\n"
    "  deliver FOLDER FILE       store one message as new mail, telling the folder's windows\n"
    "  mkdir PARENT NAME         make a folder (PARENT 0 is the root)\n"
    "  rm ID                     delete a message for good\n"
    "  ids FOLDER [--rebuild]    the folder's identity table, as the add-in keeps it\n"
    "FOLDER is an id or a path of names (\"Inbox\", \"Inbox/Junkwarden\"), compared ignoring case.";

// New mail, as a delivering program stores it.
constexpr DWORD kNewMailState = MSG_UNREAD | MSG_RECEIVED;

// Formats a value as eight upper-case hex digits, for example 255 becomes "0x000000FF". Check uses
// it for failure codes, and list uses it for the state and flags columns.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

std::string FromAnsi(const char* ansi) { return AnsiToUtf8(ansi); }

// Refuses any name that Utf8ToAnsi reports as lossy. This keeps mkdir from creating a folder whose
// name has characters swapped for substitutes.
std::string ToAnsi(const std::string& utf8) {
  bool lossy = false;
  std::string ansi = Utf8ToAnsi(utf8, &lossy);
  if (lossy) throw UsageError{"name not in the ANSI code page: " + utf8};
  return ansi;
}

// Compares byte by byte after tolower. The unsigned char cast keeps UTF-8 bytes above 127 inside
// tolower's valid range. Strings of different length never match.
bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Only a non-empty run of decimal digits counts, so "5" is an id while "-5", "5a" and "" fall
// through to path lookup in Find.
bool IsNumber(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// Only types 0 to 4 get a name; any other value prints "-".
std::string TypeName(LONG type) {
  static const char* kNames[] = {"inbox", "outbox", "sent", "deleted", "drafts"};
  return type >= 0 && type < 5 ? kNames[type] : "-";
}

// FILETIME counts 100-nanosecond ticks since 1601. Dividing by 10^7 gives seconds, and subtracting
// 11644473600 moves the count to the Unix epoch. For example, ticks 116444736000000000 become 0,
// which prints "1970-01-01 00:00:00". A zero FILETIME means no date and prints "-".
std::string Date(const FILETIME& ft) {
  ULONGLONG ticks = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  if (ticks == 0) return "-";
  time_t seconds = static_cast<time_t>(ticks / 10000000ull) - 11644473600LL;
  struct tm utc;
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

// Read in binary mode so CR/LF pairs reach the store unchanged.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError{"cannot read " + path};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The messages of a file: an mbox (it starts with "From ") gives one per "From " line,
// without that line and with ">From " quoting undone; anything else is one message.
std::vector<std::string> MessagesOf(const std::string& path) {
  std::string text = ReadWholeFile(path);
  // rfind at position 0 is a prefix test. An empty file has no prefix, so it takes this branch and
  // is refused there.
  if (text.rfind("From ", 0) != 0) {
    if (text.empty()) throw UsageError{path + ": empty file"};
    return {text};
  }
  std::vector<std::string> messages;
  size_t pos = 0;
  while (pos < text.size()) {
    // Each line keeps its own newline. A last line without one runs to the end of the text.
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos + 1);
    pos = end == std::string::npos ? text.size() : end + 1;
    // The "From " separator line itself is dropped. Because the text starts with one, messages is
    // never empty when back() is used below.
    if (line.rfind("From ", 0) == 0) {
      messages.emplace_back();
      continue;
    }
    // Removes exactly one level of quoting, so ">From " becomes "From " and ">>From " becomes
    // ">From ". The quotes > 0 test needs at least one '>' first.
    size_t quotes = line.find_first_not_of('>');
    if (quotes > 0 && quotes != std::string::npos && line.compare(quotes, 5, "From ") == 0) line.erase(0, 1);
    messages.back() += line;
  }
  // The blank line that separates a message from the next "From " line is the mbox's.
  for (std::string& m : messages) {
    // A message ending "\n\n" loses one '\n'; one ending "\r\n\r\n" loses the last "\r\n".
    if (m.size() >= 2 && m.compare(m.size() - 2, 2, "\n\n") == 0)
      m.pop_back();
    else if (m.size() >= 4 && m.compare(m.size() - 4, 4, "\r\n\r\n") == 0)
      m.resize(m.size() - 2);
  }
  // Drops the empty messages left by consecutive "From " lines.
  std::erase_if(messages, [](const std::string& m) { return m.empty(); });
  if (messages.empty()) throw UsageError{path + ": no message in the mbox"};
  return messages;
}

// Stores one message through CreateStream / CommitStream; answers its id.
MESSAGEID Store(IStoreFolder* folder, const std::string& text, DWORD commitFlags) {
  // If CreateStream fails, Check throws before any stream exists. Every message is committed with
  // kNewMailState.
  IStream* stream = nullptr;
  MESSAGEID id = MESSAGEID_INVALID;
  Check(folder->CreateStream(nullptr, 0, &stream, &id), "CreateStream");
  ULONG written = 0;
  HRESULT hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
  // A failed Write skips the commit. The stream is still released before Check throws, so it is
  // never leaked.
  if (SUCCEEDED(hr)) hr = folder->CommitStream(nullptr, commitFlags, kNewMailState, stream, id, nullptr);
  stream->Release();
  Check(hr, "storing the message");
  return id;
}

// The folder that holds a message, opened; throws when no folder has it.
IStoreFolder* FolderOfMessage(const Session& session, MESSAGEID id) {
  // Opens each folder in Folders order and returns the first one whose GetMessageProps answers
  // exactly S_OK, still open, for the caller to release. Each folder that misses is released at
  // once.
  for (const FolderInfo& f : session.Folders()) {
    IStoreFolder* folder = session.Open(f.id);
    MESSAGEPROPS props{};
    props.cbSize = sizeof props;
    if (folder->GetMessageProps(id, MSGPROPS_FAST, &props) == S_OK) return folder;
    folder->Release();
  }
  throw UsageError{"no message " + std::to_string(id)};
}

// The IsNumber test gives a clear message for signs or letters before tool::ParseNumber is
// reached.
MESSAGEID ParseMessageId(const std::string& text) {
  if (!IsNumber(text)) throw UsageError{"not a message id: " + text};
  return static_cast<MESSAGEID>(tool::ParseNumber(text, "message id"));
}

// Constructing the Session already opened the store, so init only reports the store's directory.
int Init(Session& session) {
  char directory[MAX_PATH * 3] = {};
  Check(session.store()->GetDirectory(directory, sizeof directory), "GetDirectory");
  std::printf("store: %s\n", FromAnsi(directory).c_str());
  return 0;
}

// JSON is built by hand. Strings pass through tool::JsonString, and every element except the first
// is preceded by a comma.
int Folders(Session& session, bool json) {
  std::vector<FolderInfo> folders = session.Folders();
  if (json) {
    std::string out = "[";
    for (size_t i = 0; i < folders.size(); ++i) {
      const FolderInfo& f = folders[i];
      out += std::string(i ? "," : "") + "\n  {\"id\": " + std::to_string(f.id) + ", \"parent\": " +
             std::to_string(f.parent) + ", \"name\": " + tool::JsonString(f.name) + ", \"path\": " +
             tool::JsonString(f.path) + ", \"type\": " + std::to_string(f.type) + ", \"messages\": " +
             std::to_string(f.messages) + ", \"unread\": " + std::to_string(f.unread) + "}";
    }
    std::printf("%s\n]\n", out.c_str());
    return 0;
  }
  std::printf("%6s  %-8s %8s %8s  %s\n", "id", "type", "messages", "unread", "path");
  for (const FolderInfo& f : folders)
    std::printf("%6u  %-8s %8u %8u  %s\n", f.id, TypeName(f.type).c_str(), f.messages, f.unread, f.path.c_str());
  return 0;
}

int List(Session& session, const FolderInfo& info, bool json) {
  IStoreFolder* folder = session.Open(info.id);
  struct Row {
    MESSAGEPROPS props;
    std::string subject, from, identity;
  };
  std::vector<Row> rows;
  // One props struct is reused for every step of the walk.
  MESSAGEPROPS props{};
  props.cbSize = sizeof props;
  HENUMSTORE walk = nullptr;
  HRESULT hr = folder->GetFirstMessage(0, 0, MESSAGEID_FIRST, &props, &walk);
  // The loop stops on any result other than S_OK. Check at 271 throws only for failure codes, so a
  // normal end passes.
  while (hr == S_OK) {
    // Subject and sender are copied into the row before FreeMessageProps frees them. Later code
    // reads only the numeric fields of r.props.
    rows.push_back({props, FromAnsi(props.pszSubject ? props.pszSubject : ""),
                    FromAnsi(props.pszDisplayFrom ? props.pszDisplayFrom : ""),
                    StoredIdentity(folder, props.dwMessageId)});
    folder->FreeMessageProps(&props);
    hr = folder->GetNextMessage(walk, 0, &props);
  }
  // The enumeration is closed before the folder is released. Check runs after both so neither is
  // leaked when it throws.
  if (walk) folder->GetMessageClose(walk);
  folder->Release();
  Check(hr, "reading the messages");
  if (json) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      out += std::string(i ? "," : "") + "\n  {\"id\": " + std::to_string(r.props.dwMessageId) +
             ", \"state\": " + std::to_string(r.props.dwState) + ", \"flags\": " + std::to_string(r.props.dwFlags) +
             ", \"size\": " + std::to_string(r.props.cbMessage) + ", \"date\": " +
             tool::JsonString(Date(r.props.ftSent)) + ", \"from\": " + tool::JsonString(r.from) +
             ", \"subject\": " + tool::JsonString(r.subject) + ", \"identity\": " + tool::JsonString(r.identity) + "}";
    }
    std::printf("%s\n]\n", out.c_str());
    return 0;
  }
  std::printf("%6s  %-10s %-10s %8s  %-19s  %-30s  %-40s  %s\n", "id", "state", "flags", "size", "date", "from",
              "subject", "identity");
  // The from and subject columns are cut to 30 and 40 bytes by the precision in the format.
  for (const Row& r : rows)
    std::printf("%6u  %-10s %-10s %8u  %-19s  %-30.30s  %-40.40s  %s\n", r.props.dwMessageId,
                Hex(r.props.dwState).c_str(), Hex(r.props.dwFlags).c_str(), r.props.cbMessage,
                Date(r.props.ftSent).c_str(), r.from.c_str(), r.subject.c_str(), r.identity.c_str());
  return 0;
}

// The folder is released as soon as the message is opened; only the stream is kept.
int Cat(Session& session, MESSAGEID id) {
  IStoreFolder* folder = FolderOfMessage(session, id);
  IStream* stream = nullptr;
  HRESULT hr = folder->OpenMessage(id, IID_IStream, reinterpret_cast<void**>(&stream));
  folder->Release();
  Check(hr, "OpenMessage");
  char chunk[65536];
  ULONG got = 0;
  while (SUCCEEDED(hr = stream->Read(chunk, sizeof chunk, &got)) && got > 0) std::fwrite(chunk, 1, got, stdout);
  stream->Release();
  Check(hr, "reading the message");
  return 0;
}

int Import(Session& session, const FolderInfo& info, const std::vector<std::string>& files) {
  // Every file is read before the store is touched: a bad one changes nothing.
  std::vector<std::string> messages;
  for (const std::string& file : files)
    for (std::string& m : MessagesOf(file)) messages.push_back(std::move(m));
  IStoreFolder* folder = session.Open(info.id);
  try {
    // COMMIT_NONOTIFY stores without telling the folder's windows, unlike deliver. If one Store
    // throws, the messages already stored stay in the folder.
    for (const std::string& m : messages) Store(folder, m, COMMIT_NONOTIFY);
  } catch (...) {
    folder->Release();
    throw;
  }
  folder->Release();
  std::printf("imported %zu message%s into %s\n", messages.size(), messages.size() == 1 ? "" : "s",
              info.path.c_str());
  return 0;
}

int Deliver(Session& session, const FolderInfo& info, const std::string& file) {
  std::vector<std::string> messages = MessagesOf(file);
  // An mbox holding exactly one message is accepted as well.
  if (messages.size() != 1) throw UsageError{file + ": holds " + std::to_string(messages.size()) + " messages, not one"};
  IStoreFolder* folder = session.Open(info.id);
  MESSAGEID id = MESSAGEID_INVALID;
  try {
    // Commit flags 0 let the folder notify its windows, as new mail does.
    id = Store(folder, messages[0], 0);
  } catch (...) {
    folder->Release();
    throw;
  }
  folder->Release();
  std::printf("%u\n", id);
  return 0;
}

int Mkdir(Session& session, const FolderInfo& parent, const std::string& name) {
  std::string ansi = ToAnsi(name);
  STOREFOLDERID id = FOLDERID_INVALID;
  // The parent comes from Find with allowRoot, so "0" yields a default FolderInfo whose id is
  // FOLDERID_ROOT. Two known results become usage errors; anything else goes to Check.
  HRESULT hr = session.store()->CreateFolder(parent.id, ansi.c_str(), 0, &id);
  if (hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) throw UsageError{"a folder " + name + " exists there already"};
  if (hr == E_INVALIDARG) throw UsageError{"not a folder name: " + name};
  Check(hr, "CreateFolder");
  std::printf("%u\n", id);
  return 0;
}

int Remove(Session& session, MESSAGEID id) {
  IStoreFolder* folder = FolderOfMessage(session, id);
  // A one-entry list: its size, a count of 1, and a pointer to the id.
  MESSAGEIDLIST list{sizeof list, 1, &id};
  HRESULT hr = folder->DeleteMessages(&list, 0, nullptr);
  folder->Release();
  Check(hr, "DeleteMessages");
  return 0;
}

// The counts include the command itself. When there are too many arguments, p[most] is the first
// extra one.
void ExpectArguments(const tool::Args& args, size_t least, size_t most) {
  const auto& p = args.positional();
  if (p.size() < least) throw UsageError{"missing arguments (see --help)"};
  if (p.size() > most) throw UsageError{"unexpected argument: " + p[most]};
}

int Body(int argc, char** argv) {
  // json and rebuild are accepted for every command; only the commands that read them act on them.
  tool::Args args(argc, argv, {}, {"json", "rebuild"});
  const std::string& command = args.need(0, "command (see --help)");
  const auto& p = args.positional();
  bool json = args.flag("json");
  if (command == "init" || command == "folders") {
    ExpectArguments(args, 1, 1);
    Session session;
    return command == "init" ? Init(session) : Folders(session, json);
  }
  if (command == "list") {
    ExpectArguments(args, 2, 2);
    Session session;
    return List(session, session.Find(p[1]), json);
  }
  if (command == "cat") {
    ExpectArguments(args, 2, 2);
    // The id is checked before the Session opens, so a bad argument fails without touching COM or
    // the store.
    MESSAGEID id = ParseMessageId(p[1]);
    Session session;
    return Cat(session, id);
  }
  if (command == "import") {
    ExpectArguments(args, 3, SIZE_MAX);
    Session session;
    return Import(session, session.Find(p[1]), std::vector<std::string>(p.begin() + 2, p.end()));
  }
  if (command == "deliver") {
    ExpectArguments(args, 3, 3);
    Session session;
    return Deliver(session, session.Find(p[1]), p[2]);
  }
  if (command == "mkdir") {
    ExpectArguments(args, 3, 3);
    Session session;
    return Mkdir(session, session.Find(p[1], true), p[2]);
  }
  if (command == "rm") {
    ExpectArguments(args, 2, 2);
    MESSAGEID id = ParseMessageId(p[1]);
    Session session;
    return Remove(session, id);
  }
  if (command == "ids") {
    ExpectArguments(args, 2, 2);
    Session session;
    return Ids(session, session.Find(p[1]), args);
  }
  throw UsageError{"unknown command: " + command + " (see --help)"};
}

}  // namespace

// FAILED tests only the severity bit, so S_FALSE and other success codes pass.
void Check(HRESULT hr, const std::string& what) {
  if (FAILED(hr)) throw std::runtime_error(what + " failed: " + Hex(static_cast<DWORD>(hr)));
}

Session::Session() {
  // COM is initialised single-threaded on this thread; the destructor undoes it.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Check(hr, "CoInitializeEx");
  hr = CoCreateInstance(CLSID_StoreNamespace, nullptr, CLSCTX_INPROC_SERVER, IID_IStoreNamespace,
                        reinterpret_cast<void**>(&store_));
  // A constructor that throws gets no destructor call, so each failure path undoes its own steps
  // before throwing.
  if (FAILED(hr)) {
    CoUninitialize();
    // A class that is not registered, or a module that cannot be found, both mean the store is not
    // installed; this case gets the install hint.
    if (hr == REGDB_E_CLASSNOTREG || hr == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
      throw std::runtime_error("the mail store is not installed in this prefix (./zel prefix installs it): " +
                               Hex(static_cast<DWORD>(hr)));
    Check(hr, "CoCreateInstance");
  }
  if (hr = store_->Initialize(nullptr, 0); FAILED(hr)) {
    store_->Release();
    CoUninitialize();
    Check(hr, "opening the store");
  }
}

// The namespace is released before COM is uninitialised; the reverse order would release it after
// COM is gone.
Session::~Session() {
  store_->Release();
  CoUninitialize();
}

std::vector<FolderInfo> Session::Folders() const {
  std::vector<FolderInfo> folders;
  // Depth first: a folder's subtree follows it.
  std::function<void(STOREFOLDERID, const std::string&)> walk = [&](STOREFOLDERID parent, const std::string& path) {
    FOLDERPROPS props{};
    props.cbSize = sizeof props;
    HENUMSTORE e = nullptr;
    std::vector<FolderInfo> children;
    HRESULT hr = store_->GetFirstSubFolder(parent, &props, &e);
    while (hr == S_OK) {
      std::string name = FromAnsi(props.szName);
      children.push_back({props.dwFolderId, parent, name, path.empty() ? name : path + "/" + name, props.sfType,
                          props.cMessage, props.cUnread});
      hr = store_->GetNextSubFolder(e, &props);
    }
    if (e) store_->GetSubFolderClose(e);
    Check(hr, "reading the folders");
    for (const FolderInfo& child : children) {
      folders.push_back(child);
      walk(child.id, child.path);
    }
  };
  // The walk starts below the root, so the root itself is never in the list.
  walk(FOLDERID_ROOT, "");
  return folders;
}

FolderInfo Session::Find(const std::string& spec, bool allowRoot) const {
  if (IsNumber(spec)) {
    auto id = static_cast<STOREFOLDERID>(tool::ParseNumber(spec, "folder id"));
    // Without allowRoot the root is not found: Folders never lists it, so the loop misses and the
    // lookup throws.
    if (id == FOLDERID_ROOT && allowRoot) return FolderInfo{};
    for (const FolderInfo& f : Folders())
      if (f.id == id) return f;
    throw UsageError{"no folder " + spec};
  }
  std::string path = spec;
  while (!path.empty() && path.back() == '/') path.pop_back();
  // Every lookup walks the whole folder tree again.
  for (const FolderInfo& f : Folders())
    if (EqualNoCase(f.path, path)) return f;
  throw UsageError{"no folder " + spec};
}

IStoreFolder* Session::Open(STOREFOLDERID id) const {
  IStoreFolder* folder = nullptr;
  Check(store_->OpenFolder(id, 0, &folder), "OpenFolder");
  return folder;
}

}  // namespace zel::storetool

// tool::Main receives the tool's name, its help text and Body, which does the actual work.
int main(int argc, char** argv) {
  return zel::tool::Main("zel-store", zel::storetool::kUsage, zel::storetool::Body, argc, argv);
}
