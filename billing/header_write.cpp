#include "billing/header_write.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "billing/look_up.h"
#include "billing/stock.h"
#include "common/posted_flag.h"
#include "common/unsaved_flag.h"

namespace tamarind::invoice {
namespace {

using store::Decimal;

// The header this station wrote last.
struct Written {
  std::int32_t position = 0, number = 0;
} g_written;

Freight g_freight;

// Positions BOD:KEY6 before the first line of invoice `number`.
void set_lines(std::int32_t number) {
  store::CLEAR_RECORD(BODY);
  BOD::INVNUMB = Decimal(number);
  store::clear_field(store::FieldType::String, reinterpret_cast<unsigned char*>(BOD::PRODUCT.b),
                     sizeof BOD::PRODUCT.b, -1);
  store::SET(BOD::KEY6, BOD::KEY6);
}

bool line_of(std::int32_t number) { return BOD::INVNUMB.get() == Decimal(number); }

// Positions SER:SER_BOD_KEY before the first service line of invoice `number`.
void set_service_lines(std::int32_t number) {
  store::CLEAR_RECORD(SER_BODY);
  SER::INVNUMB = Decimal(number);
  store::SET(SER::SER_BOD_KEY, SER::SER_BOD_KEY);
}

bool service_line_of(std::int32_t number) { return SER::INVNUMB.get() == Decimal(number); }

// The service lines this station added for a product chosen through F5, each of which took one from stock.
// A service line on disk does not say whether it took stock (a code may be typed without F5), so what was
// taken is known only to the station that took it.
struct ServiceStock {
  std::int32_t recno, number;
  store::Str<19> product;
};
std::vector<ServiceStock> g_service_stock;

// Deletes the service lines of invoice `number`, giving back the stock those this station added took.
// False when one is held by another station beyond the wait.
bool remove_service_lines(std::int32_t number) {
  for (;;) {
    set_service_lines(number);
    store::HOLD(SER_BODY);
    store::NEXT(SER_BODY);
    const int e = store::ERROR_CODE();
    if (e != 0 || !service_line_of(number)) {
      store::RELEASE(SER_BODY);
      return e == 0 || e == store::err::kEof;
    }
    const std::int32_t recno = store::POINTER(SER_BODY);
    const store::Str<19> product = SER::PRODUCT;
    store::DELETE(SER_BODY);
    if (store::ERROR_CODE() != 0) return false;
    const auto took = std::find_if(g_service_stock.begin(), g_service_stock.end(), [&](const ServiceStock& t) {
      return t.recno == recno && t.number == number && t.product == product;
    });
    if (took != g_service_stock.end()) {
      g_service_stock.erase(took);
      move_stock(product, Decimal(1));
    }
  }
}

// Deletes the lines of invoice `number`, giving their quantities back to stock. False when a line is held
// by another station beyond the wait (the lines before it are gone, the others stay).
bool remove_lines(std::int32_t number) {
  for (;;) {
    set_lines(number);
    store::HOLD(BODY);
    store::NEXT(BODY);
    const int e = store::ERROR_CODE();
    if (e != 0 || !line_of(number)) {
      store::RELEASE(BODY);  // the line of another invoice, or the hold asked for when nothing was read
      return e == 0 || e == store::err::kEof;
    }
    const store::Str<19> product = BOD::PRODUCT;
    const Decimal qty = BOD::QTYSHP.get();
    store::DELETE(BODY);
    if (store::ERROR_CODE() != 0) return false;
    move_stock(product, qty);
  }
}

}  // namespace

std::string reason(Outcome o) {
  switch (o) {
    case Outcome::Changed: return "CHANGED BY ANOTHER STATION";
    case Outcome::Posted: return "POSTED BY ANOTHER STATION";
    case Outcome::Held: return "RECORD IS ALREADY HELD";
    case Outcome::Duplicate: return "CREATES DUPLICATE KEY";
    case Outcome::TooLarge: return "TOTALS TOO LARGE TO STORE";
    case Outcome::HasLines: return "INVOICE HAS LINES";
    case Outcome::Gone: return "DELETED BY ANOTHER STATION";
    case Outcome::NoNumber: return "NO INVOICE NUMBER LEFT";
    default: return "";
  }
}

std::int32_t number_of_header() { return std::int32_t(INV::INVNUMB.get().round_to_int()); }

LineAmounts stored_amounts() {
  return LineAmounts{BOD::TAXABLE_TOT.get(), BOD::NONTAX_TOT.get(), BOD::SUB_2_DISC.get()};
}

Tiers tiers() {
  return Tiers{{{DIS::BEG_AMT1.get(), DIS::DISC_PCT1.get()},
                {DIS::BEG_AMT2.get(), DIS::DISC_PCT2.get()},
                {DIS::BEG_AMT3.get(), DIS::DISC_PCT3.get()},
                {DIS::BEG_AMT4.get(), DIS::DISC_PCT4.get()},
                {DIS::BEG_AMT5.get(), DIS::DISC_PCT5.get()},
                {DIS::BEG_AMT6.get(), DIS::DISC_PCT6.get()}}};
}

bool has_lines(std::int32_t number) {
  const BOD::Record saved = BOD::RECORD;
  set_lines(number);
  store::NEXT(BODY);
  // a line held elsewhere beyond the wait counts as a line: the number is not given up under it
  bool found = store::ERROR_CODE() == store::err::kHeld || (store::ERROR_CODE() == 0 && line_of(number));
  BOD::RECORD = saved;
  if (found) return true;
  const SER::Record saved_service = SER::RECORD;
  set_service_lines(number);
  store::NEXT(SER_BODY);
  found = store::ERROR_CODE() == store::err::kHeld || (store::ERROR_CODE() == 0 && service_line_of(number));
  SER::RECORD = saved_service;
  return found;
}

// Adds up what `take` reads from each line of invoice `number` in `file` (BODY or SER_BODY, whose buffer
// is `buffer`), from its first line on; the caller's buffer and position are put back. Nothing when a read
// failed before the last line (a line held elsewhere beyond the wait, a damaged file).
template <typename Total, typename Record, typename Take>
std::optional<Total> sum_lines(store::File& file, Record& buffer, std::int32_t number, void (*set)(std::int32_t),
                               bool (*is_line_of)(std::int32_t), Take take) {
  const Record saved = buffer;
  const std::int32_t position = store::POINTER(file);
  Total total;
  bool complete = true;
  set(number);
  for (;;) {
    store::NEXT(file);
    if (store::ERROR_CODE() != 0) {
      complete = store::ERROR_CODE() == store::err::kEof;
      break;
    }
    if (!is_line_of(number)) break;
    take(total);
  }
  if (position > 0) store::GET(file, position);  // POINTER names the caller's line again
  buffer = saved;
  if (!complete) return std::nullopt;
  return total;
}

std::optional<ServiceSums> service_sums_of_lines(std::int32_t number) {
  return sum_lines<ServiceSums>(SER_BODY, SER::RECORD, number, set_service_lines, service_line_of,
                                [](ServiceSums& s) {
                                  s.taxable += SER::TAXABLE_TOT.get();
                                  s.nontax += SER::NONTAX_TOT.get();
                                });
}

std::optional<Sums> sums_of_lines(std::int32_t number) {
  return sum_lines<Sums>(BODY, BOD::RECORD, number, set_lines, line_of, [](Sums& s) { s += stored_amounts(); });
}

bool totals_fit(const Totals& t) {
  return fits_in(t.taxable, INV::TAXABLE) && fits_in(t.nontax, INV::NONTAXABLE) &&
         fits_in(t.sub_2_disc, INV::SUB_2_DISC) && fits_in(t.disc_rate, INV::DISC_RATE) && fits_in(t.tax, INV::TAX) &&
         fits_in(t.disc_amt, INV::DISC_AMT) && fits_in(t.total, INV::TOTAL);
}

bool totals_fit(const ServiceTotals& t) {
  return fits_in(t.taxable, INV::TAXABLE) && fits_in(t.nontax, INV::NONTAXABLE) && fits_in(t.tax, INV::TAX) &&
         fits_in(t.total, INV::TOTAL);
}

bool store_totals(const Totals& t) {
  if (!totals_fit(t)) return false;
  INV::TAXABLE = t.taxable;
  INV::NONTAXABLE = t.nontax;
  INV::SUB_2_DISC = t.sub_2_disc;
  INV::DISC_RATE = t.disc_rate;
  INV::TAX = t.tax;
  INV::DISC_AMT = t.disc_amt;
  INV::TOTAL = t.total;
  return true;
}

bool store_totals(const ServiceTotals& t) {
  if (!totals_fit(t)) return false;
  INV::TAXABLE = t.taxable;
  INV::NONTAXABLE = t.nontax;
  INV::TAX = t.tax;
  INV::TOTAL = t.total;
  return true;
}

Outcome recompute_service_totals() {
  const std::optional<ServiceSums> sums = service_sums_of_lines(number_of_header());
  if (!sums) return Outcome::Held;
  return store_totals(service_totals(sums->taxable, sums->nontax, INV::TAXRATE.get())) ? Outcome::Written
                                                                                      : Outcome::TooLarge;
}

Outcome recompute_product_totals() {
  const DIS::Record tiers_before = DIS::RECORD;
  store::GET(DISCOUNT, 1);
  if (store::ERROR_CODE() != 0) DIS::RECORD = tiers_before;
  const std::optional<Sums> sums = sums_of_lines(number_of_header());
  if (!sums) return Outcome::Held;
  const Totals t = product_totals(*sums, tiers(), INV::TAXRATE.get(), INV::FREIGHT.get());
  return store_totals(t) ? Outcome::Written : Outcome::TooLarge;
}

Outcome recompute_totals() {
  return INV::SERV_PROD == "S" ? recompute_service_totals() : recompute_product_totals();
}

bool take_customer_tax() {
  const CUS::Record shown = CUS::RECORD;
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = INV::CODE;
  // never wait under the header's hold for a customer record being changed
  if (get_without_waiting(CUSTOMER, CUS::KEY1) != 0) {
    CUS::RECORD = shown;
    return false;
  }
  INV::TAXRATE = CUS::TAXRATE.get();
  INV::TAXSTATE = CUS::TAXSTATE;
  return true;
}

void tax_of_customer(const INV::Record& opened) {
  if (INV::CODE == opened.CODE) {
    INV::TAXRATE = opened.TAXRATE.get();
    INV::TAXSTATE = opened.TAXSTATE;
  } else {
    INV::TAXRATE = CUS::TAXRATE.get();
    INV::TAXSTATE = CUS::TAXSTATE;
  }
}

Freight& freight() { return g_freight; }

void freight_entered(std::int32_t number, const Decimal& amount) {
  g_freight.pending = true;
  g_freight.number = number;
  g_freight.amount = amount;
}

void forget_freight() {
  g_freight.pending = false;
  g_freight.number = 0;
  g_freight.amount = Decimal();
}

HeaderHold::HeaderHold(const HeaderWrite& w) : op_(w.op), form_(w.opened != nullptr), totals_(w.totals) {
  checked_ = check(w);
  ready_ = checked_ == Outcome::Written;
}

Outcome HeaderHold::check(const HeaderWrite& w) {
  store::File& f = INVHEAD;
  if (op_ == kChange || op_ == kDelete) {
    store::HOLD(f);
    store::GET(f, w.position);
    const int e = store::ERROR_CODE();
    if (e == store::err::kRecordNotFound) {  // another station deleted it
      store::RELEASE(f);
      if (op_ == kDelete) return refuse(Outcome::Dropped, false);
      if (!form_) return refuse(Outcome::Gone, false);  // a line or a total never brings back a deleted invoice
      op_ = kAdd;  // the header form adds it again
      put_back();
    } else if (e != 0) {
      store::RELEASE(f);
      return refuse(Outcome::Held, false);
    } else {
      held_ = true;
      stored_number_ = number_of_header();
      if (stored_number_ != w.number) return refuse(Outcome::Changed, true);
      if (!open_to_change(INV::POSTED)) return refuse(Outcome::Posted, true);
      if ((form_ && std::memcmp(&INV::RECORD, w.opened, sizeof(INV::Record)) != 0) ||
          (w.memo && !(INV::MEMO == *w.memo)))
        return refuse(Outcome::Changed, true);
      if (form_) {
        const INV::Memo stored_memo = INV::MEMO;
        put_back();
        if (!w.memo) INV::MEMO = stored_memo;
        if (op_ == kChange && number_of_header() != stored_number_ && has_lines(stored_number_))
          return refuse(Outcome::HasLines, false);
      }
    }
  }
  if (!form_ && op_ != kDelete) {
    // the header as stored (or, for an add, as given), with what this write owns
    if (INV::SERV_PROD == "S") take_customer_tax();
    if (g_freight.pending && g_freight.number == number_of_header()) INV::FREIGHT = g_freight.amount;
    if (w.own) w.own();
  }
  // An invoice (a placeholder has no kind yet) is never stored without a bill date: one left blank, by a
  // number below MAS:STINVNO or by the operator, is today's.
  if (op_ != kDelete && !INV::SERV_PROD.blank() && INV::BILLDATE == 0) INV::BILLDATE = store::today();
  return Outcome::Written;
}

void HeaderHold::put_back() const {
  INV::RECORD = caller_record_;
  INV::MEMO = caller_memo_;
}

Outcome HeaderHold::refuse(Outcome why, bool keep_stored) {
  if (held_) store::RELEASE(INVHEAD);
  if (!keep_stored) put_back();
  held_ = ready_ = false;
  checked_ = why;
  return why;
}

Outcome HeaderHold::give_up(Outcome why) { return ready_ ? refuse(why, false) : checked_; }

Outcome HeaderHold::write() {
  if (!ready_) return checked_;
  store::File& f = INVHEAD;
  if (op_ == kDelete) {
    if (!remove_lines(stored_number_) || !remove_service_lines(stored_number_)) return refuse(Outcome::Held, false);
    store::DELETE(f);  // the header read under the hold is still the current record
    if (store::ERROR_CODE() != 0) return refuse(Outcome::Held, false);
    held_ = ready_ = false;
    return Outcome::Deleted;
  }
  if (const Outcome o = totals_ ? totals_() : Outcome::Written; o != Outcome::Written) return refuse(o, false);
  if (op_ == kAdd)
    store::ADD(f);
  else
    store::PUT(f);  // the header read under the hold is still the current record
  if (store::ERROR_CODE() == store::err::kDuplicate) return refuse(Outcome::Duplicate, false);
  if (store::ERROR_CODE() != 0) return refuse(Outcome::Held, false);
  held_ = ready_ = false;
  g_written = {store::POINTER(f), number_of_header()};
  if (g_freight.pending && g_freight.number == g_written.number && INV::FREIGHT.get() == g_freight.amount)
    forget_freight();
  return Outcome::Written;
}

Outcome write_header(const HeaderWrite& w) {
  HeaderHold header(w);
  return header.write();
}

void service_line_took_stock() {
  g_service_stock.push_back({store::POINTER(SER_BODY), std::int32_t(SER::INVNUMB.get().round_to_int()), SER::PRODUCT});
}

std::int32_t number_written_at(std::int32_t position, std::int32_t otherwise) {
  return g_written.position == position ? g_written.number : otherwise;
}

Outcome write_header() {
  HeaderWrite w;
  w.position = store::POINTER(INVHEAD);
  w.number = number_of_header();
  return write_header(w);
}

std::int32_t reserve_number(Outcome* why) {
  if (why) *why = Outcome::Held;
  Decimal start;
  store::GET(MASTER, 1);
  if (store::ERROR_CODE() == 0) start = MAS::STINVNO.get();
  for (;;) {
    store::CLEAR_RECORD(INVHEAD, 1);
    store::SET(INV::KEY3, INV::KEY3);
    store::PREVIOUS(INVHEAD);
    const int e = store::ERROR_CODE();
    if (e != 0 && e != store::err::kEof) return 0;
    Decimal next = e == 0 ? INV::INVNUMB.get() + 1 : Decimal(1);
    if (start > next) next = start;
    if (next > Decimal(999999)) {
      if (why) *why = Outcome::NoNumber;
      return 0;
    }
    store::CLEAR_RECORD(INVHEAD);
    INV::INVNUMB = next;
    INV::CLEAR_IT = kUnsavedFlag;  // until it is saved
    store::ADD(INVHEAD);
    if (store::ERROR_CODE() == store::err::kDuplicate) continue;  // another station took it meanwhile
    if (store::ERROR_CODE() != 0) return 0;
    g_written = {store::POINTER(INVHEAD), std::int32_t(next.round_to_int())};
    return g_written.number;
  }
}

Outcome discard(std::int32_t position, std::int32_t number) {
  HeaderWrite w;
  w.op = kDelete;
  w.position = position;
  w.number = number;
  return write_header(w);
}

}  // namespace tamarind::invoice
