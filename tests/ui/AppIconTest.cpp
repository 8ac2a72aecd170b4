#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ui/AppIcon.h"

namespace olvek {
namespace {

// The smallest and the largest drawing must reach the window as drawn: a
// 16 px icon scaled down from the large one would blur the mast and globe.
TEST(AppIconTest, OffersTheSmallestAndLargestDrawingsAsDrawn) {
  QIcon icon = AppIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 256}) {
    SCOPED_TRACE(size);
    QSize extent(size, size);
    EXPECT_TRUE(icon.availableSizes().contains(extent));
    QImage drawn(QStringLiteral(":/olvek/icons/%1x%1/apps/olvek.png").arg(size));
    ASSERT_EQ(drawn.size(), extent);
    QImage shown = icon.pixmap(extent).toImage();
    ASSERT_EQ(shown.size(), extent);
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied), drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
}

}  // namespace
}  // namespace olvek
