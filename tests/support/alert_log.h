#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include "widgets/overlays/alert_card.h"
#include "widgets/overlays/alert_kind.h"
#include "widgets/overlays/overlay_layer.h"
#include "widgets/overlays/overlay_route.h"

// Every alert that opens in a window, in order, as it opened: a test reads it
// without racing the alerts that close by themselves.
class AlertLog : public QObject {
public:
    struct Entry {
        QString title;
        QString message;
        AlertKind kind;
        bool autoCloses = false;
    };

    explicit AlertLog(QWidget *window)
    {
        connect(OverlayLayer::of(window), &OverlayLayer::routePushed, this, [this](OverlayRoute *route) {
            if (auto *card = qobject_cast<AlertCard *>(route->content()))
                entries.append({card->title(), card->message(), card->kind(), card->autoCloses()});
        });
    }

    bool isEmpty() const { return entries.isEmpty(); }
    int size() const { return int(entries.size()); }
    const Entry &last() const { return entries.last(); }
    QString lastMessage() const { return entries.isEmpty() ? QString() : entries.last().message; }

    QList<Entry> entries;
};
