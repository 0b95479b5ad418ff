#include "widgets/frames/info_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "models/bidi_text.h"
#include "theme/ds/zv.h"
#include "widgets/controls/copy_without_marks.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/plain_label.h"
#include "widgets/controls/wrapping_label.h"

InfoRow::InfoRow(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent),
      m_label(new ElidedLabel(label, ZV::bodySm(), 0, this)),
      m_value(new WrappingLabel(QString(), this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(0);
    m_label->setFixedWidth(labelWidth);
    row->addWidget(m_label, 0, Qt::AlignTop);
    m_value->setTextFormat(Qt::PlainText);
    m_value->setWordWrap(true);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_value->setCursor(Qt::IBeamCursor);
    widgets::copyWithoutMarks(m_value);
    m_value->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ZV::bodyMd().applyTo(m_value);
    row->addWidget(m_value, 1);
    setValue(value);
}

void InfoRow::setValue(const QString &value)
{
    // The value is selectable: what is copied is what it says, without the
    // invisible marks a caller may have put around it. Its direction is the label's.
    const QString plain = bidi_text::withoutMarks(value);
    m_value->setText(plain.isEmpty() ? QStringLiteral("—") : ElidedLabel::cut(plain, widgets::wrappedTextCap));
    // A date, phone number, code or amount is never broken over two lines.
    const QString shown = m_value->text();
    const QList<bidi_text::Run> codes = bidi_text::codeRuns(shown);
    const bool code = codes.size() == 1 && codes.first().length == shown.size();
    m_value->setWordWrap(!((code || ElidedLabel::isValue(shown)) && shown.size() <= oneLineValue));
    // A bare number, date, code or address reads left to right, still at the start side.
    const Qt::LayoutDirection own = bidi_text::readsLeftToRight(shown)
        ? Qt::LeftToRight : ElidedLabel::directionFor(shown, layoutDirection());
    m_value->setLayoutDirection(own);
    const Qt::Alignment start = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    m_value->setAlignment(start | Qt::AlignAbsolute | Qt::AlignTop);
}

QString InfoRow::label() const
{
    return m_label->text();
}

QString InfoRow::shownValue() const
{
    return m_value->text();
}
