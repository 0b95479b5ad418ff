#pragma once

#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "models/json.h"
#include "services/api_client.h"
#include "services/api_exception.h"
#include "widgets/frames/sub_page.h"

class ApiView;
class AppServices;
class FieldBox;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ZvSwitch;

namespace inventory {

// One extra unit of a product: a pack of `rate` base units with its own sale price.
struct ExtraUnit {
    QString unit;
    QString rate;
    QString price;
    bool operator==(const ExtraUnit &other) const = default;
};

// What the product form holds, apart from its widgets: the texts by body key,
// the extra units, the picked image, the switches and the server's refusal.
struct ProductFormState {
    QHash<QString, QString> texts;
    // Texts the answer sent as an object or a list, by body key: sent back as
    // they came while the field still shows the text they were shown as.
    QHash<QString, Json> seeds;
    QList<ExtraUnit> extraUnits;
    std::optional<QString> imagePath;   // none: the image stays as it is
    bool active = true;
    bool openingOn = false;
    QString openingWarehouse;           // empty: none chosen
    bool loaded = false;
    bool saving = false;
    QHash<QString, QString> fieldErrors;
    std::optional<QString> errorText;

    // The text of a body key; empty until first written.
    QString &ctl(const QString &key) { return texts[key]; }
    QString text(const QString &key) const { return texts.value(key); }
};

namespace product_form {

inline constexpr char16_t queuedMessage[] = u"لا يوجد اتصال: سيُرسل الصنف عند عودة الإنترنت.";
inline constexpr char16_t savedMessage[] = u"تم الحفظ.";
inline constexpr char16_t noImageText[] = u"بدون تغيير";
inline constexpr char16_t defaultBaseUnit[] = u"قطعة";

// The text keys of the body, in its order.
const QStringList &textKeys();
// The label of a text field by its body key (the opening quantity included).
QString labelOf(const QString &key);
// Whether the answer's member is the JSON true (1 and "1" are not).
bool isTrue(const Json &data, const char *key);
// Fills the state from the form's answer, once: a later call changes nothing.
void load(ProductFormState &state, const Json &data);
// The request body in its key order; cost_price only when canCost is true.
Json body(const ProductFormState &state, const Json &data);
// The "image" part when an image was picked.
UploadFiles files(const ProductFormState &state);
// The text keys whose fields are on screen for this answer and state.
QStringList shownKeys(const ProductFormState &state, const Json &data);
// Puts a refusal into the state: field errors of shown fields under them; the
// others, one per line, in the error line, which holds the message when there
// are no field errors at all.
void refuse(ProductFormState &state, const ApiException &error, const QStringList &shown);
// The category names of the answer, in order, without empty ones.
QStringList categoryNames(const Json &data);
// The part of a path after its last "/" or "\".
QString fileName(const QString &path);

} // namespace product_form

// "صنف جديد" / "تعديل صنف": a product's texts, prices, units, category, minimum,
// supplier, notes, image and active flag, its extra units, and once in its life
// an opening balance. The form is filled from the first answer; later answers
// bring new choices (categories, warehouses, flags) and never touch what was
// typed. Closes with true after a save that was sent or queued.
// Hand-built: its extra units are rows the user adds and removes, its image and
// opening balance come and go with switches; FormPanel has no fields for these.
class ProductFormPage : public SubPage {
    Q_OBJECT
public:
    // No id: a new product. The form loads through `services` from now on;
    // they must outlive the page.
    explicit ProductFormPage(AppServices &services, std::optional<qint64> productId = std::nullopt,
                             QWidget *parent = nullptr);

    std::optional<qint64> productId() const { return m_productId; }
    const ProductFormState &state() const { return m_state; }
    ApiView *view() const { return m_view; }

    // The parts; null before the first answer and while not shown.
    QLineEdit *lineEdit(const QString &key) const;
    QPlainTextEdit *notesEdit() const;
    FieldBox *fieldBox(const QString &key) const;
    QCompleter *categoryCompleter() const;
    QPushButton *imageButton() const;
    QString imageText() const;
    ZvSwitch *activeSwitch() const;
    QWidget *extraUnitsCard() const { return m_extraCard; }
    // The extra row's fields: 0 unit, 1 rate, 2 price.
    QLineEdit *extraEdit(int row, int field) const;
    QToolButton *extraRemoveButton(int row) const;
    QPushButton *addExtraButton() const;
    // Null while the answer says hasOpening.
    QWidget *openingCard() const;
    ZvSwitch *openingSwitch() const;
    // Null while the opening switch is off.
    QComboBox *warehouseBox() const;
    QPushButton *saveButton() const;
    // The error line as shown; empty when hidden.
    QString errorLine() const;

    // What pressing "حفظ" does. Never throws past a server refusal.
    QCoro::Task<> save();

private:
    QWidget *build(const Json &data);
    void update(const Json &data);
    QLineEdit *field(const QString &key, bool number, QWidget *parent);
    void showCategories();
    void rebuildExtraRows();
    void redraw();
    void pickImage();
    bool validate();
    bool eventFilter(QObject *watched, QEvent *event) override;

    AppServices &m_services;
    std::optional<qint64> m_productId;
    ProductFormState m_state;
    Json m_data = Json::object();
    QHash<QString, QString> m_localErrors;
    ApiView *m_view;
    QHash<QString, QPointer<QLineEdit>> m_edits;
    QHash<QString, QPointer<FieldBox>> m_boxes;
    QPointer<QPlainTextEdit> m_notes;
    QPointer<QCompleter> m_completer;
    QPointer<QPushButton> m_imageButton;
    QPointer<QLabel> m_imageLabel;
    QPointer<ZvSwitch> m_activeSwitch;
    QPointer<QWidget> m_extraCard;
    QPointer<QVBoxLayout> m_extraRows;
    QList<QList<QPointer<QLineEdit>>> m_extraEdits;
    QList<QPointer<QToolButton>> m_extraRemove;
    bool m_extraPending = false;   // a removal waits for the rows' redraw
    QPointer<QPushButton> m_addExtra;
    QPointer<QWidget> m_openingCard;
    QPointer<ZvSwitch> m_openingSwitch;
    QPointer<QWidget> m_openingFields;
    QPointer<QComboBox> m_warehouses;
    QPointer<QLabel> m_error;
    QPointer<QPushButton> m_save;
};

} // namespace inventory
