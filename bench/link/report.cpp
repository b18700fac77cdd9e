// Report: medians and ranges over the runs, written as Markdown tables and as JSON.
#include "bench/link/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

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

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value))
        return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

} // namespace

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

double median(std::vector<double> values) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void Row::add(const std::string& column, double value) {
    for (auto& entry : values) {
        if (entry.first == column) {
            entry.second.push_back(value);
            return;
        }
    }
    values.push_back({column, {value}});
}

Row& Table::row(const std::string& label) {
    for (Row& r : rows)
        if (r.label == label)
            return r;
    rows.push_back({label, {}});
    return rows.back();
}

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
    std::string out = "{\n";
    for (const auto& [name, text] : about)
        out += "  " + jsonText(name) + ": " + jsonText(text) + ",\n";
    out += "  \"tables\": [";
    for (size_t ti = 0; ti < tables.size(); ++ti) {
        const Table& t = tables[ti];
        out += ti == 0 ? "\n" : ",\n";
        out += "    {\"key\": " + jsonText(t.key) + ", \"title\": " + jsonText(t.title) +
               ", \"note\": " + jsonText(t.note) + ", \"rows\": [";
        for (size_t ri = 0; ri < t.rows.size(); ++ri) {
            const Row& r = t.rows[ri];
            out += ri == 0 ? "\n" : ",\n";
            out += "      {\"label\": " + jsonText(r.label) + ", \"values\": {";
            for (size_t vi = 0; vi < r.values.size(); ++vi) {
                const auto& [column, runs] = r.values[vi];
                std::vector<double> finite;
                for (double v : runs)
                    if (std::isfinite(v))
                        finite.push_back(v);
                const auto [low, high] = std::minmax_element(finite.begin(), finite.end());
                out += vi == 0 ? "" : ", ";
                out += jsonText(column) + ": {\"median\": " + jsonNumber(median(finite)) +
                       ", \"min\": " + jsonNumber(finite.empty() ? NAN : *low) +
                       ", \"max\": " + jsonNumber(finite.empty() ? NAN : *high) + ", \"runs\": [";
                for (size_t i = 0; i < runs.size(); ++i)
                    out += (i == 0 ? "" : ", ") + jsonNumber(runs[i]);
                out += "]}";
            }
            out += "}}";
        }
        out += "\n    ]}";
    }
    out += "\n  ]\n}\n";
    return out;
}

} // namespace Quillet::Bench
