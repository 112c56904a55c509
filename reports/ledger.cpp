// The ledger journal: one transaction per invoice and payment of the period, written as text.
#include "reports/ledger.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "output/report.h"
#include "store/dict.h"
#include "ui/cp437.h"

namespace reports {
namespace {

using store::Decimal;

// A stored text (PC characters) as UTF-8, without its trailing blanks; control characters become blanks.
std::string utf8(std::string_view pc) {
  while (!pc.empty() && pc.back() == ' ') pc.remove_suffix(1);
  std::string out;
  for (char ch : pc) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F)
      out += ' ';
    else if (c < 0x80)
      out += ch;
    else
      ui::append_utf8(out, ui::cp437_to_unicode(c));
  }
  return out;
}

// A customer code or tax state as one part of an account name: letters, digits, PC letters and a few marks
// as they are, every other byte as %XX, so that two codes never give one account and no code ends the
// name early (a blank), makes a part of its own (a colon) or starts a comment.
std::string account_part(std::string_view code) {
  while (!code.empty() && code.back() == ' ') code.remove_suffix(1);
  std::string out;
  for (char ch : code) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-_.&/+#'").find(ch) != std::string_view::npos) {
      out += ch;
    } else if (c >= 0x80 && c != 0xFF) {
      ui::append_utf8(out, ui::cp437_to_unicode(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", unsigned(c));
      out += hex;
    }
  }
  return out;
}

std::string child(const std::string& parent, std::string_view code) {
  const std::string part = account_part(code);
  return part.empty() ? parent : parent + ":" + part;
}

// Why `name` cannot be an account name of the journal; empty when it can.
std::string account_fault(std::string_view name) {
  if (name.empty()) return "is empty";
  if (name.find("  ") != std::string_view::npos || name.find('\t') != std::string_view::npos)
    return "holds two blanks or a tab in a row, which end an account name";
  if (name.find(';') != std::string_view::npos) return "holds a ';', which starts a comment";
  if (name.front() == ':' || name.back() == ':' || name.find("::") != std::string_view::npos)
    return "has an empty part between its colons";
  if (std::string_view("([*!").find(name.front()) != std::string_view::npos)
    return "begins with a mark of the journal format";
  for (char ch : name)
    if (static_cast<unsigned char>(ch) < 0x20) return "holds a control character";
  return {};
}

struct Transaction {
  std::int32_t date;
  int order;  // invoices before payments on one day
  std::string text;
};

class Writer {
 public:
  // One transaction: its heading line, then each posting of a non-zero amount; false when all were 0.
  bool add(std::int32_t date, int order, bool posted, const std::string& heading,
           const std::vector<std::pair<std::string, Decimal>>& postings) {
    std::string t = iso_date(date) + (posted ? " * " : " ! ") + heading + "\n";
    bool any = false;
    for (const auto& [account, amount] : postings) {
      if (amount.is_zero()) continue;
      any = true;
      accounts_.insert(account);
      const std::string a = amount.fixed(2);
      t += "    " + account +
           std::string(std::max<std::size_t>(2, 52 - std::min<std::size_t>(52, account.size() + a.size())), ' ') + a +
           "\n";
    }
    if (!any) return false;
    transactions_.push_back({date, order, t});
    return true;
  }

  std::string text(const std::string& heading) {
    std::stable_sort(transactions_.begin(), transactions_.end(), [](const Transaction& a, const Transaction& b) {
      return a.date != b.date ? a.date < b.date : a.order < b.order;
    });
    std::string out = heading + "\n";
    for (const std::string& a : accounts_) out += "account " + a + "\n";
    for (const Transaction& t : transactions_) out += "\n" + t.text;
    return out;
  }

 private:
  std::set<std::string> accounts_;
  std::vector<Transaction> transactions_;
};

// The customer's name as a comment of the heading line, when there is a customer of that exact code.
std::string name_comment(const store::Str<6>& code) {
  store::CLEAR_RECORD(CUSTOMER);
  CUS::CODE = code;
  store::GET(CUSTOMER, CUS::KEY1);
  if (store::ERROR_CODE() != 0 || !(CUS::CODE == code) || CUS::NAME.blank()) return {};
  return "  ; " + utf8(CUS::NAME.view());
}

}  // namespace

std::optional<LedgerAccounts> ledger_accounts(const ui::Settings& settings, std::string* error) {
  LedgerAccounts a;
  const std::pair<const char*, std::string*> names[] = {{"RECEIVABLE", &a.receivable}, {"SALES", &a.sales},
                                                        {"DISCOUNTS", &a.discounts},   {"FREIGHT", &a.freight},
                                                        {"SALES TAX", &a.sales_tax},   {"CASH", &a.cash}};
  for (const auto& [name, account] : names) {
    const auto v = settings.get("Ledger", name);
    if (!v) continue;
    if (const std::string why = account_fault(*v); !why.empty()) {
      *error = std::string("TAMARIND.INI [Ledger] ") + name + " = " + *v + ": the account name " + why;
      return std::nullopt;
    }
    *account = *v;
  }
  return a;
}

LedgerJournal ledger_journal(std::int32_t from, std::int32_t to, const LedgerAccounts& accounts) {
  LedgerJournal j;
  Writer w;
  store::CLEAR_RECORD(INVHEAD, -1);
  INV::BILLDATE = from;
  store::SET(INV::KEY34, INV::KEY34);
  for (store::NEXT(INVHEAD); store::ERROR_CODE() == 0 && INV::BILLDATE <= to; store::NEXT(INVHEAD)) {
    if (INV::SERV_PROD.blank()) continue;  // a placeholder: a number without an invoice
    const Decimal total = INV::TOTAL.get(), freight = INV::FREIGHT.get(), tax = INV::TAX.get(),
                  discount = INV::DISC_AMT.get();
    const std::string number = INV::INVNUMB.get().str();
    const std::string code = account_part(INV::CODE.view());
    const std::string heading = "(" + number + ") " + code + " | " + (total.sign() < 0 ? "Credit memo " : "Invoice ") +
                                number + name_comment(INV::CODE);
    const bool posted = INV::POSTED == "*";
    if (!w.add(INV::BILLDATE.get(), 0, posted, heading,
               {{child(accounts.receivable, INV::CODE.view()), total},
                {accounts.sales, -(total - freight - tax - discount)},
                {accounts.discounts, -discount},
                {accounts.freight, -freight},
                {child(accounts.sales_tax, INV::TAXSTATE.view()), -tax}}))
      continue;
    ++j.invoices;
    j.pending += !posted;
  }
  store::SET(PAY::PAYCODE);
  for (store::NEXT(PAYMENTS); store::ERROR_CODE() == 0; store::NEXT(PAYMENTS)) {
    if (PAY::DATE.get() < from || PAY::DATE.get() > to) continue;
    const Decimal amount = PAY::AMOUNT.get();
    std::string check = utf8(PAY::CHECK.view());
    std::replace(check.begin(), check.end(), ';', ',');  // a ';' would end the description, a '|' split it
    std::replace(check.begin(), check.end(), '|', '/');
    const std::string heading =
        account_part(PAY::CODE.view()) + " | Payment" + (check.empty() ? "" : " " + check) + name_comment(PAY::CODE);
    const bool posted = PAY::POSTED == "*";
    if (!w.add(PAY::DATE.get(), 1, posted, heading,
               {{accounts.cash, amount}, {child(accounts.receivable, PAY::CODE.view()), -amount}}))
      continue;
    ++j.payments;
    j.pending += !posted;
  }
  j.text = w.text("; " + utf8(MAS::COMPANY.view()) + ": the invoices and payments from " + iso_date(from) + " to " +
                  iso_date(to) + "\n; cleared (*): posted to A/R; pending (!): not yet posted, may still change\n");
  return j;
}

}  // namespace reports
