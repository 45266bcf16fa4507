// CBT hooks: a thread's own chain with its order and its pass-on, and a global hook whose
// DLL another process loads when it creates a window, until the hook is removed.
#include <string>

#include "desktop_fixture.h"
#include "zel/prefix.h"

namespace {

using namespace zel::user32test;
using Hooks = DesktopTest;

std::vector<std::string> gCalls;

// Logs each call as "first <code>". On HCBT_CREATEWND it puts a marker entry with message 0xC0DE
// and the new window's handle into the fixture's Log, so the test can see where the hook runs
// relative to the window procedure's messages. It returns 1 for a window named "veto", which
// refuses the creation and skips the rest of the chain.
LRESULT CALLBACK First(int code, WPARAM wParam, LPARAM lParam) {
  gCalls.push_back("first " + std::to_string(code));
  if (code == HCBT_CREATEWND) {
    // lpcs describes the window being created, and lpszName can be null, so the name is compared
    // only when it is present.
    auto* cs = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    Log().push_back({reinterpret_cast<HWND>(wParam), 0xC0DE, 0, 0});  // where the hook comes
    if (cs->lpszName && std::u16string(cs->lpszName) == u"veto") return 1;
  }
  // Passing on lets any hooks installed before this one still run.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Only records its call and passes on. Because it is installed after First, the chain calls it
// before First.
LRESULT CALLBACK Second(int code, WPARAM wParam, LPARAM lParam) {
  gCalls.push_back("second " + std::to_string(code));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(Hooks, ThreadChainRunsNewestFirstAndBeforeCreation) {
  gCalls.clear();
  // Both are thread hooks with a null module, because their procedures live in this executable.
  HHOOK first = SetWindowsHookExW(WH_CBT, First, nullptr, GetCurrentThreadId());
  HHOOK second = SetWindowsHookExW(WH_CBT, Second, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(first && second);
  Log().clear();
  HWND w = Make(u"hooked");
  ASSERT_NE(w, nullptr);
  // 3 is HCBT_CREATEWND. The newest hook, Second, runs first and reaches First through
  // CallNextHookEx.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"second 3", "first 3"}));
  ASSERT_GE(Log().size(), 2u);
  // The marker comes before WM_NCCREATE, so the hook runs before the procedure sees the window at
  // all.
  EXPECT_EQ(Log()[0], (Received{w, 0xC0DE, 0, 0}));
  EXPECT_EQ(Log()[1].message, static_cast<UINT>(WM_NCCREATE));

  // A hook's refusal undoes the creation before the procedure sees anything.
  Log().clear();
  EXPECT_EQ(Make(u"veto"), nullptr);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].message, 0xC0DEu);
  EXPECT_FALSE(IsWindow(Log()[0].hwnd));

  gCalls.clear();
  DestroyWindow(w);
  // 4 is HCBT_DESTROYWND, and the chain runs in the same newest-first order.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"second 4", "first 4"}));

  EXPECT_TRUE(UnhookWindowsHookEx(second));
  // Unhooking the same handle twice fails the second time with ERROR_INVALID_HOOK_HANDLE.
  EXPECT_FALSE(UnhookWindowsHookEx(second));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HOOK_HANDLE);
  gCalls.clear();
  Make(u"after");
  // With Second removed, only First is called when a window is created.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"first 3"}));
  EXPECT_TRUE(UnhookWindowsHookEx(first));

  // A global hook (thread 0) whose procedure has no module is refused with ERROR_HOOK_NEEDS_HMOD.
  EXPECT_EQ(SetWindowsHookExW(WH_CBT, First, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_HOOK_NEEDS_HMOD);
}

using CountFn = int (*)();

TEST_F(Hooks, GlobalHookLoadsItsDllIntoAnotherProcessUntilRemoved) {
  std::u16string dll = zel::prefix::ToWindows(std::string(ZEL_TEST_DLL_DIR) + "/CbtHook.dll");
  // The child writes whether it installed the hook, then waits for one byte. It unhooks and writes
  // the result, then waits for a second byte before returning, so it stays alive while the parent
  // checks.
  Child installer = Child::Start([dll](int in, int out) {
    HMODULE module = LoadLibraryW(dll.c_str());
    auto proc = reinterpret_cast<HOOKPROC>(GetProcAddress(module, "CbtProc"));
    // If CbtProc is not exported, no hook is installed and the child reports false.
    HHOOK hook = proc ? SetWindowsHookExW(WH_CBT, proc, module, 0) : nullptr;
    Child::Write(out, hook != nullptr);
    char step;
    Child::Read(in, step);
    Child::Write(out, UnhookWindowsHookEx(hook) != FALSE);
    Child::Read(in, step);
    return 0;
  });
  bool hooked = false;
  ASSERT_TRUE(Child::Read(installer.fromChild, hooked));
  ASSERT_TRUE(hooked);

  // Before any window is created here, the hook DLL is not mapped into this process.
  EXPECT_EQ(GetModuleHandleW(u"CbtHook.dll"), nullptr);
  EXPECT_NE(Make(u"seen"), nullptr);
  HMODULE loaded = GetModuleHandleW(u"CbtHook.dll");
  ASSERT_NE(loaded, nullptr);  // mapped here by the window's creation
  auto count = reinterpret_cast<CountFn>(GetProcAddress(loaded, "CreatedCount"));
  ASSERT_NE(count, nullptr);
  // Calls the DLL's own CreatedCount in this process. It rises by one for each window created
  // here, including the refused one below.
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(Make(u"refused"), nullptr);
  EXPECT_EQ(count(), 2);

  // 'u' asks the child to unhook; its answer follows on fromChild.
  Child::Write(installer.toChild, 'u');
  bool unhooked = false;
  ASSERT_TRUE(Child::Read(installer.fromChild, unhooked));
  EXPECT_TRUE(unhooked);
  EXPECT_NE(Make(u"after"), nullptr);
  // The hook is gone here too, and its DLL with it.
  EXPECT_EQ(GetModuleHandleW(u"CbtHook.dll"), nullptr);
  // 'q' lets the child return 0.
  Child::Write(installer.toChild, 'q');
  EXPECT_EQ(installer.Join(), 0);
}

}  // namespace
