#pragma once

#include <QString>
#include <QtGlobal>

class PanelData;
class QWidget;

// The analytics area as the other areas see it: the hub of one subscriber's
// reports, which a subscription opens. Another area includes this header only;
// the pages' classes stay inside the area.
namespace analytics {

// The entry to one subscriber's reports (cards by section, those of the
// subscriber's kind only), over the gateway, which must outlive it. Makes no
// request; the caller owns the page.
QWidget *hubPage(PanelData &data, qint64 subscriptionId, QString name, bool isCompanyRep);

} // namespace analytics
