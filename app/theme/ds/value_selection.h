#pragma once

#include <QObject>

// Makes a double-click select a whole value in a selectable label, a field or
// a text view: a code, a password, an amount or a phone number, which the
// toolkit's word selection cuts at a hyphen, a point or a space
// (bidi_text::valueAround). The toolkit selects its word first, and the
// selection is then widened, before the button's release hands it to the
// system's selection. One filter serves every widget the style polishes; a
// rich-text label and a password field keep the toolkit's own selection.
class ValueSelection : public QObject {
public:
    explicit ValueSelection(QObject *parent = nullptr) : QObject(parent) {}

    // Watches the widget (a text view through its viewport); other widgets are
    // left alone.
    void watch(QWidget *widget);
    void unwatch(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_forwarding = false;
};
