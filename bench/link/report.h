// Results of the benchmark: one table per measurement, one row per setting,
// each value kept per run so a table shows the median of the runs with
// their range beside it. Written as Markdown and as JSON.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace Quillet::Bench {

struct Summary {
    double mean = 0, p1 = 0, p50 = 0, p99 = 0, max = 0;
    size_t n = 0;
};
// Statistics of samples (the nearest-rank percentiles).
Summary summarize(std::vector<double> samples);
double median(std::vector<double> values);

struct Row {
    std::string label;
    std::vector<std::pair<std::string, std::vector<double>>> values; // column → value of each run

    // Appends the value of one run to the column (created on first use).
    void add(const std::string& column, double value);
};

struct Table {
    std::string key;   // JSON name
    std::string title; // Markdown heading
    std::string note;  // a line under the heading
    std::vector<Row> rows;

    Row& row(const std::string& label);
};

struct Report {
    std::vector<Table> tables;
    std::vector<std::pair<std::string, std::string>> about; // name → text, for the JSON head

    Table& table(const std::string& key, const std::string& title, const std::string& note = std::string());
    std::string markdown() const;
    std::string json() const;
};

} // namespace Quillet::Bench
