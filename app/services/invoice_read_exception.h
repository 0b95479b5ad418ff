#pragma once

#include <QString>

#include "models/panel_error.h"

// A failure of reading an invoice that the caller shows to the user as it
// stands: message() is Arabic, final and holds no path other than a base name.
class InvoiceReadException : public PanelError {
public:
    explicit InvoiceReadException(QString message) : PanelError(std::move(message)) {}
};
