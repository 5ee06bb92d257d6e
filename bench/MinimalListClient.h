// SPDX-License-Identifier: GPL-3.0-or-later
// The reference for the desktop figures with a large box: the least a Qt
// client does to show a box's documents. It fetches the box file on one
// kept libcurl handle (asking with the last tag), parses it with pugixml and
// rebuilds a plain list model shown in an icon-mode QListView.
#pragma once

#include <curl/curl.h>

#include <QAbstractListModel>
#include <QIcon>
#include <QListView>
#include <QWidget>
#include <string>
#include <vector>

namespace parvane::bench {

class MinimalListModel : public QAbstractListModel {
public:
    struct Entry {
        QString strName;
        bool fNew = false;
    };
    explicit MinimalListModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int iRole) const override;
    void Replace(std::vector<Entry> entries);

private:
    std::vector<Entry> m_entries;
    QIcon m_iconNew, m_iconOld;
};

class MinimalListClient : public QWidget {
public:
    MinimalListClient(std::string strBoxURL, const QString& strCaption);
    ~MinimalListClient() override;
    // One poll: false when the read failed. A 304 leaves the list alone.
    bool Refresh();
    int Count() const { return m_model.rowCount(); }
    QListView* View() { return &m_view; }

private:
    std::string m_strURL, m_strETag, m_strBody, m_strHeader;
    CURL* m_pCurl = nullptr;
    MinimalListModel m_model;
    QListView m_view;
};

}  // namespace parvane::bench
