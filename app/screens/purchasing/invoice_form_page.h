#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include "models/json.h"
#include "screens/purchasing/invoice_form.h"
#include "widgets/frames/sub_page.h"

class ApiView;
class AppServices;
class ConnectivityMonitor;
class FieldBox;
class InvoiceReader;
class ProductChoices;
class QComboBox;
class QLineEdit;
class QPushButton;
class RemovableChip;
class ZvSwitch;

namespace purchasing {

class InvoiceLineRow;

// A supplier's purchase invoice, entered by hand or read from its scans: the
// form over the create data, a card above it that reads the invoice from files
// and fills the form with the server's analysis, and the save through the data
// gateway (queued while offline). The form is built once, from the first
// create data; later answers refresh the choices and products in place and
// leave what was typed, chosen or attached.
//
// The actions below never throw unless said; each checks after every wait
// that the page still exists. A save that was sent or queued closes the page
// with true.
//
// Hand-built: the lines editor and the invoice reading flow are the page.
class InvoiceFormPage : public SubPage {
    Q_OBJECT
public:
    static constexpr char16_t pageTitle[] = u"فاتورة شراء جديدة";
    static constexpr char16_t createPath[] = u"/admin/purchasing/invoices/create";
    static constexpr char16_t savePath[] = u"/admin/purchasing/invoices";
    static constexpr char16_t readPath[] = u"/admin/purchasing/invoices/read";

    static constexpr char16_t queuedMessage[] = u"لا يوجد اتصال: ستُرسل الفاتورة عند عودة الإنترنت.";
    static constexpr char16_t noWordsMessage[] =
        u"لم أستطع قراءة نص من الملف؛ جرّب صورة أوضح أو أدخل الفاتورة يدوياً.";
    static constexpr char16_t readFailedTitle[] = u"تعذّرت قراءة الفاتورة";
    static constexpr char16_t parkedMessage[] =
        u"قُرئت الفاتورة على جهازك. سيُحلَّل نصها ويُملأ النموذج تلقائياً عند عودة الاتصال بالخادم.";
    static constexpr char16_t parkedTitle[] = u"بانتظار الاتصال";
    static constexpr char16_t readTitle[] = u"قراءة الفاتورة";
    static constexpr char16_t readMessage[] = u"تمت قراءة الفاتورة. راجع الحقول وعدّلها قبل الحفظ.";
    static constexpr char16_t readWithNotesPrefix[] = u"تمت القراءة مع ملاحظات: ";

    // Rows built at once for new lines; a longer list builds this many first
    // and the rest in blocks of laterRows, one block per turn of the event loop.
    static constexpr int firstRows = 16;
    static constexpr int laterRows = 48;

    // The page loads, reads and saves through `services` from now on, and
    // follows their connectivity monitor; they must outlive the page. `reader`
    // stands in for the services' invoice reader (tests); it must outlive the
    // page. Null: the services' own reader.
    explicit InvoiceFormPage(AppServices &services, std::optional<qint64> supplierId = std::nullopt,
                             InvoiceReader *reader = nullptr, QWidget *parent = nullptr);
    ~InvoiceFormPage() override;

    const InvoiceFormState &state() const { return m_state; }
    ApiView *view() const { return m_view; }
    bool analyzing() const { return m_analyzing; }

    // One reading: pick files, read their words, analyse them (or keep them
    // for the connection's return), with the progress dialog meanwhile.
    QCoro::Task<> _readFromFile();
    // Sends the words for analysis and applies the draft. True when the
    // reading was dealt with (applied, refused, or the page closed while the
    // answer was on its way); false when the words must wait (no server, no
    // create data yet, page closed, another analysis running). Failures that
    // are neither the server's nor a malformed answer reach the caller.
    QCoro::Task<bool> _analyze(QList<Json> words, QStringList files, std::function<void()> beforeAlert = std::function<void()>());
    // Puts an analysed draft into the form and draws it; the waiting words are
    // dealt with.
    void applyDraft(const InvoiceDraft &draft, const QStringList &files);
    // Validates and sends the invoice.
    QCoro::Task<> _save();
    // Analyses the waiting words when the server is reachable and nothing
    // else is reading or analysing; returns at once.
    void _retryPending();

    // The parts of the form; null (empty) until the create data arrived.
    QWidget *form() const;
    QPushButton *readButton() const;
    // By body key: "supplier_id", "new_supplier_name", "warehouse_id",
    // "invoice_number", "terms", "discount", "notes", "pay_now_amount",
    // "pay_now_method", "pay_now_reference".
    FieldBox *field(const QString &key) const;
    QComboBox *comboBox(const QString &key) const;
    QLineEdit *lineEdit(const QString &key) const;
    QPushButton *invoiceDateButton() const;
    QPushButton *dueDateButton() const;
    QPushButton *addLineButton() const;
    QPushButton *attachButton() const;
    QPushButton *saveButton() const;
    ZvSwitch *postNowSwitch() const;
    QWidget *payNowPanel() const;
    QString totalText() const;
    // The error line; empty when hidden.
    QString errorText() const;
    // The rows built so far, in line order.
    QList<InvoiceLineRow *> rows() const;
    QList<RemovableChip *> chips() const;

signals:
    // Every line has its row (a long draft's rows are built over a few turns).
    void rowsBuilt();
    // After each reading, analysis and save, whatever the outcome.
    void readingEnded();
    void analysisEnded();
    void saveEnded();

private:
    struct Parts;

    void watchMonitor();
    QWidget *buildForm();
    QWidget *readerCard();
    void takeAnswer(const Json &data);
    // Draws the state: every field, the rows, the chips, the errors.
    void syncAll();
    void syncRows(bool refreshKept = true);
    void syncChips();
    void syncTotal();
    void syncErrors();
    void syncButtons();
    void syncTerms();
    void syncPostNow();
    void removeLine(quint64 lineId);
    void showUnexpected();
    QCoro::Task<> pickInvoiceDate();
    QCoro::Task<> pickDueDate();
    QCoro::Task<> attach();
    // The files picked in the dialog; none when cancelled, or when there is no
    // dialog or it failed (the unexpected alert shown). The page may be gone after.
    QCoro::Task<QStringList> pickFiles();
    QCoro::Task<> retry();

    AppServices &m_services;
    InvoiceFormState m_state;
    // The supplier the user last picked from the list (not one handed in).
    QString m_pickedSupplier;
    InvoiceReader *m_reader;
    ApiView *m_view;
    std::unique_ptr<Parts> m_parts;
    std::shared_ptr<const ProductChoices> m_choices;
    QPointer<ConnectivityMonitor> m_monitor;
    bool m_analyzing = false;
    bool m_rowsPending = false;
    // After an analysis that found no server: retry after every check that
    // reached it, not only when the online flag turns.
    bool m_retryOnCheck = false;
};

} // namespace purchasing
