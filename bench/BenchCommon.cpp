// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchCommon.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace parvane::bench {

namespace fs = std::filesystem;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double ProcessCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto i = static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(i, values.size() - 1)];
}

Args::Args(int argc, char** argv, int iFirst) {
    for (int i = iFirst; i < argc; ++i) {
        std::string strArg = argv[i];
        if (strArg.rfind("--", 0) != 0) throw std::runtime_error("unexpected argument " + strArg);
        if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) {
            m_values[strArg.substr(2)] = argv[++i];
        } else {
            m_values[strArg.substr(2)] = "";
        }
    }
}

std::string Args::Get(const std::string& strName, const std::string& strDefault) const {
    auto it = m_values.find(strName);
    return it == m_values.end() ? strDefault : it->second;
}

long Args::GetInt(const std::string& strName, long iDefault) const {
    auto it = m_values.find(strName);
    return it == m_values.end() ? iDefault : std::stol(it->second);
}

std::string BoxFileText(const std::vector<std::string>& boxes,
                        const std::vector<std::string>& docs) {
    std::string strText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<box>\n  <box_list>\n";
    for (const std::string& strBox : boxes) strText += "    <boxname>" + strBox + "</boxname>\n";
    strText += "  </box_list>\n  <documents>\n";
    std::size_t i = 0;
    for (const std::string& strDoc : docs) {
        strText += (i++ % 3 == 0) ? "    <document new=\"yes\">" : "    <document new=\"no\">";
        strText += strDoc + "</document>\n";
    }
    strText += "  </documents>\n</box>\n";
    return strText;
}

void ReplaceFile(const fs::path& path, const std::string& strBytes) {
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".bench");
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    fs::rename(temp, path);
}

std::string InfoFileName(const std::string& strDoc) {
    std::string strName = strDoc;
    for (char& c : strName)
        if (c == '.') c = '_';
    return strName + ".log";
}

std::string InfoText(const std::string& strDoc) {
    return "<document_info><file_name>" + strDoc + "</file_name><description>about " + strDoc +
           "</description><owner>details</owner><sender>bob</sender></document_info>";
}

void WriteDocument(const fs::path& root, const std::string& strDoc) {
    // Plain writes: nothing reads these names before the box lists them.
    std::ofstream(root / "documents" / strDoc, std::ios::binary) << "body of " << strDoc;
    std::ofstream out(root / "documents" / InfoFileName(strDoc), std::ios::binary);
    out << InfoText(strDoc);
    if (!out) throw std::runtime_error("cannot write the documents of " + strDoc);
}

std::string LargeDocName(long i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "report-%07ld.pdf", i);
    return buf;
}

BenchInbox::BenchInbox(const fs::path& folder, const std::string& strServerRoot,
                       const std::string& strBox) {
    fs::create_directories(folder);
    const fs::path config = folder / "ParvaneConfig.xml";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<config>\n  <server_root>" << strServerRoot
                          << "</server_root>\n  <boxname>" << strBox << "</boxname>\n</config>\n";
    inbox = std::make_unique<Inbox>(desktop.Services(false), folder.string());
    inbox->UseConfigLocation(ConfigBesideFile(config.string()));
    std::string strWhy;
    if (!inbox->LoadConfigFrom(config.string(), &strWhy))
        throw std::runtime_error("config: " + strWhy);
}

void PrintResult(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string strLine = "RESULT";
    for (const auto& [strKey, strValue] : fields) strLine += " " + strKey + "=" + strValue;
    std::printf("%s\n", strLine.c_str());
    std::fflush(stdout);
}

std::string Fixed(double value, int iDecimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", iDecimals, value);
    return buf;
}

}  // namespace parvane::bench
