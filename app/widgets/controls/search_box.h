#pragma once

#include <functional>

#include <QIcon>
#include <QLineEdit>
#include <QString>

class QObject;

// The search box of a list's heading: a line edit with the search icon drawn at
// its start side. QLineEdit's own action icons ignore the style sheet's padding
// and sit off-centre.
class SearchBox : public QLineEdit {
public:
    explicit SearchBox(QWidget *parent = nullptr);

    // A box `width` pixels wide showing `text` (what was searched before the
    // heading was made again); Return hands the trimmed text to `search`, which
    // lives as long as `context`. An empty name leaves the object name unset.
    static SearchBox *make(const QString &name, const QString &hint, int width, const QString &text,
                           QObject *context, std::function<void(const QString &text)> search);

    // The width at which the whole hint shows.
    int widthForHint() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeTextBesideIcon();

    QIcon m_icon;
};
