// zel-agent deliver: new mail into the client's store as the product's filter hands it
// over. Spam carries the add-in's tag fields; each stored message is announced to every
// main window of the client with the store id of the new message.
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ZelEmail.h"
#include "ZelSettings.h"
#include "agent.h"
#include "win/msoeapi.h"
#include "win/objbase.h"

namespace zel::agent {
namespace {

using tool::UsageError;

constexpr DWORD kNewMailState = MSG_UNREAD | MSG_RECEIVED;
constexpr char kSpamFolderName[] = "Junkwarden";

struct Mail {
  std::string file;
  std::string text;  // as stored: tagged when spam
  bool spam = false;
};

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError{"cannot read " + path};
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().empty()) throw UsageError{path + ": empty file"};
  return text.str();
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Whether the header (up to the first empty line) has a field "X-Spam-Flag" whose body is
// "YES", both ignoring case, as filters write it; continuation lines belong to their field.
bool HasSpamFlag(std::string_view text) {
  std::string field;
  auto flagged = [&field] {
    size_t colon = field.find(':');
    return colon != std::string::npos && EqualsNoCase(Trim(std::string_view(field).substr(0, colon)), "X-Spam-Flag") &&
           EqualsNoCase(Trim(std::string_view(field).substr(colon + 1)), "YES");
  };
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;  // end of the header
    if (line[0] == ' ' || line[0] == '\t') {
      field += line;
      continue;
    }
    if (flagged()) return true;
    field = line;
  }
  return flagged();
}

// The spam tag the user chose ("[SPAM]" when the settings cannot tell).
std::string UserSpamTag() {
  CZelSettings settings;
  settings.Init();
  LPCSTR tag = settings.GetUserSpamTag();
  return tag ? tag : "";
}

std::string Tagged(const Mail& mail, const std::string& tag) {
  CZelEmail email;
  if (!email.LoadFromBuffer(mail.text.data(), static_cast<DWORD>(mail.text.size())))
    throw UsageError{mail.file + ": not a message"};
  email.TagAsSpam(tag.c_str());
  LPCSTR text = email.GetRawMessage();
  if (!text) throw UsageError{mail.file + ": not a message"};
  return std::string(text, email.GetRawMessageLength());
}

void Check(HRESULT hr, const std::string& what) {
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw std::runtime_error(what + " failed: " + code);
  }
}

// The store of the prefix's current identity, with its Inbox and (when there is one) the
// spam folder below the Inbox, found as the add-in finds it: by its exact name.
class Store {
 public:
  Store() {
    Check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "CoInitializeEx");
    HRESULT hr = CoCreateInstance(CLSID_StoreNamespace, nullptr, CLSCTX_INPROC_SERVER, IID_IStoreNamespace,
                                  reinterpret_cast<void**>(&store_));
    if (hr == REGDB_E_CLASSNOTREG || hr == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND))
      throw std::runtime_error("the mail store is not installed in this prefix (./zel prefix installs it)");
    Check(hr, "CoCreateInstance");
    Check(store_->Initialize(nullptr, 0), "opening the store");
    Check(store_->OpenSpecialFolder(FOLDER_INBOX, 0, &inbox_), "opening the Inbox");
    FOLDERPROPS props{};
    props.cbSize = sizeof props;
    Check(inbox_->GetFolderProps(0, &props), "reading the Inbox");
    HENUMSTORE walk = nullptr;
    STOREFOLDERID spamId = FOLDERID_INVALID;
    hr = store_->GetFirstSubFolder(props.dwFolderId, &props, &walk);
    while (hr == S_OK) {
      if (std::strcmp(props.szName, kSpamFolderName) == 0) spamId = props.dwFolderId;
      hr = store_->GetNextSubFolder(walk, &props);
    }
    if (walk) store_->GetSubFolderClose(walk);
    if (spamId != FOLDERID_INVALID) Check(store_->OpenFolder(spamId, 0, &spam_), "opening Inbox/Junkwarden");
  }
  ~Store() {
    if (spam_) spam_->Release();
    if (inbox_) inbox_->Release();
    if (store_) store_->Release();
    CoUninitialize();
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  IStoreFolder* inbox() const { return inbox_; }
  IStoreFolder* spam() const { return spam_; }

  // Stores the text as new mail (the folder's windows are told); answers its id.
  static MESSAGEID Put(IStoreFolder* folder, const std::string& text) {
    IStream* stream = nullptr;
    MESSAGEID id = MESSAGEID_INVALID;
    Check(folder->CreateStream(nullptr, 0, &stream, &id), "CreateStream");
    ULONG written = 0;
    HRESULT hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
    if (SUCCEEDED(hr) && written != text.size()) hr = STG_E_MEDIUMFULL;
    if (SUCCEEDED(hr)) hr = folder->CommitStream(nullptr, 0, kNewMailState, stream, id, nullptr);
    stream->Release();
    Check(hr, "storing the message");
    return id;
  }

 private:
  IStoreNamespace* store_ = nullptr;
  IStoreFolder* inbox_ = nullptr;
  IStoreFolder* spam_ = nullptr;
};

BOOL CALLBACK CollectMainWindow(HWND hwnd, LPARAM found) {
  WCHAR name[64];
  int n = GetClassNameW(hwnd, name, 64);
  if (n > 0 && lstrcmpiW(name, kMainWindowClass) == 0) reinterpret_cast<std::vector<HWND>*>(found)->push_back(hwnd);
  return TRUE;
}

// Posts the message to every main window of the client on the desktop; answers how many.
size_t Announce(UINT message, MESSAGEID id) {
  std::vector<HWND> windows;
  EnumWindows(CollectMainWindow, reinterpret_cast<LPARAM>(&windows));
  size_t told = 0;
  for (HWND w : windows)
    if (PostMessageW(w, message, static_cast<WPARAM>(id), 0)) ++told;
  return told;
}

}  // namespace

int Deliver(const tool::Args& args) {
  const auto& p = args.positional();
  if (p.size() < 2) throw UsageError{"deliver: no file given (see --help)"};
  bool allSpam = args.flag("spam");
  bool toSpamFolder = args.flag("to-spam-folder");

  // Every file is read and every tag applied before the store is opened: bad input
  // leaves the store as it was.
  std::vector<Mail> mails;
  for (size_t i = 1; i < p.size(); ++i) {
    Mail m{p[i], ReadWholeFile(p[i])};
    m.spam = allSpam || HasSpamFlag(m.text);
    mails.push_back(std::move(m));
  }
  bool anySpam = false;
  for (const Mail& m : mails) anySpam |= m.spam;
  if (anySpam) {
    std::string tag = UserSpamTag();
    for (Mail& m : mails)
      if (m.spam) m.text = Tagged(m, tag);
  }

  Store store;
  for (const Mail& m : mails) {
    // The add-in makes the spam folder; without one, spam goes to the Inbox, where the
    // add-in's own new-mail handling finds its tag.
    bool intoSpamFolder = m.spam && toSpamFolder && store.spam();
    MESSAGEID id = Store::Put(intoSpamFolder ? store.spam() : store.inbox(), m.text);
    UINT message = intoSpamFolder ? kJunkwardenNewMail : kInboxNewMail;
    size_t told = Announce(message, id);
    std::printf("%s: %s id %u in %s, message %u to %zu window%s%s\n", m.file.c_str(), m.spam ? "spam" : "ham", id,
                intoSpamFolder ? "Inbox/Junkwarden" : "Inbox", message, told, told == 1 ? "" : "s",
                m.spam && toSpamFolder && !intoSpamFolder ? " (no Junkwarden folder)" : "");
  }
  return 0;
}

}  // namespace zel::agent
