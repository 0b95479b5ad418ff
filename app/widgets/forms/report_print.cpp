#include "widgets/forms/report_print.h"

#include <QPointer>
#include <QWidget>

#include "platform/print_service.h"
#include "providers/app_services.h"
#include "providers/auth_controller.h"
#include "widgets/overlays/guarded.h"

namespace pdf_report {

QCoro::Task<> printReport(QWidget *context, AppServices &services, ReportMaker make)
{
    QPointer<QWidget> where(context);
    auto task = [where, &services, make = std::move(make)]() -> QCoro::Task<> {
        if (!where || !make)
            co_return;
        platform::PrintService &service = services.printService();
        const std::optional<Admin> &admin = services.auth().admin();
        const std::optional<QString> company = admin ? admin->companyTitle : std::nullopt;
        std::optional<PdfReportData> report = make(company);
        if (!report)
            co_return;
        auto printing = printReport(std::move(*report), service);
        co_await std::move(printing);
    };
    const guarded::Options options;
    auto running = guarded::run(context, std::move(task), options);
    co_await std::move(running);
}

} // namespace pdf_report
