/*
 * Checks that a block goes to the first candidate position that lies inside the area and overlaps
 * nothing placed before.
 */
#include "views/label_placer.h"

#include <gtest/gtest.h>

namespace owl {
namespace {

TEST(LabelPlacer, FirstFreeCandidateInsideTheArea)
{
    LabelPlacer placer(QRect(0, 0, 100, 50));
    placer.addObstacle(QRect(40, 20, 10, 10));
    const QSize size(20, 10);
    struct Case {
        const char* name;
        std::vector<QPoint> candidates;
        std::optional<QPoint> expected;
    };
    // The order matters, since one placer serves all cases: the block put at (60, 20) rules out
    // the next case's first candidate and (61, 21) in the last.
    const std::vector<Case> cases = {
        {"over the obstacle, then free", {{35, 15}, {60, 20}}, QPoint(60, 20)},
        {"the block placed before is taken", {{60, 20}, {60, 35}}, QPoint(60, 35)},
        {"outside the area", {{90, 0}, {0, 45}}, std::nullopt},
        {"touching edges do not overlap", {{20, 20}}, QPoint(20, 20)},
        {"no candidate left", {{41, 21}, {61, 21}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placer.place(size, c.candidates), c.expected) << c.name;
}

} // namespace
} // namespace owl
