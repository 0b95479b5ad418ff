#pragma once

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include "screenshots.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/status_chip.h"
#include "widgets/frames/api_view.h"

// What a picture of a screen must hold, checked on the widgets that draw it:
// it reads right to left, shows no error view, and every label, chip and
// wrapped text on screen shows its whole text inside its own rectangle.
namespace test_support {

namespace look_detail {

inline QString where(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u'#' + widget->objectName();
    return name;
}

inline bool shown(const QWidget *widget, const QWidget *root)
{
    return widget->isVisibleTo(root) && widget->width() > 0 && widget->height() > 0 &&
           !widget->visibleRegion().isEmpty();
}

inline QString sizeText(const QSize &size)
{
    return QString::number(size.width()) + u'x' + QString::number(size.height());
}

} // namespace look_detail

// The problems found under `root`, one line each; none when it looks right.
inline QStringList lookProblems(QWidget *root)
{
    using namespace look_detail;
    QStringList problems;
    if (!root)
        return {QStringLiteral("nothing to look at")};
    if (!root->isVisible())
        problems << QStringLiteral("%1 is not on screen: nothing of it could be checked").arg(where(root));
    if (root->layoutDirection() != Qt::RightToLeft)
        problems << QStringLiteral("%1 reads left to right").arg(where(root));
    for (const ErrorState *error : root->findChildren<ErrorState *>()) {
        if (shown(error, root))
            problems << QStringLiteral("an error view shows \"%1\"").arg(error->text());
    }
    for (const ElidedLabel *label : root->findChildren<ElidedLabel *>()) {
        if (!shown(label, root) || label->text().isEmpty())
            continue;
        const int width = label->contentsRect().width();
        const int needed = label->heightForWidth(label->width());
        if (label->isElided(width) || needed > label->height() + 1)
            problems << QStringLiteral("%1 \"%2\" is cut: needs %3 pixels of height at %4 wide, has %5")
                            .arg(where(label), label->text())
                            .arg(needed)
                            .arg(label->width())
                            .arg(label->height());
    }
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (!shown(label, root) || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            continue;
        const QRect box = label->contentsRect();
        const QFontMetrics metrics(label->font());
        bool cut = false;
        if (label->wordWrap()) {
            cut = label->heightForWidth(label->width()) > label->height() + 1;
        } else {
            const QRect needed = metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::TextSingleLine, label->text());
            cut = needed.width() > box.width() + 1;
        }
        if (cut)
            problems << QStringLiteral("%1 \"%2\" does not fit its %3").arg(where(label), label->text(),
                                                                            sizeText(box.size()));
    }
    for (const StatusChip *chip : root->findChildren<StatusChip *>()) {
        if (shown(chip, root) && chip->width() < StatusChip::widthFor(chip->label()))
            problems << QStringLiteral("the chip \"%1\" is cut: %2 of %3 pixels")
                            .arg(chip->label())
                            .arg(chip->width())
                            .arg(StatusChip::widthFor(chip->label()));
    }
    return problems;
}

// Renders `widget` (kept as `name` when KORVANE_SCREENSHOTS names a folder) once
// its layouts have settled, and gives the problems lookProblems finds.
inline QStringList lookAt(QWidget *widget, const QString &name)
{
    QApplication::processEvents();
    const QImage image = screenshot(widget, name);
    if (image.isNull())
        return {QStringLiteral("%1 renders nothing").arg(name)};
    QStringList problems = lookProblems(widget);
    for (QString &problem : problems)
        problem = name + QStringLiteral(": ") + problem;
    return problems;
}

} // namespace test_support

// Fails the test with every problem of the picture.
#define VERIFY_LOOKS_RIGHT(widget, name)                                                                        \
    do {                                                                                                       \
        const QStringList lookProblems_ = test_support::lookAt((widget), (name));                              \
        QVERIFY2(lookProblems_.isEmpty(), qPrintable(lookProblems_.join(QLatin1Char('\n'))));                  \
    } while (false)

// The same for a picture already taken of `widget`.
#define VERIFY_NOTHING_CUT(widget)                                                                             \
    do {                                                                                                       \
        const QStringList lookProblems_ = test_support::lookProblems(widget);                                  \
        QVERIFY2(lookProblems_.isEmpty(), qPrintable(lookProblems_.join(QLatin1Char('\n'))));                  \
    } while (false)
