#pragma once

#include <optional>

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include "models/admin.h"
#include "models/json.h"
#include "widgets/tables/columns.h"
#include "widgets/tables/pager.h"
#include "widgets/forms/form_screen.h"
#include "widgets/frames/sub_page.h"
#include "widgets/overlays/prompt_dialogs.h"
#include "widgets/images/image_decoder.h"
#include "widgets/tables/resource_list.h"

class AppServices;
class PanelData;

class ApiView;
class AutoTable;
class OnlineCalls;
class BusyIndicator;
class ElidedLabel;
class InfoRow;
class Pager;
class ScrollBody;

namespace admin {

// The rules of the subscribers' list as plain functions over its rows.
namespace subscriptions {

// Company mode: the administrator works for a company and is not a super
// administrator; every other administrator sees the platform mode.
bool companyMode(const Admin &admin);
// The row's name, else its phone; a name that is the empty text stays empty.
QString displayName(const Json &row);
// "شركة" with a company, else "اشتراك" with a code, else "تجريبي".
column::StatusLabel typeOf(const Json &row);
// The date part of the last sign-in, "—" when missing.
QString lastLogin(const Json &row);
// is_enabled in company mode, is_active in platform mode.
bool active(const Json &row, bool companyMode);
// The list's configuration for a mode.
ResourceList::Config listConfig(AppServices &services, bool companyMode);

} // namespace subscriptions

// Creates a representative of the company (no row) or edits one. After a sent
// creation whose answer carries the one-time sign-in details, they are shown in
// a notice until it is closed; only then does the form report and close.
class RepFormPage : public FormScreen {
    Q_OBJECT
public:
    static constexpr char16_t createdTitle[] = u"تم إنشاء المندوب";
    static constexpr char16_t createdMessage[] = u"سلّم هذه البيانات للمندوب الآن، لن تظهر كلمة المرور مرة أخرى.";

    explicit RepFormPage(PanelData &data, std::optional<Json> row = std::nullopt, QWidget *parent = nullptr);
    bool editing() const { return m_row.has_value(); }

    // The one-time details of a creation's answer: the phone and the password, each
    // on its row; none when the answer's flash holds no rep_created object.
    static std::optional<QList<NoticeLine>> createdDetails(const Json &answer);

private:
    std::optional<Json> m_row;
};

// One subscriber: its data, the internal note, its history and the actions of
// the mode. The id and the name come from the tapped row, not from the answer.
// Built once from the first answer; later answers update the data and the
// history and leave the note as the user is typing it. Hand-built for that:
// DetailPage builds its parts again with every answer that differs.
class SubscriptionDetailsPage : public SubPage {
    Q_OBJECT
public:
    SubscriptionDetailsPage(AppServices &services, Json row, QWidget *parent = nullptr);

    // The rename dialog, then the request when a name was given.
    QCoro::Task<> _rename();
    // The new-password dialog, then the request when a password was given.
    QCoro::Task<> _resetPassword();
    QCoro::Task<> unbindDevice();
    // The representative's receipts gallery.
    QCoro::Task<> openReceipts();

    const Json &row() const { return m_row; }
    ApiView *view() const { return m_view; }
    bool companyMode() const { return m_companyMode; }
    QList<InfoRow *> infoRows() const { return m_info; }
    AutoTable *history() const { return m_history; }

private:
    void buildActions();
    QWidget *build(const Json &data);
    void update(const Json &data);

    AppServices &m_services;
    Json m_row;
    QString m_id;
    QString m_name;
    bool m_companyMode = false;
    ApiView *m_view;
    QList<InfoRow *> m_info;
    AutoTable *m_history = nullptr;
};

// How a receipt's card reads.
namespace receipts {

inline constexpr char16_t failedImageText[] = u"تعذّر تحميل الصورة";
inline constexpr char16_t emptyText[] = u"لا توجد إيصالات مرفقة.";
inline constexpr int cardWidth = 250;
inline constexpr int imageHeight = 180;

bool isIncome(const Json &receipt);
// The category, else "دخل" for an income and "مصروف" for anything else.
QString heading(const Json &receipt);
// "+" or "-" by the type, then the money of the amount's absolute value; none
// without an amount.
std::optional<QString> amount(const Json &receipt);
// "transaction_date", else "created_at", cut to its first ten characters, left to right.
QString date(const Json &receipt);
// A photo's body longer than this is not decoded.
inline constexpr qint64 maxImageBytes = 20 * 1024 * 1024;

// What a receipt photo may be (maxImageBytes, and no more pixels than Qt's
// reader would allocate), decoded at the size that covers `area` at `scale`.
image_decoder::Limits coverLimits(QSize area, qreal scale);
// The picture cropped from its centre to fill `area` at `scale` exactly; none
// for a null picture.
std::optional<QImage> cropCover(QImage image, QSize area, qreal scale);
// Both: none for empty bytes, bytes that are not an image and pictures beyond
// the limits. Safe off the GUI thread.
std::optional<QImage> decodeCover(const QByteArray &bytes, QSize area, qreal scale = 2);

} // namespace receipts

// One receipt's photo while the gallery is open: downloaded once, decoded off
// the GUI thread, and shared by every card that shows that receipt.
class ReceiptImageSlot : public QObject {
    Q_OBJECT
public:
    enum class State { loading, ready, failed };

    explicit ReceiptImageSlot(QObject *parent = nullptr) : QObject(parent) {}

    State state() const { return m_state; }
    const QImage &image() const { return m_image; }
    void finish(std::optional<QImage> image);

    // Starts the download of `path` through `api` into a new slot owned by `owner`.
    static ReceiptImageSlot *fetch(OnlineCalls &online, const QString &path, QObject *owner);

signals:
    void changed();

private:
    State m_state = State::loading;
    QImage m_image;
};

// The state of one open gallery: the page asked for and one image slot per
// receipt id, kept for the page's life (never cleared, never retried).
struct RepReceiptsPageState {
    int page = 1;
    QHash<qint64, QPointer<ReceiptImageSlot>> images;
};

// A receipt: the photo (progress, the picture covering the area, or the failure
// text), the heading, the signed amount in its colour, the description and the date.
class ReceiptCard : public QWidget {
    Q_OBJECT
public:
    // A null slot shows the failure text.
    ReceiptCard(const Json &receipt, ReceiptImageSlot *image, QWidget *parent = nullptr);

    ElidedLabel *heading() const { return m_heading; }
    // Null without an amount, or a description.
    ElidedLabel *amount() const { return m_amount; }
    ElidedLabel *description() const { return m_description; }
    ElidedLabel *date() const { return m_date; }
    QWidget *imageArea() const;
    ReceiptImageSlot::State imageState() const;
    // What the image area shows in words: the failure text, else empty.
    QString imageText() const;
    BusyIndicator *progress() const { return m_progress; }

private:
    class ImageArea;
    QPointer<ReceiptImageSlot> m_slot;
    ImageArea *m_imageArea;
    BusyIndicator *m_progress;
    ElidedLabel *m_failed;
    ElidedLabel *m_heading;
    ElidedLabel *m_amount = nullptr;
    ElidedLabel *m_description = nullptr;
    ElidedLabel *m_date;
};

// The receipts a representative attached to income and expense entries, a page
// at a time, each photo downloaded once while the page is open.
class RepReceiptsPage : public SubPage {
    Q_OBJECT
public:
    RepReceiptsPage(PanelData &data, qint64 id, QString name, QWidget *parent = nullptr);

    qint64 id() const { return m_id; }
    const QString &name() const { return m_name; }
    ApiView *view() const { return m_view; }
    const RepReceiptsPageState &state() const { return m_state; }
    // The slot of a receipt, started on first use; null for a receipt without an
    // integer id (nothing is asked for).
    ReceiptImageSlot *_image(const Json &receipt);
    QList<ReceiptCard *> cards() const;
    Pager *pager() const { return m_pager; }
    // The "no receipts" card while the page has none.
    QWidget *emptyCard() const { return m_empty; }

private:
    QWidget *build(const Json &data);
    void update(const Json &data);
    void goTo(int page);
    QString path() const;

    OnlineCalls &m_online;
    qint64 m_id;
    QString m_name;
    RepReceiptsPageState m_state;
    ApiView *m_view;
    ScrollBody *m_body = nullptr;
    QPointer<QWidget> m_empty;
    QPointer<QWidget> m_gallery;
    QPointer<Pager> m_pager;
};

// The subscribers in platform mode, the company's representatives in company
// mode: the mode is decided from the administrator signed in when the page is
// built.
class SubscriptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit SubscriptionsPage(AppServices &services, QWidget *parent = nullptr);
    ResourceList *list() const { return m_list; }
    bool companyMode() const { return m_companyMode; }

private:
    QPointer<ResourceList> m_list;
    bool m_companyMode = false;
};

} // namespace admin
