// ks-test-drag-source X Y PATH...: a small window at X,Y whose label can be
// dragged, carrying PATH... as a text/uri-list, the way a file manager offers
// files. The end-to-end tests move the pointer with xdotool to drag it onto
// the program window. Prints "ready" once the window is on screen and
// "dropped" when a drag ends.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<gchar*> uris;

void give_uris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gtk_selection_data_set_uris(data, uris.data());
}

void report(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv) || argc < 4) {
    std::fputs("usage: ks-test-drag-source X Y PATH... (with a display)\n", stderr);
    return 2;
  }
  for (int index = 3; index < argc; ++index) {
    gchar* uri = g_filename_to_uri(argv[index], nullptr, nullptr);
    if (uri == nullptr) {
      std::fprintf(stderr, "not an absolute path: %s\n", argv[index]);
      return 2;
    }
    uris.push_back(uri);
  }
  uris.push_back(nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 120);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
  GtkWidget* handle = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(handle), gtk_label_new("drag me"));
  gtk_container_add(GTK_CONTAINER(window), handle);

  GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(handle, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(handle, "drag-data-get", G_CALLBACK(give_uris), nullptr);
  g_signal_connect(handle, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { report("dropped"); }),
                   nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     report("ready");
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
