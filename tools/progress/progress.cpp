// zel-progress: runs an operation of N steps the way the add-in's long operations run:
// above 20 items through the progress controller, one step each MS milliseconds, so that
// a person can watch the window, cancel it, and see it close by itself.
#include <cstdio>
#include <string>

#include "CvFrmWnd.h"
#include "ProgressWnd.h"
#include "ZelLog.h"
#include "tool.h"
#include "win/windows.h"
#include "zel/text.h"

namespace {

using zel::tool::UsageError;

constexpr const char* kUsage =
    "usage: zel-progress --total N [--step-ms MS] [--cancel] [--title TEXT]\n"
    "  Runs an operation of N steps (one each MS milliseconds, default 200) as the add-in\n"
    "  does: above 20 steps with its progress window, titled TEXT (default: the add-in's\n"
    "  own title). Prints \"step K: false\" or \"step K: true\" (true: the user cancelled)\n"
    "  for each step. With --cancel the window has a cancel button and the operation stops\n"
    "  at the first true. The window's failures go to the log (zel-log show --exe zel-progress).\n"
    "  Exit status: 0 when the operation ran (to its end or to the cancel), 2 for a bad\n"
    "  command line, 1 for another failure.";

// The operations show the window only above this many items.
constexpr DWORD kShowAbove = 20;

int Run(int argc, char** argv) {
  zel::tool::Args args(argc, argv, {"total", "step-ms", "title"}, {"cancel", "help"});
  if (!args.positional().empty()) throw UsageError{"unexpected argument '" + args.positional()[0] + "'"};
  auto totalText = args.value("total");
  if (!totalText) throw UsageError{"missing --total N"};
  DWORD total = zel::tool::ParseNumber(*totalText, "--total");
  DWORD stepMs = args.value("step-ms") ? zel::tool::ParseNumber(*args.value("step-ms"), "--step-ms") : 200;
  bool cancellable = args.flag("cancel");
  std::u16string title;
  if (auto t = args.value("title")) title = zel::ToUtf16(*t);

  CreateFileLog(u"Junkwarden", nullptr, nullptr, &gpCvLog);  // without a log, failures go unrecorded
  // The frame-window library is found (its signature checked) here rather than first on
  // the progress thread: the tool ends right after its last step, while the progress
  // thread may still be ending, and that thread then holds no state of the check.
  if (_CvFrmWndInitialize()) _CvFrmWndUnInitialize();
  CZelPrgrsDlg* dialog = nullptr;
  if (total > kShowAbove) {
    dialog = new CZelPrgrsDlg;
    dialog->Show(total, args.value("title") ? title.c_str() : nullptr, cancellable ? TRUE : FALSE);
  }
  for (DWORD k = 1; k <= total; ++k) {
    if (stepMs) Sleep(stepMs);  // the item's work
    bool cancelled = dialog && dialog->Step(1);
    std::printf("step %lu: %s\n", static_cast<unsigned long>(k), cancelled ? "true" : "false");
    std::fflush(stdout);
    if (cancellable && cancelled) break;
  }
  delete dialog;
  if (gpCvLog) gpCvLog->Release();
  gpCvLog = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return zel::tool::Main("zel-progress", kUsage, Run, argc, argv); }
