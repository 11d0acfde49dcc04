// The baseline: the smallest Qt Widgets program with one window, closing
// itself after its first paint.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "first_paint_clock.h"

class Window : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), palette().window());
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
  w.setWindowTitle("baseline");
  w.resize(594, 390);
  w.show();
  return app.exec();
}
