// The floor of the start-up benchmark: a Qt Widgets program that shows one
// label and says "painted" on standard output when the label's first frame is
// drawn, then quits.
#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {
class Label : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Reported as the paint begins, as the panel's run does it.
        if (!m_done) {
            m_done = true;
            std::puts("painted");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        QLabel::paintEvent(event);
    }

private:
    bool m_done = false;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    Label label(QStringLiteral("كورفان — لوحة الإدارة"));
    label.resize(1280, 720);
    label.show();
    return QApplication::exec();
}
