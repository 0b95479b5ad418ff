// The widget side of AppServices: how a screen finds the container it runs
// under. Part of the app layer, since the core library knows no widgets.
#include "providers/app_services.h"

#include <stdexcept>

#include <QVariant>
#include <QWidget>

namespace {

// The widget that provides the container carries it under this property.
constexpr const char *providedProperty = "korvane.appServices";

AppServices *providedOn(const QWidget &widget)
{
    const QVariant provided = widget.property(providedProperty);
    return provided.isValid() ? static_cast<AppServices *>(provided.value<void *>()) : nullptr;
}

} // namespace

void AppServices::provideTo(QWidget &root)
{
    root.setProperty(providedProperty, QVariant::fromValue(static_cast<void *>(this)));
}

AppServices &AppServices::of(const QWidget *context)
{
    // Up the parents, through a dialog's window to the window it belongs to.
    const QWidget *top = nullptr;
    for (const QWidget *widget = context; widget; widget = widget->parentWidget()) {
        if (AppServices *services = providedOn(*widget))
            return *services;
        top = widget;
    }
    // An overlay route or a dialog is parented to the panel's window, beside the
    // root that provides the services inside it.
    if (top) {
        const auto inside = top->findChildren<QWidget *>();
        for (const QWidget *widget : inside) {
            if (AppServices *services = providedOn(*widget))
                return *services;
        }
    }
    throw std::logic_error("AppServices::of: no services are provided in this widget's window");
}
