// A second reference: the minimal window drawing one line of text, so the
// cost of starting the font system shows separately from the program's own.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "first_paint_clock.h"

class Window : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.drawText(10, 20, QStringLiteral("MIRT v09.06.10"));
    if (!painted_) {
      painted_ = true;
      PrintFirstPaintClock();
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
  }

 private:
  bool painted_ = false;
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window w;
  w.setWindowTitle("baseline with text");
  w.resize(594, 390);
  w.show();
  return app.exec();
}
