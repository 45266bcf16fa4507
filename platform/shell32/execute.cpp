// ShellExecuteExW: starts a program of the prefix as the shell does. The program is found
// by path or name as zel-run finds it (shell32/programs.h) and started, as Windows starts
// it, through CreateProcessW, which splits its command line, records it among the running
// programs and hands out its process handle. Only programs are opened: a document has no
// association here. No error box is ever shown; a failure is told through the result,
// hInstApp and last error.
#include <string>

#include "common/layout.h"
#include "shell32/programs.h"
#include "win/windows.h"
#include "zel/prefix.h"
#include "zel/text.h"

namespace {

bool EndsWithNoCase(std::u16string_view text, std::u16string_view end) {
  return text.size() >= end.size() && zel::EqualsNoCase(text.substr(text.size() - end.size()), end);
}

// The hInstApp of a failure, as the shell reports the error numbers it knows.
INT_PTR InstAppOfError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    case ERROR_NO_ASSOCIATION: return SE_ERR_NOASSOC;
    case ERROR_BAD_EXE_FORMAT: return ERROR_BAD_FORMAT;
    default: return ERROR_BAD_FORMAT;
  }
}

BOOL Fail(SHELLEXECUTEINFOW* info, DWORD error) {
  info->hInstApp = reinterpret_cast<HINSTANCE>(InstAppOfError(error));
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL WINAPI ShellExecuteExW(SHELLEXECUTEINFOW* pExecInfo) {
  if (!pExecInfo || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SHELLEXECUTEINFOW* info = pExecInfo;
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) info->hProcess = nullptr;
  std::u16string_view verb = info->lpVerb ? std::u16string_view(info->lpVerb) : std::u16string_view();
  if (!verb.empty() && !zel::EqualsNoCase(verb, u"open")) return Fail(info, ERROR_NO_ASSOCIATION);
  if (!info->lpFile || !*info->lpFile) return Fail(info, ERROR_FILE_NOT_FOUND);

  std::u16string file(info->lpFile);
  if (file.size() >= 2 && file.front() == u'"' && file.back() == u'"') file = file.substr(1, file.size() - 2);
  zel::prefix::EnsureOnce();
  DWORD error = 0;
  auto program = zel::programs::Find(file, &error);
  if (!program) return Fail(info, error);
  if (!EndsWithNoCase(program->windows, u".exe") && !EndsWithNoCase(program->windows, u".com"))
    return Fail(info, ERROR_NO_ASSOCIATION);

  const WCHAR* folder = info->lpDirectory && *info->lpDirectory ? info->lpDirectory : nullptr;

  // The program's command line: its path quoted, then the parameters as they are.
  std::u16string line = u"\"" + program->windows + u"\"";
  if (info->lpParameters && *info->lpParameters) line += u" " + std::u16string(info->lpParameters);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // A missing folder fails with ERROR_DIRECTORY, a file that is no program with
  // ERROR_BAD_EXE_FORMAT, one that may not be run with ERROR_ACCESS_DENIED.
  if (!CreateProcessW(program->windows.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                      &process))
    return Fail(info, GetLastError());
  CloseHandle(process.hThread);
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
    info->hProcess = process.hProcess;
  else
    CloseHandle(process.hProcess);
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));  // above 32: success
  return TRUE;
}
