// The baseline: the smallest Qt Widgets program with one window, closing
// itself after its first paint. With --text it also draws one line of text,
// so the cost of starting the font system shows on its own.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstring>

#include "first_paint_clock.h"

class Window : public QWidget {
 public:
  explicit Window(bool text) : text_(text) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (text_) p.drawText(10, 20, QStringLiteral("MIRT v09.06.10"));
    if (!painted_) {
      painted_ = true;
      PrintFirstPaintClock();
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
  }

 private:
  bool text_;
  bool painted_ = false;
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window w(argc > 1 && std::strcmp(argv[1], "--text") == 0);
  w.setWindowTitle("baseline");
  w.resize(594, 390);
  w.show();
  return app.exec();
}
