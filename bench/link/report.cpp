// Report: medians and ranges over the runs, written as Markdown tables and as JSON.
#include "bench/link/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>

#include <nlohmann/json.hpp>

namespace Quillet::Bench {

namespace {

double rank(const std::vector<double>& sorted, double fraction) {
    if (sorted.empty())
        return 0;
    const double at = std::ceil(fraction * static_cast<double>(sorted.size()));
    const size_t index = at < 1 ? 0 : static_cast<size_t>(at) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}

// Three significant digits at most, no exponent for everyday sizes.
std::string number(double value) {
    if (!std::isfinite(value))
        return "null";
    char text[64];
    const double magnitude = std::fabs(value);
    // Whole numbers of any size lose their decimals here, before the size is looked at: 5 prints
    // as "5", while 2.5 prints as "2.50" and 0.05 as "0.050".
    if (magnitude >= 1000 || value == std::floor(value))
        std::snprintf(text, sizeof text, "%.0f", value);
    else if (magnitude >= 100)
        std::snprintf(text, sizeof text, "%.1f", value);
    else if (magnitude >= 1)
        std::snprintf(text, sizeof text, "%.2f", value);
    else
        std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

// Works on its own copy, so sorting leaves the caller's order alone. Without samples only n is
// set.
Summary summarize(std::vector<double> samples) {
    Summary s;
    s.n = samples.size();
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    s.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    s.p1 = rank(samples, 0.01);
    s.p50 = rank(samples, 0.50);
    s.p99 = rank(samples, 0.99);
    s.max = samples.back();
    return s;
}

// An even count averages the two middle values: 1, 2, 4, 9 gives (2 + 4) / 2 = 3. Nothing to
// average gives NAN, which number() prints as "null".
double median(std::vector<double> values) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Each call adds one run's value under its column. Columns stay in the order of their first use,
// which is also their order in the output.
void Row::add(const std::string& column, double value) {
    for (auto& entry : values) {
        if (entry.first == column) {
            entry.second.push_back(value);
            return;
        }
    }
    values.push_back({column, {value}});
}

// Finds the row or makes it, which is how repeated runs meet in one row. The reference points into
// the table's own list, so fetch it again for each use rather than keeping it.
Row& Table::row(const std::string& label) {
    for (Row& r : rows)
        if (r.label == label)
            return r;
    rows.push_back({label, {}});
    return rows.back();
}

// Title and note count only when the key is new; later calls with the same key get the existing
// table with its first texts.
Table& Report::table(const std::string& key, const std::string& title, const std::string& note) {
    for (Table& t : tables)
        if (t.key == key)
            return t;
    tables.push_back({key, title, note, {}});
    return tables.back();
}

std::string Report::markdown() const {
    std::string out;
    for (const Table& t : tables) {
        // The columns are the union over all rows, since rows may differ: the wine server's CPU,
        // for one, is added only to rows where it was measured.
        std::vector<std::string> columns;
        for (const Row& r : t.rows)
            for (const auto& v : r.values)
                if (std::find(columns.begin(), columns.end(), v.first) == columns.end())
                    columns.push_back(v.first);
        out += "### " + t.title + "\n\n";
        if (!t.note.empty())
            out += t.note + "\n\n";
        out += "| |";
        for (const std::string& c : columns)
            out += " " + c + " |";
        out += "\n|---|";
        for (size_t i = 0; i < columns.size(); ++i)
            out += "---|";
        out += "\n";
        for (const Row& r : t.rows) {
            out += "| " + r.label + " |";
            for (const std::string& c : columns) {
                const auto it =
                    std::find_if(r.values.begin(), r.values.end(), [&](const auto& v) { return v.first == c; });
                if (it == r.values.end() || it->second.empty()) {
                    out += " — |";
                    continue;
                }
                // The list is not empty here, so both iterators can be read. Runs of 2, 3 and 5
                // print as "3 (2–5)"; a single run prints without a range.
                const auto [low, high] = std::minmax_element(it->second.begin(), it->second.end());
                // Appended piece by piece: GCC 12 at -O3 takes " " + text for
                // an overlapping copy and warns (-Wrestrict).
                out += ' ';
                out += number(median(it->second));
                if (it->second.size() > 1) {
                    out += " (";
                    out += number(*low);
                    out += "–";
                    out += number(*high);
                    out += ')';
                }
                out += " |";
            }
            out += "\n";
        }
        out += "\n";
    }
    return out;
}

std::string Report::json() const {
    // Ordered, so that the file reads as the tables do: the run's facts
    // first, then the tables in the order they were measured.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // The facts become top-level keys beside "tables", so a name used twice keeps only its last
    // text.
    for (const auto& [name, text] : about)
        out[name] = text;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Table& t : tables) {
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const Row& r : t.rows) {
            nlohmann::ordered_json values = nlohmann::ordered_json::object();
            for (const auto& [column, runs] : r.values) {
                // NaN has no place in an ordering and would spoil the sort in median(), so the
                // summary uses finite values only. "runs" still lists every value.
                std::vector<double> finite;
                for (double v : runs)
                    if (std::isfinite(v))
                        finite.push_back(v);
                // With no finite value both iterators are end(); the conditions below keep them
                // from being read.
                const auto [low, high] = std::minmax_element(finite.begin(), finite.end());
                // A value that is not finite is written as null.
                nlohmann::ordered_json value = {{"median", finite.empty() ? NAN : median(finite)},
                                                {"min", finite.empty() ? NAN : *low},
                                                {"max", finite.empty() ? NAN : *high},
                                                {"runs", runs}};
                values[column] = std::move(value);
            }
            rows.push_back({{"label", r.label}, {"values", std::move(values)}});
        }
        list.push_back({{"key", t.key}, {"title", t.title}, {"note", t.note}, {"rows", std::move(rows)}});
    }
    out["tables"] = std::move(list);
    return out.dump(2) + "\n";
}

} // namespace Quillet::Bench
