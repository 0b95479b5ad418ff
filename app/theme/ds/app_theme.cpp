#include "theme/ds/app_theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "platform/app_assets.h"
#include "theme/ds/zv.h"
#include "theme/ds/zv_style.h"

namespace {

// A page's body is inset this much from the window's content edges (its
// heading and its scrolling body): a tab bar starts there too.
constexpr int tabBarInset = 24;

QString hex(const QColor &color)
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb)
                                : QStringLiteral("rgba(%1, %2, %3, %4)")
                                      .arg(color.red())
                                      .arg(color.green())
                                      .arg(color.blue())
                                      .arg(color.alpha());
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Hover and press shades of a filled colour: the state layers of the toolkit,
// white or ink laid over the colour at 8 % and 12 %.
QColor blend(const QColor &base, const QColor &over, qreal amount)
{
    return QColor::fromRgbF(float(base.redF() * (1 - amount) + over.redF() * amount),
                            float(base.greenF() * (1 - amount) + over.greenF() * amount),
                            float(base.blueF() * (1 - amount) + over.blueF() * amount));
}

QString fontRule(const TextStyle &style)
{
    return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3;")
        .arg(app_assets::fontFamily())
        .arg(qRound(style.size))
        .arg(style.weight);
}

QString filledRule(const QString &selector, const QColor &color)
{
    return QStringLiteral("%1 { background: %2; color: white; border: none; }\n"
                          "%1:hover { background: %3; }\n"
                          "%1:pressed { background: %4; }\n")
        .arg(selector, hex(color), hex(blend(color, ZV::ink, 0.10)), hex(blend(color, ZV::ink, 0.16)));
}

QString buildSheet(const AppTheme &theme)
{
    const QString white = QStringLiteral("#ffffff");
    const QString disabledFill = hex(withAlpha(ZV::ink, 0.12));
    const QString disabledText = hex(withAlpha(ZV::ink, 0.38));
    const QString label = fontRule(ZV::titleMd());
    QString sheet;

    // Surfaces.
    sheet += QStringLiteral("QMainWindow, QWidget[zvRole=\"page\"] { background: %1; }\n").arg(hex(ZV::page));
    sheet += QStringLiteral("QWidget[zvRole=\"surface\"] { background: %1; }\n").arg(white);
    sheet += QStringLiteral("QWidget[zvRole=\"appBar\"] { background: %1; border: none; border-bottom: 1px solid %2; }\n")
                 .arg(white, hex(ZV::border));
    sheet += QStringLiteral("QScrollArea { background: transparent; border: none; }\n"
                            "QScrollArea > QWidget > QWidget { background: transparent; }\n");

    // Buttons. A plain QPushButton is outlined.
    sheet += QStringLiteral("QPushButton { %1 min-height: 44px; min-width: 64px; padding: 0 16px; border-radius: 8px;"
                            " background: transparent; color: %2; border: 1px solid %3; }\n"
                            "QPushButton:hover { background: %4; }\n"
                            "QPushButton:pressed { background: %5; }\n"
                            "QPushButton:focus { border-color: %6; }\n"
                            "QPushButton:disabled { color: %7; border-color: %8; }\n")
                 .arg(label, hex(ZV::ink), hex(ZV::field), hex(withAlpha(ZV::ink, 0.06)),
                      hex(withAlpha(ZV::ink, 0.10)), hex(ZV::primary), disabledText, hex(ZV::border));
    sheet += filledRule(QStringLiteral("QPushButton[variant=\"filled\"]"), ZV::primary);
    const struct { const char *name; QColor color; } accents[] = {
        {"primary", ZV::primary}, {"success", ZV::success}, {"error", ZV::error},
        {"warning", ZV::warning}, {"offline", ZV::primary}, {"info", ZV::primary},
    };
    for (const auto &accent : accents)
        sheet += filledRule(QStringLiteral("QPushButton[variant=\"filled\"][accent=\"%1\"]").arg(QLatin1String(accent.name)),
                            accent.color);
    sheet += QStringLiteral("QPushButton[variant=\"filled\"]:disabled { background: %1; color: %2; }\n")
                 .arg(disabledFill, disabledText);
    sheet += QStringLiteral("QPushButton[variant=\"text\"] { color: %1; border: none; min-width: 48px; padding: 0 12px; }\n"
                            "QPushButton[variant=\"text\"]:hover { background: %2; }\n"
                            "QPushButton[variant=\"text\"]:pressed { background: %3; }\n"
                            "QPushButton[variant=\"text\"]:disabled { color: %4; }\n")
                 .arg(hex(ZV::primary), hex(withAlpha(ZV::primary, 0.08)), hex(withAlpha(ZV::primary, 0.12)),
                      disabledText);
    // A text button with accent "error" (a reject beside an accept) takes the error colour.
    sheet += QStringLiteral("QPushButton[variant=\"text\"][accent=\"error\"] { color: %1; }\n"
                            "QPushButton[variant=\"text\"][accent=\"error\"]:hover { background: %2; }\n")
                 .arg(hex(ZV::error), hex(withAlpha(ZV::error, 0.08)));
    // An outlined button with accent "error" (a refusal beside the main action) is drawn in it too.
    sheet += QStringLiteral("QPushButton[variant=\"outlined\"][accent=\"error\"] { color: %1; border-color: %1; }\n"
                            "QPushButton[variant=\"outlined\"][accent=\"error\"]:hover { background: %2; }\n"
                            "QPushButton[variant=\"outlined\"][accent=\"error\"]:disabled { color: %3; border-color: %4; }\n")
                 .arg(hex(ZV::error), hex(withAlpha(ZV::error, 0.08)), disabledText, hex(ZV::border));

    // Chips: stadium-shaped, a light ink fill when selected.
    sheet += QStringLiteral("QPushButton[variant=\"chip\"] { %1 min-height: 32px; max-height: 32px; min-width: 0;"
                            " padding: 0 12px; border-radius: 16px; background: %2; color: %3; border: 1px solid %4; }\n"
                            "QPushButton[variant=\"chip\"]:hover { background: %5; }\n"
                            "QPushButton[variant=\"chip\"]:checked { background: %6; }\n")
                 .arg(fontRule(ZV::labelLg()), white, hex(ZV::ink), hex(ZV::border),
                      hex(withAlpha(ZV::ink, 0.05)), hex(withAlpha(ZV::ink, 0.14)));

    // Icon buttons.
    sheet += QStringLiteral("QToolButton[variant=\"icon\"] { border: none; border-radius: 20px; background: transparent;"
                            " min-width: 40px; min-height: 40px; }\n"
                            "QToolButton[variant=\"icon\"]:hover { background: %1; }\n"
                            "QToolButton[variant=\"icon\"]:pressed { background: %2; }\n"
                            // Reached by the tab key only: the focus ring, round as the button.
                            "QToolButton[variant=\"icon\"]:focus { border: 2px solid %3; }\n")
                 .arg(hex(withAlpha(ZV::ink, 0.06)), hex(withAlpha(ZV::ink, 0.10)), hex(ZV::primary));

    // Input fields: white, outlined, 2 pixels when focused; the padding shrinks by
    // the extra pixel so the text does not move.
    const QString inputs = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit");
    auto each = [](const QString &list, const QString &suffix) {
        QStringList parts;
        for (const QString &part : list.split(QStringLiteral(", ")))
            parts << part + suffix;
        return parts.join(QStringLiteral(", "));
    };
    sheet += QStringLiteral("%1 { %2 background: %3; color: %4; border: 1px solid %5; border-radius: 8px;"
                            " padding: 13px 14px; selection-background-color: %6; selection-color: white; }\n")
                 .arg(inputs, fontRule(ZV::bodyMd()), white, hex(ZV::ink), hex(ZV::field), hex(ZV::primary));
    sheet += QStringLiteral("QPlainTextEdit, QTextEdit { padding: 6px 8px; }\n");
    sheet += QStringLiteral("%1 { border: 2px solid %2; padding: 12px 13px; }\n")
                 .arg(each(inputs, QStringLiteral(":focus")), hex(ZV::primary));
    sheet += QStringLiteral("QPlainTextEdit:focus, QTextEdit:focus { padding: 5px 7px; }\n");
    sheet += QStringLiteral("%1 { border-color: %2; }\n").arg(each(inputs, QStringLiteral("[error=\"true\"]")), hex(ZV::error));
    sheet += QStringLiteral("%1 { border: 2px solid %2; }\n")
                 .arg(each(inputs, QStringLiteral("[error=\"true\"]:focus")), hex(ZV::error));
    sheet += QStringLiteral("%1 { border-color: %2; color: %3; }\n")
                 .arg(each(inputs, QStringLiteral(":disabled")), hex(ZV::border), disabledText);
    // The open list is a plain list under the field, as tall as its entries up to
    // the drop-down's visible count (the menu-like popup of the style cuts short
    // lists and adds scroll arrows to them).
    sheet += QStringLiteral("QComboBox { combobox-popup: 0; }\n");
    // The closed drop-down ends in the chevron, at the end side (the sheet
    // mirrors the drop-down's place for right to left).
    const auto chevron = [](const char *name) {
        return QStringLiteral("url(\"%1\")").arg(app_assets::path(QStringLiteral("icons/zv/%1.svg").arg(QLatin1String(name))));
    };
    sheet += QStringLiteral("QComboBox::drop-down { border: none; width: 32px; }\n"
                            "QComboBox::down-arrow { image: %1; width: %3px; height: %3px; }\n"
                            "QComboBox::down-arrow:disabled { image: %2; }\n")
                 .arg(chevron("chevron_down"), chevron("chevron_down_disabled"))
                 .arg(ZvStyle::chevronSize);
    // A clearable drop-down's arrow area is wider by its clear button (20) and
    // a gap (4): the arrow keeps its place at the outer end, the button sits
    // inside the field beside it, and the text gives way to both.
    sheet += QStringLiteral("QComboBox[clearable=\"true\"]::drop-down { width: 56px; }\n"
                            "QComboBox[clearable=\"true\"]::down-arrow { subcontrol-position: center right; right: %1px; }\n")
                 .arg((32 - ZvStyle::chevronSize) / 2);
    sheet += QStringLiteral("QComboBox QAbstractItemView { background: white; border: 1px solid %1;"
                            " selection-background-color: %2; selection-color: %3; outline: none; }\n")
                 .arg(hex(ZV::border), hex(withAlpha(ZV::primary, 0.10)), hex(ZV::ink));
    sheet += QStringLiteral("QComboBox QAbstractItemView { %1 }\n"
                            "QComboBox QAbstractItemView::item { min-height: 36px; padding: 0 12px; }\n")
                 .arg(fontRule(ZV::bodyMd()));
    // Read-only text viewers (the alert's message) are not inputs.
    sheet += QStringLiteral("QTextBrowser, QTextBrowser:focus { border: none; background: transparent; padding: 0; }\n");

    // Labels with a decoration role.
    sheet += QStringLiteral("QLabel[zvRole=\"fieldError\"] { %1 color: %2; }\n").arg(fontRule(theme.inputError), hex(ZV::error));
    sheet += QStringLiteral("QLabel[zvRole=\"fieldLabel\"] { %1 color: %2; }\n").arg(fontRule(theme.inputLabel), hex(ZV::muted));
    sheet += QStringLiteral("QLabel[zvRole=\"hint\"] { %1 color: %2; }\n").arg(fontRule(theme.inputHint), hex(ZV::hint));

    // Tabs: the toolkit's primary tabs on the page's colour, never a desktop
    // frame: labels in the muted colour, the chosen one in the brand colour
    // over a 3-pixel indicator, and one divider under the whole bar. The bar
    // starts where a page's heading and cards do.
    sheet += QStringLiteral("QTabWidget::pane { border: none; border-top: 1px solid %1; }\n"
                            "QTabWidget::tab-bar { left: %2px; right: %2px; }\n"
                            "QTabBar { qproperty-drawBase: 0; background: transparent; }\n"
                            "QTabBar::tab { %3 color: %4; background: transparent; border: none;"
                            " border-bottom: 3px solid transparent; padding: 13px 16px 10px 16px; margin: 0; }\n"
                            "QTabBar::tab:hover { background: %5; color: %6; }\n"
                            "QTabBar::tab:selected { color: %7; border-bottom: 3px solid %7; }\n"
                            "QTabBar::tab:disabled { color: %8; }\n")
                 .arg(hex(ZV::divider))
                 .arg(tabBarInset)
                 .arg(fontRule(ZV::titleMd()), hex(ZV::muted), hex(withAlpha(ZV::ink, 0.06)), hex(ZV::ink),
                      hex(ZV::primary), disabledText);

    // Progress, dividers, tooltips, scroll bars.
    sheet += QStringLiteral("QProgressBar { border: none; border-radius: 2px; background: %1; max-height: 4px;"
                            " min-height: 4px; text-align: center; color: transparent; }\n"
                            "QProgressBar::chunk { background: %2; border-radius: 2px; }\n")
                 .arg(hex(withAlpha(ZV::primary, 0.16)), hex(ZV::primary));
    sheet += QStringLiteral("QToolTip { %1 background: %2; color: white; border: none; padding: 4px 8px; }\n")
                 .arg(fontRule(ZV::bodySm()), hex(ZV::body));
    sheet += QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
                            "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
                            "QScrollBar::handle { background: %1; border-radius: 3px; }\n"
                            "QScrollBar::handle:vertical { min-height: 32px; }\n"
                            "QScrollBar::handle:horizontal { min-width: 32px; }\n"
                            "QScrollBar::handle:hover { background: %2; }\n"
                            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
                 .arg(hex(ZV::field), hex(ZV::hint));
    return sheet;
}

} // namespace

AppTheme AppTheme::light()
{
    AppTheme theme;
    theme.inputLabel = ZV::bodyMd().withColor(ZV::muted);
    theme.inputHint = ZV::bodyMd().withColor(ZV::hint);
    theme.inputError = ZV::bodySm().withColor(ZV::error);

    theme.font = ZV::bodyMd().font();

    QPalette &palette = theme.palette;
    const QColor white(Qt::white);
    palette.setColor(QPalette::Window, ZV::page);
    palette.setColor(QPalette::WindowText, ZV::ink);
    palette.setColor(QPalette::Base, white);
    palette.setColor(QPalette::AlternateBase, ZV::page);
    palette.setColor(QPalette::Text, ZV::ink);
    palette.setColor(QPalette::Button, white);
    palette.setColor(QPalette::ButtonText, ZV::ink);
    palette.setColor(QPalette::BrightText, white);
    palette.setColor(QPalette::Highlight, ZV::primary);
    palette.setColor(QPalette::HighlightedText, white);
    palette.setColor(QPalette::Link, ZV::primary);
    palette.setColor(QPalette::LinkVisited, ZV::primary);
    palette.setColor(QPalette::PlaceholderText, ZV::hint);
    palette.setColor(QPalette::ToolTipBase, ZV::body);
    palette.setColor(QPalette::ToolTipText, white);
    palette.setColor(QPalette::Light, white);
    palette.setColor(QPalette::Midlight, ZV::divider);
    palette.setColor(QPalette::Mid, ZV::border);
    palette.setColor(QPalette::Dark, ZV::field);
    palette.setColor(QPalette::Shadow, ZV::ink);
    QColor disabled = ZV::ink;
    disabled.setAlphaF(0.38f);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);

    theme.styleSheet = buildSheet(theme);
    return theme;
}

void AppTheme::apply(QApplication &app) const
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new ZvStyle(fusion));
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
    app.setStyleSheet(styleSheet);
}

void AppTheme::setRole(QWidget *widget, const char *name, const QString &value)
{
    if (!widget || widget->property(name).toString() == value)
        return;
    widget->setProperty(name, value);
    // A widget that has not been polished yet picks the role up when it is;
    // polishing it here would only do that work twice.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void AppTheme::setError(QWidget *input, bool error)
{
    setRole(input, "error", error ? QStringLiteral("true") : QStringLiteral("false"));
}
