#pragma once

// The purchasing area as the other areas see it: the pages the sidebar's
// sections open (the purchasing dashboard and suppliers, invoices, payments,
// the accounts, journal, trial balance and settings). Another area includes
// this header only, never one of the area's own.
#include "screens/purchasing/accounting_pages.h"
#include "screens/purchasing/invoices_page.h"
#include "screens/purchasing/payment_pages.h"
#include "screens/purchasing/supplier_pages.h"
