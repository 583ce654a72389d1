// An independent reader for the tests: libgarmin decodes the objects of IMG
// files and this prints one line per object, in one of two forms.
//
//   garmin_objects corners BITS FILE
//     the objects of one image at a resolution of BITS bits, as a GPS
//     loads it: kind, type (a point's with its subtype), the label as
//     libgarmin gives it (which shows 0x1d as '|') in quotes, the first
//     coordinate and the deltas to each next one, in map units;
//   garmin_objects maps FILE...
//     the objects of every map of the files at the most detailed level:
//     map number, kind, type, position, number of points, label. Two sets
//     of files hold the same maps object for object when the sorted lines
//     are equal.
//
// GDEBUG in the environment shows libgarmin's own log.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libgarmin.h>
}

namespace {

void printLog(char* file, int line, int level, char* format, ...) {
  if (std::getenv("GDEBUG") == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::fprintf(stderr, "%s:%d:%d|", file, line, level);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

std::string labelText(gobject* o) {
  char* label = gar_get_object_lbl(o);
  if (label == nullptr) return std::string();
  std::string text(label);
  std::free(label);
  return text;
}

const char* kindOf(const gobject* o) {
  return o->type == GO_POINT ? "point" : o->type == GO_POLYGON ? "polygon" : "line";
}

void printCorners(gobject* o) {
  std::printf("%s 0x%02x", kindOf(o), gar_obj_type(o));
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

void printInMap(gobject* o) {
  gcoord at{};
  gar_get_object_position(o, &at);
  std::printf("%d %s %04x %d %d %d %s\n", gar_object_mapid(o), kindOf(o), gar_obj_type(o), at.x, at.y,
              gar_get_object_deltas(o), labelText(o).c_str());
}

// One image at one level, loaded as a GPS loads it.
int corners(const char* file, int bits) {
  gar_config config{};
  config.opm = OPM_GPS;
  if (std::getenv("GDEBUG")) config.debuglevel = 10;
  gar* g = gar_init_cfg(nullptr, printLog, &config);
  if (g == nullptr || gar_img_load(g, const_cast<char*>(file), 1) <= 0) return 1;
  // The selection is in map units.
  gar_rect everywhere{4194303.0, -8388607.0, -4194303.0, 8388607.0};
  gmap* map = gar_find_subfiles(g, &everywhere, 0);
  if (map == nullptr) return 1;
  gobject* objects = nullptr;
  gar_get_objects(map, bits, nullptr, &objects, 0);
  for (gobject* o = objects; o != nullptr; o = o->next) printCorners(o);
  gar_free_objects(objects);
  gar_free_gmap(map);
  return 0;
}

// Every map of the files at the most detailed level.
int maps(int count, char** files) {
  gar* g = gar_init(nullptr, printLog);
  if (g == nullptr) return 2;
  for (int i = 0; i < count; ++i)
    if (gar_img_load(g, files[i], 1) <= 0) {
      std::fprintf(stderr, "libgarmin cannot load %s\n", files[i]);
      return 3;
    }
  gar_rect everywhere = {DEGGAR(89.0), DEGGAR(-179.0), DEGGAR(-89.0), DEGGAR(179.0)};
  gmap* found = gar_find_subfiles(g, &everywhere, 0);
  if (found == nullptr) return 4;
  gobject* objects = nullptr;
  if (gar_get_objects(found, 24, &everywhere, &objects, 0) < 0) return 5;
  for (gobject* o = objects; o != nullptr; o = o->next) printInMap(o);
  gar_free_objects(objects);
  gar_free_gmap(found);
  gar_free(g);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "corners") == 0) return corners(argv[3], std::atoi(argv[2]));
  if (argc >= 3 && std::strcmp(argv[1], "maps") == 0) return maps(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: %s corners BITS FILE | maps FILE...\n", argv[0]);
  return 2;
}
