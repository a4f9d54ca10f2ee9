// A yardstick for the sweep, not part of Tricrux: the segments where two flattened LDraw models'
// triangles cut through each other, found the common way, with CGAL's exact kernel on the
// candidate pairs of its box intersection. It reads type 3 and type 4 lines (a quadrilateral
// split in two) of two files and prints how many segments of L1 length 0.001 or more it found.
// Built by bench/measure-peer.sh, which needs libcgal-dev; nothing else builds it.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/box_intersection_d.h>
#include <CGAL/intersections.h>

#include <cmath>
#include <cstdio>
#include <vector>

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Point = Kernel::Point_3;
using Triangle = Kernel::Triangle_3;
using Segment = Kernel::Segment_3;
using Box = CGAL::Box_intersection_d::Box_with_handle_d<double, 3, const Triangle*>;

static std::vector<Triangle> read_triangles(const char* name) {
  std::vector<Triangle> triangles;
  FILE* f = std::fopen(name, "r");
  if (!f) return triangles;
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    int type, colour;
    double v[12];
    const int n = std::sscanf(line, "%d %d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &type,
                              &colour, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                              &v[8], &v[9], &v[10], &v[11]);
    const auto p = [&v](int k) { return Point(v[3 * k], v[3 * k + 1], v[3 * k + 2]); };
    if (type == 3 && n >= 11) triangles.emplace_back(p(0), p(1), p(2));
    if (type == 4 && n >= 14) {
      triangles.emplace_back(p(0), p(1), p(2));
      triangles.emplace_back(p(0), p(2), p(3));
    }
  }
  std::fclose(f);
  return triangles;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: box_filtered_peer FLAT1.ldr FLAT2.ldr\n");
    return 2;
  }
  const std::vector<Triangle> one = read_triangles(argv[1]), two = read_triangles(argv[2]);
  std::vector<Box> boxes_one, boxes_two;
  for (const Triangle& t : one) boxes_one.emplace_back(t.bbox(), &t);
  for (const Triangle& t : two) boxes_two.emplace_back(t.bbox(), &t);
  long segments = 0, candidates = 0;
  CGAL::box_intersection_d(boxes_one.begin(), boxes_one.end(), boxes_two.begin(), boxes_two.end(),
                           [&](const Box& a, const Box& b) {
                             ++candidates;
                             const Triangle& s = *a.handle();
                             const Triangle& t = *b.handle();
                             if (s.is_degenerate() || t.is_degenerate()) return;
                             if (!CGAL::do_intersect(s, t)) return;
                             const auto meet = CGAL::intersection(s, t);
                             if (!meet) return;
                             if (const Segment* seg = boost::get<Segment>(&*meet)) {
                               const double l1 = std::fabs(CGAL::to_double(seg->source().x() - seg->target().x())) +
                                                 std::fabs(CGAL::to_double(seg->source().y() - seg->target().y())) +
                                                 std::fabs(CGAL::to_double(seg->source().z() - seg->target().z()));
                               if (l1 >= 0.001) ++segments;
                             }
                           });
  std::printf("%zu x %zu triangles, %ld candidate pairs, %ld segments\n", one.size(), two.size(),
              candidates, segments);
  return 0;
}
