// An independent reader for the tests: libgarmin decodes every object of the
// IMG files given, at the most detailed level, and this prints one line per
// object (map, kind, type, position, label). Two files hold the same maps
// object for object when the sorted lines are equal.
#include <libgarmin.h>

#include <cstdio>
#include <cstdlib>

namespace {

void quiet(char*, int, int, char*, ...) {}

}  // namespace

int main(int argc, char** argv) {
  gar* g = gar_init(nullptr, quiet);
  if (g == nullptr) return 2;
  for (int i = 1; i < argc; ++i)
    if (gar_img_load(g, argv[i], 1) <= 0) {
      std::fprintf(stderr, "libgarmin cannot load %s\n", argv[i]);
      return 3;
    }
  gar_rect everywhere = {DEGGAR(89.0), DEGGAR(-179.0), DEGGAR(-89.0), DEGGAR(179.0)};
  gmap* maps = gar_find_subfiles(g, &everywhere, 0);
  if (maps == nullptr) return 4;
  gobject* objects = nullptr;
  if (gar_get_objects(maps, 24, &everywhere, &objects, 0) < 0) return 5;
  for (gobject* o = objects; o != nullptr; o = o->next) {
    gcoord at{};
    char* label = gar_get_object_lbl(o);
    gar_get_object_position(o, &at);
    std::printf("%d %d %04x %d %d %s\n", gar_object_mapid(o), o->type, gar_obj_type(o), at.x, at.y,
                label != nullptr ? label : "");
    std::free(label);
  }
  gar_free_objects(objects);
  gar_free_gmap(maps);
  gar_free(g);
  return 0;
}
