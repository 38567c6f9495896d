// Times one conversation message (a name line plus formatted text with two
// emoticon pictures) appended to a rich view that already holds 100 messages,
// and the same append to one that holds 10,000. Each append is measured with
// what follows it on screen: the layout, the scroll to the bottom and a paint.
// The two views take turns, so a busy machine slows both alike. The cost of an
// append must not grow with the conversation.

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchSupport.h"
#include "markup/gui/CRichView.h"

using namespace quillon;
using quillon::bench::Median;

namespace {

constexpr int kMeasured = 100;

QPixmap Face(QColor colour) {
    QPixmap picture(19, 19);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.drawEllipse(1, 1, 17, 17);
    painter.setBrush(Qt::black);
    painter.drawEllipse(6, 6, 2, 3);
    painter.drawEllipse(11, 6, 2, 3);
    painter.drawArc(5, 7, 9, 7, 200 * 16, 140 * 16);
    return picture;
}

struct Faces {
    QPixmap smile = Face(QColor(255, 210, 0));
    QPixmap wink = Face(QColor(120, 200, 255));
};

void AppendMessage(CRichView& view, const Faces& faces, int i) {
    view.SetAttributes(QStringLiteral("leftmargin=0 color=gray bold=0 italic=0"));
    view.AppendText(QStringLiteral("친구%1 님의 말:\n").arg(i % 7));
    view.SetAttributes(QStringLiteral("leftmargin=200 font=Gulim color=%1 bold=%2 italic=%3 size=9")
                           .arg(i % 3 ? 0 : 255)
                           .arg(i % 2)
                           .arg(i % 5 == 0));
    view.AppendText(QStringLiteral("안녕하세요 %1번째 메시지입니다 ").arg(i));
    view.InsertBitmap(faces.smile);
    view.AppendText(QStringLiteral(" 오늘 저녁에 볼까요? "));
    view.InsertBitmap(faces.wink);
    view.AppendText(QStringLiteral("\n"));
}

// A conversation pane holding `held` messages, laid out and drawn.
struct Pane {
    Pane(int held, const Faces& faces) : held(held) {
        view.setReadOnly(true);
        view.SetAutoScroll(true);
        view.resize(420, 320);
        view.show();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < held; ++i)
            AppendMessage(view, faces, i);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        view.viewport()->repaint();
        fillSeconds = timer.nsecsElapsed() / 1e9;
    }

    // One more message, shown.
    void Measure(const Faces& faces) {
        QElapsedTimer timer;
        timer.start();
        AppendMessage(view, faces, held++);
        const qint64 inserted = timer.nsecsElapsed();
        QCoreApplication::processEvents();
        const qint64 handled = timer.nsecsElapsed();
        view.viewport()->repaint();
        const qint64 painted = timer.nsecsElapsed();
        total.push_back(painted / 1000.0);
        inserts.push_back(inserted / 1000.0);
        events.push_back((handled - inserted) / 1000.0);
        paints.push_back((painted - handled) / 1000.0);
    }

    void Print(const char* name) const {
        std::printf(
            "%s: filled in %.3f s; one append: insert %.1f us, events %.1f us, paint %.1f "
            "us (medians)%s\n",
            name, fillSeconds, Median(inserts), Median(events), Median(paints),
            view.IsAtBottom() ? "" : "; NOT at the bottom");
    }

    CRichView view;
    int held;
    double fillSeconds = 0;
    std::vector<double> total, inserts, events, paints;
};

// One message of 2,000 emoticon codes (a peer's flood) shown as pictures in
// a pane already holding 100 messages, in milliseconds.
double MeasureFlood(const Faces& faces) {
    Pane pane(100, faces);
    QElapsedTimer timer;
    timer.start();
    pane.view.SetAttributes(QStringLiteral("leftmargin=200 color=0"));
    for (int i = 0; i < 2000; ++i)
        pane.view.InsertBitmap(i % 2 ? faces.smile : faces.wink);
    pane.view.AppendText(QStringLiteral("\n"));
    QCoreApplication::processEvents();
    pane.view.viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const Faces faces;
    Pane small(100, faces);
    Pane large(10000, faces);
    for (int i = 0; i < kMeasured; ++i) {
        small.Measure(faces);
        large.Measure(faces);
    }
    small.Print("100 messages");
    large.Print("10,000 messages");
    const double a = Median(small.total);
    const double b = Median(large.total);
    std::printf("median of %d appends each, the views taking turns\n", kMeasured);
    std::printf("result chat_append_100_us %.1f us\n", a);
    std::printf("result chat_append_10000_us %.1f us\n", b);
    std::printf("result chat_append_ratio %.2f ratio\n", b / a);
    std::printf("result chat_2000_emoticons_ms %.1f ms\n", MeasureFlood(faces));
    return 0;
}
