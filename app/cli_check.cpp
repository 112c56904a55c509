// `tamarind check [--data DIR] [--repair]`: the integrity check of the thirteen files. Each file is checked
// on its own by the store (store/check.h); the facts across files are checked here, where the meaning of
// the records is known. One line per finding, then a summary; exit 0 when sound, 1 otherwise.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/cli.h"
#include "common/unsaved_flag.h"
#include "store/check.h"
#include "store/dict.h"

namespace tamarind::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: tamarind check [--data DIR] [--repair]\n"
    "  Checks every data file, memo file and key file of the data directory without changing anything:\n"
    "  headers against the program's declarations, record statuses and counts, every field's bytes\n"
    "  against its type (packed decimals, dates, the fixed characters of pictures), the free chains, memo\n"
    "  chains, each key file against its data file, and the records that refer to what is not there\n"
    "  (lines and payments of missing invoices or customers, journal codes without a customer), records\n"
    "  no list can show (a blank key value), invoice numbers left reserved by a station that stopped,\n"
    "  new invoices such a station left never saved, and invoices or payments a cut-off posting run\n"
    "  left marked as being posted.\n"
    "  Prints one line per finding and a summary; the exit status is 0 when the files are sound, else 1.\n"
    "  --repair   afterwards rebuild the key files of the files that need it, as start-up does (each file\n"
    "             must then be open at no other station); a missing memo file is made anew and a damaged\n"
    "             memo header rebuilt, keeping every memo whose chain is intact; nothing else is changed\n";

using store::FileCheck;

// Views the raw bytes as a record without copying. The caller must name the Record type of the
// file r came from, and the reference lasts only as long as r.
template <typename Record>
const Record& as(const store::LiveRecord& r) {
  return *reinterpret_cast<const Record*>(r.data.data());
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string recno(std::uint32_t n) { return "record " + std::to_string(n); }

// The key each file's records are listed and found by; a record whose value for it is blank has no entry
// there and so no list shows it. The company record and the discount table are read by position instead.
const std::vector<std::pair<const store::File*, const store::Key*>>& listing_keys() {
  static const std::vector<std::pair<const store::File*, const store::Key*>> keys = {
      {&CUSTOMER, &CUS::KEY1},      {&PRODUCTS, &PRO::KEY2},       {&INVHEAD, &INV::KEY3},
      {&BODY, &BOD::KEY6},          {&PAYMENTS, &PAY::PAYCODE},    {&TAXRATE, &TAX::TAXRATE},
      {&SALESMAN, &SAL::SALESCODE}, {&SER_BODY, &SER::SER_BOD_KEY}, {&SUPPLIER, &SUP::SUP_KEY},
      {&CATAGORY, &CAT::CATAGORY_KEY}, {&AR_DET, &AR_::AR_KEY}};
  return keys;
}

// What the checks across files need of the live records, taken from each record as its file is checked, so
// that no record is kept: a few bytes a record.
struct Invoice {
  std::uint32_t recno;
  store::Str<6> code;
  std::int64_t number;
  bool being_posted, unsaved, no_kind, held, in_use;
};
struct Coded {  // a payment or a journal entry
  std::uint32_t recno;
  store::Str<6> code;
  bool being_posted;
};
struct Line {
  std::uint32_t recno;
  std::int64_t number;
};
struct Facts {
  std::map<const store::File*, std::vector<std::uint32_t>> blank_listing_key;  // the records, by file
  std::set<std::string> codes;           // CUS:KEY1 compares codes as stored
  std::set<std::int64_t> numbers;        // the invoices' numbers
  std::vector<Invoice> invoices;
  std::vector<Line> lines, service_lines;
  std::vector<Coded> payments, journal;
  std::set<const store::File*> readable;  // the files whose records could all be read: only theirs count

  // Takes what is needed of one live record of `f`.
  void take(const store::File& f, const store::LiveRecord& r) {
    for (const auto& [file, key] : listing_keys())
      if (file == &f && store::key_blank(f, key->index, r.data.data())) blank_listing_key[&f].push_back(r.recno);
    if (&f == &CUSTOMER) {
      codes.insert(as<CUS::Record>(r).CODE.str());
    } else if (&f == &INVHEAD) {
      const auto& inv = as<INV::Record>(r);
      numbers.insert(inv.INVNUMB.scaled());
      invoices.push_back({r.recno, inv.CODE, inv.INVNUMB.scaled(), inv.POSTED == "+", never_saved(inv.CLEAR_IT),
                          inv.SERV_PROD.blank(), r.held, r.in_use});
    } else if (&f == &BODY) {
      lines.push_back({r.recno, as<BOD::Record>(r).INVNUMB.scaled()});
    } else if (&f == &SER_BODY) {
      service_lines.push_back({r.recno, as<SER::Record>(r).INVNUMB.scaled()});
    } else if (&f == &PAYMENTS) {
      const auto& p = as<PAY::Record>(r);
      payments.push_back({r.recno, p.CODE, p.POSTED == "+"});
    } else if (&f == &AR_DET) {
      journal.push_back({r.recno, as<AR_::Record>(r).CODE, false});
    }
  }
  bool has(const store::File& f) const { return readable.count(&f) != 0; }
};

// The facts across files, from the live records of the files that could be read.
std::vector<std::string> cross_check(const Facts& facts, std::size_t& count) {
  std::vector<std::string> out;
  std::size_t listed = 0, more = 0;
  auto add = [&](const std::string& line) {
    if (++listed > 200) {
      ++more;
      return;
    }
    out.push_back(line);
  };

  for (const auto& [file, key] : listing_keys())
    if (auto it = facts.blank_listing_key.find(file); facts.has(*file) && it != facts.blank_listing_key.end())
      for (std::uint32_t n : it->second)
        add(file->path() + ": " + recno(n) + " has a blank " + std::string(file->def.prefix) + ":" +
            std::string(key->def().name) + " value: no list shows it and nothing can find it");

  const bool customers = facts.has(CUSTOMER), invoices = facts.has(INVHEAD);
  auto customer_missing = [&](const store::Str<6>& code) {
    return customers && !code.blank() && !facts.codes.count(code.str());
  };
  if (invoices) {
    for (const Invoice& inv : facts.invoices) {
      const std::string n = std::to_string(inv.number);
      if (customer_missing(inv.code))
        add("INVHEAD.DAT: " + recno(inv.recno) + ": invoice " + n + " is for customer '" +
            trimmed(inv.code.view()) + "', who does not exist");
      if (inv.being_posted)
        add("INVHEAD.DAT: " + recno(inv.recno) + ": invoice " + n +
            " is marked as being posted: a posting run was cut off; the next posting settles it");
      if (inv.code.blank() && inv.no_kind && !inv.held && !inv.in_use && inv.number != 0)
        add("INVHEAD.DAT: " + recno(inv.recno) + ": invoice " + n +
            " is only a reserved number (a placeholder), left by a station that stopped unless one is "
            "writing it now; Delete in the invoice list removes it");
    }
    // New invoices that were never saved (no station has them open now): their station stopped while they
    // were entered. Posting and the reports leave them out; their lines may have taken stock. A placeholder
    // that has no kind yet is named as a reserved number instead (above).
    for (const Invoice& inv : facts.invoices) {
      if (!inv.unsaved || inv.no_kind || inv.held || inv.in_use) continue;
      add("INVHEAD.DAT: " + recno(inv.recno) + ": invoice " + std::to_string(inv.number) +
          " is a new invoice that was never saved, left by a station that stopped: posting and the reports "
          "leave it out; Delete in the invoice list removes it with its lines, giving back the stock of its "
          "product lines");
    }
  }
  auto invoice_missing = [&](std::int64_t n) { return invoices && n != 0 && !facts.numbers.count(n); };
  if (facts.has(BODY))
    for (const Line& l : facts.lines)
      if (invoice_missing(l.number))
        add("BODY.DAT: " + recno(l.recno) + ": a line of invoice " + std::to_string(l.number) + ", which does not exist");
  if (facts.has(SER_BODY))
    for (const Line& l : facts.service_lines)
      if (invoice_missing(l.number))
        add("SER_BODY.DAT: " + recno(l.recno) + ": a line of service invoice " + std::to_string(l.number) +
            ", which does not exist");
  if (facts.has(PAYMENTS))
    for (const Coded& p : facts.payments) {
      if (customer_missing(p.code))
        add("PAYMENTS.DAT: " + recno(p.recno) + ": a payment from customer '" + trimmed(p.code.view()) +
            "', who does not exist");
      if (p.being_posted)
        add("PAYMENTS.DAT: " + recno(p.recno) + ": a payment marked as being posted: a posting run was cut off; "
            "the next posting settles it");
    }
  if (facts.has(AR_DET))
    for (const Coded& a : facts.journal)
      if (customer_missing(a.code))
        add("AR_DET.DAT: " + recno(a.recno) + ": journal entry of customer '" + trimmed(a.code.view()) +
            "', who does not exist");
  if (more) out.push_back("... and " + std::to_string(more) + " more findings across files");
  count = listed;
  return out;
}

struct Result {
  std::vector<FileCheck> files;
  std::vector<std::string> across;
  std::size_t across_count = 0;
  // across_count can exceed across.size(), so the lines are not counted here.
  std::size_t findings() const {
    std::size_t n = across_count;
    for (const auto& f : files) n += f.count;
    return n;
  }
};

Result check_all() {
  Result res;
  Facts facts;
  for (const store::File* f : store::all_files()) {
    res.files.push_back(store::check_file(f->def, [&](const store::LiveRecord& r) { facts.take(*f, r); }));
    if (res.files.back().readable) facts.readable.insert(f);
  }
  res.across = cross_check(facts, res.across_count);
  return res;
}

void print(const Result& res) {
  std::size_t records = 0;
  for (const auto& fc : res.files) {
    records += fc.live;
    for (const auto& line : fc.findings) std::printf("%s\n", line.c_str());
  }
  for (const auto& line : res.across) std::printf("%s\n", line.c_str());
  const std::size_t n = res.findings();
  std::printf("%zu files, %zu records: %s\n", res.files.size(), records,
              n == 0 ? "sound" : (std::to_string(n) + (n == 1 ? " finding" : " findings")).c_str());
}

// What a rebuild did with a file's memos, when it made the memo file or its header anew or lost memos.
void report_memos(const store::File& f) {
  const auto& m = store::memo_rebuild(f);
  if (!m.created && !m.header_remade && !m.lost) return;
  const std::string mem = f.base() + ".MEM";
  if (m.created) std::printf("repair: %s was missing: made anew, empty\n", mem.c_str());
  if (m.header_remade) std::printf("repair: %s: its damaged header made anew\n", mem.c_str());
  std::printf("repair: %s: memos kept %u, lost %u (their records are kept without them)\n", mem.c_str(),
              unsigned(m.kept), unsigned(m.lost));
}

// Rebuilds the key files of the files that need it, as start-up does; true when every one was rebuilt.
bool repair(const Result& res) {
  std::vector<store::File*> todo;
  for (const auto& fc : res.files)
    if (fc.present && fc.readable && fc.keys_damaged)
      if (store::File* f = store::file_named(fc.base)) todo.push_back(f);
  if (todo.empty()) {
    std::printf("repair: no key files need rebuilding; nothing else is repaired here\n");
    return true;
  }
  std::string names;
  for (const store::File* f : todo) names += (names.empty() ? "" : ", ") + f->base();
  std::printf("repair: rebuilding the key files of %s from their data files, as start-up does\n", names.c_str());
  std::fflush(stdout);
  bool all = true;
  for (store::File* f : todo) {
    store::BUILD(*f);
    const int code = store::ERROR_CODE();
    if (code == store::err::kExclusive) {
      std::printf("repair: %s is open at another station: not rebuilt (try again when no station has it open)\n",
                  f->base().c_str());
      all = false;
    } else if (code == store::err::kDuplicate) {
      std::printf("repair: %s rebuilt; a unique key keeps only the lowest of records sharing a value\n",
                  f->base().c_str());
    } else {
      std::printf("repair: %s rebuilt\n", f->base().c_str());
    }
    if (code != store::err::kExclusive) report_memos(*f);
  }
  return all;
}

}  // namespace

int check_command(int argc, char** argv) {
  const Args args(argc, argv, {"--data"}, {"--repair", "--help", "-h"});
  if (args.has("--help") || args.has("-h")) {
    std::fputs(kUsage.data(), stdout);
    return 0;
  }
  if (!args.error.empty()) return usage_error("check", args.error);
  if (!args.operands.empty()) return usage_error("check", "unexpected '" + args.operands[0] + "'");
  std::string error;
  if (!enter_data_dir(args.value("--data"), &error)) return fail("check", error);

  Result res = check_all();
  print(res);
  if (!args.has("--repair") || res.findings() == 0) return res.findings() == 0 ? 0 : 1;
  repair(res);
  std::printf("checking again:\n");
  res = check_all();
  print(res);
  return res.findings() == 0 ? 0 : 1;
}

}  // namespace tamarind::cli
