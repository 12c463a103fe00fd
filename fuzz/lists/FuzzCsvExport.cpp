// The CSV export read back by a CSV reader (RFC 4180: fields split at commas, records at CR LF,
// a field in double quotes may hold anything, "" standing for one quote): every cell and every
// site comes back exactly, in its place, whatever bytes it holds.
#include "lists/CsvExport.h"
#include "lists/ResultsTable.h"

#include "support/Check.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace pellorin;
using fuzz::Hex;

namespace {

using Record = std::vector<std::string>;

// The records of a CSV text; false when it is not well formed.
bool ReadCsv(std::string_view csv, std::vector<Record>& records)
{
    Record record;
    std::string field;
    std::size_t pos = 0;
    for (;;) {
        if (pos < csv.size() && csv[pos] == '"') {
            for (++pos;; ++pos) {
                if (pos >= csv.size())
                    return false; // an open quote
                if (csv[pos] == '"') {
                    if (pos + 1 < csv.size() && csv[pos + 1] == '"') {
                        field += '"';
                        ++pos;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += csv[pos];
            }
        } else {
            while (pos < csv.size() && csv[pos] != ',' && csv[pos] != '\r' && csv[pos] != '\n') {
                if (csv[pos] == '"')
                    return false; // a quote inside an unquoted field
                field += csv[pos++];
            }
        }
        record.push_back(std::move(field));
        field.clear();
        if (pos == csv.size()) {
            records.push_back(std::move(record));
            return true;
        }
        if (csv[pos] == ',') {
            ++pos;
            continue;
        }
        if (csv.substr(pos, 2) != "\r\n")
            return false; // a bare CR or LF outside quotes
        pos += 2;
        records.push_back(std::move(record));
        record.clear();
        if (pos == csv.size())
            return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const bool multiSite = input.ConsumeBool();
    const int columns = input.ConsumeIntegralInRange(1, 6);
    const int siteCount = input.ConsumeIntegralInRange(0, 4);
    std::vector<std::string> sites;
    for (int i = 0; i < siteCount; ++i)
        sites.push_back(input.ConsumeRandomLengthString(32));

    lists::ResultsTable table;
    for (int column = 0; column < columns; ++column)
        table.InsertColumn(column, "c");
    std::vector<Record> rows;
    while (input.remaining_bytes() > 0 && rows.size() < 64) {
        Record row;
        for (int column = 0; column < columns; ++column)
            row.push_back(input.ConsumeRandomLengthString(32));
        table.AppendRow(row);
        rows.push_back(std::move(row));
    }

    const std::string csv = lists::ExportText(table, multiSite, sites, "http://home.example/");
    const std::string details = "csv " + Hex(csv);
    std::vector<Record> records;
    FUZZ_CHECK(ReadCsv(csv, records), details);
    // The program's line, an empty line, the header, the rows; only a multi-site file ends with a line break.
    FUZZ_CHECK(records.size() == rows.size() + 3, details);
    FUZZ_CHECK(records[0].size() == 1 && records[1] == Record{""}, details);
    FUZZ_CHECK(csv.ends_with("\r\n") == multiSite, details);
    Record header = {"\xD0\xF2\xBA\xC5", "\xB9\xD8\xBC\xFC\xB4\xCA"}; // 序号, 关键词
    if (multiSite) {
        header.insert(header.end(), sites.begin(), sites.end());
        header.push_back(""); // every line ends with a comma
    } else {
        header.insert(header.end(), {"\xC5\xC5\xC3\xFB", "URL"}); // 排名, URL
    }
    FUZZ_CHECK(records[2] == header, details);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        Record expected = rows[r];
        if (multiSite)
            expected.push_back("");
        else
            expected.resize(4);
        FUZZ_CHECK(records[r + 3] == expected, details + "\nrow " + std::to_string(r));
    }
    return 0;
}
