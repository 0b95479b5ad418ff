#pragma once

#include <QList>
#include <QWidget>

class ElidedLabel;
class FlowLayout;

// The heading of a page: the title (and an optional subtitle under it) on the
// start side taking the free width, and the actions in a group at the end side
// that wraps onto more lines when the row is too narrow. The group takes its
// natural width, at most three quarters of the row. The header owns the action
// widgets it is given.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    explicit PageHeader(const QString &title, const QString &subtitle = {}, QList<QWidget *> actions = {},
                        QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    QString subtitle() const;
    // An empty subtitle hides the line.
    void setSubtitle(const QString &subtitle);
    // Replaces the actions; the old ones are deleted later (one may be emitting).
    void setActions(QList<QWidget *> actions);
    void addAction(QWidget *action);
    QList<QWidget *> actions() const { return m_actions; }

    ElidedLabel *titleLabel() const { return m_title; }
    ElidedLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *actionGroup() const { return m_group; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Geometry {
        QRect title;
        QRect subtitle;
        QRect group;
        int height = 0;
    };
    Geometry arrange(int width) const;
    void relayout();

    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    QWidget *m_group;
    FlowLayout *m_flow;
    QList<QWidget *> m_actions;
};
