// The product installed in a prefix and the mail client started as a person starts it: the
// add-in's DLLs in their folders, the client's program, an empty message store, and the
// agent and the client ended with the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "services_fixture.h"
#include "testing.h"
#include "win/windows.h"

namespace zel::plugintest {

extern const std::u16string kProduct;
extern const std::u16string kOutlookExpress;
constexpr const char16_t* kMainClass = u"Outlook Express Browser Class";

// Runs one of the project's tools (zel-NAME) and waits for it.
zel::testing::RunResult Tool(const std::string& name, const std::vector<std::string>& args);
// The client's main window, and its toolbar of the id (the menu bar 2100, the toolbar 2101).
HWND Main();
HWND Bar(int id);
// Whether the store lists the message in the folder.
bool Lists(const std::string& folder, const std::string& identity);

class ClientTest : public zel::testing::ServicesTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Kills the client if it still runs and stops the agent (TearDown does it too).
  void EndClientAndAgent();
  // Copies a built client program into a Windows folder of the prefix under a name.
  void InstallClient(const std::string& built, const std::u16string& folder, const std::string& as);
  // Starts a client as a person does (zel-run PROGRAM) without waiting for its windows; its
  // standard error goes to the file, and its menu-bar trace there too when asked for.
  void SpawnClient(const std::string& program = "msimn", const std::string& errors = "/dev/null",
                   bool trace = false);
  // Closes the client as a person does (Alt+F4 on its main window) and waits for it to end;
  // its exit code, -1 when it did not end by itself.
  int CloseClient();
  // A message file in the prefix: its identity, its subject and the extra header fields.
  std::string Mail(const std::string& identity, const std::string& extra = "");

  pid_t client_ = -1;

 private:
  bool agentStopped_ = false;
};

}  // namespace zel::plugintest
