#pragma once
// The listings of the master files and the customer labels.
//
// Every listing reads one file in one key order from its start and prints one detail band per selected
// record through a report run; the labels are unpaged reports of 6-line bands. The bodies run against a
// RunEnv (output name, opener, keyboard poll, viewer), so they can be driven without the screens; the menu
// procedures ask for the output first and then run the body with the screens' environment.
#include <cstdint>
#include <string>

#include "output/report.h"
#include "store/value.h"

namespace reports {

enum class Listing {
  Customers,            // CUS_NAME
  Salesmen,             // SALESMAN_LST
  InventoryByCode,      // INVENTORY
  InventoryByCategory,  // CATAGORY_RPT
  Suppliers,            // SUP_RPT
  Reorder,              // REORDER_RPT
  Catalogue,            // PROD_LST
  TaxRates,             // the tax-rate table, as its CSV imports back
  CategoryTable,        // the category table, likewise
};

// Runs one listing to the output env names. `run_date` (a day number) is printed in the page heading; the
// company name comes from the company record buffer as the device choice left it.
void run_listing(Listing which, const RunEnv& env, std::int32_t run_date);

// The individual label of the customer whose code is in CUS:CODE: one label, or none when no customer has
// that code.
void run_customer_label(const RunEnv& env);
// One rolodex card label per customer, in customer-code order.
void run_rolodex_labels(const RunEnv& env);

}  // namespace reports
