// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the benchmark programs: clocks, statistics, the
// box files they serve and an inbox set up from a configuration file.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeDesktop.h"
#include "Inbox.h"

namespace parvane::bench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);
// CPU time of this process (user + system), in seconds.
double ProcessCpuSeconds();

double Median(std::vector<double> values);
double Percentile(std::vector<double> values, double fraction);

// Command-line options as --name value pairs.
class Args {
public:
    Args(int argc, char** argv, int iFirst);
    std::string Get(const std::string& strName, const std::string& strDefault = "") const;
    long GetInt(const std::string& strName, long iDefault) const;
    bool Has(const std::string& strName) const { return m_values.count(strName) > 0; }

private:
    std::map<std::string, std::string> m_values;
};

// A box file naming the given boxes and documents (every third one new).
std::string BoxFileText(const std::vector<std::string>& boxes,
                        const std::vector<std::string>& docs);
// Replaces a file at once for every reader (write beside it, then rename).
void ReplaceFile(const std::filesystem::path& path, const std::string& strBytes);

// A document's information file: its name and what it holds.
std::string InfoFileName(const std::string& strDoc);
std::string InfoText(const std::string& strDoc);
// A document of a few bytes and its information file, in ROOT/documents.
void WriteDocument(const std::filesystem::path& root, const std::string& strDoc);
// The name of the i-th document of a large box.
std::string LargeDocName(long i);

// An inbox on a scripted desktop, configured for one server and box.
struct BenchInbox {
    BenchInbox(const std::filesystem::path& folder, const std::string& strServerRoot,
               const std::string& strBox);
    test::FakeDesktop desktop;
    std::unique_ptr<Inbox> inbox;
};

// One result line for bench/run: "RESULT key=value key=value ...".
void PrintResult(const std::vector<std::pair<std::string, std::string>>& fields);
std::string Fixed(double value, int iDecimals = 6);

}  // namespace parvane::bench
