#pragma once
// The master-file procedures: browse tables, update forms, the company master and dialing.
#include <string>

namespace tamarind {

// Browse tables (each works on its file's record buffer and the action code).
void CUST_UPD();
void PROD_UPD();
void CATAGORY_LU();
void SALESMAN_TBL();
void SUP_TBL();
void TAX_TBL();
void CATAGORY_TBL();
void DISC_TBL();
void COMP_EDT();

// Update forms.
void CUST_EDT();
void PROD_EDT();
void ADD_SALESMAN();
void SUP_FORM();
void TAX_ADD();
void DISC_FORM();
void CATAGORY_FRM();
void COMP_UPD();
void MAIN_PASS();

// Dials `text` (20 characters) on serial port `port` (0 = no modem).
void DIAL(const std::string& text, int port);
// The dial text for the customer in CUS:RECORD, from the company record; reads MASTER.DAT record 1.
std::string dial_text();

}  // namespace tamarind
