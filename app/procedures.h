#pragma once
// The procedures the menus run. Each takes no arguments, opens its own screen and returns to its caller.
namespace tamarind {

// Menus (app/menus.cpp).
void MAIN();
void MAINT_MNU();
void RPT_MNU();
void LABELS();

// Main menu items.
void CRE_INV();
void SERV_INV();
void SHOW_PMTS();

// File maintenance menu items.
void COMP_EDT();
void CUST_UPD();
void SALESMAN_TBL();
void PROD_UPD();
void SUP_TBL();
void TAX_TBL();
void DISC_TBL();
void PAK();
void MAKE_NEW();
void CLOSE_PERIOD();
void RPT_AR();
void BACKIT();

// Report menu items.
void SALES_RPT();
void TAX_RPT();
void BACK_ORD();
void CUS_NAME();
void SALESMAN_LST();
void INVENT_LIST();
void SUP_RPT();
void REORDER_RPT();
void PROD_LST();
void SM_PERF_RPT();
void AR_CALC();
void RPT_STATE1();
void ALL_STATE();

// Labels menu items.
void ICUST_LABEL();
void ACUST_LABEL();
void BARTEST();

}  // namespace tamarind
