/*
 * Turns a caught exception into a message and a kind and shows them as an alert. handle first
 * offers an ApiException to options.refused, and what that does not take over goes through
 * failureOf to show.
 */
#include "widgets/overlays/guarded.h"

#include "models/panel_error.h"
#include "widgets/overlays/alert_popup.h"

namespace guarded {

Failure failureOf(const std::exception_ptr &error, const std::optional<QString> &offlineMessage)
{
    // Rethrowing lets the catch clauses sort the error by type; a null error falls through to the
    // unexpected-error text.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &api) {
        if (api.offline() && offlineMessage)
            return {*offlineMessage, AlertKind::warning};
        return {api.message(), AlertKind::error};
    } catch (const PanelError &known) {
        return {known.message(), AlertKind::error};
    } catch (...) {
    }
    return {QString::fromUtf16(PanelError::unexpectedMessage), AlertKind::error};
}

void show(QWidget *context, const Failure &failure)
{
    if (context)
        alert_popup::showAlert(context, failure.message, failure.kind);
}

namespace detail {

bool handle(QPointer<QWidget> context, const std::exception_ptr &error, const Options &options)
{
    if (!context)
        return false;
    if (options.refused) {
        try {
            std::rethrow_exception(error);
        } catch (const ApiException &api) {
            if (options.refused(api))
                return true;
        } catch (...) {
        }
    }
    // Tested again because the refused callback may have destroyed the context.
    if (context)
        show(context, failureOf(error, options.offlineMessage));
    return true;
}

void setBusy(const QPointer<QWidget> &context, const Options &options, bool busy, bool always)
{
    // run passes always as true before the task and false after it, so only the ending call
    // depends on the context.
    if (options.busy && (always || context))
        options.busy(busy);
}

} // namespace detail

} // namespace guarded
