#include "ui/AppIcon.h"

#include <QDirIterator>
#include <QPixmap>

namespace olvek {

QIcon AppIcon() {
  // The build lists the sizes once (OLVEK_ICON_SIZES) and puts each drawing
  // under :/olvek/icons/<N>x<N>/apps/; reading them back from there keeps
  // this function free of that list.
  QIcon icon;
  QDirIterator drawings(QStringLiteral(":/olvek/icons"), {QStringLiteral("*.png")}, QDir::Files,
                        QDirIterator::Subdirectories);
  while (drawings.hasNext()) {
    QPixmap drawing(drawings.next());
    if (!drawing.isNull()) icon.addPixmap(drawing);
  }
  return icon;
}

}  // namespace olvek
