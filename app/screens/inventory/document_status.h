#pragma once

#include <QString>

#include "widgets/controls/tone.h"
#include "widgets/tables/columns.h"

// The words and tones of a stock document's or transfer's status, apart from
// the documents' pages so that the area's entry header shows them (the
// dashboard's recent movements read as the documents' lists do) without the pages.
namespace inventory::document_pages {

// The Arabic label of a stock document or transfer status; any other value as sent.
QString statusLabel(const QString &status);
// posted positive, draft pending, reversed critical, anything else neutral.
Tone _statusTone(const QString &status);
// Every status the panel names, with its label and tone (the chips' widest label
// sizes a status column).
column::StatusLabels statusChips();

} // namespace inventory::document_pages
