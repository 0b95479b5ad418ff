/*
 * Flattens an error's field messages into one display string.
 */
#include "services/refusal_text.h"

#include <QStringList>

#include "services/api_exception.h"

namespace refusal_text {

QString of(const ApiException &error, QStringView separator)
{
    QStringList messages;
    for (const FieldError &field : error.fieldErrors())
        messages << field.message;
    // The fallback depends on the field count, not their text: one empty message yields an empty
    // string.
    return messages.isEmpty() ? error.message() : messages.join(separator);
}

} // namespace refusal_text
