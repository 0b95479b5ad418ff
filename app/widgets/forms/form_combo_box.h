#pragma once

#include <QComboBox>
#include <QPointer>
#include <QToolButton>

// The drop-down of the panel: forms, filter bars, pickers and the selects that
// pages build themselves. Every drop-down follows the same two rules:
// - its open list shows every entry up to `visibleEntries`, and scrolls only
//   past that;
// - a wheel over it while it does not have the focus scrolls the page around it
//   instead of changing the choice under the pointer; the wheel alone never
//   gives it the focus (a click or the keyboard does);
// - an entry's text is shown, and measured by the box and its list, cut to
//   `entryCap` characters with an ellipsis (one line of the list can show no
//   more), so that a name of megabytes costs what a long one does; the value
//   and the other roles stay as given;
// - with nothing chosen it shows its hint in the hint colour: the one given
//   with setPlaceholderText, else `defaultHint`, never a blank box;
// - a clearable one (setClearable) has its clear button inside the field, at
//   its end side just before the arrow, shown while an entry is chosen (or
//   while its owner says, see setClearShown); the text gives way to it. A
//   press chooses nothing (index -1) and emits `cleared`.
// Its outline, height and arrow are the style sheet's, the same for every one.
class FormComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int visibleEntries = 12;
    static constexpr qsizetype entryCap = 500;
    static constexpr char16_t defaultHint[] = u"اختر";
    static constexpr char16_t clearTip[] = u"مسح الاختيار";
    // The clear button's side and its distance from the arrow's area.
    static constexpr int clearSize = 20;
    static constexpr int clearGap = 4;

    explicit FormComboBox(QWidget *parent = nullptr);

    void setClearable(bool clearable);
    bool isClearable() const { return m_clear != nullptr; }
    // Null unless clearable.
    QToolButton *clearButton() const { return m_clear; }
    // From now on the owner says when the clear button shows, whatever the
    // index says (a value the entries do not hold is still something to clear).
    void setClearShown(bool shown);
    // The hint shown while nothing is chosen: the given one, else defaultHint.
    QString hint() const;

signals:
    void cleared();

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeClear();
    void showClear();

    QPointer<QToolButton> m_clear;
    int m_clearShown = -1;   // -1: follows the index
};
