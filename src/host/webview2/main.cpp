// The process entry on Windows: DLLs from the system folder and the
// program's own only, the process prepared, then the WebView2 window host,
// the start-up sequence and the window's message loop. The process ends with
// _Exit so that no static destructor runs while command tasks and long-task
// workers may still be at work.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/process_start.h"
#include "app/startup.h"
#include "webview2_host.h"

int main(int argc, char** argv) {
  // Before anything loads a DLL: never one from the current folder or the
  // search path ("SetDefaultDllDirectories").
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  ks::prepare_process();
  ks::host::WebView2Host host(ks::host::read_host_options(argc, argv));
  const int code = ks::run(host);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
