#pragma once

#include <optional>

#include "models/json.h"
#include "widgets/controls/tone.h"
#include "widgets/forms/form_kit.h"
#include "widgets/forms/server_form.h"
#include "widgets/tables/resource_list.h"

class PanelData;

class AppServices;

// The subscription plans the service sells: their list and their form.
namespace admin {

namespace package {

// The list's cells.
QString discountCell(const Json &row);
QString durationCell(const Json &row);
QString stateLabel(const Json &row);
Tone stateTone(const Json &row);

QList<FieldSpec> formFields();
// From the edit answer's package; a new package starts switched on.
Json formInitial(const Json &package);

ResourceList::Config packagesList(AppServices &services);

} // namespace package

// "الباقات".
class PackagesPage : public ResourceList {
    Q_OBJECT
public:
    explicit PackagesPage(AppServices &services, QWidget *parent = nullptr);
};

// "باقة جديدة" / "تعديل باقة".
class PackageFormPage : public ServerForm {
    Q_OBJECT
public:
    explicit PackageFormPage(AppServices &services, std::optional<qint64> id = std::nullopt, QWidget *parent = nullptr);
    std::optional<qint64> id() const { return m_id; }

private:
    std::optional<qint64> m_id;
};

} // namespace admin
