// The process entry on Windows: the WebView2 window host, then the start-up
// sequence and the window's message loop. The process ends with _Exit so that
// no static destructor runs while command tasks and long-task workers may
// still be at work.
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "webview2_host.h"

int main(int argc, char** argv) {
  ks::host::WebView2Host host(ks::host::read_host_options(argc, argv));
  const int code = ks::run(host);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
