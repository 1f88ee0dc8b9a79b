// The process entry: the process prepared, the window host, then the
// start-up sequence and the event loop. The process ends with _Exit so that
// no static destructor runs while command tasks and long-task workers may
// still be at work.
#include <cstdio>
#include <cstdlib>

#include "app/process_start.h"
#include "app/startup.h"
#include "gtk_host.h"

#ifdef KS_DEV_SERVER
// The development host (ks-builder-dev, never in a release build) shows the
// interface from its development server.
constexpr auto kPageSource = ks::host::PageSource::dev_server;
#else
constexpr auto kPageSource = ks::host::PageSource::embedded;
#endif

int main(int argc, char** argv) {
  ks::prepare_process();
  ks::host::GtkHost host(ks::host::read_host_options(argc, argv), kPageSource);
  const int code = ks::run(host);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
