// The process entry: the window host, then the start-up sequence and the event
// loop. The process ends with _Exit so that no static destructor runs while
// command tasks and long-task workers may still be at work.
#include <cstdio>
#include <cstdlib>

#include "host/gtk_host.h"
#include "lib/startup.h"

int main(int argc, char** argv) {
  ks::host::GtkHost host(ks::host::read_host_options(argc, argv));
  const int code = ks::run(host);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}
