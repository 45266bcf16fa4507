// The debugger output. OutputDebugString sends its text as UTF-8 in one datagram to the
// Unix socket <StateDir>/debug.sock, where zel-debugview listens. With no listener the send
// fails at once and the text is dropped, so the channel costs nothing when nobody watches;
// a listener that falls behind loses messages instead of slowing the sender down.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

// A datagram larger than this would be refused by the default socket buffers.
constexpr size_t kMaxMessage = 60000;

int SenderSocket() {
  static int fd = -1;
  static std::once_flag once;
  std::call_once(once, [] { fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); });
  return fd;
}

void Send(std::string text) {
  int fd = SenderSocket();
  if (fd < 0) return;
  std::string path = zel::prefix::StateDir() + "/debug.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (text.size() > kMaxMessage) {
    size_t cut = kMaxMessage;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
    text.resize(cut);
  }
  sendto(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
         sizeof address);
}

// The debugger output never disturbs the caller's error state.
class ErrorsKept {
 public:
  ErrorsKept() : lastError_(GetLastError()), errno_(errno) {}
  ~ErrorsKept() {
    SetLastError(lastError_);
    errno = errno_;
  }

 private:
  DWORD lastError_;
  int errno_;
};

}  // namespace

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
  if (!lpOutputString) return;
  ErrorsKept kept;
  Send(zel::ToUtf8(lpOutputString));
}

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  if (!lpOutputString) return;
  ErrorsKept kept;
  // Narrow text is in the ANSI code page, as everywhere in the A functions.
  int length = MultiByteToWideChar(CP_ACP, 0, lpOutputString, -1, nullptr, 0);
  if (length <= 0) return;
  std::u16string wide(static_cast<size_t>(length), u'\0');
  MultiByteToWideChar(CP_ACP, 0, lpOutputString, -1, wide.data(), length);
  wide.resize(static_cast<size_t>(length - 1));
  Send(zel::ToUtf8(wide));
}
