#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "services/query_string.h"

class QPushButton;
class QWidget;

// The optional from/to days of a page's range (yyyy-MM-dd, empty while open)
// and the buttons that choose them. Each day button opens the date picker on
// today, between 2020-01-01 and tomorrow, titled with the button's label, and
// shows its day once one is chosen; the clear button, when the page names one,
// is among the buttons only while a day is set.
//
// The range lives here, not in the buttons: a page that rebuilds its buttons
// with every answer asks for new ones and they show the range as it is.
class DateRange : public QObject {
    Q_OBJECT
public:
    // The object names of the buttons; an empty clear name: no clear button.
    struct Names {
        QString from;
        QString to;
        QString clear{};
    };

    // The page is the parent and the picker's context.
    DateRange(Names names, QWidget *page);

    QString from() const { return m_from; }
    QString to() const { return m_to; }
    // "from" and "to", each only when set.
    Query query() const;
    static Query query(const QString &from, const QString &to);

    // New buttons for a heading or a row: from, to, then clear while a day is
    // set (when named). The caller owns them; the range keeps the latest ones.
    QList<QWidget *> buttons();
    // The latest buttons made; null before any, and the clear button while no day is set.
    QPushButton *fromButton() const { return m_fromButton; }
    QPushButton *toButton() const { return m_toButton; }
    QPushButton *clearButton() const { return m_clearButton; }

    // Sets both days and reports the change, even when they are the same.
    void setRange(const QString &from, const QString &to);

signals:
    // After every choice and clear; the latest day buttons already show it.
    void changed();

private:
    QPushButton *dayButton(bool isFrom);
    void pick(bool isFrom);

    Names m_names;
    QPointer<QWidget> m_page;
    QString m_from;
    QString m_to;
    QPointer<QPushButton> m_fromButton;
    QPointer<QPushButton> m_toButton;
    QPointer<QPushButton> m_clearButton;
};
