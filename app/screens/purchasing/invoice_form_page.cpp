/*
 * Draws the purchase invoice form and carries the user's edits into an InvoiceFormState, which
 * holds the values and the rules. The create data builds the widgets once; later answers and
 * applied drafts update the state first and then redraw through the sync methods, while edits flow
 * the other way through signal handlers. Reading a file runs from picking to word recognition,
 * server analysis and a draft that fills the form; words that could not be sent are parked and
 * retried when the connection monitor reports. Saving checks completeness, sends the state's
 * request and closes the page on success. Since the page may be destroyed during any wait, the
 * coroutines test a guarded pointer before touching members again.
 */
#include "screens/purchasing/invoice_form_page.h"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "models/text_format.h"
#include "providers/app_services.h"
#include "screens/purchasing/invoice_line_row.h"
#include "screens/purchasing/purchasing_labels.h"
#include "screens/purchasing/reading_dialog.h"
#include "services/connectivity_monitor.h"
#include "services/invoice_reader.h"
#include "services/panel_data.h"
#include "theme/ds/icons.h"
#include "theme/ds/zv.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/divider.h"
#include "widgets/controls/elided_label.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/removable_chip.h"
#include "widgets/forms/date_picker.h"
#include "widgets/forms/field_box.h"
#include "widgets/forms/file_actions.h"
#include "widgets/forms/combo_choices.h"
#include "widgets/forms/form_combo_box.h"
#include "widgets/forms/form_save.h"
#include "widgets/forms/product_field.h"
#include "widgets/forms/switch_row.h"
#include "widgets/forms/zv_switch.h"
#include "widgets/frames/api_view.h"
#include "widgets/frames/scroll_body.h"
#include "widgets/frames/zv_card.h"
#include "widgets/overlays/alert_popup.h"

using namespace Qt::StringLiterals;

namespace purchasing {

namespace {

constexpr char16_t readerTitle[] = u"قراءة الفاتورة من ملف";
constexpr char16_t readerText[] =
    u"ارفع صورة الفاتورة أو ملف PDF (أو عدة صور لفاتورة واحدة). تُقرأ على جهازك ثم تُعبَّأ الحقول أدناه "
    u"لتراجعها وتعدّلها قبل الحفظ؛ وتُحفظ الصور مع الفاتورة.";
constexpr char16_t readerButton[] = u"اختيار ملف الفاتورة";
constexpr char16_t preparingLabel[] = u"تجهيز القراءة…";
constexpr char16_t readingPrefix[] = u"جارٍ قراءة ";
constexpr char16_t analysingLabel[] = u"تحليل الفاتورة…";
constexpr char16_t payInFullNote[] = u"اتركه فارغاً لسداد كامل المبلغ";

// The earliest day both date pickers offer.
const QDate firstDay(2020, 1, 1);

QLineEdit *textInput()
{
    return new QLineEdit;
}

QLineEdit *numberInput()
{
    // The input hint only suggests a keyboard and rejects nothing, so the field can hold any text;
    // the state reads what is not a plain decimal as 0 in the total.
    auto *edit = new QLineEdit;
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return edit;
}

QComboBox *choiceInput(const QString &placeholder = {})
{
    auto *combo = new FormComboBox;
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    combo->setPlaceholderText(placeholder);
    return combo;
}

// Shows the options and the state's choice; a choice the options no longer
// hold is cleared in the state as on screen, and the preselection runs again.
void fillChoices(QComboBox *combo, const QList<Opt> &options, QString &chosen,
                 combo_choices::Preselect preselect = combo_choices::Preselect::none)
{
    combo_choices::fill(combo, combo_choices::itemsOf(options), chosen, preselect);
}

void showText(QLineEdit *edit, const QString &text)
{
    // Setting equal text again would move the cursor to the end, so a redraw in the middle of
    // typing leaves an unchanged field alone.
    if (edit->text() != text)
        edit->setText(text);
}

const QList<Opt> &termsChoices()
{
    static const QList<Opt> choices{{u"cash"_s, u"نقدي"_s}, {u"credit"_s, u"آجل"_s}};
    return choices;
}

// The pay-now methods as this form words them ("تحويل", shorter than the lists' "تحويل بنكي").
const QList<Opt> &methodChoices()
{
    static const QList<Opt> choices{{u"cash"_s, u"نقدي"_s}, {u"bank"_s, u"تحويل"_s}, {u"cheque"_s, u"شيك"_s}};
    return choices;
}

QString invoiceDateText(const QDate &date)
{
    return u"التاريخ "_s + text_format::ltr(_iso(date));
}

} // namespace

// The widgets the page needs after building, filled by buildForm(). They are null until the first
// answer has arrived. The sync methods that touch many of them test `form` first; it is a guarded
// pointer, so it also turns null when the form is destroyed.
struct InvoiceFormPage::Parts {
    QPointer<QWidget> form;
    QPushButton *read = nullptr;
    // Keyed by the request's field names, so that a server error for "invoice_number" finds its
    // box without a separate mapping.
    QHash<QString, FieldBox *> fields;
    QComboBox *supplier = nullptr;
    QLineEdit *newSupplier = nullptr;
    QComboBox *warehouse = nullptr;
    QLineEdit *invoiceNumber = nullptr;
    QPushButton *invoiceDate = nullptr;
    QComboBox *terms = nullptr;
    QPushButton *dueDate = nullptr;
    QWidget *dueDateBox = nullptr;
    QWidget *rowsBox = nullptr;
    QVBoxLayout *rowsLayout = nullptr;
    // In line order, one for each leading line of the state. It can be shorter than the lines
    // while a long draft is still being built.
    QList<InvoiceLineRow *> rows;
    QPushButton *addLine = nullptr;
    QLineEdit *discount = nullptr;
    QLineEdit *notes = nullptr;
    ElidedLabel *total = nullptr;
    QPushButton *attach = nullptr;
    QWidget *chipsBox = nullptr;
    FlowLayout *chipsLayout = nullptr;
    QList<RemovableChip *> chips;
    ZvSwitch *postNow = nullptr;
    QWidget *payNow = nullptr;
    QLineEdit *payAmount = nullptr;
    QComboBox *payMethod = nullptr;
    QLineEdit *payReference = nullptr;
    ElidedLabel *error = nullptr;
    QPushButton *save = nullptr;
};

// A null reader means the services' own reader is used, looked up when a reading starts.
InvoiceFormPage::InvoiceFormPage(AppServices &services, std::optional<qint64> supplierId, InvoiceReader *reader,
                                 QWidget *parent)
    : SubPage({.title = QString::fromUtf16(pageTitle)}, parent), m_services(services), m_state(supplierId),
      m_reader(reader), m_parts(std::make_unique<Parts>())
{
    m_view = new ApiView(services.data(), {
        .path = QString::fromUtf16(createPath),
        .build = [this](const Json &data, ApiView &) -> QWidget * {
            // The order matters: the state takes the answer, the product choices are made from it,
            // the widgets are created, and syncAll() then fills them, building line rows that need
            // the choices.
            m_state.takeCreateData(data);
            m_choices = std::make_shared<const ProductChoices>(m_state.products);
            QWidget *content = buildForm();
            syncAll();
            return content;
        },
        .update = [this](QWidget *, const Json &data) { takeAnswer(data); },
    });
    setBody(m_view);
    watchMonitor();
}

InvoiceFormPage::~InvoiceFormPage() = default;

void InvoiceFormPage::watchMonitor()
{
    m_monitor = &m_services.monitor();
    // Both signals lead to _retryPending(), which tests for itself whether there is anything to
    // send, so a signal too many does no harm.
    connect(m_monitor, &ConnectivityMonitor::onlineChanged, this, [this] { _retryPending(); });
    // Words parked by a lost connection do not wait for the flag to turn when
    // the monitor stays online: every check that reaches the server retries.
    connect(m_monitor, &ConnectivityMonitor::checked, this, [this] {
        if (m_retryOnCheck)
            _retryPending();
    });
}

void InvoiceFormPage::takeAnswer(const Json &data)
{
    // The old list is kept for comparison because handing new choices to each row is needed only
    // when the products really changed. The rows share one immutable list instead of holding a
    // copy each.
    const QList<Json> before = m_state.products;
    m_state.takeCreateData(data);
    if (m_state.products != before) {
        m_choices = std::make_shared<const ProductChoices>(m_state.products);
        for (InvoiceLineRow *row : std::as_const(m_parts->rows))
            row->setProducts(m_choices);
    }
    syncAll();
}

// ---------------------------------------------------------------------------
// Building

QWidget *InvoiceFormPage::readerCard()
{
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto *icon = new QLabel;
    icon->setPixmap(icons::pixmap(u"document_scanner"_s, ZV::primary, 32, devicePixelRatioF()));
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new ElidedLabel(QString::fromUtf16(readerTitle), ZV::titleMd(), 1));
    texts->addWidget(new ElidedLabel(QString::fromUtf16(readerText), ZV::bodyMd().withColor(ZV::muted), 0));
    row->addLayout(texts, 1);
    m_parts->read = buttons::filled(QString::fromUtf16(readerButton));
    m_parts->read->setObjectName(u"read-invoice-file"_s);
    m_parts->read->setIcon(icons::icon(u"upload_file"_s, Qt::white));
    row->addWidget(m_parts->read, 0, Qt::AlignVCenter);
    connect(m_parts->read, &QPushButton::clicked, this, [this] { _readFromFile(); });
    return new ZvCard(content);
}

QWidget *InvoiceFormPage::buildForm()
{
    // Creates the widgets top to bottom, then connects them. Apart from the two fixed choice
    // lists, values are left empty here; the caller must run syncAll() afterwards to show the
    // state.
    Parts &p = *m_parts;
    auto *body = new ScrollBody(16);
    body->add(readerCard());

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Wraps an input in a labelled box and registers it under its key. Only boxes made this way
    // can show a server error or be found by field(); the two date buttons are boxed without a
    // key.
    const auto box = [&p](const QString &key, const QString &label, QWidget *input) {
        auto *field = new FieldBox(label, input);
        p.fields.insert(key, field);
        return field;
    };

    // Header fields.
    auto *header = new QGridLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setHorizontalSpacing(16);
    header->setVerticalSpacing(12);
    p.supplier = choiceInput(u"اختر المورد"_s);
    p.newSupplier = textInput();
    p.warehouse = choiceInput(u"اختر المخزن"_s);
    p.invoiceNumber = textInput();
    header->addWidget(box(u"supplier_id"_s, u"المورد"_s, p.supplier), 0, 0, Qt::AlignTop);
    header->addWidget(box(u"new_supplier_name"_s, u"أو اسم مورد جديد"_s, p.newSupplier), 0, 1, Qt::AlignTop);
    header->addWidget(box(u"warehouse_id"_s, u"المخزن"_s, p.warehouse), 1, 0, Qt::AlignTop);
    header->addWidget(box(u"invoice_number"_s, u"رقم فاتورة المورد"_s, p.invoiceNumber), 1, 1, Qt::AlignTop);
    column->addLayout(header);

    auto *dates = new QHBoxLayout;
    dates->setSpacing(16);
    p.invoiceDate = buttons::outlined({});
    p.invoiceDate->setIcon(icons::icon(u"event"_s, ZV::primary));
    dates->addWidget(new FieldBox({}, p.invoiceDate), 1, Qt::AlignTop);
    p.terms = choiceInput();
    dates->addWidget(box(u"terms"_s, u"الشروط"_s, p.terms), 1, Qt::AlignTop);
    p.dueDate = buttons::outlined({});
    p.dueDate->setIcon(icons::icon(u"event"_s, ZV::primary));
    // The box is kept as well as the button, since syncTerms() hides the two together.
    p.dueDateBox = new FieldBox({}, p.dueDate);
    dates->addWidget(p.dueDateBox, 1, Qt::AlignTop);
    column->addLayout(dates);
    fillChoices(p.terms, termsChoices(), m_state.terms);

    // Lines.
    column->addWidget(new ElidedLabel(u"الأصناف"_s, ZV::titleMd(), 1));
    column->addWidget(InvoiceLineRow::heading());
    p.rowsBox = new QWidget;
    p.rowsLayout = new QVBoxLayout(p.rowsBox);
    p.rowsLayout->setContentsMargins(0, 0, 0, 0);
    p.rowsLayout->setSpacing(8);
    column->addWidget(p.rowsBox);
    p.addLine = buttons::text(u"إضافة صنف"_s);
    p.addLine->setIcon(icons::icon(u"add"_s, ZV::primary));
    column->addWidget(p.addLine, 0, Qt::AlignLeading);
    column->addWidget(new Divider);

    // Footer.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(16);
    p.discount = numberInput();
    p.notes = textInput();
    footer->addWidget(box(u"discount"_s, u"خصم على الفاتورة"_s, p.discount), 1, Qt::AlignTop);
    footer->addWidget(box(u"notes"_s, u"ملاحظات"_s, p.notes), 2, Qt::AlignTop);
    column->addLayout(footer);
    p.total = new ElidedLabel({}, ZV::titleMd(), 1);
    column->addWidget(p.total);

    // Attachments.
    p.attach = buttons::outlined(u"إرفاق صور الفاتورة / PDF"_s);
    p.attach->setIcon(icons::icon(u"attach_file"_s, ZV::primary));
    column->addWidget(p.attach, 0, Qt::AlignLeading);
    p.chipsBox = new QWidget;
    p.chipsLayout = new FlowLayout(p.chipsBox, 8, 8);
    p.chipsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(p.chipsBox);

    // Posting and paying now.
    auto *postRow = new SwitchRow(u"اعتماد الفاتورة الآن (تدخل البضاعة المخزن)"_s);
    p.postNow = postRow->toggle();
    column->addWidget(postRow);
    p.payNow = new QWidget;
    auto *payRow = new QHBoxLayout(p.payNow);
    payRow->setContentsMargins(0, 0, 0, 0);
    payRow->setSpacing(16);
    p.payAmount = numberInput();
    p.payMethod = choiceInput();
    p.payReference = textInput();
    payRow->addWidget(box(u"pay_now_amount"_s, u"مدفوع الآن"_s, p.payAmount), 1, Qt::AlignTop);
    payRow->addWidget(box(u"pay_now_method"_s, u"طريقة الدفع"_s, p.payMethod), 1, Qt::AlignTop);
    payRow->addWidget(box(u"pay_now_reference"_s, u"مرجع الدفع"_s, p.payReference), 1, Qt::AlignTop);
    column->addWidget(p.payNow);
    fillChoices(p.payMethod, methodChoices(), m_state.payNowMethod);

    // Hidden until syncErrors() has a message to show.
    p.error = new ElidedLabel({}, ZV::bodyMd().withColor(ZV::error), 0);
    p.error->hide();
    column->addWidget(p.error);
    p.save = buttons::filled({});
    p.save->setMinimumWidth(200);
    column->addWidget(p.save, 0, Qt::AlignLeading);

    body->add(new ZvCard(form, QMargins(20, 20, 20, 20)));
    p.form = form;

    // Every edit goes into the state at once; the widgets only show it.
    connect(p.supplier, &QComboBox::activated, this, [this](int index) {
        const QString picked = m_parts->supplier->itemData(index).toString();
        // Only a change of supplier counts as a pick. Choosing again the one that was handed in
        // leaves m_pickedSupplier alone, so syncAll() still treats it as handed in and keeps
        // showing it if the list lacks it.
        if (picked != m_state.supplier)
            m_pickedSupplier = picked;
        m_state.supplier = picked;
        // A name already typed stays in the state while the field is disabled. It is not sent as
        // long as a supplier is chosen, and it is there again when the choice is emptied.
        m_parts->newSupplier->setEnabled(m_state.supplier.isEmpty());
    });
    connect(p.newSupplier, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.newSupplierName = text; });
    connect(p.warehouse, &QComboBox::activated, this,
            [this](int index) { m_state.warehouseId = m_parts->warehouse->itemData(index).toString(); });
    connect(p.invoiceNumber, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.invoiceNumber = text; });
    connect(p.invoiceDate, &QPushButton::clicked, this, [this] { pickInvoiceDate(); });
    connect(p.terms, &QComboBox::activated, this, [this](int index) {
        m_state.terms = m_parts->terms->itemData(index).toString();
        syncTerms();
    });
    connect(p.dueDate, &QPushButton::clicked, this, [this] { pickDueDate(); });
    connect(p.addLine, &QPushButton::clicked, this, [this] {
        m_state.addLine();
        syncRows();
    });
    connect(p.discount, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_state.discount = text;
        syncTotal();
    });
    connect(p.notes, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.notes = text; });
    connect(p.attach, &QPushButton::clicked, this, [this] { attach(); });
    connect(p.postNow, &ZvSwitch::toggled, this, [this](bool on) {
        m_state.postNow = on;
        syncPostNow();
    });
    connect(p.payAmount, &QLineEdit::textChanged, this, [this](const QString &text) { m_state.payNowAmount = text; });
    connect(p.payMethod, &QComboBox::activated, this,
            [this](int index) { m_state.payNowMethod = m_parts->payMethod->itemData(index).toString(); });
    connect(p.payReference, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_state.payNowReference = text; });
    connect(p.save, &QPushButton::clicked, this, [this] { _save(); });
    return body;
}

// ---------------------------------------------------------------------------
// Drawing the state

void InvoiceFormPage::syncAll()
{
    Parts &p = *m_parts;
    // Without a form there is nothing to draw; the state keeps the values.
    if (!p.form)
        return;
    // A supplier the list does not hold (given by the page that opened the
    // form, named by the create data or by a reading) is shown by its id, so
    // the user sees whom the invoice goes to; one the user picked from the
    // list that a reload dropped is cleared, as any dropped choice is.
    const QString handedIn = m_state.supplier == m_pickedSupplier ? QString() : m_state.supplier;
    combo_choices::fill(p.supplier, combo_choices::itemsOf(m_state.supplierChoices()), m_state.supplier,
                        combo_choices::Preselect::none, handedIn);
    // The box is hidden as a whole, label included, when the create data does not grant creating
    // suppliers.
    p.fields.value(u"new_supplier_name"_s)->setVisible(m_state.canCreateSupplier());
    showText(p.newSupplier, m_state.newSupplierName);
    p.newSupplier->setEnabled(m_state.supplier.isEmpty());
    fillChoices(p.warehouse, m_state.warehouseChoices(), m_state.warehouseId, combo_choices::Preselect::only);
    showText(p.invoiceNumber, m_state.invoiceNumber);
    p.invoiceDate->setText(invoiceDateText(m_state.invoiceDate));
    showText(p.discount, m_state.discount);
    showText(p.notes, m_state.notes);
    showText(p.payAmount, m_state.payNowAmount);
    showText(p.payReference, m_state.payNowReference);
    fillChoices(p.payMethod, methodChoices(), m_state.payNowMethod);
    {
        // Setting the switch from the state would otherwise emit toggled and run the handler in
        // the middle of the redraw; syncPostNow() below does that work once.
        const QSignalBlocker block(p.postNow);
        p.postNow->setChecked(m_state.postNow);
    }
    syncTerms();
    syncPostNow();
    syncRows();
    syncChips();
    syncTotal();
    syncErrors();
    syncButtons();
}

void InvoiceFormPage::syncTerms()
{
    Parts &p = *m_parts;
    fillChoices(p.terms, termsChoices(), m_state.terms);
    // The due date is shown for credit only, but a day already picked is kept in the state when
    // the terms change, so switching back shows it again.
    const bool credit = m_state.terms == u"credit";
    p.dueDateBox->setVisible(credit);
    p.dueDate->setText(m_state.dueDate ? text_format::ltr(_iso(*m_state.dueDate)) : u"تاريخ الاستحقاق"_s);
    // The hint that a blank amount pays in full belongs to cash terms and is cleared for any
    // other.
    p.fields.value(u"pay_now_amount"_s)->setNote(m_state.terms == u"cash" ? QString::fromUtf16(payInFullNote) : QString());
}

void InvoiceFormPage::syncPostNow()
{
    m_parts->payNow->setVisible(m_state.postNow);
    // The save button's wording depends on the same switch.
    syncButtons();
}

// Brings the rows in line with the state's lines: keeps the rows whose line still exists, drops
// the others, and builds missing ones block by block. With refreshKept false the kept rows are not
// redrawn, which is what the follow-up turns use, since they only add rows.
void InvoiceFormPage::syncRows(bool refreshKept)
{
    Parts &p = *m_parts;
    if (!p.form)
        return;
    QHash<quint64, InvoiceLineRow *> byId;
    for (InvoiceLineRow *row : std::as_const(p.rows))
        byId.insert(row->lineId(), row);
    // Rows keep their lines in order; lines are only appended, removed or all
    // replaced, so the rows kept are those of the leading lines that have one.
    QList<InvoiceLineRow *> kept;
    for (const PLine &line : std::as_const(m_state.lines)) {
        InvoiceLineRow *row = byId.take(line.id);
        if (!row)
            break;
        if (refreshKept)
            row->refresh();
        kept.append(row);
    }
    for (InvoiceLineRow *gone : std::as_const(byId)) {
        // Hidden at once because deletion waits for the event loop; the row may be the very one
        // whose signal led here. The block check further down also relies on this flag.
        gone->hide();
        gone->deleteLater();
    }
    p.rows = kept;

    // New rows go in blocks, each laid out once when it is shown: a row shown
    // on its own would lay the whole form out anew. A long draft shows its
    // first screenful at once and builds the rest over the next turns of the
    // event loop.
    const qsizetype missing = m_state.lines.size() - p.rows.size();
    if (missing > 0) {
        // The larger or smaller batch is chosen by whether any row was kept, and is capped by the
        // lines still missing. Adding one line to a form with rows therefore builds a block
        // holding a single row.
        const qsizetype now = std::min<qsizetype>(missing, p.rows.isEmpty() ? firstRows : laterRows);
        auto *block = new QWidget(p.rowsBox);
        block->hide();
        auto *layout = new QVBoxLayout(block);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(p.rowsLayout->spacing());
        for (qsizetype i = 0; i < now; ++i) {
            // The number of rows is also the index of the first line without one, and it moves on
            // with each append, so no separate offset is needed.
            const quint64 id = m_state.lines[p.rows.size()].id;
            auto *row = new InvoiceLineRow(m_state, id, m_choices, block);
            connect(row, &InvoiceLineRow::amountsChanged, this, [this] { syncTotal(); });
            connect(row, &InvoiceLineRow::removeRequested, this, [this](quint64 lineId) { removeLine(lineId); });
            layout->addWidget(row);
            p.rows.append(row);
        }
        p.rowsLayout->addWidget(block);
        block->show();
        // The flag allows one waiting turn at a time. That turn works out the missing rows afresh
        // from the state, so lines added, removed or replaced in the meantime are handled. The
        // page is the timer's context, so the turn is dropped if the page is destroyed first.
        if (p.rows.size() < m_state.lines.size() && !m_rowsPending) {
            m_rowsPending = true;
            QTimer::singleShot(0, this, [this] {
                m_rowsPending = false;
                syncRows(false);
            });
        }
    }
    // Blocks whose rows all went (a row on its way out is hidden first).
    for (int i = p.rowsLayout->count() - 1; i >= 0; --i) {
        QWidget *block = p.rowsLayout->itemAt(i)->widget();
        const QList<InvoiceLineRow *> inside = block->findChildren<InvoiceLineRow *>(Qt::FindDirectChildrenOnly);
        if (std::all_of(inside.cbegin(), inside.cend(), [](const InvoiceLineRow *row) { return row->isHidden(); })) {
            p.rowsLayout->removeWidget(block);
            block->deleteLater();
        }
    }
    // Mirrors the rule in InvoiceFormState::removeLine(): the last line cannot go, so its row does
    // not offer it.
    const bool removable = m_state.lines.size() > 1;
    for (InvoiceLineRow *row : std::as_const(p.rows))
        row->setRemovable(removable);
    syncTotal();
    // Emitted once no line lacks a row, so during a long draft the intermediate turns stay silent.
    if (p.rows.size() == m_state.lines.size())
        emit rowsBuilt();
}

void InvoiceFormPage::syncChips()
{
    Parts &p = *m_parts;
    // Rebuilds the chips from the list of files. The old ones are deleted later and not directly,
    // because this can run from the remove signal of one of them.
    for (RemovableChip *chip : std::as_const(p.chips)) {
        p.chipsLayout->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    p.chips.clear();
    for (const QString &path : std::as_const(m_state.files)) {
        auto *chip = new RemovableChip(form_kit::fileName(path));
        chip->setToolTip(text_format::plainToolTip(path));
        // The path is captured by value: the handler runs long after the loop, and it changes the
        // very list the loop reference points into.
        connect(chip, &RemovableChip::removeRequested, this, [this, path] {
            m_state.files.removeOne(path);
            syncChips();
        });
        p.chipsLayout->addWidget(chip);
        p.chips.append(chip);
    }
    p.chipsBox->setVisible(!m_state.files.isEmpty());
}

void InvoiceFormPage::syncTotal()
{
    if (m_parts->total)
        m_parts->total->setText(u"الإجمالي التقريبي: "_s + text_format::ltr(text_format::money(Json(m_state._total()))));
}

void InvoiceFormPage::syncErrors()
{
    Parts &p = *m_parts;
    if (!p.form)
        return;
    // Goes through each keyed box and not just those with an error, because an empty text is what
    // clears a message left from the previous attempt.
    for (auto it = p.fields.cbegin(); it != p.fields.cend(); ++it)
        it.value()->setError(m_state.fieldError(it.key()));
    p.error->setText(m_state.error.value_or(QString()));
    p.error->setVisible(m_state.error && !m_state.error->isEmpty());
}

void InvoiceFormPage::syncButtons()
{
    Parts &p = *m_parts;
    if (!p.form)
        return;
    // Two separate flags block reading: one covers the whole run started by the button, the other
    // an analysis, which a retry of parked words can start without the button.
    p.read->setEnabled(!m_state.reading && !m_analyzing);
    p.save->setText(m_state.postNow ? u"حفظ واعتماد"_s : u"حفظ كمسودة"_s);
    p.save->setEnabled(!m_state.saving);
}

void InvoiceFormPage::removeLine(quint64 lineId)
{
    // A refused removal, such as the last line or an id already gone, leaves the rows untouched.
    if (m_state.removeLine(m_state.indexOf(lineId)))
        syncRows();
}

void InvoiceFormPage::showUnexpected()
{
    alert_popup::showAlert(this, QString::fromUtf16(form_kit::unexpectedMessage), AlertKind::error);
}

// ---------------------------------------------------------------------------
// Dates and attachments

QCoro::Task<> InvoiceFormPage::pickInvoiceDate()
{
    // The page can be closed while the picker is open. The guarded pointer is tested after the
    // wait, before any member is used.
    QPointer self(this);
    const QDate today = QDate::currentDate();
    const QDate initial = m_state.invoiceDate, last = today.addDays(365);
    const QString title;
    const std::optional<QDate> day = co_await date_picker::pickDate(this, initial, firstDay, last, title);
    // No day means nothing was picked, and the present date stays.
    if (!self || !day)
        co_return;
    m_state.invoiceDate = *day;
    m_parts->invoiceDate->setText(invoiceDateText(*day));
}

QCoro::Task<> InvoiceFormPage::pickDueDate()
{
    QPointer self(this);
    const QDate today = QDate::currentDate();
    // Without a due date yet, the picker opens on the invoice date.
    const QDate initial = m_state.dueDate.value_or(m_state.invoiceDate), last = today.addDays(1500);
    const QString title;
    const std::optional<QDate> day = co_await date_picker::pickDate(this, initial, firstDay, last, title);
    if (!self || !day)
        co_return;
    m_state.dueDate = *day;
    // Redraws through syncTerms() because that is where the button's text is made from the due
    // date.
    syncTerms();
}

// Asks for files and gives their paths. A failure is reported here and then looks like an empty
// choice to the callers, which both stop on an empty list, so they need no error handling of their
// own.
QCoro::Task<QStringList> InvoiceFormPage::pickFiles()
{
    QPointer self(this);
    QStringList paths;
    try {
        auto picking = file_actions::pickFilePaths(m_services.fileDialogs());
        paths = co_await std::move(picking);
    } catch (...) {
        if (self)
            showUnexpected();
    }
    co_return paths;
}

QCoro::Task<> InvoiceFormPage::attach()
{
    QPointer self(this);
    const QStringList paths = co_await pickFiles();
    if (!self || paths.isEmpty())
        co_return;
    m_state.files += paths;
    syncChips();
}

// ---------------------------------------------------------------------------
// Reading

QCoro::Task<> InvoiceFormPage::_readFromFile()
{
    // Runs one reading from start to finish: pick files, recognise words, have them analysed, then
    // report. Failures are only noted inside the try and shown after the progress dialog is
    // closed, so an alert does not compete with it.
    QPointer self(this);
    if (m_state.reading || m_analyzing)
        co_return;
    InvoiceReader *reader = m_reader ? m_reader : &m_services.reader();
    const QStringList paths = co_await pickFiles();
    if (!self || paths.isEmpty())
        co_return;

    m_state.reading = true;
    syncButtons();
    // Held by a guarded pointer, since the dialog can be gone before the reading is. That also
    // makes closeDialog harmless when called more than once, as happens on most paths here.
    QPointer<ReadingDialog> dialog = ReadingDialog::open(this, QString::fromUtf16(preparingLabel));
    const auto closeDialog = [dialog] {
        if (dialog)
            dialog->closeDialog();
    };
    std::optional<QString> readFailure;
    bool unexpected = false;
    try {
        const ReadProgress progress = [dialog](const QString &label, std::optional<double> fraction) {
            if (dialog)
                dialog->setProgress(QString::fromUtf16(readingPrefix) + label, fraction);
        };
        const QList<Json> words = co_await reader->readWords(paths, progress);
        // With the page gone, its members must not be touched; only the dialog, held separately,
        // is still closed.
        if (!self) {
            closeDialog();
            co_return;
        }
        if (words.isEmpty()) {
            closeDialog();
            alert_popup::showAlert(this, QString::fromUtf16(noWordsMessage), AlertKind::warning);
        } else {
            if (dialog)
                dialog->setProgress(QString::fromUtf16(analysingLabel), std::nullopt);
            // Handed to _analyze() so that the dialog closes just before the result is shown, not
            // when the call returns.
            const std::function<void()> beforeAlert = closeDialog;
            const bool dealt = co_await _analyze(words, paths, beforeAlert);
            closeDialog();
            // False means the words were not dealt with: the server was out of reach, or another
            // analysis was running. They are parked, replacing older ones, and the files are
            // attached already so that they go with the invoice even if it is saved before a retry
            // succeeds.
            if (self && !dealt) {
                // The newest reading that could not reach the server is the one that waits.
                m_state.pendingWords = words;
                m_state.pendingFiles = paths;
                m_state.attachOnce(paths);
                syncChips();
                alert_popup::showAlert(this, QString::fromUtf16(parkedMessage), AlertKind::offline,
                                       {.title = QString::fromUtf16(parkedTitle)});
            }
        }
    } catch (const InvoiceReadException &failure) {
        readFailure = failure.message();
    } catch (const InvoiceDraftError &failure) {
        readFailure = failure.message();
    } catch (...) {
        unexpected = true;
    }
    closeDialog();
    if (!self)
        co_return;
    if (readFailure)
        alert_popup::showAlert(this, *readFailure, AlertKind::error, {.title = QString::fromUtf16(readFailedTitle)});
    else if (unexpected)
        showUnexpected();
    // Reached on every path where the page still exists; the early exits after the flag was set
    // are taken only when the page is gone. The read button therefore cannot stay disabled after a
    // failure.
    m_state.reading = false;
    syncButtons();
    emit readingEnded();
}

// Sends the words for analysis and applies the answer. True means the matter is settled and the
// user was told, by a filled form or by an error; false means the words still need sending. The
// arguments are taken by value because the coroutine outlives the call and applyDraft() clears the
// parked words while it runs.
QCoro::Task<bool> InvoiceFormPage::_analyze(QList<Json> words, QStringList files, std::function<void()> beforeAlert)
{
    QPointer self(this);
    if (!m_state.createData || m_analyzing)
        co_return false;
    m_analyzing = true;
    syncButtons();
    // Set up after the early exit above, so a call turned away because another analysis is running
    // does not clear that one's flag. From here on it runs however the coroutine ends, an
    // exception included.
    const auto done = qScopeGuard([self] {
        if (!self)
            return;
        self->m_analyzing = false;
        self->syncButtons();
        emit self->analysisEnded();
    });
    const auto alert = [&](const QString &message, AlertKind kind, const QString &title) {
        if (beforeAlert)
            beforeAlert();
        alert_popup::showAlert(this, message, kind, {.title = title});
    };

    Json list = Json::array();
    for (const Json &word : std::as_const(words))
        list.push_back(word);
    Json body = Json::object();
    body["company_id"] = m_state.companyId();
    body["words"] = std::move(list);

    Json answer;
    std::optional<ApiException> refusal;
    try {
        SendOptions options{.body = std::move(body)};
        const QString method = u"POST"_s, path = QString::fromUtf16(readPath);
        auto sending = m_services.data().online().send(method, path, std::move(options));
        // Only ApiException is handled here. Anything else passes to the caller, and both callers
        // catch it and show the general message.
        answer = co_await std::move(sending);
    } catch (const ApiException &failure) {
        refusal = failure;
    }
    // The page is gone, so nothing is applied or shown; the result still follows the same rule,
    // false for an offline refusal and true otherwise.
    if (!self)
        co_return !refusal || !refusal->offline();
    if (refusal) {
        if (refusal->offline()) {
            // From now on each check by the monitor while it is online triggers a retry, not just
            // a change from offline to online.
            m_retryOnCheck = true;
            co_return false;
        }
        // The words stay waiting, for the connection's next return.
        m_retryOnCheck = false;
        alert(refusal->message(), AlertKind::error, {});
        co_return true;
    }

    std::optional<InvoiceDraft> draft;
    try {
        draft = InvoiceDraft::fromRead(answer, m_state.canCreateSupplier());
    } catch (const InvoiceDraftError &failure) {
        // An answer that makes no draft would not improve by sending it again at each check, so
        // those retries stop.
        m_retryOnCheck = false;
        alert(failure.message(), AlertKind::error, QString::fromUtf16(readFailedTitle));
        co_return true;
    }
    // The form is filled before the alert appears, so the user sees the fields the message speaks
    // of.
    applyDraft(*draft, files);
    m_retryOnCheck = false;
    if (!draft->warnings.isEmpty())
        alert(QString::fromUtf16(readWithNotesPrefix) + draft->warnings.join(u" — "_s), AlertKind::warning,
              QString::fromUtf16(readTitle));
    else
        alert(QString::fromUtf16(readMessage), AlertKind::success, QString::fromUtf16(readTitle));
    co_return true;
}

void InvoiceFormPage::applyDraft(const InvoiceDraft &draft, const QStringList &files)
{
    // Replaces the lines, including any the user had edited. The parked words are cleared with it,
    // so an older reading cannot overwrite this draft later. The full redraw follows because a
    // draft can touch nearly any field.
    m_state._apply(draft, files, m_state.products, m_state.canCreateProduct());
    m_state.pendingWords.reset();
    m_state.pendingFiles.clear();
    syncAll();
}

void InvoiceFormPage::_retryPending()
{
    // Parked words must be present here, since retry() reads them without testing. The two busy
    // flags keep a retry from running alongside a reading or another analysis.
    if (!m_monitor || !m_monitor->online() || !m_state.pendingWords || m_state.reading || m_analyzing)
        return;
    // Nobody waits for the task; it carries on by itself, which is why retry() catches its own
    // exceptions.
    retry();
}

QCoro::Task<> InvoiceFormPage::retry()
{
    QPointer self(this);
    try {
        // Copies, because a successful analysis clears the parked values before this coroutine
        // ends. The result is not needed: when the server is still out of reach, the words simply
        // stay parked.
        const QList<Json> words = *m_state.pendingWords;
        const QStringList files = m_state.pendingFiles;
        const std::function<void()> noAlertHook;
        co_await _analyze(words, files, noAlertHook);
    } catch (...) {
        if (self)
            showUnexpected();
    }
}

// ---------------------------------------------------------------------------
// Saving

QCoro::Task<> InvoiceFormPage::_save()
{
    QPointer self(this);
    // A second press while a save runs sends nothing, and without create data there is no company
    // to send.
    if (m_state.saving || !m_state.createData)
        co_return;
    // Checked here so that an incomplete form is answered at once, without a request. Errors left
    // from an earlier refusal are not cleared on this path.
    if (!m_state.complete()) {
        m_state.error = QString::fromUtf16(InvoiceFormState::incompleteMessage);
        syncErrors();
        emit saveEnded();
        co_return;
    }
    // Messages of the previous attempt go before the new one starts, so what shows later belongs
    // to this save.
    m_state.error.reset();
    m_state.fieldErrors.clear();
    syncErrors();
    // Label, body and files are taken from the state now; edits made while the request runs do not
    // change what is sent.
    auto saving = form_kit::save(
        this, m_services.data(),
        {.path = QString::fromUtf16(savePath),
         .label = m_state.label(),
         .body = m_state.body(),
         .files = m_state.uploadFiles(),
         .queuedText = QString::fromUtf16(queuedMessage),
         .busy = [this](bool busy) {
             // This flag disables the button through syncButtons() and also stops _save() at its
             // first test.
             m_state.saving = busy;
             syncButtons();
         },
         .refused = [this](const ApiException &refusal) {
             m_state.refuse(refusal);
             syncErrors();
             return true;
         },
         .done = [this](const SubmitResult &) {
             // Emitted before closing, while the page is still there to emit it.
             emit saveEnded();
             closePage(QVariant(true));
         }});
    const form_kit::SaveOutcome outcome = co_await std::move(saving);
    // The done callback above emits the signal itself; this covers the outcomes other than sent
    // and queued, and a page already gone emits nothing.
    if (self && outcome != form_kit::SaveOutcome::sent && outcome != form_kit::SaveOutcome::queued)
        emit saveEnded();
}

QWidget *InvoiceFormPage::form() const
{
    return m_parts->form;
}

QPushButton *InvoiceFormPage::readButton() const
{
    return m_parts->read;
}

FieldBox *InvoiceFormPage::field(const QString &key) const
{
    // Null for a key that no box was registered under, and for any key before the form is built.
    return m_parts->fields.value(key);
}

QComboBox *InvoiceFormPage::comboBox(const QString &key) const
{
    FieldBox *box = field(key);
    // Also null when the box holds another kind of input: asking for "discount" as a combo box
    // gives null, as it is a line edit.
    return box ? qobject_cast<QComboBox *>(box->input()) : nullptr;
}

QLineEdit *InvoiceFormPage::lineEdit(const QString &key) const
{
    FieldBox *box = field(key);
    return box ? qobject_cast<QLineEdit *>(box->input()) : nullptr;
}

QPushButton *InvoiceFormPage::invoiceDateButton() const
{
    return m_parts->invoiceDate;
}

QPushButton *InvoiceFormPage::dueDateButton() const
{
    // Visibility is asked relative to the form, so the answer depends on the terms and not on
    // whether the page itself is on screen. Under cash terms the result is null.
    return m_parts->dueDateBox && m_parts->dueDateBox->isVisibleTo(m_parts->form) ? m_parts->dueDate : nullptr;
}

QPushButton *InvoiceFormPage::addLineButton() const
{
    return m_parts->addLine;
}

QPushButton *InvoiceFormPage::attachButton() const
{
    return m_parts->attach;
}

QPushButton *InvoiceFormPage::saveButton() const
{
    return m_parts->save;
}

ZvSwitch *InvoiceFormPage::postNowSwitch() const
{
    return m_parts->postNow;
}

QWidget *InvoiceFormPage::payNowPanel() const
{
    return m_parts->payNow;
}

QString InvoiceFormPage::totalText() const
{
    return m_parts->total ? m_parts->total->text() : QString();
}

QString InvoiceFormPage::errorText() const
{
    // A hidden error line reads as empty.
    return m_parts->error && m_parts->error->isVisibleTo(m_parts->form) ? m_parts->error->text() : QString();
}

QList<InvoiceLineRow *> InvoiceFormPage::rows() const
{
    // Until rowsBuilt is emitted this can hold fewer rows than the state has lines.
    return m_parts->rows;
}

QList<RemovableChip *> InvoiceFormPage::chips() const
{
    return m_parts->chips;
}

} // namespace purchasing
