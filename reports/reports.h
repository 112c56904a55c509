#pragma once
// The report procedures: the management reports, the listings of the master files, the labels and the
// barcode labels.
namespace tamarind {

// Management reports.
void SALES_RPT();
void TAX_RPT();
void BACK_ORD();
void SM_PERF_RPT();

// Listings.
void CUS_NAME();
void SALESMAN_LST();
void INVENT_LIST();
void INVENTORY();
void CATAGORY_RPT();
void SUP_RPT();
void REORDER_RPT();
void PROD_LST();

// Labels.
void ICUST_LABEL();
void ACUST_LABEL();
void ICUS_PRNT();
void BARTEST();

}  // namespace tamarind
