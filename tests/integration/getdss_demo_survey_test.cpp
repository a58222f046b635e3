// The demo survey made at build time: its plates cut at the positions they are
// made for show the bright star placed there at the centre of the field.
#include <gtest/gtest.h>

#include "getdss_fixtures.h"

namespace {

using namespace getdss_test;

TEST(DemoSurvey, BrightStarLiesAtTheCentreOfACutAtItsPosition) {
  TempDir dir;
  useCache(dir.str("cache"));
  const struct {
    const char* name;
    double raHours, decDegrees;
    int subsample;
  } cases[] = {
      {"default position", 2 + 32.0 / 60, 89 + 16.0 / 60, 1},
      {"M31", 42.7 / 60, 41 + 16.0 / 60, 1},
      {"M31 subsampled", 42.7 / 60, 41 + 16.0 / 60, 4},
  };
  for (const auto& c : cases) {
    Request q(DEMO_SURVEY_DIR, dir.str("cut.fits"), dir.str());
    q.at({c.raHours * std::numbers::pi / 12, c.decDegrees * std::numbers::pi / 180});
    q.r.width = q.r.height = 20;
    q.r.subsample = c.subsample;
    ASSERT_EQ(ImageExtract(&q.r), GETDSS_OK) << c.name;
    const Cut cut = readCut(q.result);
    // The centroid of the largest saturated patch: the brightest star's core.
    long peak = 0;
    for (long v : cut.samples) peak = std::max(peak, v);
    std::vector<char> seen(cut.samples.size(), 0);
    double bestX = 0, bestY = 0, bestN = 0;
    for (std::size_t start = 0; start < cut.samples.size(); ++start) {
      if (seen[start] || cut.samples[start] < peak - 1500) continue;
      std::vector<std::size_t> todo = {start};
      seen[start] = 1;
      double sx = 0, sy = 0, n = 0;
      while (!todo.empty()) {
        const std::size_t i = todo.back();
        todo.pop_back();
        const long px = static_cast<long>(i) % cut.n1, py = static_cast<long>(i) / cut.n1;
        sx += px + 1;
        sy += py + 1;
        ++n;
        const long nx[] = {px - 1, px + 1, px, px}, ny[] = {py, py, py - 1, py + 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= cut.n1 || ny[k] >= cut.n2) continue;
          const std::size_t j = static_cast<std::size_t>(ny[k] * cut.n1 + nx[k]);
          if (!seen[j] && cut.samples[j] >= peak - 1500) {
            seen[j] = 1;
            todo.push_back(j);
          }
        }
      }
      if (n > bestN) {
        bestN = n;
        bestX = sx / n;
        bestY = sy / n;
      }
    }
    EXPECT_NEAR(bestX, (cut.n1 + 1) / 2.0, 1.0) << c.name;
    EXPECT_NEAR(bestY, (cut.n2 + 1) / 2.0, 1.0) << c.name;
    // And many stars besides: local peaks well above the sky.
    std::vector<long> sorted = cut.samples;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const long sky = sorted[sorted.size() / 2];
    long stars = 0;
    for (long py = 2; py < cut.n2; ++py)
      for (long px = 2; px < cut.n1; ++px) {
        const long v = cut.at(px, py);
        if (v > sky + 300 && v > cut.at(px - 1, py) && v >= cut.at(px + 1, py) &&
            v > cut.at(px, py - 1) && v >= cut.at(px, py + 1))
          ++stars;
      }
    EXPECT_GT(stars, 20) << c.name;
  }
}

}  // namespace
