// The product icon renders from the program's own resources: a missing
// resource or SVG icon engine leaves the dialogs with the generic icon.
#include <QDir>
#include <QImage>
#include <QtTest>

#include "platform/qt/ProductIcon.h"

namespace tarnwell::test {

class ProductIconTest : public QObject {
  Q_OBJECT

 private slots:
  void rendersAtTheSizesADesktopAsksFor() {
    const QIcon icon = ProductIcon();
    QVERIFY(!icon.isNull());
    for (const int size : {16, 48, 256}) {
      const QImage image = icon.pixmap(size, size).toImage();
      QCOMPARE(image.size(), QSize(size, size));
      // Rounded corners stay clear; the face is drawn.
      QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
      QCOMPARE(image.pixelColor(size / 2, size / 8).alpha(), 255);
    }
    QDir().mkpath(QStringLiteral(TARNWELL_ARTEFACT_DIR));
    QVERIFY(icon.pixmap(256, 256).save(QStringLiteral(TARNWELL_ARTEFACT_DIR "/product-icon.png")));
  }
};

}  // namespace tarnwell::test

QTEST_MAIN(tarnwell::test::ProductIconTest)
#include "ProductIconTest.moc"
