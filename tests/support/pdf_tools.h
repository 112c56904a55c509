#pragma once
// Reading PDF files back for tests with poppler's tools (pdftotext, pdfinfo, pdftoppm) and zbarimg.
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pdf_test {

struct Run {
  int status;  // the exit status, or -1 when the command did not end normally
  std::string out;
};

// Runs a shell command line, capturing its standard output, and its standard error too when asked (or
// dropping it).
inline Run run(const std::string& command, bool with_errors = false) {
  Run r{-1, {}};
  if (FILE* p = popen(("{ " + command + "; } " + (with_errors ? "2>&1" : "2>/dev/null")).c_str(), "r")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  return r;
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The text of each page, as `pdftotext -layout` lays it out.
inline std::vector<std::string> pages_text(const std::filesystem::path& pdf) {
  const std::string text = run("pdftotext -layout -enc UTF-8 " + quoted(pdf) + " -").out;
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(text.substr(start, ff - start));
  return pages;
}

// The text of each page rebuilt from where pdftotext finds each word: the column from its left edge (10 per
// inch from the quarter-inch margin), the line from its top (6 per inch from the top margin). This reads
// the positions the PDF gives, where `pdftotext -layout` guesses the blanks between words.
inline std::vector<std::string> pages_by_position(const std::filesystem::path& pdf) {
  const std::string xml = run("pdftotext -bbox " + quoted(pdf) + " -").out;
  std::vector<std::vector<std::vector<std::string>>> pages;  // page, line, column: one UTF-8 character
  auto attr = [](const std::string& s, const std::string& name) {
    const std::size_t at = s.find(name + "=\"");
    return at == std::string::npos ? 0.0 : std::stod(s.substr(at + name.size() + 2));
  };
  std::istringstream lines(xml);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<page ") != std::string::npos) pages.emplace_back();
    const std::size_t open = line.find("<word ");
    if (open == std::string::npos || pages.empty()) continue;
    const std::size_t text_at = line.find('>', open) + 1;
    std::string word = line.substr(text_at, line.find("</word>") - text_at);
    for (auto [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                            {"&apos;", "'"}, {"&amp;", "&"}})
      for (std::size_t at; (at = word.find(from)) != std::string::npos;) word.replace(at, from.size(), to);
    const long col = std::lround((attr(line, "xMin") - 18.0) / 7.2);
    const long row = std::lround((attr(line, "yMin") + 2.1 - 18.0) / 12.0);
    auto& page = pages.back();
    if (row < 0 || col < 0) continue;
    if (page.size() <= std::size_t(row)) page.resize(std::size_t(row) + 1);
    auto& cells = page[std::size_t(row)];
    std::size_t c = std::size_t(col);
    for (std::size_t i = 0; i < word.size(); ++c) {
      std::size_t n = 1;
      while (i + n < word.size() && (std::uint8_t(word[i + n]) & 0xC0) == 0x80) ++n;
      if (cells.size() <= c) cells.resize(c + 1, " ");
      cells[c] = word.substr(i, n);
      i += n;
    }
  }
  std::vector<std::string> out;
  for (const auto& page : pages) {
    std::string text;
    for (const auto& cells : page) {
      for (const auto& cell : cells) text += cell;
      text += "\n";
    }
    out.push_back(text);
  }
  return out;
}

// "Pages", "Page size" and the other fields of pdfinfo; empty when pdfinfo cannot read the file.
inline std::string info(const std::filesystem::path& pdf, const std::string& field) {
  const Run r = run("pdfinfo " + quoted(pdf));
  if (r.status != 0) return {};
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(field + ":")) {
      std::string v = line.substr(field.size() + 1);
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
  return {};
}

// The codes zbarimg reads on the pages rasterised at `dpi`, as "CODE-39:ABC" lines, sorted.
inline std::vector<std::string> barcodes(const std::filesystem::path& pdf, int dpi, const std::filesystem::path& work) {
  const std::filesystem::path prefix = work / "page";
  run("pdftoppm -r " + std::to_string(dpi) + " -gray " + quoted(pdf) + " " + quoted(prefix));
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(work)) {
    if (e.path().extension() != ".pgm") continue;
    std::istringstream lines(run("zbarimg -q " + quoted(e.path())).out);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) found.push_back(line);
  }
  std::sort(found.begin(), found.end());
  return found;
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines without their trailing blanks, and without the empty lines at the end.
inline std::vector<std::string> trimmed_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace pdf_test
