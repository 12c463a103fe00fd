#include "app/ProgramIcon.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace pellorin::app {
namespace {

// The pictures rendered at build time are built into the program at the sizes the hicolor
// theme gets, each drawn (not blank) and square.
TEST(ProgramIcon, HoldsEachRenderedSize)
{
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int side : {48, 128, 256}) {
        SCOPED_TRACE(side);
        EXPECT_TRUE(sizes.contains(QSize(side, side)));
        const QImage picture = icon.pixmap(QSize(side, side)).toImage();
        ASSERT_EQ(picture.size(), QSize(side, side));
        EXPECT_NE(picture.pixelColor(side / 2, side / 2).alpha(), 0);
    }
}

} // namespace
} // namespace pellorin::app
