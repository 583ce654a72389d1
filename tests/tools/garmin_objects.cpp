// Prints every object libgarmin decodes from an IMG file, one line each,
// for the tests that compare what vuk writes with what an independent
// reader sees: the kind, the type (and subtype of a point), the
// label (0x1d shown as ~[0x1d]) and each coordinate in map units.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libgarmin.h>
}

namespace {

void quiet(char* f, int l, int lv, char* fmt, ...) { if (getenv("GDEBUG")) { va_list ap; va_start(ap, fmt); fprintf(stderr, "%s:%d:%d|", f, l, lv); vfprintf(stderr, fmt, ap); va_end(ap);} }

std::string labelText(gobject* o) {
  char* label = gar_get_object_lbl(o);
  if (label == nullptr) return std::string();
  std::string text;
  for (const char* p = label; *p != 0; ++p) {
    if (*p == 0x1d)
      text += "~[0x1d]";
    else
      text += *p;
  }
  std::free(label);
  return text;
}

void print(gobject* o) {
  const char* kind = o->type == GO_POINT ? "point" : o->type == GO_POLYGON ? "polygon" : "line";
  std::printf("%s 0x%02x", kind, gar_obj_type(o));
  std::printf(" \"%s\"", labelText(o).c_str());
  gcoord c{};
  gar_get_object_coord(nullptr, o, &c);
  std::printf(" %d,%d", c.y, c.x);
  const int corners = gar_get_object_deltas(o);
  for (int i = 0; i + 1 < corners; ++i) {
    gcoord d{};
    gar_get_object_dcoord(nullptr, o, i, &d);
    std::printf(" %+d,%+d", d.y, d.x);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s file.img bits\n", argv[0]);
    return 2;
  }
  gar_config config{};
  config.opm = OPM_GPS;
  if (std::getenv("GDEBUG")) config.debuglevel = 10;
  gar* g = gar_init_cfg(nullptr, quiet, &config);
  if (g == nullptr || gar_img_load(g, argv[1], 1) <= 0) return 1;
  // The selection is in map units.
  gar_rect everywhere{4194303.0, -8388607.0, -4194303.0, 8388607.0};
  gmap* map = gar_find_subfiles(g, &everywhere, 0);
  if (map == nullptr) return 1;
  gobject* objects = nullptr;
  gar_get_objects(map, std::atoi(argv[2]), nullptr, &objects, 0);
  for (gobject* o = objects; o != nullptr; o = o->next) print(o);
  gar_free_objects(objects);
  gar_free_gmap(map);
  return 0;
}
