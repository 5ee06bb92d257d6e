// SPDX-License-Identifier: GPL-3.0-or-later
#include "MinimalListClient.h"

#include <QApplication>
#include <QStyle>
#include <pugixml.hpp>

namespace parvane::bench {

namespace {

size_t Collect(char* p, size_t size, size_t n, void* user) {
    static_cast<std::string*>(user)->append(p, size * n);
    return size * n;
}

size_t CollectETag(char* p, size_t size, size_t n, void* user) {
    const std::string strLine(p, size * n);
    if (strLine.size() > 5 &&
        (strLine.compare(0, 5, "ETag:") == 0 || strLine.compare(0, 5, "etag:") == 0)) {
        std::string strValue = strLine.substr(5);
        const auto first = strValue.find_first_not_of(' ');
        const auto last = strValue.find_last_not_of(" \r\n");
        *static_cast<std::string*>(user) =
            first == std::string::npos ? std::string() : strValue.substr(first, last - first + 1);
    }
    return size * n;
}

}  // namespace

MinimalListModel::MinimalListModel(QObject* parent)
    : QAbstractListModel(parent),
      m_iconNew(QApplication::style()->standardIcon(QStyle::SP_FileIcon)),
      m_iconOld(QApplication::style()->standardIcon(QStyle::SP_FileLinkIcon)) {}

int MinimalListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant MinimalListModel::data(const QModelIndex& index, int iRole) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_entries.size())) return {};
    const Entry& entry = m_entries[static_cast<std::size_t>(index.row())];
    if (iRole == Qt::DisplayRole) return entry.strName;
    if (iRole == Qt::DecorationRole) return entry.fNew ? m_iconNew : m_iconOld;
    return {};
}

void MinimalListModel::Replace(std::vector<Entry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

MinimalListClient::MinimalListClient(std::string strBoxURL, const QString& strCaption)
    : m_strURL(std::move(strBoxURL)), m_pCurl(curl_easy_init()), m_view(this) {
    setWindowTitle(strCaption);
    resize(441, 301);
    // The same cells as Parvane's documents list, at the same place.
    m_view.setGeometry(0, 152, 441, 149);
    m_view.setViewMode(QListView::IconMode);
    m_view.setIconSize(QSize(32, 32));
    m_view.setGridSize(QSize(112, 68));
    m_view.setMovement(QListView::Static);
    m_view.setResizeMode(QListView::Adjust);
    m_view.setWrapping(true);
    m_view.setWordWrap(true);
    m_view.setUniformItemSizes(true);
    m_view.setModel(&m_model);
    curl_easy_setopt(m_pCurl, CURLOPT_URL, m_strURL.c_str());
    curl_easy_setopt(m_pCurl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(m_pCurl, CURLOPT_WRITEDATA, &m_strBody);
    curl_easy_setopt(m_pCurl, CURLOPT_HEADERFUNCTION, CollectETag);
    curl_easy_setopt(m_pCurl, CURLOPT_HEADERDATA, &m_strHeader);
}

MinimalListClient::~MinimalListClient() { curl_easy_cleanup(m_pCurl); }

bool MinimalListClient::Refresh() {
    m_strBody.clear();
    m_strHeader.clear();
    curl_slist* pHeaders = nullptr;
    if (!m_strETag.empty())
        pHeaders = curl_slist_append(pHeaders, ("If-None-Match: " + m_strETag).c_str());
    curl_easy_setopt(m_pCurl, CURLOPT_HTTPHEADER, pHeaders);
    const CURLcode rc = curl_easy_perform(m_pCurl);
    curl_easy_setopt(m_pCurl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(pHeaders);
    long iStatus = 0;
    curl_easy_getinfo(m_pCurl, CURLINFO_RESPONSE_CODE, &iStatus);
    if (rc != CURLE_OK) return false;
    if (iStatus == 304) return true;
    if (iStatus != 200) return false;
    pugi::xml_document doc;
    if (!doc.load_buffer(m_strBody.data(), m_strBody.size())) return false;
    std::vector<MinimalListModel::Entry> entries;
    for (const pugi::xml_node node : doc.child("box").child("documents").children("document"))
        entries.push_back({QString::fromUtf8(node.child_value()),
                           std::string_view(node.attribute("new").value()) == "yes"});
    m_model.Replace(std::move(entries));
    m_strETag = m_strHeader;
    return true;
}

}  // namespace parvane::bench
